/*
 * Builds the message dialog in code, shapes it for one message and runs it modally. The shortcuts
 * at the end pass a message kind to Execute, which makes a fresh dialog, calls Prepare and returns
 * what ShowModal gives. Prepare sets the text, lets FitMessage enlarge the layout from an
 * estimated line count, then chooses the picture and title, and last the buttons. These steps only
 * adjust controls that the constructor has already added and placed.
 */
#include "ui/kelto_dialog.h"

#include <algorithm>

#include "platform/ui/system.h"
#include "ui/dialog_pictures.h"

namespace kl {
namespace {

// The message label's font is 15 points: about 20 pixels high, 24 a line, and an average
// character of the system's sans-serif font about 11 pixels wide. Counted conservatively, so a
// long message makes the dialog taller rather than losing its last lines.
constexpr int kMessageLineHeight = 24;
constexpr int kMessageCharWidth = 11;

// Lines a message takes when its words are wrapped at the label's width; line breaks kept.
int WrappedLineCount(const std::string& text, int width) {
  // The designed label width of 369 gives 369 / 11 = 33 characters a line. The floor of 1 matters
  // for very narrow widths: with 0 per line the word-breaking loop below would never end.
  const size_t per_line = static_cast<size_t>(std::max(1, width / kMessageCharWidth));
  int lines = 0;
  size_t start = 0;
  // The comparison includes the end of the text, so an empty message counts as one line and a
  // trailing line break adds an empty one. After the last paragraph start is size + 1, which ends
  // the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    // The split is at \n, so text broken with \r\n leaves a \r behind that would count as a
    // character.
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    size_t used = 0;
    int paragraph_lines = 1;
    size_t pos = 0;
    while (pos < paragraph.size()) {
      size_t next = paragraph.find(' ', pos);
      if (next == std::string::npos) next = paragraph.size();
      const size_t word = next - pos;
      // The 1 stands for the space before the word: with 33 per line, 29 used and a word of 5 make
      // 35, so the word opens a new line. The first word of a line is not moved, whatever its
      // length.
      if (used > 0 && used + 1 + word > per_line) {
        ++paragraph_lines;
        used = 0;
      }
      used += (used > 0 ? 1 : 0) + word;
      // A word longer than a line is broken where the line ends.
      while (used > per_line) {
        // At 33 per line a word of 70 characters adds two lines and leaves 4 used, and the next
        // word continues from there.
        ++paragraph_lines;
        used -= per_line;
      }
      pos = next + 1;
    }
    lines += paragraph_lines;
    start = end + 1;
  }
  return lines;
}

using ui::ControlKind;

constexpr const char* kCaption = "Kelto Loyalty";
// Begins with a blank line, since it is appended directly to the sentence that states the problem.
constexpr const char* kConfigureHint =
    "\r\n\r\nPlease go to Options > Workstation Preferences > User Interface Plug-Ins, and click "
    "on Kelto Loyalty Plugin to configure.";

// The four pictures share one rectangle and start hidden, so at most one may be visible at a time;
// SetKind keeps to that.
ui::Control& Picture(ui::Window& w, const char* name, ui::Picture picture) {
  ui::Control& image = w.Add(ControlKind::Image, name);
  image.SetBounds({24, 28, 52, 52});
  image.SetPicture(std::move(picture));
  image.SetVisible(false);
  return image;
}

ui::Control& Label(ui::Window& w, const char* name, ui::Rect bounds, ui::Font font) {
  ui::Control& label = w.Add(ControlKind::Label, name);
  label.SetBounds(bounds);
  label.SetFont(font);
  return label;
}

ui::Control& Button(ui::Window& w, const char* name, ui::Rect bounds, const char* caption) {
  ui::Control& button = w.Add(ControlKind::Button, name);
  button.SetBounds(bounds);
  button.SetCaption(caption);
  return button;
}

}  // namespace

// The table is indexed by the enumerator's value, so its rows must stay in the order of
// TBitBtnKind; a new kind needs its row at the same position.
const TButtonKindInfo& ButtonKindInfo(TBitBtnKind kind) {
  static const TButtonKindInfo kinds[] = {
      {"OK", ui::mrOk, true},            // bkOK
      {"Cancel", ui::mrCancel, false},   // bkCancel
      {"&Help", ui::mrHelp, false},      // bkHelp
      {"&Yes", ui::mrYes, true},         // bkYes
      {"&No", ui::mrNo, false},          // bkNo
      {"&Close", ui::mrClose, false},    // bkClose
      {"Abort", ui::mrAbort, false},     // bkAbort
      {"&Retry", ui::mrRetry, false},    // bkRetry
      {"&Ignore", ui::mrIgnore, false},  // bkIgnore
      {"&All", ui::mrAll, false},        // bkAll
  };
  return kinds[kind];
}

// The "to all" choices fold into plain No and Yes, so a caller that passes mbYesToAll gets mrYes
// back from the button. A value outside the enumeration falls through to OK.
TBitBtnKind ButtonKindFor(TMsgDlgBtn button) {
  switch (button) {
    case mbYes:
      return bkYes;
    case mbNo:
      return bkNo;
    case mbOK:
      return bkOK;
    case mbCancel:
      return bkCancel;
    case mbAbort:
      return bkAbort;
    case mbRetry:
      return bkRetry;
    case mbIgnore:
      return bkIgnore;
    case mbAll:
      return bkAll;
    case mbNoToAll:
      return bkNo;
    case mbYesToAll:
      return bkYes;
    case mbHelp:
      return bkHelp;
    case mbClose:
      return bkClose;
  }
  return bkOK;
}

// Overwrites the caption, result and default flag together, so a different default has to be set
// after this call. The cancel flag is left as it was.
void SetButtonKind(ui::Control& button, TBitBtnKind kind) {
  const TButtonKindInfo& info = ButtonKindInfo(kind);
  button.SetCaption(info.Caption);
  button.SetModalResult(info.ModalResult);
  button.SetDefault(info.Default);
}

// The references are bound in declaration order as each helper adds its control to the window,
// whose base part already exists by then. Until Prepare runs, the dialog looks like a warning with
// a Yes/No pair.
TfrmKeltoDialog::TfrmKeltoDialog()
    : ui::Window("frmKeltoDialog", ui::WindowStyle::Dialog),
      imgWarning(Picture(*this, "imgWarning", WarningPicture())),
      imgError(Picture(*this, "imgError", ErrorPicture())),
      imgNotice(Picture(*this, "imgNotice", InformationPicture())),
      imgConfirmation(Picture(*this, "imgConfirmation", ConfirmationPicture())),
      lblTitle(Label(*this, "lblTitle", {96, 20, 408, 32}, {16, true, false})),
      lblMessage(Label(*this, "lblMessage", {96, 60, 369, 183}, {15, false, false})),
      btnOne(Button(*this, "btnOne", {296, 258, 105, 34}, "&Yes")),
      btnTwo(Button(*this, "btnTwo", {411, 258, 105, 34}, "&No")) {
  SetCaption(kCaption);
  SetClientSize({528, 305});
  SetStayOnTop(true);
  SetPosition(ui::WindowPosition::OwnerCenter);
  imgWarning.SetVisible(true);
  lblTitle.SetCaption("Notice!");
  lblMessage.SetWordWrap(true);
  // Set once here and kept through later changes of kind, so the second button is the cancel
  // button both in the Yes/No pair and when it stands alone.
  btnTwo.SetCancel(true);
  Created();
}

// A message longer than the label's room makes the label, and the dialog with its buttons,
// taller; the dialog never shrinks below its designed size.
void TfrmKeltoDialog::FitMessage(const std::string& Msg) {
  ui::Rect label = lblMessage.Bounds();
  const int needed = WrappedLineCount(Msg, label.width) * kMessageLineHeight;
  // The designed height of 183 holds 7 lines (168). The two configuration notices below each come
  // to 8 lines, so 192 are needed and grow is 9: the buttons move from 258 to 267 and the client
  // height goes from 305 to 314.
  const int grow = needed - label.height;
  if (grow <= 0) return;
  label.height = needed;
  lblMessage.SetBounds(label);
  // Both buttons move, even if one will be hidden, so they stay level with each other.
  for (ui::Control* button : {&btnOne, &btnTwo}) {
    ui::Rect bounds = button->Bounds();
    bounds.top += grow;
    button->SetBounds(bounds);
  }
  const ui::Size client = ClientSize();
  SetClientSize({client.width, client.height + grow});
}

void TfrmKeltoDialog::SetKind(TMsgDlgType DlgType) {
  struct KindLook {
    ui::Control* picture;
    const char* title;
  };
  KindLook look{};
  switch (DlgType) {
    case mtWarning:
      look = {&imgWarning, "Notice!"};
      break;
    case mtError:
      look = {&imgError, "Error!"};
      break;
    case mtInformation:
      look = {&imgNotice, "Information"};
      break;
    case mtConfirmation:
      look = {&imgConfirmation, "Confirmation"};
      break;
    // Leaves the picture and title as they are, which on a fresh dialog means the warning picture
    // and "Notice!".
    case mtCustom:
      return;
  }
  // Sets all four rather than just showing one, so the picture of an earlier kind, or the one the
  // constructor shows, disappears.
  for (ui::Control* picture : {&imgWarning, &imgError, &imgNotice, &imgConfirmation}) {
    picture->SetVisible(picture == look.picture);
  }
  lblTitle.SetCaption(look.title);
}

void TfrmKeltoDialog::SetConfirmationButtons(TMsgDlgBtn DefaultButton) {
  SetButtonKind(btnOne, bkYes);
  SetButtonKind(btnTwo, bkNo);
  btnOne.SetVisible(true);
  btnTwo.SetVisible(true);
  // SetButtonKind has just made Yes the default, so both flags are cleared before the caller's
  // choice is applied.
  btnOne.SetDefault(false);
  btnTwo.SetDefault(false);
  if (DefaultButton == mbYes) {
    btnOne.SetDefault(true);
  } else if (DefaultButton == mbNo) {
    btnTwo.SetDefault(true);
  } else {
    ui::Beep();
    // Without a default button Enter answers nothing, so no button holds the focus either: the
    // cashier must pick one.
    OnShow = [](ui::Window& dialog) { dialog.SetFocus(nullptr); };
  }
}

void TfrmKeltoDialog::SetSingleButton(TMsgDlgBtn Button) {
  // The button at the right edge is the one that stays, so a single button sits where No would be.
  btnOne.SetVisible(false);
  SetButtonKind(btnTwo, ButtonKindFor(Button));
}

void TfrmKeltoDialog::Prepare(const std::string& Msg, TMsgDlgType DlgType,
                              TMsgDlgBtn DefaultButton) {
  lblMessage.SetCaption(Msg);
  // Must follow the constructor's layout, because growth is measured from the label's current
  // height.
  FitMessage(Msg);
  SetKind(DlgType);
  if (DlgType == mtConfirmation) {
    SetConfirmationButtons(DefaultButton);
  } else {
    SetSingleButton(DefaultButton);
  }
}

ui::ModalResult TfrmKeltoDialog::Execute(const std::string& Msg, TMsgDlgType DlgType,
                                         TMsgDlgBtn DefaultButton) {
  // A new dialog for each call means that no size, picture or OnShow handler carries over from an
  // earlier message.
  TfrmKeltoDialog dialog;
  dialog.Prepare(Msg, DlgType, DefaultButton);
  return dialog.ShowModal();
}

ui::ModalResult ShowErrorDialog(const std::string& Msg, TMsgDlgBtn Button) {
  return TfrmKeltoDialog::Execute(Msg, mtError, Button);
}

ui::ModalResult ShowInformationDialog(const std::string& Msg, TMsgDlgBtn Button) {
  return TfrmKeltoDialog::Execute(Msg, mtInformation, Button);
}

ui::ModalResult ShowWarningDialog(const std::string& Msg, TMsgDlgBtn Button) {
  return TfrmKeltoDialog::Execute(Msg, mtWarning, Button);
}

// Here Button names the default of the Yes/No pair, not a button to show; anything but mbYes or
// mbNo leaves the pair without a default.
ui::ModalResult ShowConfirmationDialog(const std::string& Msg, TMsgDlgBtn Button) {
  return TfrmKeltoDialog::Execute(Msg, mtConfirmation, Button);
}

void ShowNoDefaultStoreNotice() {
  ShowWarningDialog(std::string("No Default Store selected for Kelto Loyalty.") + kConfigureHint,
                    mbClose);
}

void ShowStoreNotConfiguredNotice() {
  ShowWarningDialog(std::string("This store is not configured to use any Kelto Loyalty programs.") +
                        kConfigureHint,
                    mbClose);
}

}  // namespace kl
