/*
 * Gathers loyalty entries that could not be sent and hands them to the workstation's outbox. Start
 * sets the store, address and receipt that Write later stamps on the entries, so it has to run
 * before anything is written. Kept entries wait in memory until KeepSavedReceipt, while take-backs
 * are written as soon as they are asked for. Both ways end in Write, which wakes the sender only
 * once the outbox has taken the entries.
 */
#include "receipt/receipt_outage.h"

#include <exception>
#include <utility>

#include "api/service_reachability.h"
#include "foundation/plugin_logger.h"
#include "receipt/cashier_sentences.h"
#include "receipt/outbox_sender.h"

namespace kl {

std::vector<TOutboxEntry> TakeBackEntries(std::int64_t CustomerID,
                                          const std::vector<std::string>& FreqBuyerIDs,
                                          const std::vector<std::string>& OffersUnitIDs,
                                          const std::string& What) {
  std::vector<TOutboxEntry> entries;
  // What lands directly after the purchase words, so a caller's text brings its own leading space:
  // " of Milk" gives "Take-back of the Offers purchase of Milk posted under 7", and an empty What
  // leaves no gap.
  auto add = [&](TOutboxKind kind, const std::string& id, const char* purchases) {
    TOutboxEntry entry;
    entry.Kind = kind;
    entry.CustomerID = CustomerID;
    entry.POSTransID = id;
    entry.Description = std::string("Take-back of the ") + purchases + What + " posted under " + id;
    entries.push_back(std::move(entry));
  };
  for (const std::string& id : FreqBuyerIDs) {
    add(TOutboxKind::FreqBuyerTakeBack, id, "Frequent Buyer purchases");
  }
  for (const std::string& id : OffersUnitIDs)
    add(TOutboxKind::OffersTakeBack, id, "Offers purchase");
  return entries;
}

void TReceiptOutage::Start(const std::string& Store, const std::string& BaseURL,
                           const std::string& ReceiptSID, bool KeepsActivity) {
  // Entries kept for the previous receipt, and the mark that its cashier was told, must not carry
  // over to this one.
  Clear();
  FStore = Store;
  FBaseURL = BaseURL;
  FReceiptSID = ReceiptSID;
  FKeepsActivity = KeepsActivity;
}

void TReceiptOutage::Clear() {
  FStore.clear();
  FBaseURL.clear();
  FReceiptSID.clear();
  FKeepsActivity = false;
  FKept.clear();
  FDeferredItems.Clear();
  FToldOutage = false;
  FTakeBacksInOutbox = false;
}

// Asked afresh on each call and not stored, so the answer can change while one receipt is open.
bool TReceiptOutage::Unreachable() const {
  return TServiceReachability::Instance().IsUnreachable(FBaseURL);
}

void TReceiptOutage::TellOutage(const std::string& Detail) {
  if (FToldOutage) {
    if (KeltoLoyaltyLog != nullptr) {
      KeltoLoyaltyLog->Add("NOT REACHABLE, kept with the receipt: " + Detail, logNORMAL);
    }
    return;
  }
  // Set before the notice goes out, so a call arriving from within FNotify only logs.
  FToldOutage = true;
  FNotify(OutageSentence(), Detail);
}

void TReceiptOutage::Keep(const std::vector<TOutboxEntry>& Entries) {
  FKept.insert(FKept.end(), Entries.begin(), Entries.end());
}

void TReceiptOutage::KeepSavedReceipt(std::vector<TOutboxEntry> Purchases) {
  if (!FKeepsActivity) return;
  // Purchases first: the service settles a redemption against the cards they filled.
  Purchases.insert(Purchases.end(), FKept.begin(), FKept.end());
  // Emptied before the write, so a second call for this receipt cannot queue the same entries
  // twice.
  FKept.clear();
  if (Purchases.empty()) return;
  std::string why;
  if (!Write(Purchases, why)) {
    FNotify(NotKeptAtSaveSentence(static_cast<int>(Purchases.size())), why);
    return;
  }
  FNotify(
      KeptAtSaveSentence(Unreachable()),
      std::to_string(Purchases.size()) + " entries kept in " + WorkstationOutbox().JournalPath());
}

bool TReceiptOutage::KeepReceiptTakeBacks(const TReceiptLeftovers& Leftovers) {
  if (!KeepingNow()) return false;
  std::vector<TOutboxEntry> entries = TakeBackEntries(
      Leftovers.POSCustomerID, Leftovers.FreqBuyerPOSTransIDs, Leftovers.OffersUnitIDs, "");
  std::string why;
  // Having nothing to take back answers false here and leaves FTakeBacksInOutbox unset, since no
  // entry was written.
  if (entries.empty() || !Write(entries, why)) return false;
  FTakeBacksInOutbox = true;
  FNotify(RevertSentence(TRevertOutcome::TakenBackLater), std::to_string(entries.size()) +
                                                              " take-back(s) kept in " +
                                                              WorkstationOutbox().JournalPath());
  return true;
}

bool TReceiptOutage::KeepLineTakeBacks(std::int64_t CustomerID,
                                       const std::vector<std::string>& FreqBuyerIDs,
                                       const std::vector<std::string>& OffersUnitIDs,
                                       const std::string& ItemDescription) {
  std::vector<TOutboxEntry> entries =
      TakeBackEntries(CustomerID, FreqBuyerIDs, OffersUnitIDs, " of " + ItemDescription);
  // Unlike for a whole receipt, a line that owes nothing counts as success.
  if (entries.empty()) return true;
  std::string why;
  if (Write(entries, why)) return true;
  if (KeltoLoyaltyLog != nullptr) {
    KeltoLoyaltyLog->Add("Take-backs of [" + ItemDescription + "] not kept: " + why, logNORMAL);
  }
  return false;
}

// Failure is read from Why alone, whether Add filled it or an exception did, so callers pass in an
// empty string.
bool TReceiptOutage::Write(std::vector<TOutboxEntry>& Entries, std::string& Why) {
  for (TOutboxEntry& entry : Entries) {
    entry.Store = FStore;
    entry.BaseURL = FBaseURL;
    entry.ReceiptSID = FReceiptSID;
  }
  TOutbox& outbox = WorkstationOutbox();
  try {
    outbox.Add(Entries, &Why);
  } catch (const std::exception& e) {
    Why = e.what();
  }
  if (!Why.empty()) return false;
  TOutboxSender::Instance().Wake();
  return true;
}

}  // namespace kl
