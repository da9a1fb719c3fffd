// The rewards placed on the receipt: which reward went onto which UPC, of which program and kind
// and for what amount, so that the receipt plug-ins can find the line that belongs to a claim
// when the host removes lines, when a claim is unclaimed and before the receipt is saved.
#pragma once

#include <string>

#include "receipt/kelto_list.h"

namespace kl {

enum TLoyaltyProgram { lp_FreqBuyer, lp_Offers, lp_Points };
enum TRewardKind { rk_FreeGood, rk_DollarsOff, rk_PercentOff };

// Amounts recorded for a claim and amounts read back from a receipt line are the same when
// they differ by at most this much.
inline constexpr double kRebateAmountTolerance = 0.0001;
bool RebateAmountsMatch(double A, double B);

struct TClaimedRewardID {
  std::string RewardID;    // the service's reward id (Points: the points reward id)
  std::string ClaimedUPC;  // formatted UPC of the reward's line (Points free item: its value)
  TLoyaltyProgram LoyaltyProgram = lp_FreqBuyer;
  TRewardKind RewardKind = rk_FreeGood;
  double RebateAmount = 0;     // currency; a dollars-off claim's amount, else 0
  double DiscountPercent = 0;  // a percent-off claim's percentage, else 0
};

// In order of recording. Positions may hold nil while a caller deletes entries by position
// (SetNilByIndex, then Pack). Reward ids and UPCs are compared ignoring letter case.
class TClaimedRewardIDs : public TKeltoList<TClaimedRewardID> {
 public:
  // Points claims are always recorded anew. Another program's claim reuses the first entry of
  // its reward id, which keeps its program, kind and amounts; either way the entry takes
  // ARewardUPC. Returns the entry.
  TClaimedRewardID* AddFrom(const std::string& ARewardID, const std::string& ARewardUPC,
                            TLoyaltyProgram ALoyaltyProgram, TRewardKind ARewardKind,
                            double ARebateAmount, double ADiscountPercent);

  TClaimedRewardID* GetByRewardID(const std::string& RewardID) const;
  TClaimedRewardID* GetLastByRewardID(const std::string& RewardID) const;
  // The last free-good claim of any program on that UPC.
  TClaimedRewardID* GetLastFreeGoodRewardByClaimedUPC(const std::string& UPC) const;
  TClaimedRewardID* GetLastOffersRebateRewardByClaimedUPCAndRebateAmount(const std::string& UPC,
                                                                         double RebateAmount) const;
  // The last Points dollars-off or percent-off claim of that amount.
  TClaimedRewardID* GetLastPointsRebateRewardByRebateAmount(double RebateAmount) const;

  // Deletes the first entry of that reward id; nothing when there is none.
  void DeleteByRewardID(const std::string& RewardID);
  // Deletes the entry; its former position, or -1 when it is not listed.
  int Remove(TClaimedRewardID* Entry);

 private:
  template <class Pred>
  TClaimedRewardID* FindLast(Pred pred) const {
    for (int i = Count() - 1; i >= 0; --i) {
      TClaimedRewardID* entry = GetByIndex(i);
      if (entry != nullptr && pred(*entry)) return entry;
    }
    return nullptr;
  }
};

}  // namespace kl
