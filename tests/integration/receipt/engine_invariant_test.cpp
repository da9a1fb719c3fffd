// Whole receipts through the receipt manager against loyalty-sim, checked against the service's
// state afterwards: a saved receipt's punches, offer units, redemptions and points reach the
// service exactly once; a cancelled or held receipt, or one whose customer was dropped or
// changed, leaves nothing there; and under injected faults the receipt ends with its data
// posted at most once, and whatever is missing is reported as a failure.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "offers_model_vs_service.h"
#include "receipt_mngr_fixture.h"

namespace kl::receipt_it {
namespace {

enum class End { Save, Cancel, Hold, DropCustomer, ChangeCustomer };

struct Line {
  const char* upc;
  int qty;
  int punches;      // units the frequent buyer program counts
  int offer_units;  // units the offers program counts
};

// A sale of Alice's: a full dog-food card with its free good claimed, two rebate units claimed,
// a cat-food unit whose offer punches her card, the gift mug bought with points.
const std::vector<Line> kSale = {
    {kDogFood, 10, 10, 0},
    {kPaperTowels, 2, 0, 2},
    {kCatFood, 1, 1, 1},
};
constexpr double kSaleTotal = 57.80;
constexpr int kPointsForTotal = 57;
constexpr int kMugPoints = 100;

// What one played receipt did, as the module reports it.
struct Played {
  int punches_asked = 0;
  int offer_units_asked = 0;
  int claims = 0;                 // frequent buyer and offers rewards claimed
  int points_claims = 0;          // points rewards claimed
  bool failure_reported = false;  // some step answered false or an error text the cashier sees
  std::vector<std::string> errors;
};

class EngineInvariantTest : public ReceiptMngrSimTest {
 protected:
  void Report(bool okay, const std::string& what, const std::string& error = std::string()) {
    if (okay) return;
    played.failure_reported = true;
    played.errors.push_back(what + ": " + error);
  }

  // Posts the lines and claims what they earned.
  void Sell(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
      played.punches_asked += line.punches;
      played.offer_units_asked += line.offer_units;
      Report(mngr->AddPurchaseItems(line.upc, "", "", line.qty), std::string("post ") + line.upc,
             mngr->LastError());
    }
    ClaimFreqBuyer(kDogFood);
    ClaimRebates(kPaperTowels);
    if (mngr->Points().ClaimReward("PR-MUG") != nullptr) ++played.points_claims;
  }

  void ClaimFreqBuyer(const std::string& upc) {
    TKeltoReceiptFreqBuyerRewardItem* item = nullptr;
    TKeltoReceiptFreqBuyerRewards rewards(false);
    mngr->GetFreqBuyerRewardsForUPC(upc, item, rewards);
    if (item == nullptr) return;
    std::string error;
    const bool claimed = mngr->ClaimFreqBuyerReward(rewards.GetByIndex(0), item, error);
    Report(claimed, "claim " + upc, error);
    if (claimed) ++played.claims;
  }

  void ClaimRebates(const std::string& upc) {
    TKeltoReceiptOffersRewardItem* item = nullptr;
    TKeltoReceiptOffersRewards rebates(false);
    mngr->GetOffersRewardsForUPC(upc, item, rebates, ort_Rebate);
    for (TKeltoReceiptOffersReward* rebate : rebates) {
      std::string error;
      const bool claimed = mngr->ClaimOffersReward(rebate, item, error);
      Report(claimed, "claim rebate " + upc, error);
      if (claimed && rebate->RebateClaimedInFull()) ++played.claims;
    }
  }

  void Finish(End end) {
    std::string error;
    switch (end) {
      case End::Save:
        Report(mngr->Update(error), "redeem", error);
        Report(mngr->PostProcess(kSaleTotal, error), "points", error);
        break;
      case End::Cancel:
      case End::Hold:
        mngr->RevertActivity();
        ReportRevert();
        mngr->RevertPointsActivity();
        break;
      case End::DropCustomer:
        mngr->CancelKeltoCustomer();
        ReportRevert();
        break;
      case End::ChangeCustomer:
        mngr->RevertActivity();
        ReportRevert();
        AssignCustomer(kBob);
        break;
    }
  }

  // What the module could not take back it must keep as a failure to show.
  void ReportRevert() { Report(mngr->LastError().empty(), "revert", mngr->LastError()); }

  // Plays Alice's sale to its end and returns what the service held before it.
  ReceiptInService Play(End end) {
    played = Played();
    StartReceipt();
    const ReceiptInService before = InService(kAlice);
    mngr->InitRPCustomer(HostCustomer(kAlice));
    const auto loaded = mngr->LoadCustomerFromKelto();
    Report(loaded.Status == TKeltoLoyaltyReceiptMngr::lcfas_Success, "load customer",
           loaded.ErrorMsg);
    Sell(kSale);
    Finish(end);
    return before;
  }

  // After a save the receipt's offers model still agrees with the service. (Its frequent buyer
  // cards do not: the cat-food offer's punch lands on a card the model learns of only when the
  // customer's status is read again.)
  void ExpectModelsMatchService() {
    const Json state = Control("GET", "/state");
    EXPECT_TRUE(OffersModelMatchesService(mngr->Offers(), mngr->OffersMngr().Purchases(), state,
                                          "KC100001", "001-" + receipt_sid));
  }

  Played played;
};

// The exact outcome of a receipt that met no failure.
void ExpectExactly(const ReceiptInService& before, const ReceiptInService& after, bool saved,
                   const Played& p) {
  if (!saved) {
    EXPECT_EQ(after.punches, 0);
    EXPECT_EQ(after.offer_units, 0);
    EXPECT_EQ(after.redeemed_rewards, before.redeemed_rewards);
    EXPECT_DOUBLE_EQ(after.points_balance, before.points_balance);
    EXPECT_EQ(after.points_transactions, before.points_transactions);
    return;
  }
  EXPECT_EQ(after.punches, p.punches_asked);
  EXPECT_EQ(after.offer_units, p.offer_units_asked);
  EXPECT_EQ(after.redeemed_rewards, before.redeemed_rewards + p.claims);
  EXPECT_DOUBLE_EQ(after.points_balance,
                   before.points_balance + kPointsForTotal - kMugPoints * p.points_claims);
  EXPECT_EQ(after.points_transactions, before.points_transactions + 1 + p.points_claims);
}

TEST_F(EngineInvariantTest, EveryWayAReceiptEndsLeavesExactlyItsActivityInTheService) {
  struct Case {
    const char* name;
    End end;
    bool saved;
  } const cases[] = {
      {"saved", End::Save, true},
      {"cancelled", End::Cancel, false},
      {"held", End::Hold, false},
      {"customer dropped", End::DropCustomer, false},
      {"customer changed", End::ChangeCustomer, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const ReceiptInService before = Play(c.end);
    EXPECT_FALSE(played.failure_reported) << ::testing::PrintToString(played.errors);
    if (c.saved) ExpectModelsMatchService();
    EXPECT_EQ(played.claims, 2);  // the dog-food free good and the rebate
    EXPECT_EQ(played.points_claims, 1);
    ExpectExactly(before, InService(kAlice), c.saved, played);
  }
}

TEST_F(EngineInvariantTest, TheNewCustomerOfAChangedReceiptGetsTheRestOfIt) {
  Play(End::ChangeCustomer);
  ASSERT_TRUE(mngr->IsLive());
  EXPECT_EQ(mngr->Customer().KeltoCustomerID, "KC100002");
  const ReceiptInService bob_before = InService(kBob);
  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 2));
  std::string error;
  ASSERT_TRUE(mngr->Update(error)) << error;
  ASSERT_TRUE(mngr->PostProcess(10, error)) << error;
  const ReceiptInService bob = InService(kBob);
  EXPECT_EQ(bob.punches, 2);  // this receipt's punches, all Bob's now
  EXPECT_DOUBLE_EQ(bob.points_balance, bob_before.points_balance + 10);
}

// ---- the same receipts under faults ----

struct FaultCase {
  std::string name;
  Json rule;  // empty: the tokens expire before the receipt starts
  End end;
};

Json Rule(const char* resource, Json fault) {
  fault["resource"] = resource;
  fault["times"] = 1;
  return fault;
}

std::vector<FaultCase> FaultCases() {
  const Json drop = {{"kind", "drop"}};
  const Json drop_after = {{"kind", "drop"}, {"after_processing", true}};
  const Json gateway = {{"kind", "http_status"}, {"status", 503}};
  const Json error_after = {{"kind", "status"}, {"status", 900}, {"after_processing", true}};
  const char* sale_resources[] = {"customerStatus",   "addTransaction",     "addOfferTransaction",
                                  "addRedemption",    "addOfferRedemption", "redeemPoints",
                                  "addPointsByDollar"};
  const char* revert_resources[] = {"removeTransaction", "removeOfferTransaction"};
  const std::pair<const char*, Json> faults[] = {
      {"drop", drop}, {"drop after", drop_after}, {"503", gateway}, {"error after", error_after}};
  std::vector<FaultCase> cases;
  auto add_all = [&](const char* resource, End end) {
    for (const auto& [kind, fault] : faults) {
      cases.push_back({std::string(kind) + " on " + resource, Rule(resource, fault), end});
    }
  };
  for (const char* r : sale_resources) add_all(r, End::Save);
  for (const char* r : revert_resources) add_all(r, End::Cancel);
  cases.push_back({"token expired before a sale", Json(), End::Save});
  cases.push_back({"token expired before a cancel", Json(), End::Cancel});
  return cases;
}

TEST_F(EngineInvariantTest, UnderFaultsNothingIsDoubledAndNothingIsLostSilently) {
  for (const FaultCase& c : FaultCases()) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.rule.is_null()) {
      Control("POST", "/tokens/expire");
    } else {
      Fault(c.rule);
    }
    const bool saved = c.end == End::Save;
    const ReceiptInService before = Play(c.end);
    const ReceiptInService after = InService(kAlice);
    if (!c.rule.is_null()) {
      EXPECT_EQ(Control("GET", "/counters")["faults_applied"], 1) << "the flow never met the fault";
    }

    // Never twice.
    EXPECT_LE(after.punches, played.punches_asked);
    EXPECT_LE(after.offer_units, played.offer_units_asked);
    EXPECT_LE(after.most_punches_on_one_transaction, 10);
    EXPECT_LE(after.redeemed_rewards, before.redeemed_rewards + played.claims);
    EXPECT_LE(after.points_transactions, before.points_transactions + 1 + played.points_claims);
    EXPECT_GE(after.points_balance,
              before.points_balance - kMugPoints * played.points_claims - 1e-9);
    EXPECT_LE(after.points_balance, before.points_balance + kPointsForTotal + 1e-9);

    // Never lost silently: a receipt that did not end exactly as without the fault has told
    // the cashier.
    if (!played.failure_reported) {
      ExpectExactly(before, after, saved, played);
    }
  }
}

}  // namespace
}  // namespace kl::receipt_it
