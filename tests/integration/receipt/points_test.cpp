// A receipt's points against the service: claims and unclaims against a real balance, the
// redemptions at save (also when one of them fails), manual adjustments and the points a
// receipt earns. After every flow the service's balance is what the model says.
#include <gtest/gtest.h>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "points_model_vs_service.h"
#include "receipt/points_manager.h"
#include "receipt_sim_fixture.h"

namespace kl::receipt_it {
namespace {

constexpr char kKeltoCustomer[] = "KC100001";

class PointsFlowTest : public ReceiptSimTest {
 protected:
  void SetUp() override {
    ReceiptSimTest::SetUp();
    settings = StoreSettings();
    settings.PointsEnabled = true;
    api_settings = APISettingsFrom(settings);
    wrapper.Initialize(&api_settings);
    mngr.Initialize("001", "RCPT-1", &wrapper, &settings);
    TKeltoLoyaltyAPICustomer& customers = *wrapper.KeltoCustomerAPI();
    ASSERT_TRUE(customers.GetCustomerStatus(1001)) << customers.LastError();
    mngr.InitializeFromStatus(customers.StatusResult());
  }

  TKeltoReceiptPoints& Points() { return mngr.ReceiptData(); }

  double ServiceBalance(std::int64_t customer = 1001) {
    const Json state = Control("GET", "/state");
    for (const Json& c : state["customers"]) {
      if (c.value("customer_id", std::int64_t{-1}) == customer)
        return c["points_balance"].get<double>();
    }
    ADD_FAILURE() << "customer " << customer << " is not in the service";
    return -1;
  }

  // What the model holds is what the service holds, and after reloading the model's rewards
  // from the service, the same again, rewards included. The model is dropped after the save, so
  // it does not follow what the save sends; `taken_at_save` is what that took (earned points
  // count negative).
  void ExpectServiceMatchesModel(double taken_at_save = 0) {
    EXPECT_TRUE(PointsBalanceMatchesService(Points(), Control("GET", "/state"), kKeltoCustomer,
                                            taken_at_save));
    std::string error;
    ASSERT_TRUE(Points().RefreshPointsRewards(settings, error)) << error;
    const Json state = Control("GET", "/state");
    EXPECT_TRUE(PointsBalanceMatchesService(Points(), state, kKeltoCustomer));
    EXPECT_TRUE(PointsRewardsMatchService(Points(), state));
  }

  TKeltoLoyaltySettings settings;
  TKeltoAPISettings api_settings;
  TKeltoLoyaltyAPIWrapper wrapper;
  TKeltoLoyaltyReceiptPointsMngr mngr;
};

TEST_F(PointsFlowTest, ClaimsAndUnclaimsAgainstA250PointBalanceSendNothing) {
  EXPECT_DOUBLE_EQ(Points().PointsBalance, 250);
  EXPECT_TRUE(PointsRewardsMatchService(Points(), Control("GET", "/state")));
  ASSERT_EQ(Points().Rewards.Count(), 2) << "PR-10PCT costs more than 250 points";
  TKeltoReceiptPointsReward* mug = Points().Rewards.GetByIndex(0);
  EXPECT_EQ(mug->KeltoPointsRewardID, "PR-MUG");
  EXPECT_EQ(mug->FormattedRewardValue, "0020000000015");
  EXPECT_EQ(Points().Rewards.GetByIndex(1)->FormattedRewardValue, "");

  EXPECT_EQ(Points().ClaimReward("PR-MUG"), mug);
  EXPECT_EQ(Points().ClaimReward("PR-MUG"), mug);
  EXPECT_DOUBLE_EQ(Points().PointsBalance - Points().ClaimedRewardPoints(), 50);
  EXPECT_EQ(mngr.UnclaimReward("PR-MUG"), mug);
  EXPECT_TRUE(mug->Claimed);
  EXPECT_EQ(mug->QtyClaimed, 1);
  EXPECT_EQ(mngr.UnclaimReward("PR-MUG"), mug);
  EXPECT_FALSE(mug->Claimed);

  EXPECT_EQ(RequestsOf("redeemPoints"), 0);
  ExpectServiceMatchesModel();
}

TEST_F(PointsFlowTest, ARedemptionThatFailsDoesNotStopTheOthers) {
  for (int i = 0; i < 3; ++i) Points().ClaimReward("PR-MUG");
  Fault({{"resource", "redeemPoints"},
         {"kind", "status"},
         {"status", 775},
         {"message", "Not enough points for this reward"},
         {"skip", 1},
         {"times", 1}});

  std::string error;
  EXPECT_FALSE(mngr.RedeemClaimedRewards(error));
  EXPECT_EQ(RequestsOf("redeemPoints"), 3) << "one request per claim, past the failure";
  EXPECT_NE(error.find("Not enough points for this reward"), std::string::npos) << error;
  EXPECT_EQ(mngr.LastError(), error);
  EXPECT_EQ(mngr.LastKeltoStatus(), 775);
  EXPECT_EQ(mngr.LastMainAPIStatus(), mas_KeltoStatusError);
  const TKeltoReceiptPointsReward* mug = Points().Rewards.GetByRewardID("PR-MUG");
  EXPECT_FALSE(mug->IsRedeemed) << "a refused claim is not redeemed";
  EXPECT_EQ(mug->QtyRedeemed, 2);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 50) << "two of three redemptions went through";

  // The next save sends only the claim left; the service still refuses it (50 points).
  EXPECT_FALSE(mngr.RedeemClaimedRewards(error));
  EXPECT_EQ(RequestsOf("redeemPoints"), 4);
  EXPECT_EQ(mug->QtyRedeemed, 2);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 50);

  // The refreshed model keeps the claims although 50 points no longer afford the mug.
  ExpectServiceMatchesModel(200);
  mug = Points().Rewards.GetByRewardID("PR-MUG");
  ASSERT_NE(mug, nullptr);
  EXPECT_EQ(mug->QtyClaimed, 3);
  EXPECT_EQ(mug->QtyRedeemed, 2);
}

// A redemption whose outcome is unknown is settled by the points history: booked means redeemed,
// nothing booked means it may go again, and once more lost it waits for the next save; nothing
// is ever spent twice.
TEST_F(PointsFlowTest, ALostRedemptionIsSettledByTheHistory) {
  struct Case {
    const char* name;
    Json fault;
    bool redeemed;
    int requests;
    double balance;
  };
  const Case cases[] = {
      {"lost after the service", {{"kind", "drop"}, {"after_processing", true}}, true, 1, 150},
      {"failed before the service", {{"kind", "http_status"}, {"status", 500}}, true, 2, 150},
      {"failed twice before the service", {{"kind", "drop"}, {"times", 2}}, false, 2, 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Points().ClaimReward("PR-MUG");
    Json rule = c.fault;
    rule["resource"] = "redeemPoints";
    if (!rule.contains("times")) rule["times"] = 1;
    Fault(rule);
    std::string error;
    EXPECT_EQ(mngr.RedeemClaimedRewards(error), c.redeemed) << error;
    EXPECT_EQ(Points().Rewards.GetByRewardID("PR-MUG")->IsRedeemed, c.redeemed);
    EXPECT_EQ(RequestsOf("redeemPoints"), c.requests);
    EXPECT_DOUBLE_EQ(ServiceBalance(), c.balance);
    // The next save redeems what is left, once.
    EXPECT_TRUE(mngr.RedeemClaimedRewards(error)) << error;
    EXPECT_DOUBLE_EQ(ServiceBalance(), 150);
  }
}

TEST_F(PointsFlowTest, RedemptionOfSeveralRewardsSpendsTheirPoints) {
  std::string error;
  ASSERT_TRUE(Points().AdjustPointsBalance(settings, 150, error)) << error;
  Points().ClaimReward("PR-MUG");
  Points().ClaimReward("PR-MUG");
  Points().ClaimReward("PR-5OFF");
  ASSERT_TRUE(mngr.RedeemClaimedRewards(error)) << error;
  EXPECT_EQ(mngr.LastMainAPIStatus(), mas_Success);
  EXPECT_EQ(RequestsOf("redeemPoints"), 3);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 0);
  ExpectServiceMatchesModel(Points().ClaimedRewardPoints());
}

TEST_F(PointsFlowTest, PercentOffTakesItsFractionOfTheSubtotal) {
  std::string error;
  ASSERT_TRUE(Points().AdjustPointsBalance(settings, 100, error)) << error;
  EXPECT_DOUBLE_EQ(Points().PointsBalance, 350);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 350);
  ASSERT_TRUE(Points().RefreshPointsRewards(settings, error)) << error;
  TKeltoReceiptPointsReward* pct = Points().ClaimReward("PR-10PCT");
  ASSERT_NE(pct, nullptr) << "350 points afford the discount";
  EXPECT_TRUE(pct->RewardTypeIsDiscount());

  double amount = 0, percent = 0;
  ASSERT_TRUE(PointsRewardAmount(*pct, 50.00, amount, percent));
  EXPECT_DOUBLE_EQ(amount, 5.00);
  EXPECT_DOUBLE_EQ(percent, 0.10);
  // A dollars-off line lowers the subtotal the discount is computed on.
  ASSERT_TRUE(PointsRewardAmount(*pct, 48.00, amount, percent));
  EXPECT_DOUBLE_EQ(amount, 4.80);

  ASSERT_TRUE(mngr.RedeemClaimedRewards(error)) << error;
  EXPECT_DOUBLE_EQ(ServiceBalance(), 50);
  ExpectServiceMatchesModel(Points().ClaimedRewardPoints());
}

TEST_F(PointsFlowTest, FailedAdjustmentsAndRefreshesChangeNothing) {
  Points().ClaimReward("PR-5OFF");
  Fault({{"resource", "addPoints"}, {"kind", "status"}, {"status", 600}, {"times", 1}});
  std::string error;
  EXPECT_FALSE(Points().AdjustPointsBalance(settings, 40, error));
  EXPECT_FALSE(error.empty());
  EXPECT_DOUBLE_EQ(Points().PointsBalance, 250);

  Fault({{"resource", "customerPointsStatus"}, {"kind", "malformed_json"}, {"times", 1}});
  error.clear();
  EXPECT_FALSE(Points().RefreshPointsRewards(settings, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Points().Rewards.Count(), 2);
  EXPECT_EQ(Points().Rewards.GetByRewardID("PR-5OFF")->QtyClaimed, 1);
  ExpectServiceMatchesModel();
  EXPECT_EQ(Points().Rewards.GetByRewardID("PR-5OFF")->QtyClaimed, 1)
      << "a claim survives a successful refresh";

  // Subtracting points the customer no longer has for a claim still keeps the claim listed.
  ASSERT_TRUE(Points().AdjustPointsBalance(settings, -100, error)) << error;
  ASSERT_TRUE(Points().RefreshPointsRewards(settings, error)) << error;
  ASSERT_NE(Points().Rewards.GetByRewardID("PR-5OFF"), nullptr);
  EXPECT_DOUBLE_EQ(Points().ClaimedRewardPoints(), 200);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 150);
  ExpectServiceMatchesModel();
}

TEST_F(PointsFlowTest, TheReceiptTotalEarnsPointsAndAReturnTakesThemBack) {
  std::string error;
  ASSERT_TRUE(mngr.AddPointsForReceiptTotal(1001, 25.75, error)) << error;
  EXPECT_DOUBLE_EQ(ServiceBalance(), 275);
  ASSERT_TRUE(mngr.AddPointsForReceiptTotal(1001, -10.50, error)) << error;
  EXPECT_DOUBLE_EQ(ServiceBalance(), 265);
  EXPECT_TRUE(mngr.AddPointsForReceiptTotal(1001, 0, error));
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 2);
  EXPECT_DOUBLE_EQ(Points().PointsBalance, 250) << "the model is not changed";

  // Refused: reported, nothing posted.
  Fault({{"resource", "addPointsByDollar"}, {"kind", "status"}, {"status", 400}, {"times", 1}});
  EXPECT_FALSE(mngr.AddPointsForReceiptTotal(1001, 12, error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(mngr.LastError(), error);
  EXPECT_NE(mngr.LastMainAPIStatus(), mas_Success);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 265);
  ExpectServiceMatchesModel(-15);
}

// Points of a total whose reply was lost are settled by the customer's points history: a
// transaction like them since the request means posted, none means sent once more. The balance
// tells nothing: another till moves it meanwhile.
TEST_F(PointsFlowTest, LostPointsOfATotalAreSettledByTheHistory) {
  std::string error;
  Fault({{"resource", "addPointsByDollar"}, {"kind", "not_json"}, {"times", 1}});
  EXPECT_TRUE(mngr.AddPointsForReceiptTotal(1001, 12, error)) << error;
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 2);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 262);

  SetUp();
  Fault({{"resource", "addPointsByDollar"},
         {"kind", "http_status"},
         {"status", 502},
         {"after_processing", true},
         {"times", 1}});
  EXPECT_TRUE(mngr.AddPointsForReceiptTotal(1001, 12, error)) << error;
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 1);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 262);

  // Another till moved the balance meanwhile; the history shows the return never arrived, so it
  // is sent once more, and only once.
  SetUp();
  ASSERT_TRUE(Points().AdjustPointsBalance(settings, 5, error)) << error;
  Points().PointsBalance = 250;  // as loaded before the other till's points
  Fault({{"resource", "addPointsByDollar"}, {"kind", "drop"}, {"times", 1}});
  EXPECT_TRUE(mngr.AddPointsForReceiptTotal(1001, -12, error)) << error;
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 2);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 243);

  // The same with the return carried out before its reply was lost: not sent again.
  SetUp();
  ASSERT_TRUE(Points().AdjustPointsBalance(settings, 5, error)) << error;
  Points().PointsBalance = 250;
  Fault({{"resource", "addPointsByDollar"},
         {"kind", "drop"},
         {"after_processing", true},
         {"times", 1}});
  EXPECT_TRUE(mngr.AddPointsForReceiptTotal(1001, -12, error)) << error;
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 1);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 243);

  // A total under a dollar earns nothing, yet its transaction is in the history: a lost reply is
  // settled all the same and never sent again (it would post the receipt twice).
  SetUp();
  Fault({{"resource", "addPointsByDollar"},
         {"kind", "drop"},
         {"after_processing", true},
         {"times", 1}});
  EXPECT_TRUE(mngr.AddPointsForReceiptTotal(1001, 0.50, error)) << error;
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 1);

  // What this receipt booked itself is not taken for the request.
  SetUp();
  ASSERT_TRUE(mngr.AddPointsForReceiptTotal(1001, 12, error)) << error;
  Fault({{"resource", "addPointsByDollar"},
         {"kind", "drop"},
         {"after_processing", true},
         {"times", 1}});
  EXPECT_TRUE(mngr.AddPointsForReceiptTotal(1001, 12, error)) << error;
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 2);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 274);

  // Another till booked the same total since the customer was loaded: the history cannot tell
  // which is this request's, so it is not sent again and the cashier is told.
  SetUp();
  TKeltoLoyaltyAPIWrapper other_till;
  other_till.Initialize(&api_settings);
  ASSERT_TRUE(other_till.KeltoPointsAPI()->AddPointsByDollar(1001, 12));
  Fault({{"resource", "addPointsByDollar"},
         {"kind", "drop"},
         {"after_processing", true},
         {"times", 1}});
  EXPECT_FALSE(mngr.AddPointsForReceiptTotal(1001, 12, error));
  EXPECT_NE(error.find("did not confirm the points"), std::string::npos) << error;
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 2);
  EXPECT_DOUBLE_EQ(ServiceBalance(), 274);
}

TEST_F(PointsFlowTest, RevertedClaimsAreNotRedeemed) {
  Points().ClaimReward("PR-MUG");
  Points().ClaimReward("PR-5OFF");
  mngr.RevertActivity();
  std::string error;
  EXPECT_TRUE(mngr.RedeemClaimedRewards(error)) << error;
  EXPECT_EQ(RequestsOf("redeemPoints"), 0);
  ExpectServiceMatchesModel();
}

}  // namespace
}  // namespace kl::receipt_it
