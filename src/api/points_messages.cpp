/*
 * Translates between the points records and the service's JSON. The request functions chain
 * TRequestText calls, which add members in the order written, and return the finished text; the
 * reply classes copy named members of the reply data into their records. Lists are filled by
 * appending, so Initialize has to run before a reply object reads again. Names differ between the
 * two directions in places, such as totalPoints sent and total_points received, so the literals
 * cannot be unified.
 */
#include "api/points_messages.h"

#include "api/request_text.h"

namespace kl {

using R = TKeltoLoyaltyAPIReturnData;

std::string CustomerPointsStatusRequest(const TLoadCustomerPointsStatusParamsRec& p) {
  return TRequestText().Integer("customerID", p.CustomerID).Location(p.LocationID).Text();
}

// The customer and the points are written whatever their value, so a record left at its defaults
// sends -1 for both. The event id and the location drop out when empty.
std::string AddPointsRequest(const TAddPointsParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .Double("totalPoints", p.TotalPoints)
      .StringIfSet("kelto_points_event_id", p.KeltoPointsEventID)
      .Location(p.LocationID)
      .Text();
}

std::string AddPointsByDollarRequest(const TAddPointsByDollarParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .Double("dollarAmount", p.DollarAmount)
      .StringIfSet("kelto_points_event_id", p.KeltoPointsEventID)
      .Location(p.LocationID)
      .Text();
}

// The reward id goes in through String, not StringIfSet, so an empty one is still sent, as "".
std::string RedeemPointsRequest(const TRedeemPointsParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("kelto_points_reward_id", p.KeltoPointsRewardID)
      .Location(p.LocationID)
      .Text();
}

std::string ListPointsRequest(const TListPointsEventsParamsRec& p) {
  return TRequestText().Location(p.LocationID).Text();
}

void TCustomerPointsStatusReturnData::Initialize() {
  // The R:: qualifier picks the base version; a plain Initialize() would call this same function
  // without end.
  R::Initialize();
  Result = TCustomerPointsStatus{};
}

void TCustomerPointsStatusReturnData::Read(const JsonValue& data) {
  Result.CustomerID = ReadInt64("customerID", data);
  Result.KeltoCustomerID = ReadString("kelto_customer_id", data);
  Result.FirstName = ReadString("first_name", data);
  Result.LastName = ReadString("last_name", data);
  // The Or form takes a fallback, so a reply without a balance reads as 0.
  Result.KeltoPointsBalance = ReadDoubleOr("keltoPointsBalance", data, 0);
  for (const JsonValue* e : GetJSONValueAsArrayOr("keltoPointsTransactions", data)) {
    // The reference is good until the next emplace_back, which may move the elements, so it must
    // not be kept beyond this pass of the loop.
    TKeltoPointsTransaction& t = Result.KeltoPointsTransactions.emplace_back();
    t.KeltoPointsTransactionID = ReadString("kelto_points_transaction_id", *e);
    t.PointsDescription = ReadString("pointsDescription", *e);
    t.PointsDate = ReadDate("pointsDate", *e);
    t.PointsQty = ReadDouble("pointsQty", *e);
    t.TotalPoints = ReadDouble("totalPoints", *e);
  }
  for (const JsonValue* e : GetJSONValueAsArrayOr("keltoPointsEligibleRewards", data)) {
    TKeltoPointsEligibleReward& r = Result.KeltoPointsEligibleRewards.emplace_back();
    r.KeltoPointsRewardID = ReadString("kelto_points_reward_id", *e);
    r.PointsRewardTitle = ReadString("pointsRewardTitle", *e);
    r.PointsRequired = ReadDouble("pointsRequired", *e);
    r.RewardType = ReadString("reward_type", *e);
    r.RewardValue = ReadString("reward_value", *e);
  }
}

void TAddPointsReturnData::Initialize() {
  R::Initialize();
  Result = TPointsTransaction{};
}

// Also reads the replies of addPointsByDollar, through TAddPointsByDollarReturnData, so a change
// here affects both operations.
void TAddPointsReturnData::Read(const JsonValue& data) {
  Result.KeltoPointsTransactionID = ReadString("kelto_points_transaction_id", data);
  Result.KeltoPointsEventID = ReadString("kelto_points_event_id", data);
  Result.TotalPoints = ReadDouble("total_points", data);
}

void TRedeemPointsReturnData::Initialize() {
  R::Initialize();
  Result = TRedeemedPointsTransaction{};
}

void TRedeemPointsReturnData::Read(const JsonValue& data) {
  Result.KeltoPointsTransactionID = ReadString("kelto_points_transaction_id", data);
  Result.KeltoPointsRewardID = ReadString("kelto_points_reward_id", data);
  Result.TotalPoints = ReadDouble("total_points", data);
}

void TListPointsEventsReturnData::Initialize() {
  R::Initialize();
  // Needed because Read appends: without it, listing 3 events twice would leave 6 rows.
  Events.clear();
}

void TListPointsEventsReturnData::Read(const JsonValue& data) {
  for (const JsonValue* e : JSONValueAsArray("returnData", data)) {
    TPointsEvent& ev = Events.emplace_back();
    ev.KeltoPointsEventID = ReadString("kelto_points_event_id", *e);
    ev.EventTitle = ReadString("eventTitle", *e);
    ev.EventBasis = ReadString("eventBasis", *e);
    ev.EventBasisAmount = ReadDouble("eventBasisAmount", *e);
    ev.EventPoints = ReadDouble("eventPoints", *e);
  }
}

void TListPointsRewardsReturnData::Initialize() {
  R::Initialize();
  Rewards.clear();
}

void TListPointsRewardsReturnData::Read(const JsonValue& data) {
  for (const JsonValue* e : JSONValueAsArray("returnData", data)) {
    TPointsReward& r = Rewards.emplace_back();
    r.KeltoPointsRewardID = ReadString("kelto_points_reward_id", *e);
    r.RewardTitle = ReadString("rewardTitle", *e);
    r.PointsRequired = ReadDouble("pointsRequired", *e);
    r.RewardType = ReadString("reward_type", *e);
    r.RewardValue = ReadString("reward_value", *e);
  }
}

}  // namespace kl
