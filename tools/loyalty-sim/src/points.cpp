// Points: earned per dollar or by fixed events, spent on rewards.
#include <cmath>

#include "fields.h"
#include "resources.h"

namespace loyalty_sim {

namespace {

// The first entry with the id wins and null means there is none. The pointer leads into
// world.points_events, so it is good only while that list stays unchanged.
const PointsEvent* EventById(const World& world, const std::string& id) {
  for (const auto& e : world.points_events) {
    if (e.kelto_points_event_id == id) return &e;
  }
  return nullptr;
}

// Picks the event an earning request counts under: the id in the request, or the caller's fallback
// when the id is empty. An id that is given but unknown throws instead of falling back, and so
// does a fallback the world doesn't hold.
const PointsEvent& EventFor(Context& ctx, const Json& request, const std::string& fallback) {
  std::string id = OptionalString(request, "kelto_points_event_id");
  const PointsEvent* event = EventById(ctx.world, id.empty() ? fallback : id);
  if (event == nullptr) throw ServiceError(status::kUndeterminedEvent);
  return *event;
}

// Balance and transaction list change together here and nowhere else in this file. The total is
// signed: earning 50 passes 50, redeeming a 200-point reward passes -200. Nothing is undone on a
// later error, so callers finish their checks first. The returned reference leads into the shared
// list; use it before another entry is added.
PointsTransaction& Record(Context& ctx, Customer& customer, const std::string& description,
                          const std::string& source_id, double qty, double total) {
  PointsTransaction tx{ctx.world.NextId("PT"),
                       customer.kelto_customer_id,
                       description,
                       source_id,
                       ctx.now,
                       qty,
                       total};
  customer.points_balance += total;
  ctx.world.points_transactions.push_back(tx);
  return ctx.world.points_transactions.back();
}

// The caller names the id member because the same field holds an event id when earning and a
// reward id when redeeming. The total is that of this transaction, not the new balance.
Json TransactionReply(const PointsTransaction& tx, const char* id_member) {
  return {{"kelto_points_transaction_id", tx.kelto_points_transaction_id},
          {id_member, tx.event_or_reward_id},
          {"total_points", tx.total}};
}

// The title goes out as pointsRewardTitle in a customer's status but as rewardTitle in the full
// list, so the caller passes the name.
Json RewardJson(const PointsReward& r, const char* title_member) {
  return {{"kelto_points_reward_id", r.kelto_points_reward_id},
          {title_member, r.title},
          {"pointsRequired", r.points_required},
          {"reward_type", r.reward_type},
          {"reward_value", r.reward_value}};
}

}  // namespace

Json PointsTransactionsJson(Context& ctx, const Customer& customer) {
  Json history = Json::array();
  for (const auto& tx : ctx.world.points_transactions) {
    // Transactions of all customers share one list, so each entry is matched on its owner; the
    // list's order is kept.
    if (tx.kelto_customer_id != customer.kelto_customer_id) continue;
    history.push_back({{"kelto_points_transaction_id", tx.kelto_points_transaction_id},
                       {"pointsDescription", tx.description},
                       {"pointsDate", FormatDateTime(tx.date)},
                       {"pointsQty", tx.qty},
                       {"totalPoints", tx.total}});
  }
  return history;
}

Json EligiblePointsRewardsJson(Context& ctx, const Customer& customer) {
  Json rewards = Json::array();
  for (const auto& r : ctx.world.points_rewards) {
    // An exact match is enough: a balance of 100 qualifies for a 100-point reward. RedeemPoints
    // uses the same bound, so what is listed here can also be redeemed.
    if (r.points_required <= customer.points_balance) {
      rewards.push_back(RewardJson(r, "pointsRewardTitle"));
    }
  }
  return rewards;
}

Json CustomerPointsStatus(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  RequestLocation(ctx, request);
  return {{"customerID", customer.customer_id},
          {"kelto_customer_id", customer.kelto_customer_id},
          {"first_name", customer.first_name},
          {"last_name", customer.last_name},
          {"keltoPointsBalance", customer.points_balance},
          {"keltoPointsTransactions", PointsTransactionsJson(ctx, customer)},
          {"keltoPointsEligibleRewards", EligiblePointsRewardsJson(ctx, customer)}};
}

// The points come from the request, not from the event's own figure; the event only supplies the
// title and id that are recorded.
Json AddPoints(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  double points = RequireNumber(request, "totalPoints");
  const PointsEvent& event = EventFor(ctx, request, ctx.world.manual_event_id);
  RequestLocation(ctx, request);
  auto& tx = Record(ctx, customer, event.title, event.kelto_points_event_id, 1, points);
  return TransactionReply(tx, "kelto_points_event_id");
}

Json AddPointsByDollar(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  double dollars = RequireNumber(request, "dollarAmount");
  const PointsEvent& event = EventFor(ctx, request, ctx.world.dollar_event_id);
  RequestLocation(ctx, request);
  // Whole basis amounts earn points; a return (negative amount) takes them back the same way.
  double points = event.points;
  if (event.basis == "per_dollar") {
    // Truncation rounds toward zero, which keeps purchases and returns symmetrical. With 5 points
    // per 10 dollars, 25 gives 2 steps and 10 points, and -25 gives -2 steps and -10 points;
    // rounding down would take back 15. A basis amount of zero or less counts as 1, so there is no
    // division by zero.
    double steps = std::trunc(dollars / (event.basis_amount > 0 ? event.basis_amount : 1));
    points = steps * event.points;
  } else if (dollars < 0) {
    // Any other basis is flat: the size of the amount doesn't matter, only its sign.
    points = -event.points;
  }
  // The quantity keeps the dollar amount here, where the other two callers record 1.
  auto& tx = Record(ctx, customer, event.title, event.kelto_points_event_id, dollars, points);
  return TransactionReply(tx, "kelto_points_event_id");
}

Json RedeemPoints(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  std::string reward_id = RequireString(request, "kelto_points_reward_id");
  RequestLocation(ctx, request);
  const PointsReward* reward = nullptr;
  for (const auto& r : ctx.world.points_rewards) {
    if (r.kelto_points_reward_id == reward_id) reward = &r;
  }
  if (reward == nullptr) throw ServiceError(status::kIneligiblePointsReward);
  // Checked before anything is recorded, so a refusal leaves the balance alone. A balance of 150
  // is refused a 200-point reward, while a 150-point one brings it to 0.
  if (reward->points_required > customer.points_balance) {
    throw ServiceError(status::kIncorrectRedemptionQty);
  }
  auto& tx = Record(ctx, customer, reward->title, reward->kelto_points_reward_id, 1,
                    -reward->points_required);
  return TransactionReply(tx, "kelto_points_reward_id");
}

Json ListPointsEvents(Context& ctx, const Json& request) {
  RequestLocation(ctx, request);
  Json events = Json::array();
  for (const auto& e : ctx.world.points_events) {
    events.push_back({{"kelto_points_event_id", e.kelto_points_event_id},
                      {"eventTitle", e.title},
                      {"eventBasis", e.basis},
                      {"eventBasisAmount", e.basis_amount},
                      {"eventPoints", e.points}});
  }
  return events;
}

// Lists every reward whatever it costs; EligiblePointsRewardsJson is the one that looks at a
// balance.
Json ListPointsRewards(Context& ctx, const Json& request) {
  RequestLocation(ctx, request);
  Json rewards = Json::array();
  for (const auto& r : ctx.world.points_rewards) rewards.push_back(RewardJson(r, "rewardTitle"));
  return rewards;
}

}  // namespace loyalty_sim
