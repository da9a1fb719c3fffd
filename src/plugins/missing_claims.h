// Claims on the receipt whose reward lines are gone: the host can remove lines behind the
// module's back (several lines deleted at once, a global operation). Compares the claimed-reward
// list with the loyalty lines present and lists, per UPC, the claims without a line. Free goods
// of Frequent Buyer and Offers and Offers rebates are compared; Points claims are not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_adapter.h"
#include "platform/variant.h"
#include "plugins/receipt_line_vals.h"

namespace kl {

class TClaimedRewardIDs;
class TKeltoLoyaltyReceiptMngr;

struct TMissingClaims {
  std::string UPC;
  bool IsFreeGood = false;
  int32_t Count = 0;
  double RebateAmount = 0;  // per unit, rebates only
};

class TMissingClaimsList {
 public:
  // Rebuilds the list for the receipt-item object BOHandle.
  void Populate(THostAdapter* AAdapter, int32_t BOHandle, const TFormatSettings& AFormatSettings,
                TKeltoLoyaltyReceiptMngr& AReceiptMngr, const TClaimedRewardIDs& AClaimedRewardIDs);
  void Clear();

  int Count() const { return static_cast<int>(FItems.size()); }
  const TMissingClaims& operator[](int Index) const { return FItems[Index]; }

 private:
  // Collects the receipt's loyalty lines that have a UPC into FReceiptLines.
  void PopulateReceiptClaims(THostAdapter* AAdapter, int32_t BOHandle,
                             const TFormatSettings& AFormatSettings,
                             TKeltoLoyaltyReceiptMngr& AReceiptMngr);
  void MatchFreeGoods(const TClaimedRewardIDs& AClaimedRewardIDs);
  void MatchOffersRebates(TKeltoLoyaltyReceiptMngr& AReceiptMngr,
                          const TClaimedRewardIDs& AClaimedRewardIDs);
  void AddMissing(const std::string& UPC, bool IsFreeGood, int32_t Count, double RebateAmount);

  std::vector<TMissingClaims> FItems;
  TReceiptLineValsArrayWrapper FReceiptLines;
};

}  // namespace kl
