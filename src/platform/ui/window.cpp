#include "platform/ui/window.h"

#include <algorithm>
#include <utility>

namespace kl::ui {
namespace {

// A function-local static is built on first use, so the list exists even for a window constructed
// during static initialisation.
std::vector<Window*>& Registry() {
  static std::vector<Window*> windows;
  return windows;
}

bool TakesFocus(const Control& c) {
  switch (c.Kind()) {
    case ControlKind::Button:
    case ControlKind::DropDownButton:
    case ControlKind::CheckBox:
    case ControlKind::Edit:
    case ControlKind::Memo:
    case ControlKind::SpinEdit:
    case ControlKind::ComboBox:
    case ControlKind::Grid:
      return c.Showing() && c.Enabled();
    default:
      return false;
  }
}

bool IsButton(const Control& c) {
  return c.Kind() == ControlKind::Button || c.Kind() == ControlKind::DropDownButton ||
         c.Kind() == ControlKind::ToolButton;
}

// Moves a rectangle the least so that it lies inside the area (its top-left corner inside
// when it is larger).
Rect KeptInside(const Rect& area, Rect r) {
  r.left = std::max(area.left, std::min(r.left, area.Right() - r.width));
  r.top = std::max(area.top, std::min(r.top, area.Bottom() - r.height));
  return r;
}

// One coordinate of a window placed beside a span [before, after) of another: after it when it
// fits there, else before it when it fits there, else on the side with more room.
int Beside(int before, int after, int size, int area_start, int area_end) {
  if (after + size <= area_end) return after;
  if (before - size >= area_start) return before - size;
  return area_end - after >= before - area_start ? after : before - size;
}

// A 400 by 300 window in a 1024 by 768 area at the origin lands at 312, 234; one larger than the
// area sticks out on both sides.
Rect CentredIn(const Rect& area, const Rect& r) {
  return {area.left + (area.width - r.width) / 2, area.top + (area.height - r.height) / 2, r.width,
          r.height};
}

// Holds the modal state for one modal run, however it ends, also by an error: the other
// windows are disabled while it lasts; afterwards they are enabled again before the window hides,
// so that the activation can return to one of them.
class ModalScope {
 public:
  ModalScope(Window& window, bool& flag) : window_(window), flag_(flag) {
    window_.Handle();  // the backend needs the window itself to leave it out
    disabled_ = DisableOtherWindows(window_);
    flag_ = true;
  }
  ~ModalScope() {
    disabled_.reset();
    flag_ = false;
    window_.Hide();
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  Window& window_;
  bool& flag_;
  std::unique_ptr<DisabledWindows> disabled_;
};

}  // namespace

const std::vector<Window*>& Window::All() { return Registry(); }

Window::Window(std::string name, WindowStyle style) : name_(std::move(name)), style_(style) {
  Registry().push_back(this);
}

Window::~Window() {
  Destroying();
  // A window destroyed takes the windows it owns with it on screen: they are let go first.
  for (Window* w : Registry()) {
    if (w->owner_ == this) {
      w->owner_ = nullptr;
      w->WindowChanged();
    }
  }
  peer_.reset();
  auto& all = Registry();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Controls are held by pointer, so the returned reference stays valid as more are added.
Control& Window::Add(ControlKind kind, const std::string& name) {
  controls_.push_back(std::make_unique<Control>(*this, kind, name));
  Control& control = *controls_.back();
  if (peer_) peer_->ControlChanged(control);
  return control;
}

Control& Make(Window& w, ControlKind kind, const std::string& name, Rect bounds,
              const std::string& caption, Font font) {
  Control& c = w.Add(kind, name);
  c.SetBounds(bounds);
  c.SetCaption(caption);
  c.SetFont(font);
  return c;
}

// When names repeat, the one added first is found.
Control* Window::Find(const std::string& name) const {
  for (const auto& c : controls_) {
    if (c->Name() == name) return c.get();
  }
  return nullptr;
}

// The peer is not told: a new timer is disabled, and SetEnabled notifies it later.
Timer& Window::AddTimer(const std::string& name, int interval_ms) {
  timers_.push_back(std::make_unique<Timer>(*this, name, interval_ms));
  return *timers_.back();
}

Timer* Window::FindTimer(const std::string& name) const {
  for (const auto& t : timers_) {
    if (t->Name() == name) return t.get();
  }
  return nullptr;
}

void Window::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  WindowChanged();
}

void Window::SetBounds(Rect bounds) {
  bounds_ = bounds;
  WindowChanged();
}

void Window::SetClientSize(Size size) {
  const Insets frame = FrameInsets(style_);
  // With a frame 3 wide on both sides, a client width of 200 makes an outer width of 206;
  // ClientSize subtracts the same insets.
  bounds_.width = size.width + frame.left + frame.right;
  bounds_.height = size.height + frame.top + frame.bottom;
  WindowChanged();
}

Size Window::ClientSize() const {
  const Insets frame = FrameInsets(style_);
  return {bounds_.width - frame.left - frame.right, bounds_.height - frame.top - frame.bottom};
}

Point Window::ClientOrigin() const {
  const Insets frame = FrameInsets(style_);
  return {bounds_.left + frame.left, bounds_.top + frame.top};
}

void Window::SetMaximized(bool maximized) {
  maximized_ = maximized;
  WindowChanged();
}

void Window::SetStayOnTop(bool value) {
  stay_on_top_ = value;
  WindowChanged();
}

void Window::SetBorderIcons(bool value) {
  border_icons_ = value;
  WindowChanged();
}

void Window::EnsurePeer() {
  if (!peer_) peer_ = CreateWindowPeer(*this);
}

std::uintptr_t Window::Handle() {
  EnsurePeer();
  return peer_->Handle();
}

void Window::WindowChanged() {
  if (peer_) peer_->WindowChanged();
}

void Window::NotifyControlChanged(Control& control) {
  if (peer_) peer_->ControlChanged(control);
}

void Window::NotifyTimerChanged(Timer& timer) {
  if (peer_) peer_->TimerChanged(timer);
}

void Window::PlaceForShowing() {
  Rect area;
  // When the host's main window is unknown, OwnerCenter falls through to centring on the screen.
  // Designed keeps the bounds as they were set.
  if (position_ == WindowPosition::OwnerCenter && HostMainWindowBounds(area)) {
    bounds_ = CentredIn(area, bounds_);
  } else if (position_ != WindowPosition::Designed) {
    bounds_ = CentredIn(ScreenWorkArea(), bounds_);
  }
}

Control* Window::FirstFocusable() const {
  for (const auto& c : controls_) {
    if (TakesFocus(*c)) return c.get();
  }
  return nullptr;
}

void Window::Show() {
  // Only a hidden window is placed, so calling Show again does not move one that is already up.
  if (!visible_) PlaceForShowing();
  visible_ = true;
  EnsurePeer();
  // A focus that is still usable is kept. Otherwise a default button that can take the focus goes
  // before the first focusable control, and with neither the focus becomes null.
  if (focused_ == nullptr || !TakesFocus(*focused_)) {
    Control* def = nullptr;
    for (const auto& c : controls_) {
      if (c->IsDefault() && TakesFocus(*c)) def = c.get();
    }
    SetFocus(def != nullptr ? def : FirstFocusable());
  }
  WindowChanged();
  if (OnShow) OnShow(*this);
}

void Window::Hide() {
  if (!visible_) return;
  visible_ = false;
  WindowChanged();
}

void Window::SetEnabled(bool enabled) {
  enabled_ = enabled;
  WindowChanged();
}

ModalResult Window::ShowModal() {
  // Cleared before Show, so an answer from an earlier run cannot end this one while a result set
  // in OnShow still counts.
  modal_result_ = mrNone;
  {
    // The inner block ends the scope before the return: the other windows are enabled again and
    // this one is hidden by the time the caller gets the result.
    ModalScope scope(*this, modal_);
    Show();
    peer_->RunModal();
  }
  return modal_result_;
}

void Window::DropDownBeside(const Control& anchor) {
  const Window& from = anchor.OwnerWindow();
  const Rect& menu = from.Bounds();
  const Point origin = from.ClientOrigin();
  const Rect button{origin.x + anchor.Bounds().left, origin.y + anchor.Bounds().top,
                    anchor.Bounds().width, anchor.Bounds().height};
  const Rect area =
      ScreenWorkAreaAt({button.left + button.width / 2, button.top + button.height / 2});
  Rect placed = bounds_;
  if (menu.width > menu.height) {
    placed.left = button.left;
    placed.top = Beside(menu.top, menu.Bottom(), placed.height, area.top, area.Bottom());
  } else {
    placed.left = Beside(menu.left, menu.Right(), placed.width, area.left, area.Right());
    placed.top = button.top;
  }
  bounds_ = KeptInside(area, placed);
  owner_ = &from;
  anchor_ = &anchor;
  stay_on_top_ = from.StayOnTop();
  WindowChanged();
  Show();
}

void Window::Close() {
  if (modal_) {
    // A modal window is not hidden here: the result ends the peer's run, and ModalScope then hides
    // the window.
    if (modal_result_ == mrNone) SetModalResult(mrCancel);
    return;
  }
  const bool was_visible = visible_;
  Hide();
  // Closing a drop-down that is already hidden does not raise OnCloseUp a second time.
  if (was_visible && style_ == WindowStyle::DropDown && OnCloseUp) OnCloseUp(*this);
}

void Window::SetModalResult(ModalResult result) {
  modal_result_ = result;
  WindowChanged();
}

// The model changes first, so the peer and the OnEnter handler both see the new focus.
void Window::SetFocus(Control* control) {
  focused_ = control;
  if (peer_) peer_->FocusChanged();
  if (control != nullptr && control->OnEnter) control->OnEnter(*control);
}

bool Window::HandleKey(Key key) {
  if (!enabled_) return false;
  switch (key) {
    case Key::Enter:
      if (focused_ != nullptr && IsButton(*focused_) && TakesFocus(*focused_)) {
        return focused_->DoClick();
      }
      for (const auto& c : controls_) {
        if (c->IsDefault() && c->Showing() && c->Enabled()) return c->DoClick();
      }
      return false;
    case Key::Escape:
      for (const auto& c : controls_) {
        if (c->IsCancel() && c->Showing() && c->Enabled()) return c->DoClick();
      }
      if (style_ == WindowStyle::DropDown) {
        Close();
        return true;
      }
      return false;
    case Key::Tab: {
      std::vector<Control*> order;
      for (const auto& c : controls_) {
        if (TakesFocus(*c)) order.push_back(c.get());
      }
      if (order.empty()) return false;
      auto it = std::find(order.begin(), order.end(), focused_);
      SetFocus(it == order.end() || ++it == order.end() ? order.front() : *it);
      return true;
    }
  }
  return false;
}

void Window::Post(std::function<void()> call) {
  EnsurePeer();
  peer_->Post(std::move(call));
}

void Window::Created() {
  if (OnCreate) OnCreate(*this);
}

void Window::Destroying() {
  if (destroying_) return;
  // Set before the handler runs, so OnDestroy is raised once even if the handler or the base
  // destructor calls this again.
  destroying_ = true;
  if (OnDestroy) OnDestroy(*this);
}

void Window::ScreenMovedTo(Rect bounds, bool maximized) {
  bounds_ = bounds;
  maximized_ = maximized;
}

void Window::ScreenFocusMovedTo(Control* control) {
  // A report of the focus the model already has stops here, so OnEnter does not run twice for a
  // move that SetFocus began.
  if (control == focused_) return;
  focused_ = control;
  if (control != nullptr && control->OnEnter) control->OnEnter(*control);
}

// A drop-down that a modal dialog of its own disabled hands the focus to that dialog: it stays
// open under it and gets the focus back when the dialog closes.
void Window::ScreenDeactivated(bool by_press_on_anchor) {
  if (style_ != WindowStyle::DropDown || !visible_ || !enabled_) return;
  if (by_press_on_anchor) closed_by_anchor_press_ = std::chrono::steady_clock::now();
  Close();
}

bool Window::ClosedUpByPressOn(const Control& anchor) {
  // A press and its release come within moments (a slow machine may take a second or two to
  // deliver the release); a press whose release went elsewhere is forgotten soon after.
  constexpr auto kPressTime = std::chrono::seconds(3);
  const auto closed = closed_by_anchor_press_;
  closed_by_anchor_press_ = {};
  return anchor_ == &anchor && closed != std::chrono::steady_clock::time_point{} &&
         std::chrono::steady_clock::now() - closed < kPressTime;
}

}  // namespace kl::ui
