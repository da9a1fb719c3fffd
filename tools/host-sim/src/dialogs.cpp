/*
 * Answers the modal windows of a UI automation according to a script and collects whatever
 * deviates as failure texts instead of throwing. AnswerOn hooks Answer in as the modal responder;
 * Answer hands the window to the worker, to the first waiting expectation or to the next
 * positional answer, and falls back to Escape. Expectations must be queued before the action that
 * opens the dialog, in the order the dialogs appear. EndStep then hands over the failures and
 * resets the step, while positional answers carry on across steps until Unused reports the rest.
 */
#include "dialogs.h"

#include "platform/ui/text_render.h"

namespace hostsim {
namespace {

using kl::ui::UiAutomation;
using kl::ui::WindowId;
using kl::ui::WindowSnapshot;

// The module's one message dialog: always answered, never worked.
constexpr char kMessageDialog[] = "frmKeltoDialog";

// Blanks and line breaks as one blank, accelerator marks dropped, letter case ignored.
std::string Flat(const std::string& text) {
  // A blank is added only after a non-blank, so leading blanks vanish and runs shrink to one:
  // "&Save \n Now " becomes "save now".
  std::string out;
  for (char c : text) {
    if (c == '&') continue;
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t';
    if (blank) {
      if (!out.empty() && out.back() != ' ') out.push_back(' ');
    } else {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

bool IsButton(kl::ui::ControlKind kind) {
  return kind == kl::ui::ControlKind::Button || kind == kl::ui::ControlKind::DropDownButton ||
         kind == kl::ui::ControlKind::ToolButton;
}

}  // namespace

std::string WindowTexts(const WindowSnapshot& window) {
  std::string text = window.caption;
  const auto add = [&](const std::string& piece) {
    if (!piece.empty()) text += (text.empty() ? "" : " | ") + piece;
  };
  for (const auto& c : window.controls) {
    if (!c.visible) continue;
    add(c.title);
    add(c.caption);
    for (const auto& item : c.items) add(item);
    for (const auto& row : c.rows) {
      for (const auto& cell : row) add(cell);
    }
  }
  return text;
}

// Pieces are joined with line breaks, which Flat turns into blanks, so a text may span
// neighbouring controls. The rendered window is tried second, for texts that match only in its
// layout. An empty text matches every window.
bool WindowHolds(const WindowSnapshot& window, const std::string& text) {
  std::string all = window.caption;
  for (const auto& c : window.controls) {
    if (!c.visible) continue;
    all += "\n" + c.title + "\n" + c.caption;
    for (const auto& item : c.items) all += "\n" + item;
    for (const auto& row : c.rows) {
      for (const auto& cell : row) all += "\n" + cell;
    }
  }
  return Flat(all).find(Flat(text)) != std::string::npos ||
         Flat(kl::ui::RenderWindowText(window)).find(Flat(text)) != std::string::npos;
}

DialogBook::DialogBook(std::ostream& out, std::vector<std::string> positional_answers)
    : out_(out), positional_(std::move(positional_answers)) {}

void DialogBook::AnswerOn(UiAutomation& automation) {
  // The responder captures this, so the book must outlive every call the automation makes to it.
  automation.SetModalResponder([this](UiAutomation& a, WindowId window) { Answer(a, window); });
}

void DialogBook::Expect(const std::string& text, const std::string& button) {
  expected_.push_back({text, button});
}

void DialogBook::Answer(UiAutomation& automation, WindowId window) {
  const auto dialog = automation.Snapshot(window);
  if (!dialog) return;
  // Only the front expectation is compared. A match keeps the window from the worker, so a
  // scenario can also answer a window other than the message dialog by expecting it.
  const bool claimed = !expected_.empty() && WindowHolds(*dialog, expected_.front().text);
  if (!claimed && worker_ && dialog->name != kMessageDialog) {
    out_ << "Modal window " << dialog->name << " (\"" << dialog->caption
         << "\"): worked by the steps that follow until it closes\n";
    return worker_(automation, window, *dialog);
  }
  out_ << kl::ui::RenderWindowText(*dialog);
  const std::string texts = WindowTexts(*dialog);
  shown_.push_back(texts);
  if (!expected_.empty()) {
    // Copied because pop_front destroys the queued element while its button is still needed for
    // Press.
    const Expected next = expected_.front();
    if (WindowHolds(*dialog, next.text)) {
      expected_.pop_front();
      return Press(automation, window, *dialog, next.button);
    }
    // The expectation stays queued and may still meet a later dialog of this step; positional
    // answers are not used while one waits.
    failures_.push_back("unexpected dialog \"" + texts + "\" while expecting a dialog with \"" +
                        next.text + "\"");
  } else if (next_positional_ < positional_.size()) {
    // The index advances before the press, so an answer counts as used even if its button is
    // missing.
    return Press(automation, window, *dialog, positional_[next_positional_++]);
  } else {
    failures_.push_back("unexpected dialog \"" + texts + "\"");
  }
  out_ << "  the dialog is closed with Escape\n";
  automation.PressKey(window, kl::ui::Key::Escape);
}

bool PressButton(UiAutomation& automation, const WindowSnapshot& window,
                 const std::string& caption) {
  for (const auto& c : window.controls) {
    // A matching button whose click is refused does not end the search; a later one with the same
    // caption may still take it.
    if (IsButton(c.kind) && c.visible && Flat(c.caption) == Flat(caption) &&
        automation.Click(window.id, c.name)) {
      return true;
    }
  }
  return false;
}

void DialogBook::Press(UiAutomation& automation, WindowId window, const WindowSnapshot& dialog,
                       const std::string& button) {
  if (PressButton(automation, dialog, button)) {
    out_ << "  cashier answers \"" << button << "\"\n";
    return;
  }
  std::string buttons;
  for (const auto& c : dialog.controls) {
    if (IsButton(c.kind) && c.visible) {
      buttons += (buttons.empty() ? "\"" : ", \"") + c.caption + "\"";
    }
  }
  failures_.push_back("the dialog \"" + WindowTexts(dialog) + "\" has no button \"" + button +
                      "\" to press (it has " + (buttons.empty() ? "none" : buttons) + ")");
  out_ << "  the dialog is closed with Escape\n";
  automation.PressKey(window, kl::ui::Key::Escape);
}

std::vector<std::string> DialogBook::EndStep(const std::string& step) {
  std::string seen;
  for (const auto& s : shown_) seen += (seen.empty() ? "\"" : ", \"") + s + "\"";
  for (const Expected& e : expected_) {
    // The dialogs shown are listed here, so shown_ may be cleared only after this loop.
    failures_.push_back("the expected dialog with \"" + e.text + "\" never came during " + step +
                        " (dialogs shown: " + (seen.empty() ? "none" : seen) + ")");
  }
  expected_.clear();
  shown_.clear();
  std::vector<std::string> failures;
  failures.swap(failures_);
  return failures;
}

std::vector<std::string> DialogBook::Unused() const {
  std::vector<std::string> unused;
  for (size_t i = next_positional_; i < positional_.size(); ++i) {
    // Answers are numbered from 1: with three answers and one used, numbers 2 and 3 are reported.
    unused.push_back("dialog answer " + std::to_string(i + 1) + " \"" + positional_[i] +
                     "\" was never used");
  }
  return unused;
}

}  // namespace hostsim
