#include "ui/outbox_view.h"

#include <algorithm>
#include <memory>

#include "api/service_reachability.h"
#include "foundation/plugin_logger.h"
#include "receipt/outbox_sender.h"
#include "ui/kelto_dialog.h"
#include "ui/safe_handler.h"

namespace kl {
namespace {

using ui::ControlKind;
using ui::Make;

constexpr const char* kIntro =
    "Loyalty activity of saved receipts that Kelto Loyalty has not confirmed yet. Waiting "
    "entries are sent by themselves whenever Kelto Loyalty can be reached; refused entries stay "
    "until you send them again or discard them.";
const ui::Color kProblemColor{192, 0, 0};

// The workstation's journal through an outbox of the window's own: the background sender
// shares WorkstationOutbox(), and its LastError must not be the sender's.
TOutbox WindowOutbox() { return TOutbox(WorkstationOutbox().Folder()); }

void Log(const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(line, logNORMAL);
}

// The entry as the administrator knows it: what it is, of which receipt and store.
std::string Named(const TOutboxEntry& e) {
  return "\"" + e.Description + "\" of receipt " + e.ReceiptSID + ", store " + e.Store;
}

// The log also names the journal's own identity of the entry.
std::string Logged(const TOutboxEntry& e) {
  return Named(e) + " (" + OutboxKindName(e.Kind) + " " + e.ID + ")";
}

std::vector<std::string> Row(const TOutboxEntry& e, const std::string& last) {
  return {e.SavedAt, e.Store, e.ReceiptSID, e.Description, last};
}

}  // namespace

std::string DamagedOutboxText(int Damaged) {
  if (Damaged <= 0) return {};
  const std::string what =
      Damaged == 1 ? " entry of the outbox was" : " entries of the outbox were";
  return std::to_string(Damaged) + what +
         " damaged (a crash while writing) and cannot be read; see the log.";
}

TfrmKeltoOutbox::TfrmKeltoOutbox()
    : ui::Window("frmKeltoOutbox", ui::WindowStyle::Dialog),
      lblIntro(Make(*this, ControlKind::Label, "lblIntro", {8, 8, 884, 36}, kIntro)),
      lblWaiting(
          Make(*this, ControlKind::Label, "lblWaiting", {8, 50, 884, 20}, "", {10, true, false})),
      grdWaiting(Make(*this, ControlKind::Grid, "grdWaiting", {8, 72, 884, 150})),
      lblRefused(
          Make(*this, ControlKind::Label, "lblRefused", {8, 232, 884, 20}, "", {10, true, false})),
      grdRefused(Make(*this, ControlKind::Grid, "grdRefused", {8, 254, 884, 150})),
      lblDamaged(Make(*this, ControlKind::Label, "lblDamaged", {8, 412, 884, 20})),
      lblReadError(Make(*this, ControlKind::Label, "lblReadError", {8, 434, 884, 36})),
      btnRetry(Make(*this, ControlKind::Button, "btnRetry", {8, 478, 100, 30}, "Retry")),
      btnDiscard(Make(*this, ControlKind::Button, "btnDiscard", {116, 478, 100, 30}, "Discard")),
      btnRefresh(Make(*this, ControlKind::Button, "btnRefresh", {692, 478, 100, 30}, "Refresh")),
      btnClose(Make(*this, ControlKind::Button, "btnClose", {800, 478, 92, 30}, "Close")) {
  SetCaption("Kelto Loyalty Outbox");
  SetClientSize({900, 516});
  SetPosition(ui::WindowPosition::ScreenCenter);
  lblIntro.SetWordWrap(true);
  grdWaiting.SetColumns(
      {{"Saved at", 140}, {"Store", 60}, {"Receipt", 120}, {"What", 464}, {"Attempts", 80}});
  grdRefused.SetColumns({{"Saved at", 140},
                         {"Store", 60},
                         {"Receipt", 120},
                         {"What", 284},
                         {"Kelto Loyalty's answer", 260}});
  for (ui::Control* c : {&lblDamaged, &lblReadError}) {
    c->SetWordWrap(true);
    c->SetTextColor(kProblemColor);
    c->SetVisible(false);
  }
  btnRetry.SetHint("Send the selected refused entry to Kelto Loyalty again");
  btnDiscard.SetHint("Drop the selected refused entry for good");
  btnClose.SetModalResult(ui::mrOk);
  btnClose.SetCancel(true);
  btnRetry.OnClick = Safely([this] { RetryClicked(); });
  btnDiscard.OnClick = Safely([this] { DiscardClicked(); });
  btnRefresh.OnClick = Safely([this] { Refresh(); });
  Refresh();
  Created();
}

TfrmKeltoOutbox::~TfrmKeltoOutbox() { Destroying(); }

void TfrmKeltoOutbox::Execute() {
  auto form = std::make_unique<TfrmKeltoOutbox>();
  form->ShowModal();
}

void TfrmKeltoOutbox::Refresh() {
  TOutbox outbox = WindowOutbox();
  const TOutboxContents contents = outbox.Read();
  ShowContents(contents);
  ShowProblems(outbox, contents.Damaged, contents.ReadError);
}

void TfrmKeltoOutbox::ShowContents(const TOutboxContents& Contents) {
  std::vector<std::vector<std::string>> waiting;
  for (const TOutboxEntry& e : Contents.Waiting) {
    waiting.push_back(Row(e, std::to_string(e.Attempts)));
  }
  std::vector<std::vector<std::string>> refused;
  for (const TOutboxEntry& e : Contents.Refused) refused.push_back(Row(e, e.RefusedMessage));
  lblWaiting.SetCaption("Waiting to be sent: " + std::to_string(waiting.size()));
  lblRefused.SetCaption("Refused by Kelto Loyalty: " + std::to_string(refused.size()));
  grdWaiting.SetRows(std::move(waiting));
  grdWaiting.SetItemIndex(Contents.Waiting.empty() ? -1 : 0);
  // The selection stays on the row it was on, as far as the rows reach.
  const int selected = grdRefused.ItemIndex();
  FRefused = Contents.Refused;
  grdRefused.SetRows(std::move(refused));
  const int last = static_cast<int>(FRefused.size()) - 1;
  grdRefused.SetItemIndex(last < 0 ? -1 : std::clamp(selected, 0, last));
  btnRetry.SetEnabled(!FRefused.empty());
  btnDiscard.SetEnabled(!FRefused.empty());
}

void TfrmKeltoOutbox::ShowProblems(const TOutbox& Outbox, int Damaged,
                                   const std::string& ReadError) {
  lblDamaged.SetCaption(DamagedOutboxText(Damaged));
  lblDamaged.SetVisible(Damaged > 0);
  if (Damaged > 0) {
    Log("Outbox: " + std::to_string(Damaged) + " damaged line(s) in " + Outbox.JournalPath() +
        " cannot be read; they are left as they are.");
  }
  lblReadError.SetCaption(ReadError);
  lblReadError.SetVisible(!ReadError.empty());
}

const TOutboxEntry* TfrmKeltoOutbox::SelectedRefused() const {
  const int row = grdRefused.ItemIndex();
  if (row < 0 || row >= static_cast<int>(FRefused.size())) return nullptr;
  return &FRefused[static_cast<size_t>(row)];
}

void TfrmKeltoOutbox::RetryClicked() {
  const TOutboxEntry* entry = SelectedRefused();
  if (entry == nullptr) return;
  TOutbox outbox = WindowOutbox();
  std::string why;
  if (outbox.Retry(entry->ID, &why) != 0) {
    ShowErrorDialog("The entry could not be sent again: " + why, mbOK);
  } else {
    Log("Outbox: the administrator sent " + Logged(*entry) + " again.");
    // The sender tries at once; a service counted unreachable is checked now, not at the end of
    // its back-off.
    TOutboxSender::Instance().Wake();
    TServiceReachability::Instance().CheckSoon();
  }
  Refresh();
}

void TfrmKeltoOutbox::DiscardClicked() {
  const TOutboxEntry* entry = SelectedRefused();
  if (entry == nullptr) return;
  const std::string question = "Discard " + Named(*entry) + ", saved " + entry->SavedAt +
                               "? Kelto Loyalty will never receive it.";
  if (ShowConfirmationDialog(question, mbNo) != ui::mrYes) return;
  TOutbox outbox = WindowOutbox();
  std::string why;
  if (outbox.Discard(entry->ID, &why) != 0) {
    ShowErrorDialog("The entry could not be discarded: " + why, mbOK);
  } else {
    Log("Outbox: the administrator discarded " + Logged(*entry) + ".");
  }
  Refresh();
}

}  // namespace kl
