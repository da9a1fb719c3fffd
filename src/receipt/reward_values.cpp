/*
 * Checks the service's amounts and counts, answering with the first reason for refusal or an empty
 * string. The reasons are worded to follow "was not offered: " in Add, which supplies the full
 * stop.
 */
#include "receipt/reward_values.h"

#include <algorithm>
#include <cmath>

#include "foundation/plugin_logger.h"
#include "foundation/text_values.h"
#include "receipt/points_model.h"

namespace kl {

std::string RefusedPointsReward(const std::string& Type, const std::string& Value,
                                double PointsRequired) {
  // The finite test is needed because NaN compares false with 0 and would pass the second test.
  if (!std::isfinite(PointsRequired) || PointsRequired < 0) return "its points price is negative";
  const bool rebate = SameTextIgnoringCase(Type, "rebate");
  const bool discount = SameTextIgnoringCase(Type, "percentage_discount");
  if (!rebate && !discount) return {};
  double value = 0;
  if (!TryPointsValueToNumber(Value, value)) return "its value is not a number";
  if (value < 0) return "its value is negative";
  // The value is a fraction: 0.15 passes as 15 %, while 15 is refused. A rebate of 15 has no such
  // limit.
  if (discount && value > 1) return "its percentage is beyond 100 %";
  return {};
}

std::string RefusedCard(const TCustomerKeltoCardData& Card) {
  if (Card.CardPurchaseRequiredCount < 1) return "it needs fewer than one purchase";
  if (Card.CardRewardCount < 0) return "its reward count is negative";
  // A card needing 10 purchases may list 10 * 10 + 100 = 200 of them; 201 is refused. The check
  // above keeps a negative count from becoming a huge unsigned one here.
  const std::size_t bound =
      static_cast<std::size_t>(Card.CardPurchaseRequiredCount) * kCardListFactor + kCardListMargin;
  if (Card.CardPurchases.size() > bound) return "it lists far more purchases than it holds";
  for (const TCustomerCardFreeGood& good : Card.CardFreeGoods) {
    if (good.FreeQty < 0) return "a free good's quantity is negative";
  }
  if (Card.CardFreeGoods.size() > bound) return "it lists far more free goods than it holds";
  return {};
}

std::string RefusedRebate(double Amount) {
  if (!std::isfinite(Amount) || Amount < 0) return "its rebate is negative";
  return {};
}

void TRefusedRewardValues::Add(const std::string& what, const std::string& why) {
  const std::string line = what + " was not offered: " + why + ".";
  // The reason is part of the comparison, so one reward refused for two reasons gives two lines.
  if (std::find(FLines.begin(), FLines.end(), line) != FLines.end()) return;
  FLines.push_back(line);
  if (KeltoLoyaltyLog != nullptr) {
    KeltoLoyaltyLog->Add("Kelto Loyalty's reply refused: " + line, logNORMAL);
  }
}

}  // namespace kl
