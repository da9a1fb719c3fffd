/*
 * Shows one snapshot of the outbox in a modal window and lets the administrator act on two of its
 * groups. Refresh reads the outbox once and hands the same contents to ShowContents, ShowNeedsLook
 * and ShowProblems, which fill the grids, captions and warnings. The refused entries and those
 * that need a look are also copied into FRefused and FNeedsLook, whose order matches the grid
 * rows, so a button handler can turn the selected row back into an entry. Retry and Discard then
 * address that entry by its ID on an outbox object of their own and end in another Refresh.
 */
#include "ui/outbox_view.h"

#include <algorithm>
#include <cstdio>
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
    "entries are sent by themselves whenever Kelto Loyalty can be reached; refused entries, and "
    "entries whose outcome cannot be told, stay until you send them again or discard them.";
const ui::Color kProblemColor{192, 0, 0};

// Every outbox of the folder shares what is known of the journal: reading it answers from
// memory, and each call's error is its caller's own.
TOutbox WindowOutbox() { return TOutbox(WorkstationOutbox().Folder()); }

void Log(const std::string& line) {
  // Without a logger the line is dropped, so callers need no check of their own.
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(line, logNORMAL);
}

// The entry as the administrator knows it: what it is, of which receipt and store.
std::string Named(const TOutboxEntry& e) {
  // Used in questions as well as in log lines. A description Punch on receipt 77 in store 001
  // becomes "Punch" of receipt 77, store 001, with the description in quotes.
  return "\"" + e.Description + "\" of receipt " + e.ReceiptSID + ", store " + e.Store;
}

// The log also names the journal's own identity of the entry.
std::string Logged(const TOutboxEntry& e) {
  return Named(e) + " (" + OutboxKindName(e.Kind) + " " + e.ID + ")";
}

// The order of the five cells must match the SetColumns lists of the three entry grids in the
// constructor. Those lists differ in their last column, which is why the caller supplies that
// text.
std::vector<std::string> Row(const TOutboxEntry& e, const std::string& last) {
  return {e.SavedAt, e.Store, e.ReceiptSID, e.Description, last};
}

// The last column comes from a plain function pointer: Attempts, RefusedAnswer or NeedsLookText.
// Row i of the result belongs to entries[i], which Selected relies on later.
std::vector<std::vector<std::string>> Rows(const std::vector<TOutboxEntry>& entries,
                                           std::string (*last)(const TOutboxEntry&)) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(entries.size());
  for (const TOutboxEntry& e : entries) rows.push_back(Row(e, last(e)));
  return rows;
}

std::string Attempts(const TOutboxEntry& e) { return std::to_string(e.Attempts); }

std::string RefusedAnswer(const TOutboxEntry& e) { return e.RefusedMessage; }

// The rows of a grid whose entries were read again; the selection stays on the row it was on,
// as far as the rows reach.
void ShowRows(ui::Control& grid, std::vector<std::vector<std::string>> rows) {
  // Read before SetRows, since replacing the rows may move the selection.
  const int selected = grid.ItemIndex();
  const int last = static_cast<int>(rows.size()) - 1;
  grid.SetRows(std::move(rows));
  // With row 3 selected and three rows left, last is 2 and the selection moves to row 2. A former
  // selection of -1 becomes row 0. The empty case is split off because std::clamp must not be
  // given an upper bound below its lower one.
  grid.SetItemIndex(last < 0 ? -1 : std::clamp(selected, 0, last));
}

}  // namespace

// Zero or less gives an empty text, which ShowProblems pairs with a hidden label. Otherwise noun,
// verb and pronoun follow the count: 1 gives "1 line of the outbox is", 3 gives "3 lines of the
// outbox are".
std::string DamagedOutboxText(int Damaged) {
  if (Damaged <= 0) return {};
  const bool one = Damaged == 1;
  return std::to_string(Damaged) + (one ? " line of the outbox is" : " lines of the outbox are") +
         " damaged (torn by a crash, or written outside the module) and never sent; " +
         (one ? "it is" : "they are") + " listed below and kept aside for you.";
}

// Starts with the recorded reason, or a general sentence when there is none, and appends the facts
// needed to check the account. Customer 42 after 3 attempts adds "; customer 42, 3 attempt(s)".
std::string NeedsLookText(const TOutboxEntry& Entry) {
  std::string text = Entry.NeedsLookWhy.empty() ? "Whether Kelto Loyalty holds it cannot be told"
                                                : Entry.NeedsLookWhy;
  text += "; customer " + std::to_string(Entry.CustomerID) + ", " + std::to_string(Entry.Attempts) +
          " attempt(s)";
  // The balance is optional, so it is tested before it is dereferenced; an entry without one
  // simply ends after the attempts. A balance of 12.5 is written as 12.50.
  if (Entry.BalanceBefore) {
    char balance[48];
    std::snprintf(balance, sizeof balance, "%.2f", *Entry.BalanceBefore);
    text += std::string(", balance before ") + balance;
  }
  return text;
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
      lblNeedsLook(Make(*this, ControlKind::Label, "lblNeedsLook", {8, 416, 660, 20}, "",
                        {10, true, false})),
      btnRetryLook(
          Make(*this, ControlKind::Button, "btnRetryLook", {676, 412, 108, 26}, "Send Again")),
      btnDiscardLook(
          Make(*this, ControlKind::Button, "btnDiscardLook", {792, 412, 100, 26}, "Discard")),
      grdNeedsLook(Make(*this, ControlKind::Grid, "grdNeedsLook", {8, 442, 884, 110})),
      lblDamaged(Make(*this, ControlKind::Label, "lblDamaged", {8, 560, 884, 36})),
      grdDamaged(Make(*this, ControlKind::Grid, "grdDamaged", {8, 598, 884, 90})),
      lblReadError(Make(*this, ControlKind::Label, "lblReadError", {8, 694, 884, 36})),
      btnRetry(Make(*this, ControlKind::Button, "btnRetry", {8, 738, 100, 30}, "Retry")),
      btnDiscard(Make(*this, ControlKind::Button, "btnDiscard", {116, 738, 100, 30}, "Discard")),
      btnRefresh(Make(*this, ControlKind::Button, "btnRefresh", {692, 738, 100, 30}, "Refresh")),
      btnClose(Make(*this, ControlKind::Button, "btnClose", {800, 738, 92, 30}, "Close")) {
  SetCaption("Kelto Loyalty Outbox");
  SetClientSize({900, 776});
  SetPosition(ui::WindowPosition::ScreenCenter);
  lblIntro.SetWordWrap(true);
  // One title for each cell that Row builds, in the same order; the other two entry grids follow
  // the same pattern with a different last column.
  grdWaiting.SetColumns(
      {{"Saved at", 140}, {"Store", 60}, {"Receipt", 120}, {"What", 464}, {"Attempts", 80}});
  grdRefused.SetColumns({{"Saved at", 140},
                         {"Store", 60},
                         {"Receipt", 120},
                         {"What", 284},
                         {"Kelto Loyalty's answer", 260}});
  grdNeedsLook.SetColumns(
      {{"Saved at", 140}, {"Store", 60}, {"Receipt", 120}, {"What", 224}, {"What is known", 320}});
  grdDamaged.SetColumns({{"Where", 100}, {"Why", 300}, {"The line as it stands", 464}});
  grdDamaged.SetVisible(false);
  // Both labels stay hidden until ShowProblems has something to report in them.
  for (ui::Control* c : {&lblDamaged, &lblReadError}) {
    c->SetWordWrap(true);
    c->SetTextColor(kProblemColor);
    c->SetVisible(false);
  }
  btnRetry.SetHint("Send the selected refused entry to Kelto Loyalty again");
  btnDiscard.SetHint("Drop the selected refused entry for good");
  btnRetryLook.SetHint(
      "Send the selected entry again once you have checked the customer's account");
  btnDiscardLook.SetHint("Drop the selected entry for good");
  btnClose.SetModalResult(ui::mrOk);
  btnClose.SetCancel(true);
  btnRetry.OnClick = Safely([this] { RetryClicked(); });
  btnDiscard.OnClick = Safely([this] { DiscardClicked(); });
  btnRetryLook.OnClick = Safely([this] { RetryLookClicked(); });
  btnDiscardLook.OnClick = Safely([this] { DiscardLookClicked(); });
  btnRefresh.OnClick = Safely([this] { Refresh(); });
  // Called after the columns and handlers are in place, so the window already has its rows,
  // captions and button states before Execute shows it.
  Refresh();
  Created();
}

TfrmKeltoOutbox::~TfrmKeltoOutbox() { Destroying(); }

void TfrmKeltoOutbox::Execute() {
  // A new window for each call, so every opening starts from a fresh read. The unique_ptr frees it
  // when ShowModal returns or throws.
  auto form = std::make_unique<TfrmKeltoOutbox>();
  form->ShowModal();
}

void TfrmKeltoOutbox::Refresh() {
  TOutbox outbox = WindowOutbox();
  // One read feeds the three methods below, so counts, rows and warnings describe the same moment.
  const TOutboxContents contents = outbox.Read();
  ShowContents(contents);
  ShowNeedsLook(contents);
  ShowProblems(outbox, contents);
}

void TfrmKeltoOutbox::ShowContents(const TOutboxContents& Contents) {
  lblWaiting.SetCaption("Waiting to be sent: " + std::to_string(Contents.Waiting.size()));
  lblRefused.SetCaption("Refused by Kelto Loyalty: " + std::to_string(Contents.Refused.size()));
  grdWaiting.SetRows(Rows(Contents.Waiting, Attempts));
  // No button acts on a waiting entry, so the selection just returns to the first row, unlike the
  // other two entry grids, which keep theirs.
  grdWaiting.SetItemIndex(Contents.Waiting.empty() ? -1 : 0);
  // The copy and the grid must change together: Selected uses the grid's row number as an index
  // into FRefused. This assignment also overwrites the entries that earlier pointers from Selected
  // refer to.
  FRefused = Contents.Refused;
  ShowRows(grdRefused, Rows(FRefused, RefusedAnswer));
  btnRetry.SetEnabled(!FRefused.empty());
  btnDiscard.SetEnabled(!FRefused.empty());
}

void TfrmKeltoOutbox::ShowNeedsLook(const TOutboxContents& Contents) {
  FNeedsLook = Contents.NeedsLook;
  lblNeedsLook.SetCaption("Needs a look (not sent again until you decide): " +
                          std::to_string(FNeedsLook.size()));
  // The rows are built from the stored copy, so row numbers and FNeedsLook stay in step, as with
  // FRefused.
  ShowRows(grdNeedsLook, Rows(FNeedsLook, NeedsLookText));
  btnRetryLook.SetEnabled(!FNeedsLook.empty());
  btnDiscardLook.SetEnabled(!FNeedsLook.empty());
}

void TfrmKeltoOutbox::ShowProblems(const TOutbox& Outbox, const TOutboxContents& Contents) {
  const int damaged = Contents.Damaged;
  lblDamaged.SetCaption(DamagedOutboxText(damaged));
  lblDamaged.SetVisible(damaged > 0);
  std::vector<std::vector<std::string>> rows;
  // Damaged lines are for reading only: no copy is kept for them and no button works on this grid.
  // The first column tells whether a line was set aside or still stands in the outbox.
  for (const TOutboxDamage& d : Contents.DamagedLines) {
    rows.push_back({d.SetAside ? "set aside" : "in the outbox", d.Why, d.Line});
  }
  grdDamaged.SetRows(std::move(rows));
  grdDamaged.SetVisible(damaged > 0);
  // Written on each refresh that finds damage, so the log may hold the same sentence several
  // times. It names both files, because a damaged line can be in either.
  if (damaged > 0) {
    Log("Outbox: " + std::to_string(damaged) + " damaged line(s) in " + Outbox.JournalPath() +
        " and " + Outbox.DamagedPath() + " are never sent; they are kept for the administrator.");
  }
  lblReadError.SetCaption(Contents.ReadError);
  lblReadError.SetVisible(!Contents.ReadError.empty());
}

const TOutboxEntry* TfrmKeltoOutbox::Selected(const ui::Control& Grid,
                                              const std::vector<TOutboxEntry>& Entries) {
  // Returns a pointer into Entries, which is good only until Refresh replaces that vector. No
  // selection, or a row beyond the entries, gives null, and the click handlers then do nothing.
  const int row = Grid.ItemIndex();
  if (row < 0 || row >= static_cast<int>(Entries.size())) return nullptr;
  return &Entries[static_cast<size_t>(row)];
}

void TfrmKeltoOutbox::RetryClicked() {
  if (const TOutboxEntry* entry = Selected(grdRefused, FRefused)) Retry(*entry);
}

void TfrmKeltoOutbox::DiscardClicked() {
  if (const TOutboxEntry* entry = Selected(grdRefused, FRefused)) Discard(*entry);
}

// Kelto Loyalty may hold the entry already: the administrator sends it again knowingly.
void TfrmKeltoOutbox::RetryLookClicked() {
  const TOutboxEntry* entry = Selected(grdNeedsLook, FNeedsLook);
  if (entry == nullptr) return;
  const std::string question = "Send " + Named(*entry) + " again? Kelto Loyalty may hold it " +
                               "already; send it only once you have checked that customer " +
                               std::to_string(entry->CustomerID) + "'s account does not show it.";
  // Anything but an explicit yes leaves the entry as it is. Refused entries go to Retry without
  // this question, since the service has answered for those.
  if (ShowConfirmationDialog(question, mbNo) != ui::mrYes) return;
  Retry(*entry);
}

void TfrmKeltoOutbox::DiscardLookClicked() {
  // No question here, because Discard asks its own for both groups.
  if (const TOutboxEntry* entry = Selected(grdNeedsLook, FNeedsLook)) Discard(*entry);
}

void TfrmKeltoOutbox::Retry(const TOutboxEntry& Entry) {
  const TOutboxEntry entry = Entry;  // Refresh replaces the rows it came from
  TOutbox outbox = WindowOutbox();
  std::string why;
  // A result other than 0 means failure, with the reason in why. The sender is woken only after a
  // success.
  if (outbox.Retry(entry.ID, &why) != 0) {
    ShowErrorDialog("The entry could not be sent again: " + why, mbOK);
  } else {
    Log("Outbox: the administrator sent " + Logged(entry) + " again.");
    // The sender tries at once; a service counted unreachable is checked now, not at the end of
    // its back-off.
    TOutboxSender::Instance().Wake();
    TServiceReachability::Instance().CheckSoon();
  }
  // Also runs after a failure, so the grids show what the outbox holds now and not what was read
  // before the attempt.
  Refresh();
}

void TfrmKeltoOutbox::Discard(const TOutboxEntry& Entry) {
  // Copied for the same reason as in Retry: the parameter refers to an element of FRefused or
  // FNeedsLook, and Refresh overwrites those.
  const TOutboxEntry entry = Entry;
  const std::string question = "Discard " + Named(entry) + ", saved " + entry.SavedAt +
                               "? Kelto Loyalty will never receive it.";
  if (ShowConfirmationDialog(question, mbNo) != ui::mrYes) return;
  TOutbox outbox = WindowOutbox();
  std::string why;
  // The entry is found by its ID, not by its row, so a list that has changed since the last read
  // cannot lead to a neighbouring entry.
  if (outbox.Discard(entry.ID, &why) != 0) {
    ShowErrorDialog("The entry could not be discarded: " + why, mbOK);
  } else {
    Log("Outbox: the administrator discarded " + Logged(entry) + ".");
  }
  Refresh();
}

}  // namespace kl
