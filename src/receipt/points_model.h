// One receipt's view of the customer's points: the balance, the points history and the rewards
// the balance can buy, with the cashier's claims on this receipt.
#pragma once

#include <cstdint>
#include <string>

#include "api/customer_types.h"
#include "api/date_time.h"
#include "foundation/settings.h"
#include "receipt/kelto_list.h"
#include "receipt/reward_values.h"

namespace kl {

class TKeltoReceiptPointsPurchase {
 public:
  TKeltoReceiptPointsPurchase(double NewQty, double NewTotal, std::string NewDesc,
                              std::string NewTransID, TDateTime NewDate);

  double PointsQty;
  double TotalPoints;
  std::string PointsDescription;
  std::string KeltoPointsTransactionID;
  TDateTime PointsDate;
};

class TKeltoReceiptPointsReward {
 public:
  TKeltoReceiptPointsReward(std::string NewID, std::string NewTitle, std::string NewType,
                            std::string NewValue, double NewRequired, bool NewIsRedeemed,
                            int32_t RProItemUPCLength, bool RProItemUPCPrependZeros,
                            bool RProItemUPCCutLeadZero);

  // The service spells the types in any letter case.
  bool RewardTypeIsFreeItem() const;
  bool RewardTypeIsRebate() const;
  bool RewardTypeIsDiscount() const;
  bool RewardTypeIsRebateOrDiscount() const {
    return RewardTypeIsRebate() || RewardTypeIsDiscount();
  }

  std::string KeltoPointsRewardID;
  std::string RewardTitle;
  double PointsRequired;
  std::string RewardType;
  // The free item's UPC, the rebate amount or the discount fraction, by type.
  std::string RewardValue;
  // A free item's UPC in the store's formatting; empty for the other types.
  std::string FormattedRewardValue;
  bool Claimed = false;
  bool IsRedeemed;
  int32_t QtyClaimed = 0;
  // Claims the service has redeemed, or that cannot be told and so are never sent again.
  int32_t QtyRedeemed = 0;
};

// What one claim of a rebate or discount takes off a receipt with that subtotal: the amount, and
// for a discount its fraction (0 for a rebate). False for a free item or a value that is not a
// number, which put nothing on the receipt.
bool PointsRewardAmount(const TKeltoReceiptPointsReward& Reward, double Subtotal, double& Amount,
                        double& Percent);

// A reward value as a number: the whole text, blanks around it allowed.
bool TryPointsValueToNumber(const std::string& Text, double& Value);

class TKeltoReceiptPointsPurchases : public TKeltoList<TKeltoReceiptPointsPurchase> {};

// In service order.
class TKeltoReceiptPointsRewards : public TKeltoList<TKeltoReceiptPointsReward> {
 public:
  // Letter case ignored.
  TKeltoReceiptPointsReward* GetByRewardID(const std::string& RewardID) const;
};

class TKeltoReceiptPoints {
 public:
  TKeltoReceiptPoints() = default;
  TKeltoReceiptPoints(const TKeltoReceiptPoints&) = delete;
  TKeltoReceiptPoints& operator=(const TKeltoReceiptPoints&) = delete;

  void AssignFrom(const TCustomerStatusResultRec& CustomerStatus, int32_t RProItemUPCLength,
                  bool RProItemUPCPrependZeros, bool RProItemUPCCutLeadZero);
  void Clear();

  // Nil when no reward has the id.
  TKeltoReceiptPointsReward* ClaimReward(const std::string& PointsRewardID);
  // Takes back one claim. Nil when no reward has the id or it holds no claim, so nothing is
  // taken off the receipt for it.
  TKeltoReceiptPointsReward* UnclaimReward(const std::string& PointsRewardID);
  // What the claims on this receipt cost; PointsBalance minus this is what is left to claim.
  double ClaimedRewardPoints() const;
  void MarkRewardIsRedeemed(const std::string& PointsRewardID, bool IsRedeemed);

  // Manual adjustment through a connection of its own; a failure leaves the balance as it was.
  bool AdjustPointsBalance(const TKeltoLoyaltySettings& KeltoSettings, double AdjustmentAmount,
                           std::string& LastError);
  // Reloads the balance and the affordable rewards. Claims on this receipt carry over to the
  // new list, and a claimed reward the balance no longer affords stays listed, because its line
  // is still on the receipt and must be redeemed with it.
  bool RefreshPointsRewards(const TKeltoLoyaltySettings& KeltoSettings, std::string& LastError);

  std::int64_t CustomerID = -1;
  std::string KeltoCustomerID;
  TKeltoReceiptPointsPurchases Purchases;
  TKeltoReceiptPointsRewards Rewards;
  double PointsBalance = 0;
  // Rewards of the last status or refresh left out for their values.
  TRefusedRewardValues Refused;
};

}  // namespace kl
