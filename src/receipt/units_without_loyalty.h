// Receipt lines whose large quantity the cashier declined keep some or all of their units out
// of the customer's programs. The ledgers count purchases by UPC, not by line, so when such a line
// shrinks or goes, only the units it did post may be taken back; the rest belong to other lines
// of the same item.
#pragma once

#include <string>
#include <vector>

namespace kl {

class TUnitsWithoutLoyalty {
 public:
  // A line of the UPC went from QtyBefore to QtyAfter units, Units of which were declined.
  void Decline(const std::string& FormattedUPC, int QtyBefore, int QtyAfter, int Units);
  // A line of the UPC goes from QtyBefore to QtyAfter units (0 when it is deleted). Returns how
  // many of the units it loses were posted: those are the ones to take back.
  int PostedUnitsRemoved(const std::string& FormattedUPC, int QtyBefore, int QtyAfter);
  // A line of the UPC grows and its new units were posted: the line keeps its declined units.
  void Grow(const std::string& FormattedUPC, int QtyBefore, int QtyAfter);
  void Clear() { FLines.clear(); }
  bool Empty() const { return FLines.empty(); }

 private:
  struct TLine {
    std::string UPC;
    int Qty = 0;       // the line's quantity now
    int Declined = 0;  // of which never posted
  };
  TLine* Find(const std::string& FormattedUPC, int Qty);

  std::vector<TLine> FLines;
};

}  // namespace kl
