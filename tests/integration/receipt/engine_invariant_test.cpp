// Whole receipts through the receipt manager against loyalty-sim, checked against the service's
// state afterwards: a saved receipt's punches, offer units, redemptions and points reach the
// service exactly once; a cancelled or held receipt, or one whose customer was dropped or
// changed, leaves nothing there; and under injected faults the receipt ends with its data
// posted at most once, and whatever is missing is reported as a failure.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "receipt_play.h"

namespace kl::receipt_it {
namespace {

class EngineInvariantTest : public ReceiptPlayTest {};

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
      {"redeemed, then not saved", End::RedeemThenCancel, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    const ReceiptInService before = Play(c.end);
    EXPECT_FALSE(played.failure_reported) << ::testing::PrintToString(played.errors);
    if (c.saved) ExpectModelsMatchService();
    EXPECT_EQ(played.claims, 2);  // the dog-food free good and the rebate
    EXPECT_EQ(played.points_claims, c.end == End::RedeemThenCancel ? 0 : 1);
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

    ExpectInvariantUnderFault(before, after, saved, played);
  }
}

}  // namespace
}  // namespace kl::receipt_it
