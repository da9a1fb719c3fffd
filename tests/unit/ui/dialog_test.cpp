// The module's message dialog, answered through the UI automation as a cashier would answer it.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/ui/automation.h"
#include "platform/ui/text_render.h"
#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"
#include "ui/receipt_notices.h"

namespace kl {
namespace {

using ui::Automation;
using ui::ControlSnapshot;
using ui::Key;
using ui::UiAutomation;
using ui::WindowId;
using ui::WindowSnapshot;

// Answers the next dialog with the given action after keeping a snapshot of it.
struct Seen {
  // Stays empty until a dialog has been answered. Control and the tests dereference it, so a test
  // that might see no dialog asserts on it first.
  std::optional<WindowSnapshot> dialog;
};

// The modal call does not return until the dialog is answered, so this has to run before the call
// that shows the dialog.
void AnswerNext(Seen& seen, std::function<void(UiAutomation&, WindowId)> act) {
  // seen is held by reference and must outlive the modal call. act is copied, because the callers
  // pass temporaries that are gone by the time the dialog opens.
  Automation().AnswerNextModal([&seen, act](UiAutomation& automation, WindowId window) {
    // The snapshot comes before the action, because the action normally closes the window and its
    // controls could not be read afterwards.
    seen.dialog = automation.Snapshot(window);
    act(automation, window);
  });
}

auto ClickControl(const char* name) {
  // Keeps the bare pointer, not a copy of the text, so the name must live until the dialog is
  // answered; the callers pass string literals.
  return [name](UiAutomation& automation, WindowId window) {
    EXPECT_TRUE(automation.Click(window, name));
  };
}

// Pass expect_handled as false for a key that should do nothing. The key then leaves the dialog
// open, and the Escape that follows closes it so that the modal call can return.
auto Press(Key key, bool expect_handled = true) {
  return [key, expect_handled](UiAutomation& automation, WindowId window) {
    EXPECT_EQ(automation.PressKey(window, key), expect_handled);
    if (!expect_handled) automation.PressKey(window, Key::Escape);
  };
}

// The result points into seen.dialog, so it holds good until the next answer replaces that
// snapshot. The snapshot must exist before this is called.
const ControlSnapshot& Control(const Seen& seen, const char* name) {
  const ControlSnapshot* c = seen.dialog->Find(name);
  EXPECT_NE(c, nullptr) << name;
  // An unknown name records a failure and yields this blank control, so the test runs on and
  // reports its other checks instead of reading through a null pointer.
  static const ControlSnapshot missing;
  return c != nullptr ? *c : missing;
}

// Joins the names of the visible pictures with commas. Comparing the result with one name
// therefore also proves the other three hidden: a warning and an error shown together would give
// "imgWarning,imgError".
std::string ShownPicture(const Seen& seen) {
  std::string shown;
  for (const char* name : {"imgWarning", "imgError", "imgNotice", "imgConfirmation"}) {
    if (Control(seen, name).visible) shown += (shown.empty() ? "" : ",") + std::string(name);
  }
  return shown;
}

TEST(KeltoDialog, EachKindShowsItsPictureTitleAndMessage) {
  struct Case {
    TMsgDlgType kind;
    const char* picture;
    const char* title;
  };
  const Case cases[] = {
      {mtWarning, "imgWarning", "Notice!"},
      {mtError, "imgError", "Error!"},
      {mtInformation, "imgNotice", "Information"},
      {mtConfirmation, "imgConfirmation", "Confirmation"},
      {mtCustom, "imgWarning", "Notice!"},  // as designed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // A fresh Seen for each kind, so that a dialog that failed to open cannot pass on the snapshot
    // of the kind before it.
    Seen seen;
    AnswerNext(seen, Press(Key::Escape));
    TfrmKeltoDialog::Execute("Line one.\r\n\r\nLine two.", c.kind, mbOK);
    // Stops here if no dialog was answered, since the checks below read through the optional.
    ASSERT_TRUE(seen.dialog);
    EXPECT_EQ(ShownPicture(seen), c.picture);
    EXPECT_EQ(Control(seen, "lblTitle").caption, c.title);
    EXPECT_EQ(Control(seen, "lblMessage").caption, "Line one.\r\n\r\nLine two.");
  }
}

TEST(KeltoDialog, WindowAsDesigned) {
  Seen seen;
  AnswerNext(seen, Press(Key::Escape));
  ShowInformationDialog("x", mbOK);
  const WindowSnapshot& w = *seen.dialog;
  EXPECT_EQ(w.caption, "Kelto Loyalty");
  EXPECT_EQ(w.style, ui::WindowStyle::Dialog);
  EXPECT_TRUE(w.modal);
  EXPECT_TRUE(w.stay_on_top);
  // The designed size for a short message. The long-message test below measures growth against
  // this height of 305 and the label height of 183.
  EXPECT_EQ(w.client, (ui::Size{528, 305}));
  EXPECT_TRUE(Control(seen, "lblTitle").font.bold);
  EXPECT_EQ(Control(seen, "lblTitle").font.size, 16);
  EXPECT_EQ(Control(seen, "lblMessage").font.size, 15);
  EXPECT_EQ(Control(seen, "lblMessage").bounds.width, 369);
  EXPECT_EQ(Control(seen, "lblMessage").bounds.height, 183);
  EXPECT_EQ(Control(seen, "imgNotice").bounds, (ui::Rect{24, 28, 52, 52}));
}

// A message longer than the label's room makes the dialog taller, the buttons below it; a
// message that fits keeps the designed size (above).
TEST(KeltoDialog, ALongMessageMakesTheDialogTallerInsteadOfLosingLines) {
  // The blank line between the two paragraphs takes up a line of the label as well, so it counts
  // toward the height the text needs.
  const std::string notice =
      "The Kelto Loyalty plugin has limited functionality once a receipt has been switched to a "
      "\"Return\" receipt; Points balance will be affected but no rewards can be claimed until "
      "the receipt is canceled or saved and a new receipt is started.\r\n\r\nAlso, NO Frequent "
      "Buyer punches on this transaction will be counted.";
  // Runs the same text through the two-button question and the one-button warning, since both
  // layouts have to move their buttons down.
  for (const bool confirmation : {false, true}) {
    SCOPED_TRACE(confirmation ? "confirmation" : "warning");
    Seen seen;
    AnswerNext(seen, Press(Key::Escape));
    if (confirmation) {
      ShowConfirmationDialog(notice, mbNo);
    } else {
      ShowWarningDialog(notice, mbClose);
    }
    const ui::Rect message = Control(seen, "lblMessage").bounds;
    // At 11 pixels a character about 33 fit a line: the notice needs 12 lines of 24 pixels.
    EXPECT_GE(message.height, 12 * 24) << message.height;
    // Twelve lines of 24 pixels come to 288, which is 105 more than the label's designed 183, so
    // the window cannot stay at 305.
    EXPECT_GT(seen.dialog->client.height, 305);
    // Both buttons are checked in both kinds, although the warning hides btnOne: its position must
    // follow the message even when it is not visible.
    for (const char* button : {"btnOne", "btnTwo"}) {
      // The button may touch the bottom edge of the message but not overlap it, and the next check
      // keeps its own bottom edge inside the client area.
      EXPECT_GE(Control(seen, button).bounds.top, message.top + message.height) << button;
      EXPECT_LE(Control(seen, button).bounds.top + Control(seen, button).bounds.height,
                seen.dialog->client.height)
          << button;
    }
  }
}

// Every button choice of the kinds other than confirmation: one button of the chosen kind.
TEST(KeltoDialog, ButtonChoiceShowsOneButtonWithTheKindsCaptionAndResult) {
  struct Case {
    TMsgDlgBtn choice;
    const char* caption;
    ui::ModalResult result;
    // Whether the button is the default one, which Enter would press.
    bool takes_enter;
  };
  // The two "to all" choices come back as plain Yes and No, in caption and in result. Just Yes, OK
  // and Yes-to-all take Enter; the others need a click or Escape.
  const Case cases[] = {
      {mbYes, "&Yes", ui::mrYes, true},
      {mbNo, "&No", ui::mrNo, false},
      {mbOK, "OK", ui::mrOk, true},
      {mbCancel, "Cancel", ui::mrCancel, false},
      {mbAbort, "Abort", ui::mrAbort, false},
      {mbRetry, "&Retry", ui::mrRetry, false},
      {mbIgnore, "&Ignore", ui::mrIgnore, false},
      {mbAll, "&All", ui::mrAll, false},
      {mbNoToAll, "&No", ui::mrNo, false},
      {mbYesToAll, "&Yes", ui::mrYes, true},
      {mbHelp, "&Help", ui::mrHelp, false},
      {mbClose, "&Close", ui::mrClose, false},
  };
  using Shortcut = ui::ModalResult (*)(const std::string&, TMsgDlgBtn);
  // The three shortcuts share one signature, so a function pointer runs the whole table through
  // each: 12 choices by 3 kinds, with each pair shown twice.
  for (Shortcut show : {&ShowErrorDialog, &ShowInformationDialog, &ShowWarningDialog}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.caption);
      Seen seen;
      AnswerNext(seen, ClickControl("btnTwo"));
      EXPECT_EQ(show("message", c.choice), c.result);
      // The single button is btnTwo, the one on which a confirmation puts No; btnOne stays hidden.
      EXPECT_FALSE(Control(seen, "btnOne").visible);
      EXPECT_TRUE(Control(seen, "btnTwo").visible);
      EXPECT_EQ(Control(seen, "btnTwo").caption, c.caption);
      EXPECT_EQ(Control(seen, "btnTwo").is_default, c.takes_enter);
      // Escape always answers with the one button.
      AnswerNext(seen, Press(Key::Escape));
      // Shown a second time with an answer of its own, because a queued answer serves one dialog.
      // The result must equal that of the click, so mbRetry gives mrRetry on Escape too.
      EXPECT_EQ(show("message", c.choice), c.result);
    }
  }
}

TEST(KeltoDialog, ConfirmationDefaultButtonAndBeep) {
  struct Case {
    TMsgDlgBtn default_button;
    bool yes_default;
    bool no_default;
    int beeps;
    ui::ModalResult enter_answer;
  };
  // A confirmation has just Yes and No, so any other default tried here leaves neither button as
  // default and beeps once as the dialog is shown.
  const Case cases[] = {
      {mbYes, true, false, 0, ui::mrYes},    {mbNo, false, true, 0, ui::mrNo},
      {mbOK, false, false, 1, ui::mrNo},  // Enter does nothing; then Escape answers No
      {mbCancel, false, false, 1, ui::mrNo}, {mbYesToAll, false, false, 1, ui::mrNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.default_button);
    Seen seen;
    // The count runs on through the whole process, so the test compares the difference and not the
    // total.
    const int beeps_before = Automation().BeepCount();
    // For mbCancel both flags are false, so Press expects Enter to go unhandled and then sends
    // Escape, which gives the mrNo in the table. For mbYes Enter is handled and answers mrYes.
    const bool enter_works = c.yes_default || c.no_default;
    AnswerNext(seen, Press(Key::Enter, enter_works));
    EXPECT_EQ(ShowConfirmationDialog("Apply?", c.default_button), c.enter_answer);
    EXPECT_EQ(Automation().BeepCount() - beeps_before, c.beeps);
    EXPECT_EQ(Control(seen, "btnOne").caption, "&Yes");
    EXPECT_EQ(Control(seen, "btnTwo").caption, "&No");
    EXPECT_TRUE(Control(seen, "btnOne").visible);
    EXPECT_TRUE(Control(seen, "btnTwo").visible);
    EXPECT_EQ(Control(seen, "btnOne").is_default, c.yes_default);
    EXPECT_EQ(Control(seen, "btnTwo").is_default, c.no_default);
    // The default button has the focus, so a cashier's Enter and a focus ring agree.
    if (c.no_default) {
      EXPECT_TRUE(Control(seen, "btnTwo").focused);
    }
  }
}

TEST(KeltoDialog, ConfirmationAnswers) {
  // Escape must mean No even when Yes is the default. mbClose stands for a default that matches
  // neither button and must not change what the clicks return.
  for (TMsgDlgBtn def : {mbYes, mbNo, mbClose}) {
    SCOPED_TRACE(def);
    Seen seen;
    AnswerNext(seen, Press(Key::Escape));
    EXPECT_EQ(ShowConfirmationDialog("Apply?", def), ui::mrNo);
    AnswerNext(seen, ClickControl("btnOne"));
    EXPECT_EQ(ShowConfirmationDialog("Apply?", def), ui::mrYes);
    AnswerNext(seen, ClickControl("btnTwo"));
    EXPECT_EQ(ShowConfirmationDialog("Apply?", def), ui::mrNo);
  }
}

TEST(KeltoDialog, NoticesAreWarningsWithOneCloseButton) {
  // Both notices end with this same text, so it is written once and added to each opening
  // sentence.
  const std::string configure =
      "\r\n\r\nPlease go to Options > Workstation Preferences > User Interface Plug-Ins, and "
      "click on Kelto Loyalty Plugin to configure.";
  struct Case {
    void (*show)();
    std::string text;
  };
  const Case cases[] = {
      {&ShowNoDefaultStoreNotice, "No Default Store selected for Kelto Loyalty." + configure},
      {&ShowStoreNotConfiguredNotice,
       "This store is not configured to use any Kelto Loyalty programs." + configure},
  };
  for (const Case& c : cases) {
    Seen seen;
    // The button is named without the ampersand, which marks the access key in the caption
    // "&Close" checked below.
    AnswerNext(seen, ui::AnswerWithButton("Close"));
    c.show();
    ASSERT_TRUE(seen.dialog);
    EXPECT_EQ(Control(seen, "lblMessage").caption, c.text);
    EXPECT_EQ(Control(seen, "lblTitle").caption, "Notice!");
    EXPECT_EQ(ShownPicture(seen), "imgWarning");
    EXPECT_FALSE(Control(seen, "btnOne").visible);
    EXPECT_EQ(Control(seen, "btnTwo").caption, "&Close");
    // Enter does not close a notice; only its button or Escape does.
    EXPECT_FALSE(Control(seen, "btnTwo").is_default);
  }
}

TEST(KeltoDialog, TheReturnReceiptNoticeIsAWarningTheCashierCloses) {
  TKeltoLoyaltySettings settings;
  // With both programs on, the notice has to speak of points; the last check looks for that
  // phrase.
  settings.FrequentBuyerEnabled = settings.PointsEnabled = true;
  // The store list is shared by the process, so it is made before the receipt starts and freed
  // after the manager has been cleared.
  CreateKeltoStoreMngrList();
  TKeltoLoyaltyReceiptMngr mngr;
  mngr.InitReceipt("RETURNS", "1", settings);
  Seen seen;
  AnswerNext(seen, ui::AnswerWithButton("OK"));
  ShowReturnReceiptNotice(mngr, true);
  ASSERT_TRUE(seen.dialog);
  EXPECT_EQ(ShownPicture(seen), "imgWarning");
  EXPECT_EQ(Control(seen, "btnTwo").caption, "OK");
  // This compares the dialog with the function that builds the text, which would still agree if
  // that text were wrong. The check after it therefore pins a phrase literally.
  EXPECT_EQ(Control(seen, "lblMessage").caption, ReturnReceiptNoticeText(mngr, true));
  EXPECT_NE(Control(seen, "lblMessage").caption.find("Points balance will be affected but "),
            std::string::npos);
  mngr.Clear();
  FreeKeltoStoreMngrList();
}

TEST(KeltoDialog, UnansweredDialogIsAnErrorAndLeavesNoWindowOpen) {
  // A responder that returns without closing the window. The modal call must then throw, where
  // waiting for an answer would hang the test run.
  Automation().AnswerNextModal([](UiAutomation&, WindowId) {});
  EXPECT_THROW(ShowErrorDialog("nobody answers", mbOK), std::exception);
  // The exception must also take the window down, or it would stay open for the tests that follow.
  EXPECT_TRUE(Automation().OpenWindows().empty());
}

// A cashier cannot claim twice from the receipt menu behind a Yes/No question, though the
// question has no owner window.
TEST(KeltoDialog, TheReceiptMenuBehindAQuestionTakesNoInput) {
  ui::Window menu("frmKeltoReceiptMenu", ui::WindowStyle::ToolWindow);
  ui::Control& claim = menu.Add(ui::ControlKind::DropDownButton, "btnFreqBuyer");
  claim.SetBounds({4, 64, 136, 64});
  menu.Show();
  Automation().AnswerNextModal([&](UiAutomation& automation, WindowId window) {
    // Checked from inside the responder, because the menu is blocked just while the question is
    // open.
    EXPECT_FALSE(automation.Snapshot(menu.Handle())->enabled);
    EXPECT_FALSE(automation.Click(menu.Handle(), "btnFreqBuyer"));
    automation.Click(window, "btnOne");
  });
  EXPECT_EQ(ShowConfirmationDialog("Use the reward?", mbYes), ui::mrYes);
  // The same click succeeds once the question is answered, which shows that closing the dialog
  // enabled the menu again.
  EXPECT_TRUE(Automation().Click(menu.Handle(), "btnFreqBuyer"));
}

TEST(KeltoDialog, TextRenderingShowsTheDialog) {
  Seen seen;
  AnswerNext(seen, Press(Key::Escape));
  ShowConfirmationDialog("Apply Kelto Loyalty for this quantity?", mbNo);
  // Rendering works from the snapshot alone, so it can run after the dialog has closed.
  const std::string text = ui::RenderWindowText(*seen.dialog);
  EXPECT_NE(text.find("+- Kelto Loyalty -"), std::string::npos) << text;
  EXPECT_NE(text.find("(confirmation)"), std::string::npos) << text;
  EXPECT_NE(text.find("Confirmation"), std::string::npos) << text;
  // Double brackets mark the default button, here No because mbNo was passed, and the ampersands
  // of the captions are dropped.
  EXPECT_NE(text.find("[ Yes ]  [[ No ]]"), std::string::npos) << text;
}

}  // namespace
}  // namespace kl
