// Which items take part in which programs, and which items a reward may be taken as.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/loyalty_program.h"
#include "api/product_messages.h"

namespace kl {

class TKeltoLoyaltyAPIProducts : public TKeltoLoyaltyAPILoyaltyProgram {
 public:
  using TKeltoLoyaltyAPILoyaltyProgram::TKeltoLoyaltyAPILoyaltyProgram;

  // The results receive the parser's records only on success; a failure leaves them empty. The
  // eligible purchase items are handed over: ProductArray() is empty afterwards.
  bool GetAllEligibleItems(std::vector<TKeltoLoyaltyProduct>& ProductArray);
  // The same list, each product handed to Sink as it is read rather than all of them kept: a
  // store's list is tens of MB. On false, what was handed over is none of the results.
  bool GetAllEligibleItems(TKeltoProductSink& Sink);
  bool GetEligibleItems(const std::string& ItemCode,
                        std::vector<TKeltoLoyaltyProduct>& ProductArray);
  bool GetEligiblePurchaseItems(const TEligiblePurchaseItemsParamsRec& params,
                                std::vector<TKeltoLoyaltyProduct>& ProductArray);
  bool GetEligibleRewardItems(std::int64_t CustomerID, const std::string& RewardID,
                              TKeltoLoyaltyRewardItems& EligibleRewardItems);
  bool GetEligibleRewardItems(const TEligibleRewardItemsParamsRec& params,
                              TKeltoLoyaltyRewardItems& EligibleRewardItems);

  const std::vector<TKeltoLoyaltyProduct>& ProductArray() const { return purchase_.Products; }
  const TKeltoLoyaltyRewardItems& EligibleRewardItems() const { return reward_.Result; }

 private:
  TEligiblePurchaseItemsReturnData purchase_;
  TEligibleRewardItemsReturnData reward_;
};

}  // namespace kl
