// A window of the retained model: a modal dialog, an always-on-top tool window, or a borderless
// drop-down window shown beside a button. It owns its controls and timers; the backend's peer
// mirrors it on screen once it is shown.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/geometry.h"
#include "platform/ui/modal_result.h"
#include "platform/ui/picture.h"
#include "platform/ui/timer.h"
#include "platform/ui/window_peer.h"

namespace kl::ui {

enum class WindowStyle {
  Dialog,      // dialog frame with a caption and no border icons
  ToolWindow,  // small caption with only a close box
  DropDown,    // no frame; closes up when it loses the focus, but not to its own modal dialog
};

enum class WindowPosition { Designed, OwnerCenter, ScreenCenter };

enum class Key { Enter, Escape, Tab };

class Window {
 public:
  using Handler = std::function<void(Window&)>;

  Window(std::string name, WindowStyle style);
  virtual ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& Name() const { return name_; }
  WindowStyle Style() const { return style_; }

  Control& Add(ControlKind kind, const std::string& name);
  Control* Find(const std::string& name) const;
  const std::vector<std::unique_ptr<Control>>& Controls() const { return controls_; }
  Timer& AddTimer(const std::string& name, int interval_ms);
  Timer* FindTimer(const std::string& name) const;
  const std::vector<std::unique_ptr<Timer>>& Timers() const { return timers_; }
  void SetImages(const ImageList* images) { images_ = images; }
  const ImageList* Images() const { return images_; }

  void SetCaption(std::string caption);
  const std::string& Caption() const { return caption_; }
  // Outer bounds, frame included, in screen coordinates.
  void SetBounds(Rect bounds);
  const Rect& Bounds() const { return bounds_; }
  void SetClientSize(Size size);
  Size ClientSize() const;
  // Screen position of the client area's top-left corner.
  Point ClientOrigin() const;
  void SetMaximized(bool maximized);
  bool Maximized() const { return maximized_; }
  void SetStayOnTop(bool value);
  bool StayOnTop() const { return stay_on_top_; }
  // Without border icons a tool window's caption has no close box; only its buttons close it.
  void SetBorderIcons(bool value);
  bool BorderIcons() const { return border_icons_; }
  // The window this one stays above: a drop-down's is the window of the button it dropped
  // from; the others have the host's main window.
  const Window* Owner() const { return owner_; }
  void SetPosition(WindowPosition position) { position_ = position; }

  void Show();
  void Hide();
  bool Visible() const { return visible_; }
  // A tool window beside the host's screen shows without taking the activation, so that what
  // the cashier types (or scans) keeps going to the host; any other window, and a modal one,
  // becomes the active window when shown.
  bool ActivatesWhenShown() const { return modal_ || style_ != WindowStyle::ToolWindow; }
  // A disabled window takes no input: its controls and keys refuse every action.
  void SetEnabled(bool enabled);
  bool Enabled() const { return enabled_; }
  // Shows the window modally over the host's main window and returns the modal result of the
  // button (or key) that closed it. While it is up, every other window of the host's thread that
  // was enabled, the host's and the module's, is disabled; exactly those are enabled again
  // afterwards, also when the modal run ends by an error.
  ModalResult ShowModal();
  bool IsModal() const { return modal_; }
  // Drops the window down from a control of another window: beside that window when it stands
  // upright (at its right, or at its left where the screen ends), below it when it lies flat
  // (or above), aligned with the control, and always wholly on the work area of the screen the
  // control is on. It stays above the control's window.
  void DropDownBeside(const Control& anchor);
  // Whether the drop-down closed up just now because the cashier pressed the button it dropped
  // from: that press, once released, must not drop it down again. Asking forgets it.
  bool ClosedUpByPressOn(const Control& anchor);
  // Closes the window: a modal window answers mrCancel unless a result is already set.
  void Close();

  void SetModalResult(ModalResult result);
  ModalResult GetModalResult() const { return modal_result_; }

  // Nothing focused: the window itself has the focus, and Enter presses only a default button.
  void SetFocus(Control* control);
  Control* Focused() const { return focused_; }
  // Keys the window handles itself, as dialogs do: Enter presses the focused button, else the
  // default button; Escape the cancel button, or closes a drop-down; Tab moves the focus on.
  // True when the key did something.
  bool HandleKey(Key key);

  // Runs a call on the window's thread after the current event (a private window message).
  void Post(std::function<void()> call);

  // Creation and destruction handlers, as forms have them. A form raises OnCreate once it has
  // built its controls; a form whose members handle OnDestroy calls Destroying() first thing in
  // its destructor (the base destructor calls it otherwise).
  Handler OnCreate;
  Handler OnDestroy;
  Handler OnShow;
  Handler OnCloseUp;  // a drop-down window closed
  void Created();
  void Destroying();

  // Every window that exists, in creation order.
  static const std::vector<Window*>& All();

  // Backend side.
  WindowPeer* Peer() const { return peer_.get(); }
  std::uintptr_t Handle();
  void NotifyControlChanged(Control& control);
  void NotifyTimerChanged(Timer& timer);
  // The peer reports what happened on screen without echoing it back.
  void ScreenMovedTo(Rect bounds, bool maximized);
  void ScreenFocusMovedTo(Control* control);
  // Lost the activation; `by_press_on_anchor` when a press on the button it dropped from took it.
  void ScreenDeactivated(bool by_press_on_anchor = false);
  const Control* Anchor() const { return anchor_; }

 private:
  void EnsurePeer();
  void PlaceForShowing();
  void WindowChanged();
  Control* FirstFocusable() const;

  const std::string name_;
  const WindowStyle style_;
  std::string caption_;
  Rect bounds_;
  bool maximized_ = false;
  bool stay_on_top_ = false;
  bool border_icons_ = true;
  const Window* owner_ = nullptr;
  const Control* anchor_ = nullptr;
  std::chrono::steady_clock::time_point closed_by_anchor_press_{};
  bool visible_ = false;
  bool enabled_ = true;
  bool modal_ = false;
  WindowPosition position_ = WindowPosition::Designed;
  ModalResult modal_result_ = mrNone;
  Control* focused_ = nullptr;
  const ImageList* images_ = nullptr;
  bool destroying_ = false;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<std::unique_ptr<Timer>> timers_;
  std::unique_ptr<WindowPeer> peer_;
};

// Adds a control at its place with its caption and font: how every form builds its controls.
Control& Make(Window& w, ControlKind kind, const std::string& name, Rect bounds,
              const std::string& caption = "", Font font = {});

}  // namespace kl::ui
