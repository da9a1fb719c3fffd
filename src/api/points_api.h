// A customer's points: balance and history, adding points and redeeming points rewards.
#pragma once

#include <cstdint>
#include <vector>

#include "api/loyalty_program.h"
#include "api/points_messages.h"

namespace kl {

// Offers the points operations and keeps the latest result of each in its own member, so running
// one leaves the results of the others in place. Run an operation, check its bool, then read the
// matching accessor; before the first call the accessors give default records. They return copies,
// so a result already taken does not change with a later call.
class TKeltoLoyaltyAPIPoints : public TKeltoLoyaltyAPILoyaltyProgram {
 public:
  using TKeltoLoyaltyAPILoyaltyProgram::TKeltoLoyaltyAPILoyaltyProgram;

  bool LoadCustomerPointsStatus(const TLoadCustomerPointsStatusParamsRec& params);
  bool AddPoints(std::int64_t CustomerID, double PointsAmount);
  bool AddPoints(const TAddPointsParamsRec& params);
  // No points are worked out here: the dollar amount is sent as given, and
  // PointsByDollarTransaction().TotalPoints holds the figure from the reply.
  bool AddPointsByDollar(std::int64_t CustomerID, double DollarAmount);
  bool AddPointsByDollar(const TAddPointsByDollarParamsRec& params);
  bool RedeemPoints(const TRedeemPointsParamsRec& params);
  bool ListPointsEvents(const TListPointsEventsParamsRec& params);
  bool ListPointsRewards(const TListPointsRewardsParamsRec& params);

  TCustomerPointsStatus CustomerPointsStatus() const { return status_.Result; }
  TPointsByDollarTransaction PointsByDollarTransaction() const { return by_dollar_.Result; }
  TPointsTransaction PointsTransaction() const { return add_.Result; }
  TRedeemedPointsTransaction RedeemedPointsTransaction() const { return redeem_.Result; }
  std::vector<TPointsEvent> PointsEventsArray() const { return events_.Events; }
  std::vector<TPointsReward> PointsRewardsArray() const { return rewards_.Rewards; }

 private:
  TCustomerPointsStatusReturnData status_;
  TAddPointsByDollarReturnData by_dollar_;
  TAddPointsReturnData add_;
  TRedeemPointsReturnData redeem_;
  TListPointsEventsReturnData events_;
  TListPointsRewardsReturnData rewards_;
};

}  // namespace kl
