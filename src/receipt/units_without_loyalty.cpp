#include "receipt/units_without_loyalty.h"

#include <algorithm>

#include "foundation/text_values.h"

namespace kl {

// Lines are known to the host by position only, so a line is told by its UPC and quantity; two
// lines of one item with the same quantity are alike for this purpose.
TUnitsWithoutLoyalty::TLine* TUnitsWithoutLoyalty::Find(const std::string& FormattedUPC, int Qty) {
  for (TLine& line : FLines) {
    if (line.Qty == Qty && SameTextIgnoringCase(line.UPC, FormattedUPC)) return &line;
  }
  return nullptr;
}

void TUnitsWithoutLoyalty::Decline(const std::string& FormattedUPC, int QtyBefore, int QtyAfter,
                                   int Units) {
  if (Units <= 0) return;
  if (TLine* line = QtyBefore > 0 ? Find(FormattedUPC, QtyBefore) : nullptr) {
    line->Qty = QtyAfter;
    line->Declined += Units;
    return;
  }
  FLines.push_back({FormattedUPC, QtyAfter, Units});
}

int TUnitsWithoutLoyalty::PostedUnitsRemoved(const std::string& FormattedUPC, int QtyBefore,
                                             int QtyAfter) {
  const int removed = std::max(QtyBefore - std::max(QtyAfter, 0), 0);
  TLine* line = Find(FormattedUPC, QtyBefore);
  if (line == nullptr) return removed;
  // The units that were never posted go first: the line keeps what it posted for as long as it
  // can.
  const int unposted = std::min(removed, line->Declined);
  line->Declined -= unposted;
  line->Qty = std::max(QtyAfter, 0);
  if (line->Declined == 0 || line->Qty == 0) {
    FLines.erase(FLines.begin() + (line - FLines.data()));
  }
  return removed - unposted;
}

void TUnitsWithoutLoyalty::Grow(const std::string& FormattedUPC, int QtyBefore, int QtyAfter) {
  if (TLine* line = Find(FormattedUPC, QtyBefore)) line->Qty = QtyAfter;
}

}  // namespace kl
