// The cashier's side of the module's modal dialogs. A scenario says which dialog it expects
// before the action that shows it, and which button answers it; a dialog nobody expected, or an
// expected dialog that never came, is a failure that names both texts. The demo's positional
// answers still answer dialogs no step expected, and answers left over fail the run.
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ui/automation.h"

namespace hostsim {

class DialogBook {
 public:
  DialogBook(std::ostream& out, std::vector<std::string> positional_answers);

  // Answers every modal window of this automation from now on.
  void AnswerOn(kl::ui::UiAutomation& automation);

  // The next dialog shown holds text (its text rendering) and is answered with button.
  void Expect(const std::string& text, const std::string& button);
  // Ends a step: expectations no dialog met become failures. Returns every failure since the
  // last call.
  std::vector<std::string> EndStep(const std::string& step);
  // Positional answers never used, as failures.
  std::vector<std::string> Unused() const;

  // What a dialog shown now gets.
  void Answer(kl::ui::UiAutomation& automation, kl::ui::WindowId window);

  // Works a modal window of the module that is not a message dialog and no expectation claims
  // (the configuration, an item lookup, the customer management): the scenario's next steps are
  // played inside it until it closes.
  using WindowWorker =
      std::function<void(kl::ui::UiAutomation&, kl::ui::WindowId, const kl::ui::WindowSnapshot&)>;
  void SetWindowWorker(WindowWorker worker) { worker_ = std::move(worker); }

 private:
  struct Expected {
    std::string text;
    std::string button;
  };
  void Press(kl::ui::UiAutomation& automation, kl::ui::WindowId window,
             const kl::ui::WindowSnapshot& dialog, const std::string& button);

  std::ostream& out_;
  std::vector<std::string> positional_;
  size_t next_positional_ = 0;
  std::deque<Expected> expected_;
  std::vector<std::string> shown_;  // texts of the dialogs of the current step
  std::vector<std::string> failures_;
  WindowWorker worker_;
};

// Whether a window shows text: its caption or the texts of its showing controls (captions,
// titles, list entries, grid cells) hold it, blanks and line breaks counted alike and
// accelerator marks ignored, so wrapping and layout do not matter.
bool WindowHolds(const kl::ui::WindowSnapshot& window, const std::string& text);
// The texts of a window in one line, for messages.
std::string WindowTexts(const kl::ui::WindowSnapshot& window);
// Clicks the showing button of the window whose caption is Caption (accelerator marks and
// letter case ignored); false when there is none.
bool PressButton(kl::ui::UiAutomation& automation, const kl::ui::WindowSnapshot& window,
                 const std::string& caption);

}  // namespace hostsim
