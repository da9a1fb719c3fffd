/*
 * Keeps and searches the list of rewards claimed on a receipt. AddFrom records or reuses an entry,
 * the lookups walk from the front or the back, and both deletions end in Remove. Lookups return
 * pointers into the list, or null when nothing fits, and a pointer must not be used after its
 * entry is deleted.
 */
#include "receipt/claimed_rewards.h"

#include <cmath>

#include "receipt/hashed_list.h"

namespace kl {
namespace {

bool SameText(const std::string& a, const std::string& b) { return CaseInsensitiveEqual()(a, b); }

}  // namespace

// For example, 5.0000 and 5.0001 match, while 5.0000 and 5.0002 do not.
bool RebateAmountsMatch(double A, double B) {
  // The slack absorbs binary rounding, so that amounts a tolerance apart in decimal still match.
  return std::fabs(A - B) <= kRebateAmountTolerance + 1e-9;
}

TClaimedRewardID* TClaimedRewardIDs::AddFrom(const std::string& ARewardID,
                                             const std::string& ARewardUPC,
                                             TLoyaltyProgram ALoyaltyProgram,
                                             TRewardKind ARewardKind, double ARebateAmount,
                                             double ADiscountPercent) {
  // The search is skipped for Points, so that claiming the same points reward twice gives two
  // entries.
  TClaimedRewardID* entry = ALoyaltyProgram == lp_Points ? nullptr : GetByRewardID(ARewardID);
  if (entry == nullptr) {
    entry = Add(new TClaimedRewardID{ARewardID, ARewardUPC, ALoyaltyProgram, ARewardKind,
                                     ARebateAmount, ADiscountPercent});
  }
  // Matters for a reused entry: an offer claimed on UPC 111 and then on 222 stays one entry, now
  // with 222.
  entry->ClaimedUPC = ARewardUPC;
  return entry;
}

TClaimedRewardID* TClaimedRewardIDs::GetByRewardID(const std::string& RewardID) const {
  return FindFirst([&](const TClaimedRewardID& e) { return SameText(e.RewardID, RewardID); });
}

TClaimedRewardID* TClaimedRewardIDs::GetLastByRewardID(const std::string& RewardID) const {
  return FindLast([&](const TClaimedRewardID& e) { return SameText(e.RewardID, RewardID); });
}

TClaimedRewardID* TClaimedRewardIDs::GetLastFreeGoodRewardByClaimedUPC(
    const std::string& UPC) const {
  return FindLast([&](const TClaimedRewardID& e) {
    return e.RewardKind == rk_FreeGood && SameText(e.ClaimedUPC, UPC);
  });
}

TClaimedRewardID* TClaimedRewardIDs::GetLastOffersRebateRewardByClaimedUPCAndRebateAmount(
    const std::string& UPC, double RebateAmount) const {
  return FindLast([&](const TClaimedRewardID& e) {
    return e.LoyaltyProgram == lp_Offers && e.RewardKind == rk_DollarsOff &&
           SameText(e.ClaimedUPC, UPC) && RebateAmountsMatch(e.RebateAmount, RebateAmount);
  });
}

// No UPC is compared; among equal amounts the latest claim wins.
TClaimedRewardID* TClaimedRewardIDs::GetLastPointsRebateRewardByRebateAmount(
    double RebateAmount) const {
  return FindLast([&](const TClaimedRewardID& e) {
    return e.LoyaltyProgram == lp_Points &&
           (e.RewardKind == rk_DollarsOff || e.RewardKind == rk_PercentOff) &&
           RebateAmountsMatch(e.RebateAmount, RebateAmount);
  });
}

void TClaimedRewardIDs::DeleteByRewardID(const std::string& RewardID) {
  // An unknown reward ID gives null here, which Remove answers with -1.
  Remove(GetByRewardID(RewardID));
}

int TClaimedRewardIDs::Remove(TClaimedRewardID* Entry) {
  if (Entry == nullptr) return -1;
  // The position is read first because the entry can no longer be looked up after Delete.
  const int index = IndexOf(Entry);
  Delete(index);
  return index;
}

}  // namespace kl
