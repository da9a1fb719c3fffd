/*
 * Sends the points operations through SendAndLoad, each with a text built from its parameter
 * record and a parser member of its own. The short overloads only fill such a record. The
 * customer's points status gets one more check after loading, because its reply names the customer
 * it belongs to.
 */
#include "api/points_api.h"

namespace kl {

bool TKeltoLoyaltyAPIPoints::LoadCustomerPointsStatus(
    const TLoadCustomerPointsStatusParamsRec& params) {
  if (!SendAndLoad("customerPointsStatus", CustomerPointsStatusRequest(params), status_))
    return false;
  // A reply can load without error and still be about someone else. Asked for customer 7 and
  // answered for 8, status_ is emptied first, since RefuseReply leaves the parser alone, and the
  // call ends as mas_ParseError.
  if (status_.Result.CustomerID != params.CustomerID) {
    status_.Initialize();
    return RefuseReply("customerPointsStatus", "it is another customer's points.");
  }
  return true;
}

bool TKeltoLoyaltyAPIPoints::AddPoints(std::int64_t CustomerID, double PointsAmount) {
  TAddPointsParamsRec p;
  p.CustomerID = CustomerID;
  p.TotalPoints = PointsAmount;
  return AddPoints(p);
}

bool TKeltoLoyaltyAPIPoints::AddPoints(const TAddPointsParamsRec& params) {
  return SendAndLoad("addPoints", AddPointsRequest(params), add_);
}

bool TKeltoLoyaltyAPIPoints::AddPointsByDollar(std::int64_t CustomerID, double DollarAmount) {
  TAddPointsByDollarParamsRec p;
  p.CustomerID = CustomerID;
  p.DollarAmount = DollarAmount;
  return AddPointsByDollar(p);
}

bool TKeltoLoyaltyAPIPoints::AddPointsByDollar(const TAddPointsByDollarParamsRec& params) {
  return SendAndLoad("addPointsByDollar", AddPointsByDollarRequest(params), by_dollar_);
}

bool TKeltoLoyaltyAPIPoints::RedeemPoints(const TRedeemPointsParamsRec& params) {
  return SendAndLoad("redeemPoints", RedeemPointsRequest(params), redeem_);
}

bool TKeltoLoyaltyAPIPoints::ListPointsEvents(const TListPointsEventsParamsRec& params) {
  return SendAndLoad("listPointsEvents", ListPointsRequest(params), events_);
}

bool TKeltoLoyaltyAPIPoints::ListPointsRewards(const TListPointsRewardsParamsRec& params) {
  return SendAndLoad("listPointsRewards", ListPointsRequest(params), rewards_);
}

}  // namespace kl
