// The Points program of one receipt: the customer's points model, the claims turned into
// redemptions when the receipt is saved, and the points the receipt earns.
#pragma once

#include <cstdint>
#include <string>

#include "api/api_wrapper.h"
#include "api/status_codes.h"
#include "foundation/settings.h"
#include "receipt/points_model.h"

namespace kl {

class TKeltoLoyaltyReceiptPointsMngr {
 public:
  TKeltoLoyaltyReceiptPointsMngr() = default;
  TKeltoLoyaltyReceiptPointsMngr(const TKeltoLoyaltyReceiptPointsMngr&) = delete;
  TKeltoLoyaltyReceiptPointsMngr& operator=(const TKeltoLoyaltyReceiptPointsMngr&) = delete;

  // The wrapper and the settings are the receipt manager's and must outlive this manager.
  void Initialize(const std::string& Store, const std::string& ReceiptSID,
                  TKeltoLoyaltyAPIWrapper* KeltoAPIWrapper,
                  const TKeltoLoyaltySettings* KeltoSettings);
  void Clear();
  void InitializeFromStatus(const TCustomerStatusResultRec& CustomerStatus);
  TKeltoReceiptPointsReward* UnclaimReward(const std::string& RewardID);
  // Takes back every claim on this receipt; nothing is sent to the service.
  void RevertActivity();
  // One redemption per claim of every claimed reward not yet redeemed. A failed request does
  // not stop the others; the reward is marked redeemed all the same, so a save retried after a
  // reply that never came cannot spend the points twice. LastError holds the last failure.
  bool RedeemClaimedRewards(std::string& LastError);
  // Posts the points the receipt total earns (a return's negated total takes them back); a
  // total of 0 sends nothing. The model is not changed.
  bool AddPointsForReceiptTotal(std::int64_t CustomerID, double ReceiptTotal,
                                std::string& LastError);

  TKeltoReceiptPoints& ReceiptData() { return FReceiptData; }
  const TKeltoReceiptPoints& ReceiptData() const { return FReceiptData; }
  const std::string& Store() const { return FStore; }
  const std::string& ReceiptSID() const { return FReceiptSID; }

  TMainAPIStatus LastMainAPIStatus() const { return FLastMainAPIStatus; }
  int LastKeltoStatus() const { return FLastKeltoStatus; }
  const std::string& LastError() const { return FLastError; }

 private:
  TKeltoLoyaltyAPIPoints& PointsAPI() const;
  void ResetLastStatus();
  void TakeEndpointOutcome(std::string& LastError);

  std::string FStore;
  std::string FReceiptSID;
  TKeltoLoyaltyAPIWrapper* FAPIWrapper = nullptr;
  const TKeltoLoyaltySettings* FSettings = nullptr;
  TKeltoReceiptPoints FReceiptData;
  TMainAPIStatus FLastMainAPIStatus = mas_Unknown;
  int FLastKeltoStatus = -1;
  std::string FLastError;
};

}  // namespace kl
