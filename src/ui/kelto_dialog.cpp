#include "ui/kelto_dialog.h"

#include "platform/ui/system.h"
#include "ui/dialog_pictures.h"

namespace kl {
namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Kelto Loyalty";
constexpr const char* kConfigureHint =
    "\r\n\r\nPlease go to Options > Workstation Preferences > User Interface Plug-Ins, and click "
    "on Kelto Loyalty Plugin to configure.";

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

void SetButtonKind(ui::Control& button, TBitBtnKind kind) {
  const TButtonKindInfo& info = ButtonKindInfo(kind);
  button.SetCaption(info.Caption);
  button.SetModalResult(info.ModalResult);
  button.SetDefault(info.Default);
}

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
  btnTwo.SetCancel(true);
  Created();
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
    case mtCustom:
      return;
  }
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
  btnOne.SetDefault(false);
  btnTwo.SetDefault(false);
  if (DefaultButton == mbYes) {
    btnOne.SetDefault(true);
  } else if (DefaultButton == mbNo) {
    btnTwo.SetDefault(true);
  } else {
    ui::Beep();
  }
}

void TfrmKeltoDialog::SetSingleButton(TMsgDlgBtn Button) {
  btnOne.SetVisible(false);
  SetButtonKind(btnTwo, ButtonKindFor(Button));
}

void TfrmKeltoDialog::Prepare(const std::string& Msg, TMsgDlgType DlgType,
                              TMsgDlgBtn DefaultButton) {
  lblMessage.SetCaption(Msg);
  SetKind(DlgType);
  if (DlgType == mtConfirmation) {
    SetConfirmationButtons(DefaultButton);
  } else {
    SetSingleButton(DefaultButton);
  }
}

ui::ModalResult TfrmKeltoDialog::Execute(const std::string& Msg, TMsgDlgType DlgType,
                                         TMsgDlgBtn DefaultButton) {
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
