// Points: earning by dollar and by fixed amounts, history, rewards and redemption.
#include "sim_harness.h"

namespace sim_test {
namespace {

class PointsTest : public SimTest {
 protected:
  // Returns the balance, the transactions and the currently affordable rewards in one object, read
  // fresh on each call.
  Json PointsStatus(std::int64_t customer) {
    return Call("customerPointsStatus", {{"customerID", customer}})["returnData"];
  }
};

TEST_F(PointsTest, DollarsEarnWholePointsAndReturnsTakeThemBack) {
  Json earned = Call("addPointsByDollar", {{"customerID", 1001}, {"dollarAmount", 25.75}});
  ASSERT_EQ(StatusOf(earned), 100);
  EXPECT_EQ(earned["returnData"]["kelto_points_event_id"], "PE-DOLLAR");
  // The fraction of a dollar earns nothing: 25.75 gives 25 points.
  EXPECT_DOUBLE_EQ(earned["returnData"]["total_points"].get<double>(), 25);
  Json returned = Call("addPointsByDollar", {{"customerID", 1001}, {"dollarAmount", -10.5}});
  // Rounding goes toward zero for returns too: -10.5 takes back 10 points, where rounding down
  // would take 11.
  EXPECT_DOUBLE_EQ(returned["returnData"]["total_points"].get<double>(), -10);

  Json status = PointsStatus(1001);
  // The customer starts with 250 points, and 250 + 25 - 10 = 265.
  EXPECT_DOUBLE_EQ(status["keltoPointsBalance"].get<double>(), 265);
  EXPECT_EQ(status["kelto_customer_id"], "KC100001");
  ASSERT_EQ(status["keltoPointsTransactions"].size(), 2u);
  const Json& first = status["keltoPointsTransactions"][0];
  for (const char* name : {"kelto_points_transaction_id", "pointsDescription", "pointsDate",
                           "pointsQty", "totalPoints"}) {
    EXPECT_TRUE(first.contains(name)) << name;
  }
  // The quantity keeps the dollar amount as sent; the whole points derived from it are in
  // totalPoints. The entries come oldest first.
  EXPECT_DOUBLE_EQ(first["pointsQty"].get<double>(), 25.75);
}

TEST_F(PointsTest, EligibleRewardsFollowTheBalance) {
  // Checked before the points are added, so the reward seen afterwards can only come from the 60
  // new points.
  EXPECT_TRUE(PointsStatus(1002)["keltoPointsEligibleRewards"].empty());
  Json added = Call("addPoints", {{"customerID", 1002}, {"totalPoints", 60}});
  EXPECT_EQ(added["returnData"]["kelto_points_event_id"], "PE-MANUAL");
  EXPECT_DOUBLE_EQ(added["returnData"]["total_points"].get<double>(), 60);
  Json rewards = PointsStatus(1002)["keltoPointsEligibleRewards"];
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_EQ(rewards[0]["pointsRewardTitle"], "Free gift mug");
  EXPECT_EQ(rewards[0]["reward_type"], "free_good");
  // reward_value is a string whose meaning depends on reward_type: a code for a free good, a
  // fraction such as 0.10 for a percentage discount.
  EXPECT_EQ(rewards[0]["reward_value"], "020000000015");
}

TEST_F(PointsTest, Redemption) {
  Json redeemed =
      Call("redeemPoints", {{"customerID", 1001}, {"kelto_points_reward_id", "PR-5OFF"}});
  ASSERT_EQ(StatusOf(redeemed), 100);
  EXPECT_EQ(redeemed["returnData"]["kelto_points_reward_id"], "PR-5OFF");
  // A redemption is booked as negative points, so 250 - 200 leaves the balance of 50 checked next.
  EXPECT_DOUBLE_EQ(redeemed["returnData"]["total_points"].get<double>(), -200);
  EXPECT_DOUBLE_EQ(PointsStatus(1001)["keltoPointsBalance"].get<double>(), 50);
  // The reward exists but cannot be redeemed with what is left (775), which is kept apart from a
  // reward id that does not exist (760).
  EXPECT_EQ(
      StatusOf(Call("redeemPoints", {{"customerID", 1001}, {"kelto_points_reward_id", "PR-MUG"}})),
      775);
  EXPECT_EQ(
      StatusOf(Call("redeemPoints", {{"customerID", 1001}, {"kelto_points_reward_id", "PR-NONE"}})),
      760);
}

TEST_F(PointsTest, ListsUseTheirOwnMemberNames) {
  Json events = Call("listPointsEvents", Json::object())["returnData"];
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0]["eventBasis"], "per_dollar");
  for (const char* name :
       {"kelto_points_event_id", "eventTitle", "eventBasisAmount", "eventPoints"}) {
    EXPECT_TRUE(events[0].contains(name)) << name;
  }
  Json rewards = Call("listPointsRewards", Json::object())["returnData"];
  ASSERT_EQ(rewards.size(), 3u);
  EXPECT_EQ(rewards[2]["rewardTitle"], "10% off your purchase");
  // This list calls the title rewardTitle, while the points status calls it pointsRewardTitle. A
  // client that shares one parser for both would read one of them wrongly.
  EXPECT_FALSE(rewards[2].contains("pointsRewardTitle"));
  EXPECT_EQ(rewards[2]["reward_type"], "percentage_discount");
  EXPECT_EQ(rewards[2]["reward_value"], "0.10") << "a fraction of the subtotal, not a percentage";
}

}  // namespace
}  // namespace sim_test
