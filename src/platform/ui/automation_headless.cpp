// Automation of the headless backend: works on the model directly.
#include <deque>
#include <functional>

#include "platform/ui/automation.h"
#include "platform/ui/model_snapshot.h"
#include "platform/ui/window_peer.h"

namespace kl::ui {

// Calls waiting to be run by ProcessPosted, oldest first.
std::deque<std::function<void()>>& HeadlessPostedCalls();

namespace {

// Finds a window by its peer's handle. A window without a peer or not visible counts as unknown,
// and so does an id that no longer matches.
Window* ShownWindow(WindowId id) {
  for (Window* w : Window::All()) {
    if (w->Peer() != nullptr && w->Peer()->Handle() == id && w->Visible()) return w;
  }
  return nullptr;
}

// A window a person can act on: shown and enabled.
Window* ReachableWindow(WindowId id) {
  Window* w = ShownWindow(id);
  return w != nullptr && w->Enabled() ? w : nullptr;
}

// Click, Type, Pick and Tick all look up their control here, so a hidden or disabled window makes
// each of them return false.
Control* ControlOf(WindowId id, const std::string& name) {
  Window* w = ReachableWindow(id);
  return w != nullptr ? w->Find(name) : nullptr;
}

class HeadlessAutomation : public UiAutomation {
 public:
  std::vector<WindowSnapshot> OpenWindows() override {
    std::vector<WindowSnapshot> out;
    for (Window* w : Window::All()) {
      if (w->Visible()) out.push_back(SnapshotOf(*w));
    }
    return out;
  }

  std::optional<WindowSnapshot> Snapshot(WindowId window) override {
    // Uses the shown window, not the reachable one: a window disabled by a modal one can still be
    // read.
    Window* w = ShownWindow(window);
    if (w == nullptr) return std::nullopt;
    return SnapshotOf(*w);
  }

  bool Click(WindowId window, const std::string& control) override {
    Control* c = ControlOf(window, control);
    // The control itself decides whether it can be clicked; the focus moves only if it accepted.
    if (c == nullptr || !c->DoClick()) return false;
    c->OwnerWindow().SetFocus(c);
    return true;
  }

  bool Type(WindowId window, const std::string& control, const std::string& text) override {
    Control* c = ControlOf(window, control);
    return c != nullptr && c->DoType(text);
  }

  bool Pick(WindowId window, const std::string& control, int index) override {
    Control* c = ControlOf(window, control);
    return c != nullptr && c->DoPick(index);
  }

  bool Tick(WindowId window, const std::string& control, bool checked) override {
    Control* c = ControlOf(window, control);
    return c != nullptr && c->DoTick(checked);
  }

  bool PressKey(WindowId window, Key key) override {
    Window* w = ReachableWindow(window);
    return w != nullptr && w->HandleKey(key);
  }

  bool FireTimer(WindowId window, const std::string& timer) override {
    // Being disabled does not stop a window's timers, so only visibility is asked for here.
    Window* w = ShownWindow(window);
    Timer* t = w != nullptr ? w->FindTimer(timer) : nullptr;
    if (t == nullptr || !t->Enabled()) return false;
    t->Fire();
    return true;
  }

  void ProcessPosted() override {
    auto& calls = HeadlessPostedCalls();
    while (!calls.empty()) {
      // Taken off the queue before it runs, so a call may post further calls or enter
      // ProcessPosted again without being run twice. Calls added meanwhile are run by this same
      // loop.
      auto call = std::move(calls.front());
      calls.pop_front();
      call();
    }
  }

  bool SaveScreenshot(WindowId, const std::string&) override { return false; }
};

}  // namespace

// The single instance is created on first use and shared by all callers.
UiAutomation& BackendAutomation() {
  static HeadlessAutomation automation;
  return automation;
}

}  // namespace kl::ui
