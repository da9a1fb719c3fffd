/*
 * Checks a receipt's points model against a state dump in two independent ways: the customer's
 * balance, and the rewards in both directions. The balance check ends at the first entry for the
 * customer, while the reward check gathers its differences before failing. Rewards are measured
 * against the model's balance, not the service's, so a wrong balance shows only in the balance
 * check.
 */
#include "points_model_vs_service.h"

#include <cmath>
#include <set>
#include <sstream>

namespace kl::receipt_it {
namespace {

using sim_test::Json;

bool Same(double a, double b) { return std::fabs(a - b) < 1e-9; }

void CompareDefinition(const TKeltoReceiptPointsReward& reward, const Json& service,
                       std::ostringstream& diff) {
  // Only the points are compared with a tolerance; title, type and value must be equal.
  if (service["title"] != reward.RewardTitle || service["reward_type"] != reward.RewardType ||
      service["reward_value"] != reward.RewardValue ||
      !Same(service["points_required"].get<double>(), reward.PointsRequired)) {
    diff << "reward " << reward.KeltoPointsRewardID << ": " << reward.RewardTitle << ", "
         << reward.RewardType << " " << reward.RewardValue << " for " << reward.PointsRequired
         << " points; service " << service.dump() << "\n";
  }
}

}  // namespace

::testing::AssertionResult PointsBalanceMatchesService(const TKeltoReceiptPoints& model,
                                                       const Json& state,
                                                       const std::string& kelto_customer_id,
                                                       double taken_at_save) {
  for (const Json& c : state["customers"]) {
    if (c["kelto_customer_id"] != kelto_customer_id) continue;
    const double balance = c["points_balance"].get<double>();
    // With 250 in the model and 200 taken at save, the service must hold 50; with -15, for points
    // earned, it must hold 265.
    if (Same(balance, model.PointsBalance - taken_at_save)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "balance " << model.PointsBalance << " less "
                                         << taken_at_save << " taken at save, service " << balance;
  }
  // An unknown customer fails rather than passing unchecked.
  return ::testing::AssertionFailure() << "customer " << kelto_customer_id << " is not held";
}

::testing::AssertionResult PointsRewardsMatchService(const TKeltoReceiptPoints& model,
                                                     const Json& state) {
  std::ostringstream diff;
  std::set<std::string> listed;
  for (const TKeltoReceiptPointsReward* reward : model.Rewards) {
    listed.insert(reward->KeltoPointsRewardID);
    const Json* service = nullptr;
    for (const Json& r : state["points_rewards"]) {
      if (r["kelto_points_reward_id"] == reward->KeltoPointsRewardID) service = &r;
    }
    if (service == nullptr) {
      diff << "reward " << reward->KeltoPointsRewardID << " is not a service reward\n";
      continue;
    }
    CompareDefinition(*reward, *service, diff);
    // A claimed reward may cost more than the balance: a claimed one at 100 points stays
    // acceptable when 50 are left.
    if (service->at("points_required").get<double>() > model.PointsBalance && !reward->Claimed) {
      diff << "reward " << reward->KeltoPointsRewardID << " is offered beyond the balance "
           << model.PointsBalance << "\n";
    }
  }
  for (const Json& r : state["points_rewards"]) {
    const std::string id = r["kelto_points_reward_id"].get<std::string>();
    // This is the reverse check. A reward costing exactly the balance counts as affordable, in
    // line with the strict comparison above.
    if (r["points_required"].get<double>() <= model.PointsBalance && listed.count(id) == 0) {
      diff << "reward " << id << " the balance affords is not offered\n";
    }
  }
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "model and service differ:\n" << diff.str();
}

}  // namespace kl::receipt_it
