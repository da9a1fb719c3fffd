// The units of a receipt's lines whose programs could not be looked up because the service was
// not to be had: an item the catalogue cannot tell about may earn punches and offer units. They
// stay with the receipt and, once it is saved, go to the outbox, whose sender looks the item up
// and posts them under the identifier chosen here, exactly once. A cancelled or held receipt
// drops them: nothing of them ever reached the service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/outbox.h"

namespace kl {

class TDeferredItems {
 public:
  void Add(const std::string& FormattedUPC, int Qty, const std::string& OffersProgramID,
           const std::string& POSTransID);
  // Takes up to Qty units of the UPC off, the latest lines first; answers how many it took.
  int Remove(const std::string& FormattedUPC, int Qty);
  int Units() const;
  void Clear() { FItems.clear(); }
  // Hands every line to the outbox and forgets them.
  void Keep(std::int64_t CustomerID, bool FreqBuyer, bool Offers,
            std::vector<TOutboxEntry>& Entries);

 private:
  struct TItem {
    std::string FormattedUPC;
    int Qty = 0;
    std::string OffersProgramID;
    std::string POSTransID;
  };
  std::vector<TItem> FItems;
};

}  // namespace kl
