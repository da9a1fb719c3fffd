// The headless backend: windows live only in memory. A modal window is answered at once by the
// responder the host program installed through the UI automation; without one it is shown as
// text and closed with Escape.
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/exception.h"
#include "platform/ui/automation.h"
#include "platform/ui/model_snapshot.h"
#include "platform/ui/text_render.h"
#include "platform/ui/window.h"
#include "platform/ui/window_peer.h"

namespace kl::ui {

// Posted calls of every headless window, run by the automation's ProcessPosted.
std::deque<std::function<void()>>& HeadlessPostedCalls() {
  static std::deque<std::function<void()>> calls;
  return calls;
}

namespace {

// Without a responder from the host program, the window is shown as text on the standard
// output, as a person following the run would see it, and closed with Escape.
void ShowAndEscape(UiAutomation& automation, WindowId window) {
  if (auto snapshot = automation.Snapshot(window)) {
    std::fputs(RenderWindowText(*snapshot).c_str(), stdout);
    std::fflush(stdout);
  }
  automation.PressKey(window, Key::Escape);
}

class HeadlessPeer : public WindowPeer {
 public:
  explicit HeadlessPeer(Window& window) : window_(window), handle_(++last_handle_) {}

  void WindowChanged() override {}
  void ControlChanged(Control&) override {}
  void FocusChanged() override {}
  void TimerChanged(Timer&) override {}

  void RunModal() override {
    UiAutomation& automation = Automation();
    ModalResponder responder = automation.TakeResponder().value_or(&ShowAndEscape);
    responder(automation, handle_);
    if (window_.GetModalResult() == mrNone) {
      throw Exception("The modal window " + window_.Name() + " was left without an answer");
    }
  }

  void Post(std::function<void()> call) override {
    HeadlessPostedCalls().push_back(std::move(call));
  }
  std::uintptr_t Handle() const override { return handle_; }

 private:
  static inline std::uintptr_t last_handle_ = 0;
  Window& window_;
  const std::uintptr_t handle_;
};

// The model's windows stand for every top-level window of the thread. They are remembered by
// their handles, which are never reused, so a window destroyed meanwhile is simply skipped.
class HeadlessDisabledWindows : public DisabledWindows {
 public:
  explicit HeadlessDisabledWindows(const Window& modal) {
    for (Window* w : Window::All()) {
      if (w == &modal || !w->Visible() || !w->Enabled()) continue;
      w->SetEnabled(false);
      handles_.push_back(w->Handle());
    }
  }
  ~HeadlessDisabledWindows() override {
    for (std::uintptr_t handle : handles_) {
      for (Window* w : Window::All()) {
        if (w->Peer() != nullptr && w->Peer()->Handle() == handle) w->SetEnabled(true);
      }
    }
  }

 private:
  std::vector<std::uintptr_t> handles_;
};

}  // namespace

std::unique_ptr<WindowPeer> CreateWindowPeer(Window& window) {
  return std::make_unique<HeadlessPeer>(window);
}

std::unique_ptr<DisabledWindows> DisableOtherWindows(Window& modal) {
  return std::make_unique<HeadlessDisabledWindows>(modal);
}

// Frames as the Windows classic theme draws them, so sizes compare across backends.
Insets FrameInsets(WindowStyle style) {
  switch (style) {
    case WindowStyle::Dialog:
      return {3, 26, 3, 3};
    case WindowStyle::ToolWindow:
      return {3, 30, 3, 3};
    case WindowStyle::DropDown:
      return {1, 1, 1, 1};
  }
  return {};
}

Rect ScreenWorkArea() { return {0, 0, 1024, 768}; }

Rect ScreenWorkAreaAt(Point) { return ScreenWorkArea(); }

bool HostMainWindowBounds(Rect&) { return false; }

void PlayDefaultBeep() {}

void ShowBusyCursor(bool) {}

}  // namespace kl::ui
