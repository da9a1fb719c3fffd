/*
 * Keeps one customer's points data for a receipt: past transactions, rewards with their claim
 * counts, and the balance. AssignFrom fills it from a loaded customer status, claiming and
 * unclaiming then change only counts in memory, and RefreshPointsRewards rebuilds the rewards from
 * the service while carrying the claims over. A reward that RefusedPointsReward objects to is
 * recorded in Refused with the reason instead of being offered. AdjustPointsBalance and
 * RefreshPointsRewards ask the service about CustomerID, which AssignFrom sets, so it has to be
 * right before either is called.
 */
#include "receipt/points_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "foundation/plugin_utils.h"
#include "foundation/text_values.h"

namespace kl {

TKeltoReceiptPointsPurchase::TKeltoReceiptPointsPurchase(double NewQty, double NewTotal,
                                                         std::string NewDesc,
                                                         std::string NewTransID, TDateTime NewDate)
    : PointsQty(NewQty),
      TotalPoints(NewTotal),
      PointsDescription(std::move(NewDesc)),
      KeltoPointsTransactionID(std::move(NewTransID)),
      PointsDate(NewDate) {}

TKeltoReceiptPointsReward::TKeltoReceiptPointsReward(std::string NewID, std::string NewTitle,
                                                     std::string NewType, std::string NewValue,
                                                     double NewRequired, bool NewIsRedeemed,
                                                     int32_t RProItemUPCLength,
                                                     bool RProItemUPCPrependZeros,
                                                     bool RProItemUPCCutLeadZero)
    : KeltoPointsRewardID(std::move(NewID)),
      RewardTitle(std::move(NewTitle)),
      PointsRequired(NewRequired),
      RewardType(std::move(NewType)),
      RewardValue(std::move(NewValue)),
      IsRedeemed(NewIsRedeemed) {
  // Tests the RewardType member, since NewType has been moved from by now. RewardValue keeps the
  // service's text; only a free item's value is also formatted as a UPC.
  if (RewardTypeIsFreeItem()) {
    FormattedRewardValue = TKeltoPluginUtils::FormatUPC(
        RewardValue, RProItemUPCLength, RProItemUPCPrependZeros, RProItemUPCCutLeadZero);
  }
}

bool TKeltoReceiptPointsReward::RewardTypeIsFreeItem() const {
  return SameTextIgnoringCase(RewardType, "free_good");
}

bool TKeltoReceiptPointsReward::RewardTypeIsRebate() const {
  return SameTextIgnoringCase(RewardType, "rebate");
}

bool TKeltoReceiptPointsReward::RewardTypeIsDiscount() const {
  return SameTextIgnoringCase(RewardType, "percentage_discount");
}

// The whole text must be one finite number: " +5.50 " gives 5.5, while "5%", "5,50" and blank text
// give false. Value is written only on success.
bool TryPointsValueToNumber(const std::string& Text, double& Value) {
  size_t first = Text.find_first_not_of(" \t");
  size_t last = Text.find_last_not_of(" \t");
  if (first == std::string::npos) return false;
  const char* begin = Text.data() + first;
  const char* end = Text.data() + last + 1;
  if (*begin == '+') ++begin;  // from_chars takes no plus sign; a typed value may have one
  double parsed = 0;
  const auto r = std::from_chars(begin, end, parsed);
  // from_chars stops quietly at the first character it can't use, so the end pointer has to be
  // checked too. It also accepts "inf" and "nan", which isfinite turns away.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(parsed)) return false;
  Value = parsed;
  return true;
}

// For a discount the value is a fraction of Subtotal: "0.1" on 50 gives Amount 5 and Percent 0.1.
// A rebate of "5" gives Amount 5 and leaves Percent 0. Other types and unreadable values return
// false with both at 0.
bool PointsRewardAmount(const TKeltoReceiptPointsReward& Reward, double Subtotal, double& Amount,
                        double& Percent) {
  Amount = 0;
  Percent = 0;
  double value = 0;
  if (!Reward.RewardTypeIsRebateOrDiscount() || !TryPointsValueToNumber(Reward.RewardValue, value))
    return false;
  if (Reward.RewardTypeIsDiscount()) {
    Percent = value;
    Amount = value * Subtotal;
  } else {
    Amount = value;
  }
  return true;
}

TKeltoReceiptPointsReward* TKeltoReceiptPointsRewards::GetByRewardID(
    const std::string& RewardID) const {
  return FindFirst([&](const TKeltoReceiptPointsReward& r) {
    return SameTextIgnoringCase(r.KeltoPointsRewardID, RewardID);
  });
}

// CustomerID and KeltoCustomerID stay as they were; AssignFrom overwrites them right after calling
// this.
void TKeltoReceiptPoints::Clear() {
  Purchases.Clear();
  Rewards.Clear();
  PointsBalance = 0;
  Refused.Clear();
}

void TKeltoReceiptPoints::AssignFrom(const TCustomerStatusResultRec& CustomerStatus,
                                     int32_t RProItemUPCLength, bool RProItemUPCPrependZeros,
                                     bool RProItemUPCCutLeadZero) {
  Clear();
  CustomerID = CustomerStatus.CustomerID;
  KeltoCustomerID = CustomerStatus.KeltoCustID;
  PointsBalance = CustomerStatus.PointsBalance;
  // The points manager's SendSettled reads these purchases to tell transactions booked before a
  // request from the request's own, so identifier, quantity and total must be kept as loaded.
  for (const TCustomerKeltoPointsTransaction& t : CustomerStatus.PointsTransactions) {
    Purchases.Add(new TKeltoReceiptPointsPurchase(t.Qty, t.Total, t.Description, t.TransactionID,
                                                  t.TransDate));
  }
  for (const TPointsReward& r : CustomerStatus.PointsEligibleRewards) {
    // An empty text means the reward is accepted.
    const std::string why = RefusedPointsReward(r.RewardType, r.RewardValue, r.PointsRequired);
    if (!why.empty()) {
      Refused.Add("The points reward \"" + r.RewardTitle + "\"", why);
      continue;
    }
    Rewards.Add(new TKeltoReceiptPointsReward(
        r.KeltoPointsRewardID, r.RewardTitle, r.RewardType, r.RewardValue, r.PointsRequired, false,
        RProItemUPCLength, RProItemUPCPrependZeros, RProItemUPCCutLeadZero));
  }
}

// Each call adds one claim, so a reward can be claimed several times. The balance is not checked
// here, and nothing is sent until the points manager redeems the claims.
TKeltoReceiptPointsReward* TKeltoReceiptPoints::ClaimReward(const std::string& PointsRewardID) {
  TKeltoReceiptPointsReward* reward = Rewards.GetByRewardID(PointsRewardID);
  if (reward != nullptr) {
    reward->Claimed = true;
    ++reward->QtyClaimed;
  }
  return reward;
}

TKeltoReceiptPointsReward* TKeltoReceiptPoints::UnclaimReward(const std::string& PointsRewardID) {
  TKeltoReceiptPointsReward* reward = Rewards.GetByRewardID(PointsRewardID);
  // A negative count would let the next claim put a reward on the receipt that redeems nothing.
  if (reward == nullptr || reward->QtyClaimed < 1) return nullptr;
  --reward->QtyClaimed;
  // With two claims, the first call leaves one and Claimed stays true; the second reaches 0 and
  // clears it.
  if (reward->QtyClaimed < 1) reward->Claimed = false;
  return reward;
}

// Two claims at 100 points and one at 250 give 450. Claims already redeemed still count, because
// redeeming raises QtyRedeemed and leaves QtyClaimed alone.
double TKeltoReceiptPoints::ClaimedRewardPoints() const {
  double points = 0;
  for (const TKeltoReceiptPointsReward* r : Rewards) {
    if (r->Claimed) points += r->QtyClaimed * r->PointsRequired;
  }
  return points;
}

// Sets the flag only, not QtyRedeemed. RedeemClaimedRewards skips a reward flagged this way,
// whatever its counts say.
void TKeltoReceiptPoints::MarkRewardIsRedeemed(const std::string& PointsRewardID, bool IsRedeemed) {
  if (TKeltoReceiptPointsReward* reward = Rewards.GetByRewardID(PointsRewardID))
    reward->IsRedeemed = IsRedeemed;
}

bool TKeltoReceiptPoints::AdjustPointsBalance(const TKeltoLoyaltySettings& KeltoSettings,
                                              double AdjustmentAmount, std::string& LastError) {
  // Declared before the wrapper, which receives its address, so that it is destroyed after it.
  const TKeltoAPISettings api_settings = APISettingsFrom(KeltoSettings);
  TKeltoLoyaltyAPIWrapper wrapper;
  wrapper.Initialize(&api_settings);
  TKeltoLoyaltyAPIPoints& points = *wrapper.KeltoPointsAPI();
  if (!points.AddPoints(CustomerID, AdjustmentAmount)) {
    LastError = points.LastError();
    return false;
  }
  // Reached only once the service has accepted the change; the new balance is reckoned here, not
  // read back.
  PointsBalance += AdjustmentAmount;
  return true;
}

// The new list is built beside the old one, which is still needed to look up claims. If the load
// fails, rewards, refusals and balance stay as they were. Purchases are not refreshed.
bool TKeltoReceiptPoints::RefreshPointsRewards(const TKeltoLoyaltySettings& KeltoSettings,
                                               std::string& LastError) {
  const TKeltoAPISettings api_settings = APISettingsFrom(KeltoSettings);
  TKeltoLoyaltyAPIWrapper wrapper;
  wrapper.Initialize(&api_settings);
  TKeltoLoyaltyAPIPoints& points = *wrapper.KeltoPointsAPI();
  TLoadCustomerPointsStatusParamsRec params;
  params.CustomerID = CustomerID;
  if (!points.LoadCustomerPointsStatus(params)) {
    LastError = points.LastError();
    return false;
  }
  const TCustomerPointsStatus status = points.CustomerPointsStatus();

  std::vector<std::unique_ptr<TKeltoReceiptPointsReward>> fresh;
  Refused.Clear();
  for (const TKeltoPointsEligibleReward& r : status.KeltoPointsEligibleRewards) {
    const std::string why = RefusedPointsReward(r.RewardType, r.RewardValue, r.PointsRequired);
    if (!why.empty()) {
      Refused.Add("The points reward \"" + r.PointsRewardTitle + "\"", why);
      continue;
    }
    auto reward = std::make_unique<TKeltoReceiptPointsReward>(
        r.KeltoPointsRewardID, r.PointsRewardTitle, r.RewardType, r.RewardValue, r.PointsRequired,
        false, KeltoSettings.RProItemUPCLength, KeltoSettings.RProItemUPCPrependZeros,
        KeltoSettings.RProItemUPCCutLeadingZero);
    // With two claims and one redeemed, the counts 2 and 1 carry over, so the next save sends just
    // one redemption. Title, value and cost come from the new listing.
    if (const TKeltoReceiptPointsReward* old = Rewards.GetByRewardID(reward->KeltoPointsRewardID)) {
      reward->Claimed = old->Claimed;
      reward->QtyClaimed = old->QtyClaimed;
      reward->QtyRedeemed = old->QtyRedeemed;
      reward->IsRedeemed = old->IsRedeemed;
    }
    fresh.push_back(std::move(reward));
  }
  // A claimed reward the service no longer lists, or that was refused above, is kept as a copy;
  // otherwise its claims would vanish before being redeemed. Unclaimed ones are dropped.
  for (const TKeltoReceiptPointsReward* old : Rewards) {
    const bool listed = std::any_of(fresh.begin(), fresh.end(), [&](const auto& r) {
      return SameTextIgnoringCase(r->KeltoPointsRewardID, old->KeltoPointsRewardID);
    });
    if (old->Claimed && !listed) fresh.push_back(std::make_unique<TKeltoReceiptPointsReward>(*old));
  }
  // Must follow both loops, which still read the old rewards. Reward pointers obtained before this
  // call must not be used after it.
  Rewards.Clear();
  for (auto& reward : fresh) Rewards.Add(reward.release());
  PointsBalance = status.KeltoPointsBalance;
  return true;
}

}  // namespace kl
