// Scenario steps that work a real loyalty-sim: faults and the clock passed through to its control
// endpoint, and expectations on its state.
#include <gtest/gtest.h>

#include <sstream>

#include "scenario.h"
#include "service_expectations.h"
#include "sim_harness.h"

namespace hostsim::test {
namespace {

using nlohmann::json;

// Plays short scenarios against a real loyalty-sim and compares what the run reports with what the
// service holds. Play() wraps the steps in a scenario aimed at the shared process and puts a
// service reset in front of them, and Control() then reads the service back through its control
// endpoint. One process serves the whole suite, so its state outlives a single test and that
// leading reset is what separates the runs. The last test needs no process: it gives a handwritten
// state dump straight to CheckServiceState.
class ServiceSteps : public ::testing::Test {
 protected:
  // Started once per suite, not per test; the pointer is static because gtest makes a new fixture
  // object for each test.
  static void SetUpTestSuite() { sim_ = std::make_unique<sim_test::SimProcess>(); }
  static void TearDownTestSuite() { sim_.reset(); }

  std::string Url() const {
    return "http://127.0.0.1:" + std::to_string(sim_->port()) + "/api/json";
  }
  // The transcript is copied out as text because the stream it was written to ends with Play().
  struct Played {
    ScenarioResult result;
    std::string out;
  };
  Played Play(const json& steps) {
    json scenario = {{"name", "service"}, {"service", Url()}, {"steps", steps}};
    // Inserting by iterator needs steps to be a JSON array, so even a single step has to be passed
    // inside one.
    scenario["steps"].insert(scenario["steps"].begin(), json{{"action", "reset_service"}});
    SessionOptions o;
    o.module_path = KL_MODULE_PATH;
    o.seed_path = HOSTSIM_SEED_SQL;
    std::ostringstream out;
    Played run;
    run.result = RunScenarioText(scenario.dump(), o, out);
    run.out = out.str();
    return run;
  }
  json Control(const std::string& path) {
    auto client = sim_test::MakeClient(*sim_);
    auto res = client->Get(("/_sim" + path).c_str());
    // A request that got no response becomes a null JSON value, so the body is not touched when
    // there is none.
    return res ? json::parse(res->body) : json();
  }

  static std::unique_ptr<sim_test::SimProcess> sim_;
};
std::unique_ptr<sim_test::SimProcess> ServiceSteps::sim_;

TEST_F(ServiceSteps, FaultsAndTheClockReachTheServiceAsGiven) {
  const json fault = {{"action", "fault"}, {"resource", "addTransaction"},
                      {"kind", "status"},  {"status", 205},
                      {"times", 2},        {"after_processing", true},
                      {"skip", 1},         {"match", {{"customerID", 1002}}}};
  const Played run = Play({fault, {{"action", "clock"}, {"now", "2024-03-05T10:00:00"}}});
  EXPECT_TRUE(run.result.Passed()) << run.out;
  const json faults = Control("/faults");
  // Each member is looked for on its own in the compact dump, which has no spaces after the
  // colons. The check therefore does not depend on the order of members or on others beside them.
  const std::string text = faults.dump();
  for (const char* member : {"\"resource\":\"addTransaction\"", "\"status\":205", "\"times\":2",
                             "\"after_processing\":true"}) {
    EXPECT_NE(std::string::npos, text.find(member)) << member << " in " << text;
  }
  const json clock = Control("/clock");
  EXPECT_NE(std::string::npos, clock.dump().find("2024-03-05T10:00:00")) << clock.dump();

  // The outer braces make an array of one step and the inner pairs make the step object; with one
  // level fewer the steps would be an object instead of an array.
  const Played cleared = Play({{{"action", "fault"}, {"clear", true}}});
  EXPECT_TRUE(cleared.result.Passed()) << cleared.out;
  EXPECT_EQ(std::string::npos, Control("/faults").dump().find("addTransaction"));
}

TEST_F(ServiceSteps, ServiceExpectationsSayWhatWasExpectedAndWhatTheServiceHas) {
  const Played met = Play(
      {{{"action", "expect_service"},
        {"customer", 1002},
        {"punches", {{"FB1", 7}, {"FB2", 0}}},
        {"rewards", {{"FB1", 0}}},
        {"redemptions", {{"FB1", 0}}},
        {"offer_units", {{"OF-REB", 0}}},
        {"points_balance", 40}},
       {{"action", "expect_service"}, {"kelto_customer_id", "KC100001"}, {"points_balance", 250}}});
  EXPECT_TRUE(met.result.Passed()) << met.out;
  // Each program counts as an expectation of its own: two punches, one each for rewards,
  // redemptions and offer units, and one balance make 6, and the balance in the second step makes
  // 7.
  EXPECT_EQ(7, met.result.expectations) << met.out;

  // A list such as [8] gives the punches card by card, while a plain number gives their total over
  // all cards.
  const Played unmet = Play({{{"action", "expect_service"},
                              {"customer", 1002},
                              {"punches", {{"FB1", {8}}}},
                              {"points_balance", 41}},
                             {{"action", "expect_service"}, {"customer", 4242}, {"rewards", {}}}});
  // The punches and the balance account for two. The unknown customer adds one, though its rewards
  // name no program, so a mistyped customer cannot pass by having nothing to compare.
  EXPECT_EQ(3, unmet.result.unmet) << unmet.out;
  for (const char* line :
       {"UNMET: service: customer 1002 punches FB1: expected [8], the service has 7 on cards [7]",
        "UNMET: service: customer 1002 points balance: expected 41, the service has 40",
        "UNMET: service: customer 4242 is not known to the service"}) {
    EXPECT_NE(std::string::npos, unmet.out.find(line)) << line << "\n" << unmet.out;
  }
}

TEST(ServiceExpectations, CountPerProgramFromTheStateDump) {
  // The second customer's card, punch and offer unit are there to be left out. For customer 1,
  // found as KC1, the cards C1 and C2 hold 2 and 1 punches, and C3 must not add a third entry.
  const json dump = json::parse(R"({
    "customers": [{"kelto_customer_id": "KC1", "customer_id": 1, "points_balance": 12.5}],
    "cards": [{"id": "C1", "program_id": "FB1", "kelto_customer_id": "KC1"},
              {"id": "C2", "program_id": "FB1", "kelto_customer_id": "KC1"},
              {"id": "C3", "program_id": "FB1", "kelto_customer_id": "KC2"}],
    "punches": [{"card_id": "C1"}, {"card_id": "C1"}, {"card_id": "C2"}, {"card_id": "C3"}],
    "rewards": [{"program_id": "FB1", "kelto_customer_id": "KC1", "redeemed": true},
                {"program_id": "FB1", "kelto_customer_id": "KC1", "redeemed": false},
                {"program_id": "OF-ANY", "kelto_customer_id": "KC1", "redeemed": false}],
    "offer_units": [{"program_id": "OF-ANY", "kelto_customer_id": "KC1"},
                    {"program_id": "OF-ANY", "kelto_customer_id": "KC2"}],
    "points_transactions": [{"event_or_reward_id": "PE-DOLLAR", "kelto_customer_id": "KC1"}]
  })");
  // Rewards count only those not yet redeemed, and redemptions only the redeemed ones, so the two
  // FB1 rewards give 1 and 1. A program missing from the dump, like PR-MUG, counts as 0.
  const json expectation = {{"customer", 1},
                            {"punches", {{"FB1", {2, 1}}}},
                            {"rewards", {{"FB1", 1}, {"OF-ANY", 1}}},
                            {"redemptions", {{"FB1", 1}}},
                            {"offer_units", {{"OF-ANY", 1}}},
                            {"points_transactions", {{"PE-DOLLAR", 1}, {"PR-MUG", 0}}},
                            {"points_balance", 12.5}};
  const auto checks = CheckServiceState(dump, expectation);
  // One check per program named: punches 1, rewards 2, redemptions 1, offer units 1, points
  // transactions 2 and the balance 1.
  EXPECT_EQ(8u, checks.size());
  for (const ServiceCheck& c : checks) EXPECT_TRUE(c.met) << c.what;
  // A plain number is compared with the sum, here 2 + 1 = 3 against 4, and the message still lists
  // the cards behind it.
  const auto total = CheckServiceState(dump, {{"customer", 1}, {"punches", {{"FB1", 4}}}});
  ASSERT_EQ(1u, total.size());
  EXPECT_FALSE(total[0].met);
  EXPECT_EQ("customer 1 punches FB1: expected 4, the service has 3 on cards [2, 1]", total[0].what);
}

}  // namespace
}  // namespace hostsim::test
