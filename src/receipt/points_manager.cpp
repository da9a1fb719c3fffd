#include "receipt/points_manager.h"

#include "platform/exception.h"

namespace kl {

void TKeltoLoyaltyReceiptPointsMngr::Initialize(const std::string& Store,
                                                const std::string& ReceiptSID,
                                                TKeltoLoyaltyAPIWrapper* KeltoAPIWrapper,
                                                const TKeltoLoyaltySettings* KeltoSettings) {
  Clear();
  FStore = Store;
  FReceiptSID = ReceiptSID;
  FAPIWrapper = KeltoAPIWrapper;
  FSettings = KeltoSettings;
}

void TKeltoLoyaltyReceiptPointsMngr::Clear() { FReceiptData.Clear(); }

void TKeltoLoyaltyReceiptPointsMngr::InitializeFromStatus(
    const TCustomerStatusResultRec& CustomerStatus) {
  if (FSettings == nullptr) throw EProgrammerNotFound("The points manager has no store settings.");
  FReceiptData.AssignFrom(CustomerStatus, FSettings->RProItemUPCLength,
                          FSettings->RProItemUPCPrependZeros, FSettings->RProItemUPCCutLeadingZero);
}

TKeltoReceiptPointsReward* TKeltoLoyaltyReceiptPointsMngr::UnclaimReward(
    const std::string& RewardID) {
  return FReceiptData.UnclaimReward(RewardID);
}

void TKeltoLoyaltyReceiptPointsMngr::RevertActivity() {
  for (const TKeltoReceiptPointsReward* reward : FReceiptData.Rewards) {
    if (!reward->Claimed) continue;
    for (int n = reward->QtyClaimed; n > 0; --n)
      FReceiptData.UnclaimReward(reward->KeltoPointsRewardID);
  }
}

TKeltoLoyaltyAPIPoints& TKeltoLoyaltyReceiptPointsMngr::PointsAPI() const {
  if (FAPIWrapper == nullptr)
    throw EProgrammerNotFound("The points manager has no service connection.");
  return *FAPIWrapper->KeltoPointsAPI();
}

void TKeltoLoyaltyReceiptPointsMngr::ResetLastStatus() {
  FLastMainAPIStatus = mas_Unknown;
  FLastKeltoStatus = -1;
  FLastError.clear();
}

void TKeltoLoyaltyReceiptPointsMngr::TakeEndpointOutcome(std::string& LastError) {
  const TKeltoLoyaltyAPIPoints& endpoint = PointsAPI();
  FLastMainAPIStatus = endpoint.LastMainAPIStatus();
  FLastKeltoStatus = endpoint.LastKeltoStatus();
  FLastError = endpoint.LastError();
  LastError = FLastError;
}

bool TKeltoLoyaltyReceiptPointsMngr::RedeemClaimedRewards(std::string& LastError) {
  LastError.clear();
  ResetLastStatus();
  bool result = true;
  bool sent = false;
  for (TKeltoReceiptPointsReward* reward : FReceiptData.Rewards) {
    if (!reward->Claimed || reward->IsRedeemed) continue;
    TRedeemPointsParamsRec params;
    params.CustomerID = FReceiptData.CustomerID;
    params.KeltoPointsRewardID = reward->KeltoPointsRewardID;
    for (int n = 0; n < reward->QtyClaimed; ++n) {
      sent = true;
      if (!PointsAPI().RedeemPoints(params)) {
        TakeEndpointOutcome(LastError);
        result = false;
      }
    }
    reward->IsRedeemed = true;
  }
  // With no failure the triple tells of the last request, when one was sent.
  if (result && sent) TakeEndpointOutcome(LastError);
  return result;
}

bool TKeltoLoyaltyReceiptPointsMngr::AddPointsForReceiptTotal(std::int64_t CustomerID,
                                                              double ReceiptTotal,
                                                              std::string& LastError) {
  LastError.clear();
  ResetLastStatus();
  if (ReceiptTotal == 0) return true;
  const bool ok = PointsAPI().AddPointsByDollar(CustomerID, ReceiptTotal);
  TakeEndpointOutcome(LastError);
  return ok;
}

}  // namespace kl
