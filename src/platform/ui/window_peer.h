// What a backend provides for one window: the on-screen (or in-memory) counterpart of the model.
// The model creates the peer when the window is first shown and tells it about every change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/geometry.h"
#include "platform/ui/modal_result.h"

namespace kl::ui {

class Control;
class Timer;
class Window;
enum class WindowStyle;

class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  // The window's own properties (caption, bounds, state, visibility) changed.
  virtual void WindowChanged() = 0;
  virtual void ControlChanged(Control& control) = 0;
  virtual void FocusChanged() = 0;
  virtual void TimerChanged(Timer& timer) = 0;
  // Runs until the window's modal result is set; the window is shown on entry and hidden
  // on return.
  virtual void RunModal() = 0;
  // Queues a call to run later on the window's thread, after the current event.
  virtual void Post(std::function<void()> call) = 0;
  // The native handle, or an identifier of the in-memory window.
  virtual std::uintptr_t Handle() const = 0;
};

std::unique_ptr<WindowPeer> CreateWindowPeer(Window& window);

// The other windows a modal window keeps from the cashier: made by disabling every visible,
// enabled top-level window of the calling thread except the modal one. Destroying it enables
// exactly those again (the ones that still exist) and gives the activation back.
class DisabledWindows {
 public:
  virtual ~DisabledWindows() = default;
};
std::unique_ptr<DisabledWindows> DisableOtherWindows(Window& modal);
// The space the backend's frame takes around the client area of a window of this style.
Insets FrameInsets(WindowStyle style);
// The work area of the screen windows are placed in.
Rect ScreenWorkArea();
// The work area of the screen (monitor) a point is on, or of the nearest one.
Rect ScreenWorkAreaAt(Point point);
// The bounds of the host's main window, which dialogs centre over; nothing when unknown.
bool HostMainWindowBounds(Rect& bounds);
// The system's default beep.
void PlayDefaultBeep();
// Switches the hourglass cursor on or off for the module's windows.
void ShowBusyCursor(bool busy);
// Handles of the windows as the automation sees them.
class UiAutomation;
UiAutomation& BackendAutomation();

}  // namespace kl::ui
