// The module's one message dialog: a titled notice with a picture for its kind and either one
// button or a Yes/No pair. Every message to a cashier or administrator goes through it, mostly
// by way of the four shortcuts below.
#pragma once

#include <string>

#include "platform/ui/modal_result.h"
#include "platform/ui/window.h"

namespace kl {

// The message kinds the platform knows; mtCustom has no picture or title of its own.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The platform's message-dialog buttons.
enum TMsgDlgBtn {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};

// The kinds of buttons the dialog can show, with the platform's caption and modal result.
enum TBitBtnKind {
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};

struct TButtonKindInfo {
  const char* Caption;
  ui::ModalResult ModalResult;
  bool Default;  // kinds that take Enter when they are set
};
const TButtonKindInfo& ButtonKindInfo(TBitBtnKind kind);
// The single button shown for a button choice.
TBitBtnKind ButtonKindFor(TMsgDlgBtn button);

class TfrmKeltoDialog : public ui::Window {
 public:
  TfrmKeltoDialog();

  // Shows Msg modally with the kind's picture and title and returns the modal result of the
  // button pressed. Confirmations ask Yes/No with DefaultButton as the default (another choice
  // beeps and leaves no default); the other kinds show the one button of DefaultButton.
  static ui::ModalResult Execute(const std::string& Msg, TMsgDlgType DlgType,
                                 TMsgDlgBtn DefaultButton);

  // Puts the dialog in shape for a message without showing it.
  void Prepare(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgBtn DefaultButton);

  ui::Control& imgWarning;
  ui::Control& imgError;
  ui::Control& imgNotice;
  ui::Control& imgConfirmation;
  ui::Control& lblTitle;
  ui::Control& lblMessage;
  ui::Control& btnOne;
  ui::Control& btnTwo;

 private:
  void FitMessage(const std::string& Msg);
  void SetKind(TMsgDlgType DlgType);
  void SetConfirmationButtons(TMsgDlgBtn DefaultButton);
  void SetSingleButton(TMsgDlgBtn Button);
};

void SetButtonKind(ui::Control& button, TBitBtnKind kind);

ui::ModalResult ShowErrorDialog(const std::string& Msg, TMsgDlgBtn Button);
ui::ModalResult ShowInformationDialog(const std::string& Msg, TMsgDlgBtn Button);
ui::ModalResult ShowWarningDialog(const std::string& Msg, TMsgDlgBtn Button);
ui::ModalResult ShowConfirmationDialog(const std::string& Msg, TMsgDlgBtn Button);

// Cashier notices that send the administrator to the plug-in's configuration.
void ShowNoDefaultStoreNotice();
void ShowStoreNotConfiguredNotice();

}  // namespace kl
