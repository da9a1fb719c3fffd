// A receipt's side of an unreachable service: whether the store keeps its loyalty activity while
// the service is not to be had, what of the receipt waits to be sent when it is saved, and the
// writing of it to the workstation's outbox, whose sender settles each entry when the service is
// back. The receipt manager decides what is kept; this unit keeps it and tells the cashier once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/outbox.h"
#include "receipt/deferred_items.h"
#include "receipt/held_leftovers.h"

namespace kl {

class TReceiptOutage {
 public:
  // Text for the cashier and the technical detail for the log.
  using TNotify = std::function<void(const std::string& Text, const std::string& Detail)>;

  explicit TReceiptOutage(TNotify Notify) : FNotify(std::move(Notify)) {}

  void Start(const std::string& Store, const std::string& BaseURL, const std::string& ReceiptSID,
             bool KeepsActivity);
  void Clear();

  bool KeepsActivity() const { return FKeepsActivity; }
  bool Unreachable() const;
  // The store keeps its activity and the service is not reachable now: what cannot be sent
  // waits with the receipt instead of failing.
  bool KeepingNow() const { return FKeepsActivity && Unreachable(); }

  // Tells the cashier once per receipt that its activity waits for the service; later calls
  // only log Detail.
  void TellOutage(const std::string& Detail);

  // Lines whose programs could not be looked up; they go to the outbox with the saved receipt.
  TDeferredItems& DeferredItems() { return FDeferredItems; }

  // Where the redemptions and points of the receipt being saved wait for the outbox; none when
  // the store keeps nothing.
  std::vector<TOutboxEntry>* KeepList() { return FKeepsActivity ? &FKept : nullptr; }
  void Keep(const std::vector<TOutboxEntry>& Entries);

  // After the save: Purchases (what the ledgers did not confirm) and then everything kept go to
  // the outbox, and the cashier is told.
  void KeepSavedReceipt(std::vector<TOutboxEntry> Purchases);

  // The take-backs of a receipt that leaves the service (cancelled, held, its customer changed,
  // refreshed) while it is not reachable; true once they are in the outbox.
  bool KeepReceiptTakeBacks(const TReceiptLeftovers& Leftovers);
  // The receipt's take-backs went to the outbox: nothing of it is left for a recall to take.
  bool TakeBacksInOutbox() const { return FTakeBacksInOutbox; }

  // The take-backs owed for one line taken off the receipt or lowered while the service is not
  // reachable: every punch of each Frequent Buyer POS transaction, each Offers unit. True once
  // they are in the outbox.
  bool KeepLineTakeBacks(std::int64_t CustomerID, const std::vector<std::string>& FreqBuyerIDs,
                         const std::vector<std::string>& OffersUnitIDs,
                         const std::string& ItemDescription);

 private:
  // Stamps the entries with the receipt and writes them; Why tells a failure.
  bool Write(std::vector<TOutboxEntry>& Entries, std::string& Why);

  TNotify FNotify;
  std::string FStore;
  std::string FBaseURL;
  std::string FReceiptSID;
  bool FKeepsActivity = false;
  std::vector<TOutboxEntry> FKept;
  TDeferredItems FDeferredItems;
  bool FToldOutage = false;
  bool FTakeBacksInOutbox = false;
};

// Outbox entries taking back what a receipt posted under these identifiers.
std::vector<TOutboxEntry> TakeBackEntries(std::int64_t CustomerID,
                                          const std::vector<std::string>& FreqBuyerIDs,
                                          const std::vector<std::string>& OffersUnitIDs,
                                          const std::string& What);

}  // namespace kl
