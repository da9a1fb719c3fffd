/*
 * Holds one entry per Add without merging equal UPCs, so that each keeps its own transaction
 * identifier until Keep turns it into one outbox entry.
 */
#include "receipt/deferred_items.h"

#include <algorithm>

#include "foundation/text_values.h"

namespace kl {

void TDeferredItems::Add(const std::string& FormattedUPC, int Qty,
                         const std::string& OffersProgramID, const std::string& POSTransID) {
  if (Qty > 0) FItems.push_back({FormattedUPC, Qty, OffersProgramID, POSTransID});
}

int TDeferredItems::Remove(const std::string& FormattedUPC, int Qty) {
  int taken = 0;
  // With entries of 2 and then 3 units, taking 4 empties the later one and leaves 1 in the
  // earlier.
  for (auto it = FItems.rbegin(); it != FItems.rend() && taken < Qty; ++it) {
    if (!SameTextIgnoringCase(it->FormattedUPC, FormattedUPC)) continue;
    const int units = std::min(it->Qty, Qty - taken);
    it->Qty -= units;
    taken += units;
  }
  // Emptied entries go only after the loop, since erasing inside it would invalidate the reverse
  // iterators.
  std::erase_if(FItems, [](const TItem& item) { return item.Qty == 0; });
  return taken;
}

int TDeferredItems::Units() const {
  int units = 0;
  for (const TItem& item : FItems) units += item.Qty;
  return units;
}

void TDeferredItems::Keep(std::int64_t CustomerID, bool FreqBuyer, bool Offers,
                          std::vector<TOutboxEntry>& Entries) {
  for (const TItem& item : FItems) {
    TOutboxEntry entry;
    entry.Kind = TOutboxKind::ItemPurchase;
    entry.CustomerID = CustomerID;
    entry.ItemCode = item.FormattedUPC;
    entry.Qty = item.Qty;
    entry.ProgramID = item.OffersProgramID;
    entry.POSTransID = item.POSTransID;
    entry.FreqBuyer = FreqBuyer;
    entry.Offers = Offers;
    entry.Description = std::to_string(item.Qty) + " unit(s) of UPC " + item.FormattedUPC;
    // Appended, so that entries the caller has already collected stay in the list.
    Entries.push_back(std::move(entry));
  }
  FItems.clear();
}

}  // namespace kl
