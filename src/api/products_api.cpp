/*
 * Fetches the eligible purchase items and the eligible reward items, each through SendAndLoad into
 * a parser member that is kept between calls. The overloads that take single values fill a params
 * record and pass it on to the one that sends. A caller's result is filled only after the request
 * has succeeded, except with a sink, which gets products while the reply is still being read.
 */
#include "api/products_api.h"

namespace kl {

bool TKeltoLoyaltyAPIProducts::GetAllEligibleItems(
    std::vector<TKeltoLoyaltyProduct>& ProductArray) {
  return GetEligiblePurchaseItems(TEligiblePurchaseItemsParamsRec{}, ProductArray);
}

bool TKeltoLoyaltyAPIProducts::GetAllEligibleItems(TKeltoProductSink& Sink) {
  // Handed back also when the request raises (missing settings): a later call must not feed a
  // sink that is gone.
  struct TLent {
    TEligiblePurchaseItemsReturnData& Parser;
    ~TLent() { Parser.ProductSink = nullptr; }
  } lent{purchase_};
  // Set before the request goes out, because products are handed over during the call and not
  // after it.
  purchase_.ProductSink = &Sink;
  if (!SendAndLoad("eligiblePurchaseItems",
                   EligiblePurchaseItemsRequest(TEligiblePurchaseItemsParamsRec{}), purchase_)) {
    return false;
  }
  ReleaseReply();
  return true;
}

bool TKeltoLoyaltyAPIProducts::GetEligibleItems(const std::string& ItemCode,
                                                std::vector<TKeltoLoyaltyProduct>& ProductArray) {
  TEligiblePurchaseItemsParamsRec p;
  p.ItemCode = ItemCode;
  return GetEligiblePurchaseItems(p, ProductArray);
}

bool TKeltoLoyaltyAPIProducts::GetEligiblePurchaseItems(
    const TEligiblePurchaseItemsParamsRec& params,
    std::vector<TKeltoLoyaltyProduct>& ProductArray) {
  ProductArray.clear();
  if (!SendAndLoad("eligiblePurchaseItems", EligiblePurchaseItemsRequest(params), purchase_)) {
    return false;
  }
  // Handed over, not copied, and the reply let go: a store's catalogue is tens of MB.
  ProductArray = std::move(purchase_.Products);
  // A moved-from vector has no promised content; Initialize makes ProductArray() reliably empty.
  purchase_.Initialize();
  ReleaseReply();
  return true;
}

bool TKeltoLoyaltyAPIProducts::GetEligibleRewardItems(
    std::int64_t CustomerID, const std::string& RewardID,
    TKeltoLoyaltyRewardItems& EligibleRewardItems) {
  TEligibleRewardItemsParamsRec p;
  p.CustomerID = CustomerID;
  p.KeltoRewardID = RewardID;
  return GetEligibleRewardItems(p, EligibleRewardItems);
}

bool TKeltoLoyaltyAPIProducts::GetEligibleRewardItems(
    const TEligibleRewardItemsParamsRec& params, TKeltoLoyaltyRewardItems& EligibleRewardItems) {
  EligibleRewardItems = TKeltoLoyaltyRewardItems{};
  if (!SendAndLoad("eligibleRewardItems", EligibleRewardItemsRequest(params), reward_)) {
    return false;
  }
  // The reply must name the customer asked for. If 7 was asked and the reply says 8, the parser is
  // cleared too, so that EligibleRewardItems() does not show the other customer's record.
  if (reward_.Result.CustomerID != params.CustomerID) {
    reward_.Initialize();
    return RefuseReply("eligibleRewardItems", "it lists another customer's reward items.");
  }
  EligibleRewardItems = reward_.Result;
  return true;
}

}  // namespace kl
