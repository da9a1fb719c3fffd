// What the service says a reward is worth, checked before any of it reaches a receipt. A value
// refused leaves its reward (or card) out, so it is never offered; the refusals are kept for the
// log and for telling the cashier once.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "api/customer_types.h"

namespace kl {

// A card lists at most about this many times the purchases it needs, plus a margin: far more
// is not a card but a fault (or an attack on the till's time).
inline constexpr std::size_t kCardListFactor = 10;
inline constexpr std::size_t kCardListMargin = 100;

// Why a points reward cannot be offered; empty when it can. `Value` is the service's text: a
// rebate's amount, or a discount's fraction of the subtotal (0 to 1).
std::string RefusedPointsReward(const std::string& Type, const std::string& Value,
                                double PointsRequired);
// Why a frequent buyer card cannot be used; empty when it can.
std::string RefusedCard(const TCustomerKeltoCardData& Card);
// Why an offer's rebate cannot be offered; empty when it can.
std::string RefusedRebate(double Amount);

// The refusals of one customer's status, each line once.
class TRefusedRewardValues {
 public:
  // Logs the refusal and keeps it; `what` names the reward or card.
  void Add(const std::string& what, const std::string& why);
  const std::vector<std::string>& Lines() const { return FLines; }
  bool Any() const { return !FLines.empty(); }
  void Clear() { FLines.clear(); }

 private:
  std::vector<std::string> FLines;
};

}  // namespace kl
