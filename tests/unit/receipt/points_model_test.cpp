// Points rules that need no service: reward types and values, claims against the balance,
// unclaims, reverting, and the amount a rebate or discount takes off a subtotal.
#include <gtest/gtest.h>

#include "receipt/points_manager.h"
#include "receipt/points_model.h"

namespace kl {
namespace {

// The value is text whose meaning depends on the type: the UPC of a free item, the amount of a
// rebate, or the fraction a discount takes off.
TPointsReward Reward(const std::string& id, const std::string& type, const std::string& value,
                     double required) {
  TPointsReward r;
  r.KeltoPointsRewardID = id;
  r.RewardTitle = "title of " + id;
  r.RewardType = type;
  r.RewardValue = value;
  r.PointsRequired = required;
  return r;
}

// Customer 1001 as the service reports it: 250 points, one history line, three rewards.
TCustomerStatusResultRec AliceStatus() {
  TCustomerStatusResultRec s;
  s.CustomerID = 1001;
  s.KeltoCustID = "KC100001";
  s.PointsBalance = 250;
  s.PointsTransactions.push_back({"PT000001", "Points per dollar", 46000.5, 25.75, 25});
  // The prices of 100, 200 and 300 points are set around the balance of 250: the mug can be
  // claimed twice, and the last reward costs more than the customer has but is loaded all the
  // same.
  s.PointsEligibleRewards = {Reward("PR-MUG", "free_good", "20000000015", 100),
                             Reward("PR-5OFF", "rebate", "5.00", 200),
                             Reward("PR-10PCT", "percentage_discount", "0.10", 300)};
  return s;
}

class PointsModelTest : public ::testing::Test {
 protected:
  // These are the UPC rules that the manager test below sets by name: length 13, zeros prepended,
  // leading zero not cut.
  void SetUp() override { points.AssignFrom(AliceStatus(), 13, true, false); }
  // Claims leave PointsBalance untouched, so what is left to spend has to be worked out from both
  // figures.
  double Available() const { return points.PointsBalance - points.ClaimedRewardPoints(); }
  TKeltoReceiptPoints points;
};

TEST(PointsRewardTest, TypesAreReadIgnoringCaseAndOnlyFreeItemsGetAFormattedValue) {
  struct Case {
    const char* type;
    bool free_item, rebate, discount;
    const char* formatted;
  } cases[] = {
      {"free_good", true, false, false, "0020000000015"},
      {"FREE_GOOD", true, false, false, "0020000000015"},
      {"Rebate", false, true, false, ""},
      {"PERCENTAGE_discount", false, false, true, ""},
      {"points_multiplier", false, false, false, ""},
  };
  for (const Case& c : cases) {
    // All types get the same value, so a difference in FormattedRewardValue comes from the type
    // alone. The 11 digits of 20000000015 get two zeros in front to reach 13. A type outside the
    // three known ones answers false to each question.
    TKeltoReceiptPointsReward r("R", "t", c.type, "20000000015", 10, false, 13, true, false);
    EXPECT_EQ(r.RewardTypeIsFreeItem(), c.free_item) << c.type;
    EXPECT_EQ(r.RewardTypeIsRebate(), c.rebate) << c.type;
    EXPECT_EQ(r.RewardTypeIsDiscount(), c.discount) << c.type;
    EXPECT_EQ(r.RewardTypeIsRebateOrDiscount(), c.rebate || c.discount) << c.type;
    EXPECT_EQ(r.FormattedRewardValue, c.formatted) << c.type;
    EXPECT_EQ(r.QtyClaimed, 0);
    EXPECT_FALSE(r.Claimed);
  }
}

TEST(PointsRewardTest, AmountOfOneClaimOnASubtotal) {
  struct Case {
    const char* type;
    const char* value;
    bool placed;
    double amount, percent;
  } cases[] = {
      {"percentage_discount", "0.10", true, 5.00, 0.10},  // a fraction, not a percentage
      {"Percentage_Discount", " 0.25 ", true, 12.50, 0.25},
      {"rebate", "5.00", true, 5.00, 0},
      {"REBATE", "2", true, 2.00, 0},
      {"rebate", "5 dollars", false, 0, 0},
      {"rebate", "", false, 0, 0},
      {"percentage_discount", "10%", false, 0, 0},
      {"percentage_discount", "nan", false, 0, 0},
      {"rebate", "inf", false, 0, 0},
      {"free_good", "5.00", false, 0, 0},
  };
  for (const Case& c : cases) {
    TKeltoReceiptPointsReward r("R", "t", c.type, c.value, 10, false, 13, true, false);
    // Starting at -1 proves that a refused value sets both outputs to 0 instead of leaving them
    // alone. On 50.00 the fraction 0.10 gives 5.00 with percent 0.10, while a rebate gives its own
    // amount with percent 0. Spaces around a number are accepted, but trailing text, nan and inf
    // are not.
    double amount = -1, percent = -1;
    EXPECT_EQ(PointsRewardAmount(r, 50.00, amount, percent), c.placed) << c.type << c.value;
    EXPECT_DOUBLE_EQ(amount, c.amount) << c.type << c.value;
    EXPECT_DOUBLE_EQ(percent, c.percent) << c.type << c.value;
  }
}

TEST_F(PointsModelTest, AssignFromTakesBalanceHistoryAndRewardsInOrder) {
  EXPECT_EQ(points.CustomerID, 1001);
  EXPECT_EQ(points.KeltoCustomerID, "KC100001");
  EXPECT_DOUBLE_EQ(points.PointsBalance, 250);
  ASSERT_EQ(points.Purchases.Count(), 1);
  const TKeltoReceiptPointsPurchase& p = *points.Purchases.GetByIndex(0);
  EXPECT_EQ(p.KeltoPointsTransactionID, "PT000001");
  EXPECT_EQ(p.PointsDescription, "Points per dollar");
  EXPECT_DOUBLE_EQ(p.PointsDate, 46000.5);
  EXPECT_DOUBLE_EQ(p.PointsQty, 25.75);
  EXPECT_DOUBLE_EQ(p.TotalPoints, 25);
  ASSERT_EQ(points.Rewards.Count(), 3);
  EXPECT_EQ(points.Rewards.GetByIndex(0)->KeltoPointsRewardID, "PR-MUG");
  EXPECT_EQ(points.Rewards.GetByIndex(2)->KeltoPointsRewardID, "PR-10PCT");
  EXPECT_EQ(points.Rewards.GetByIndex(3), nullptr);
  EXPECT_EQ(points.Rewards.GetByRewardID("pr-5off"), points.Rewards.GetByIndex(1));

  // Loading again starts from scratch: earlier claims are gone.
  points.ClaimReward("PR-MUG");
  // The second load replaces the rewards, so there are three and not six. The reference p belongs
  // to the first load and is not used after this.
  points.AssignFrom(AliceStatus(), 13, true, false);
  EXPECT_EQ(points.Rewards.Count(), 3);
  EXPECT_DOUBLE_EQ(points.ClaimedRewardPoints(), 0);
  points.Clear();
  EXPECT_EQ(points.Rewards.Count(), 0);
  EXPECT_EQ(points.Purchases.Count(), 0);
  EXPECT_DOUBLE_EQ(points.PointsBalance, 0);
}

TEST_F(PointsModelTest, ClaimsCountAgainstTheBalance) {
  TKeltoReceiptPointsReward* mug = points.ClaimReward("pr-mug");
  ASSERT_NE(mug, nullptr);
  // A second claim returns the same object and raises its count: two claims of 100 points make
  // 200, which leaves 50 of 250. The test makes no third claim; it checks the figures by which a
  // caller can turn one down.
  EXPECT_EQ(points.ClaimReward("PR-MUG"), mug);
  EXPECT_TRUE(mug->Claimed);
  EXPECT_EQ(mug->QtyClaimed, 2);
  EXPECT_DOUBLE_EQ(Available(), 50);
  EXPECT_GT(mug->PointsRequired, Available()) << "a third claim is more than is left";
  EXPECT_DOUBLE_EQ(points.PointsBalance, 250) << "claims do not change the balance";
  EXPECT_EQ(points.ClaimReward("PR-NONE"), nullptr);
  EXPECT_DOUBLE_EQ(points.ClaimedRewardPoints(), 200);
}

TEST_F(PointsModelTest, UnclaimTakesBackOneClaimAtATime) {
  points.ClaimReward("PR-MUG");
  TKeltoReceiptPointsReward* mug = points.ClaimReward("PR-MUG");
  struct Step {
    bool returned;
    int qty;
    bool claimed;
    double claimed_points;
  } steps[] = {{true, 1, true, 100}, {true, 0, false, 0}, {false, 0, false, 0}};
  // Two claims are held at the start. The first two steps take off one each, and Claimed turns
  // false only when the count reaches 0. The third finds nothing, does not return the reward, and
  // leaves count and points as they are.
  for (const Step& s : steps) {
    EXPECT_EQ(points.UnclaimReward("PR-MUG") == mug, s.returned);
    EXPECT_EQ(mug->QtyClaimed, s.qty);
    EXPECT_EQ(mug->Claimed, s.claimed);
    EXPECT_DOUBLE_EQ(points.ClaimedRewardPoints(), s.claimed_points);
  }
  // The unclaim that found nothing to take back left no debt: one claim is one claim.
  EXPECT_EQ(points.ClaimReward("PR-MUG")->QtyClaimed, 1);
  EXPECT_EQ(points.UnclaimReward("PR-NONE"), nullptr);
}

TEST_F(PointsModelTest, MarkRewardIsRedeemedActsOnThatRewardOnly) {
  points.MarkRewardIsRedeemed("pr-5off", true);
  EXPECT_TRUE(points.Rewards.GetByRewardID("PR-5OFF")->IsRedeemed);
  EXPECT_FALSE(points.Rewards.GetByRewardID("PR-MUG")->IsRedeemed);
  points.MarkRewardIsRedeemed("PR-5OFF", false);
  EXPECT_FALSE(points.Rewards.GetByRewardID("PR-5OFF")->IsRedeemed);
}

TEST(PointsMngrTest, RevertActivityLeavesNoClaims) {
  TKeltoLoyaltySettings settings;
  settings.RProItemUPCLength = 13;
  settings.RProItemUPCPrependZeros = true;
  settings.RProItemUPCCutLeadingZero = false;
  TKeltoLoyaltyReceiptPointsMngr mngr;
  // No connection is passed, so the steps below have to do without the service. The settings must
  // be in place before the status is loaded, because the mug's UPC is formatted by them.
  mngr.Initialize("001", "RCPT-1", nullptr, &settings);
  mngr.InitializeFromStatus(AliceStatus());
  EXPECT_EQ(mngr.ReceiptData().Rewards.GetByIndex(0)->FormattedRewardValue, "0020000000015");
  TKeltoReceiptPoints& points = mngr.ReceiptData();
  // Repeated claims show that reverting brings each count to 0 and does not just take one claim
  // off.
  for (const char* id : {"PR-MUG", "PR-MUG", "PR-MUG", "PR-5OFF", "PR-10PCT", "PR-10PCT"})
    points.ClaimReward(id);
  mngr.RevertActivity();
  for (const TKeltoReceiptPointsReward* r : points.Rewards) {
    EXPECT_FALSE(r->Claimed) << r->KeltoPointsRewardID;
    EXPECT_EQ(r->QtyClaimed, 0) << r->KeltoPointsRewardID;
  }
  EXPECT_DOUBLE_EQ(points.ClaimedRewardPoints(), 0);

  // Nothing claimed: nothing to redeem, so no connection is needed.
  std::string error = "old";
  // Success also clears the text left in error, and LastKeltoStatus still reads -1 afterwards.
  EXPECT_TRUE(mngr.RedeemClaimedRewards(error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(mngr.LastKeltoStatus(), -1);
  // Nor is one needed for a receipt that earns nothing.
  EXPECT_TRUE(mngr.AddPointsForReceiptTotal(1001, 0, error));
}

}  // namespace
}  // namespace kl

namespace kl {
namespace {

// What the service says a reward is worth is checked before it is offered: a reward whose value
// would charge the customer, or take more than a receipt can give, is left out and named once.
TEST(PointsRewardValues, UnsoundValuesAreLeftOutAndNamed) {
  struct Case {
    TPointsReward reward;
    bool offered;
  };
  // The limits are inclusive: a rebate of 0 and a discount of 1, the whole price, are offered,
  // while 1.5 would take off more than the price. A negative rebate or discount, a value that is
  // no number and a negative price in points are refused.
  const Case cases[] = {
      {Reward("R-OK", "rebate", "5.00", 200), true},
      {Reward("R-ZERO", "rebate", "0", 200), true},
      {Reward("R-NEG", "rebate", "-50", 200), false},
      {Reward("R-NAN", "rebate", "lots", 200), false},
      {Reward("P-OK", "percentage_discount", "1", 200), true},
      {Reward("P-NEG", "percentage_discount", "-3", 200), false},
      {Reward("P-BIG", "percentage_discount", "1.5", 200), false},
      {Reward("F-NEGPRICE", "free_good", "20000000015", -100), false},
      {Reward("F-OK", "free_good", "20000000015", 100), true},
  };
  for (const Case& c : cases) {
    TCustomerStatusResultRec status = AliceStatus();
    status.PointsEligibleRewards = {c.reward};
    // A new model for each case keeps refusals from adding up, so exactly one line is expected for
    // a refused reward. That line has to name the reward by its title.
    TKeltoReceiptPoints points;
    points.AssignFrom(status, 13, true, false);
    const std::string& id = c.reward.KeltoPointsRewardID;
    EXPECT_EQ(points.Rewards.GetByRewardID(id) != nullptr, c.offered) << id;
    ASSERT_EQ(points.Refused.Lines().size(), c.offered ? 0u : 1u) << id;
    if (!c.offered) {
      EXPECT_NE(points.Refused.Lines()[0].find("title of " + id), std::string::npos);
    }
  }
}

TEST(PointsRewardValues, EachRefusalIsNamedOnceAndForgottenWithTheStatus) {
  TCustomerStatusResultRec status = AliceStatus();
  // The same unsound reward is listed twice but refused with one line, and the three sound rewards
  // before it stay. Loading a status without it then empties the refusals.
  status.PointsEligibleRewards.push_back(Reward("R-NEG", "rebate", "-50", 200));
  status.PointsEligibleRewards.push_back(Reward("R-NEG", "rebate", "-50", 200));
  TKeltoReceiptPoints points;
  points.AssignFrom(status, 13, true, false);
  EXPECT_EQ(points.Rewards.Count(), 3);
  EXPECT_EQ(points.Refused.Lines().size(), 1u);
  points.AssignFrom(AliceStatus(), 13, true, false);
  EXPECT_FALSE(points.Refused.Any());
}

}  // namespace
}  // namespace kl
