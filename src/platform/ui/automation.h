// UI automation for tests and the host simulator: lists the module's open windows, reads every
// control, acts on controls as a person would, and answers modal windows. The same interface
// works over both backends; on Windows it goes through window messages to the real windows.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/control.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

namespace kl::ui {

using WindowId = std::uintptr_t;

struct ControlSnapshot {
  std::string name;
  ControlKind kind = ControlKind::Label;
  std::string caption;  // caption or text, as shown (masked text stays masked)
  std::string title;    // drop-down buttons
  std::string hint;
  Rect bounds;
  bool visible = false;  // showing, containers included
  bool enabled = false;
  bool focused = false;
  bool checked = false;
  bool pressed = false;
  bool is_default = false;
  bool is_cancel = false;
  int image_index = -1;
  std::string picture;  // the name of the picture shown, if any
  Font font;
  std::vector<std::string> items;  // list entries; page tabs that are visible
  int item_index = -1;             // selected entry, row or active page
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> rows;
};

struct WindowSnapshot {
  WindowId id = 0;
  std::string name;
  std::string caption;
  WindowStyle style = WindowStyle::Dialog;
  Rect bounds;
  Size client;
  bool modal = false;
  bool enabled = true;  // false while a modal window keeps it from the cashier
  bool stay_on_top = false;
  std::vector<ControlSnapshot> controls;

  const ControlSnapshot* Find(const std::string& control) const;
};

class UiAutomation;
// Answers one modal window: gets the automation and the window, acts on it (typically a click).
using ModalResponder = std::function<void(UiAutomation&, WindowId)>;

class UiAutomation {
 public:
  virtual ~UiAutomation() = default;

  // The module's windows that are shown, in creation order.
  virtual std::vector<WindowSnapshot> OpenWindows() = 0;
  virtual std::optional<WindowSnapshot> Snapshot(WindowId window) = 0;

  // Acting on a control; false when it cannot be done (no such control, hidden, disabled, or
  // its window disabled).
  virtual bool Click(WindowId window, const std::string& control) = 0;
  virtual bool Type(WindowId window, const std::string& control, const std::string& text) = 0;
  // Picks an entry of a drop-down list, a row of a grid or a tab of a page control.
  virtual bool Pick(WindowId window, const std::string& control, int index) = 0;
  virtual bool Tick(WindowId window, const std::string& control, bool checked) = 0;
  virtual bool PressKey(WindowId window, Key key) = 0;
  virtual bool FireTimer(WindowId window, const std::string& timer) = 0;
  // Runs the private messages windows posted to themselves.
  virtual void ProcessPosted() = 0;
  // A picture of the window as it is on screen, as a BMP file; false where there is no screen.
  virtual bool SaveScreenshot(WindowId window, const std::string& bmp_path) = 0;

  // Virtual although every backend shares them: a host that loaded the module calls them
  // through the module's own object, so that they reach the module's state, not a copy of it
  // in the host's program.
  // The next modal window is answered by this responder (queued: one responder per window).
  virtual void AnswerNextModal(ModalResponder responder);
  // Answers every modal window for which no single answer is queued; empty to remove.
  virtual void SetModalResponder(ModalResponder responder);
  // The responder for the modal window being shown now, if any.
  virtual std::optional<ModalResponder> TakeResponder();

  // Observations that have no control of their own.
  virtual int BeepCount() const;
  virtual bool HourglassShown() const;
};

// The automation of the backend this build uses.
UiAutomation& Automation();

// Answers a modal window by the caption of a button ("Yes", "&Yes" and "yes" are the same);
// Escape when no showing button has it.
ModalResponder AnswerWithButton(std::string caption);

}  // namespace kl::ui
