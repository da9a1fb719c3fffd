// What a receipt could not take back from the service when it was held. Recalling it posts its
// lines again, which would count these a second time: the recall first takes them back, and
// posts nothing again while the service still holds them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kl {

struct TReceiptLeftovers {
  std::int64_t POSCustomerID = 0;
  std::vector<std::string> FreqBuyerPOSTransIDs;  // every punch of each
  std::vector<std::string> OffersUnitIDs;
  // The large quantities the cashier approved, by formatted UPC: the recall posts them again
  // without asking, as the cashier already said yes.
  std::vector<std::pair<std::string, std::string>> LargeQtyApprovals;
  bool Empty() const {
    return FreqBuyerPOSTransIDs.empty() && OffersUnitIDs.empty() && LargeQtyApprovals.empty();
  }
  int Count() const { return static_cast<int>(FreqBuyerPOSTransIDs.size() + OffersUnitIDs.size()); }
};

// Kept for the life of the module, by store and receipt; only the host's thread uses them.
// Keeping empty leftovers forgets the receipt's.
void KeepHeldLeftovers(const std::string& Store, const std::string& ReceiptSID,
                       TReceiptLeftovers Leftovers);
// The receipt's leftovers, forgotten here; empty when it has none.
TReceiptLeftovers TakeHeldLeftovers(const std::string& Store, const std::string& ReceiptSID);

}  // namespace kl
