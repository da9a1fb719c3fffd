// The control endpoint: fault injection, reset, state dump, clock, counters; and HTTPS.
#include <atomic>
#include <functional>
#include <thread>

#include "sim_harness.h"

namespace sim_test {
namespace {

// Faults, state, clock and counters of a simulated loyalty service are driven through its control
// endpoint, and their effect is checked from the client's side. A test posts a rule with Fault(),
// sends requests with Call(), RawGet() or Token(), and reads the outcome from the reply or from
// the state, counters and faults listings. Rules outlive the request that meets them unless
// `times` limits them, so loops over cases clear the rules or call SetUp() again before the next
// case. The HTTPS test stands apart: it starts its own simulator process with a certificate.
class ControlTest : public SimTest {};

// Forced statuses replace the outcome of a request that would otherwise succeed, while
// `typo_message` needs a request the service refuses by itself and only changes the wording.
TEST_F(ControlTest, ForcedStatusesAndTheServicesTypos) {
  struct Case {
    Json fault;
    int status;
    const char* message;
  };
  // The first row gives no message, so the expected text is the simulator's own wording for 330;
  // the others supply theirs.
  const Case cases[] = {
      {{{"kind", "status"}, {"status", 330}}, 330, "Email or Phone Already in Use"},
      {{{"kind", "status"}, {"status", 755}, {"message", "Max Eligibilty Reached"}},
       755,
       "Max Eligibilty Reached"},
      // A refusal the service words with nothing at all.
      {{{"kind", "status"}, {"status", 600}, {"message", ""}}, 600, ""},
  };
  // These rules have no `times`, so the previous case's rule would still be in force without the
  // clear.
  for (const auto& c : cases) {
    Control("POST", "/faults/clear");
    Fault(c.fault);
    Json reply = Call("customerStatus", {{"customerID", 1001}});
    EXPECT_EQ(StatusOf(reply), c.status);
    EXPECT_EQ(reply["kelto_status_message"], c.message);
    EXPECT_FALSE(reply.contains("returnData"));
  }
  Control("POST", "/faults/clear");
  // The address already belongs to a seeded customer, so the refusal is genuine and the rule
  // merely misspells its message.
  Fault({{"kind", "typo_message"}});
  Json in_use = Call("addCustomer", {{"customerID", 5001},
                                     {"first_name", "X"},
                                     {"last_name", "Y"},
                                     {"email_address", "alice@example.com"}});
  EXPECT_EQ(in_use["kelto_status_message"], "Email or Phone Alreay in Use");
}

TEST_F(ControlTest, ReplyShapeFaults) {
  // `times` 1 lets one rule show both sides: the first call gets the string "100", the second the
  // number 100. JSON comparison is typed, so the two expectations can't be met by the same reply.
  Fault({{"resource", "customerStatus"}, {"kind", "status_as_string"}, {"times", 1}});
  EXPECT_EQ(Call("customerStatus", {{"customerID", 1001}})["kelto_status"], "100");
  EXPECT_EQ(Call("customerStatus", {{"customerID", 1001}})["kelto_status"], 100) << "times 1";

  Fault({{"resource", "customerStatus"}, {"kind", "no_return_data"}, {"times", 1}});
  Json bare = Call("customerStatus", {{"customerID", 1001}});
  EXPECT_EQ(StatusOf(bare), 100);
  EXPECT_FALSE(bare.contains("returnData"));

  // This rule has no `times` and stays in force, which is what gives the listOffers check below
  // its meaning: only the `resource` filter keeps that call untouched.
  Fault({{"resource", "addOfferTransaction"}, {"kind", "typo_member"}});
  Json element = Call("addOfferTransaction", {{"customerID", 1001},
                                              {"transactionID", "t-1"},
                                              {"item_code", "4006381333931"}})["returnData"][0];
  EXPECT_TRUE(element.contains("transacton_status_message"));
  EXPECT_FALSE(element.contains("transaction_status_message"));
  EXPECT_EQ(Call("listOffers", Json::object())["kelto_status"], 100) << "other resources untouched";

  // Here the payload is swapped for an empty array while the status stays 100. The second call,
  // with one item in it, shows that the data itself was not changed.
  Fault({{"resource", "eligiblePurchaseItems"},
         {"kind", "return_data"},
         {"return_data", Json::array()},
         {"times", 1}});
  Json replaced = Call("eligiblePurchaseItems", {{"item_code", "4006381333931"}});
  EXPECT_EQ(StatusOf(replaced), 100);
  EXPECT_EQ(replaced["returnData"], Json::array());
  EXPECT_EQ(Call("eligiblePurchaseItems", {{"item_code", "4006381333931"}})["returnData"].size(),
            1u);
}

// RawGet() is used because these replies can't be parsed as JSON or don't arrive at all; its
// result tests false when no response came back.
TEST_F(ControlTest, TransportFaults) {
  Fault({{"resource", "listOffers"}, {"kind", "not_json"}, {"times", 1}});
  auto res = RawGet("listOffers", Json::object());
  ASSERT_TRUE(res);
  // With exceptions turned off, parse() reports bad input as a discarded value instead of
  // throwing.
  EXPECT_TRUE(Json::parse(res->body, nullptr, false).is_discarded());
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/html");

  Fault({{"resource", "listOffers"}, {"kind", "malformed_json"}, {"times", 1}});
  res = RawGet("listOffers", Json::object());
  ASSERT_TRUE(res);
  EXPECT_TRUE(Json::parse(res->body, nullptr, false).is_discarded());

  Fault({{"resource", "listOffers"}, {"kind", "http_status"}, {"status", 503}, {"times", 1}});
  res = RawGet("listOffers", Json::object());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 503);

  Fault({{"resource", "listOffers"}, {"kind", "drop"}, {"times", 1}});
  EXPECT_FALSE(RawGet("listOffers", Json::object()));
  EXPECT_TRUE(RawGet("listOffers", Json::object())) << "the next request is served";
}

// The client sees the same failure as with a plain drop, but the customer was stored. The
// follow-up status call proves it: 100, where an unknown customer would get 310.
TEST_F(ControlTest, DropAfterProcessingKeepsTheEffect) {
  Fault({{"resource", "addCustomer"}, {"kind", "drop"}, {"after_processing", true}, {"times", 1}});
  EXPECT_FALSE(RawGet("addCustomer",
                      {{"customerID", 5002}, {"first_name", "Lost"}, {"last_name", "Reply"}}));
  EXPECT_EQ(StatusOf(Call("customerStatus", {{"customerID", 5002}})), 100);
}

// The reply is identical whether the status is forced before or after processing, so only the
// service's state can tell the two apart.
TEST_F(ControlTest, StatusFaultsAfterProcessingKeepTheEffect) {
  auto punches_of_carol = [this] {
    int n = 0;
    Json state = Control("GET", "/state");
    // The comparison yields 0 or 1, so the sum is the number of punches held by this customer.
    for (const auto& p : state["punches"]) n += p["kelto_customer_id"] == "KC100003";
    return n;
  };
  auto points_of_alice = [this] {
    return Call("customerPointsStatus", {{"customerID", 1001}})["returnData"]["keltoPointsBalance"]
        .get<double>();
  };
  // `untouched` is what `effect` returns when the fault came before processing, `applied` when it
  // came after. Both are doubles so that one check serves punch counts and point balances.
  struct Case {
    const char* resource;
    Json request;
    std::function<double()> effect;
    double untouched;
    double applied;
  };
  // One punch takes Carol from 0 to 1, and the reward costs Alice 200 points, from 250 to 50.
  const Case cases[] = {
      {"addTransaction",
       {{"customerID", 1003}, {"transactionID", "001-5-A"}, {"item_code", "012345678905"}},
       punches_of_carol,
       0,
       1},
      {"redeemPoints",
       {{"customerID", 1001}, {"kelto_points_reward_id", "PR-5OFF"}},
       points_of_alice,
       250,
       50},
  };
  for (const auto& c : cases) {
    for (bool after : {false, true}) {
      SCOPED_TRACE(std::string(c.resource) + (after ? " after processing" : " before processing"));
      // Called by hand because the expected values are absolute: a punch or redemption left by the
      // previous round would shift them.
      SetUp();
      Fault({{"resource", c.resource},
             {"kind", "status"},
             {"status", 200},
             {"after_processing", after},
             {"times", 1}});
      Json reply = Call(c.resource, c.request);
      EXPECT_EQ(StatusOf(reply), 200);
      EXPECT_EQ(reply["kelto_status_message"], "Hourly Rate Limit Exceeded");
      EXPECT_FALSE(reply.contains("returnData"));
      // For redeemPoints this expects 250 with `after` false and 50 with it true, although both
      // replies said 200.
      EXPECT_DOUBLE_EQ(c.effect(), after ? c.applied : c.untouched);
    }
  }
}

// A rule is narrowed by `resource`, `match` and `skip`, and each case plays a sequence of requests
// against one rule, giving the status expected at each step.
TEST_F(ControlTest, AimedFaultsSkipAndMatch) {
  const Json batch_of_puppy_food = {
      {"customerID", 1003},
      {"transactions",
       {{{"transactionID", "001-6-A"}, {"item_code", "012345678905"}},
        {{"transactionID", "001-6-B"}, {"item_code", "012345678929"}}}}};
  const Json batch_of_dog_food = {
      {"customerID", 1003},
      {"transactions", {{{"transactionID", "001-6-C"}, {"item_code", "012345678905"}}}}};
  auto punch = [](int customer, const char* tx) {
    return Json{{"customerID", customer}, {"transactionID", tx}, {"item_code", "012345678905"}};
  };
  struct Step {
    const char* resource;
    Json request;
    int status;
  };
  struct Case {
    const char* name;
    Json fault;
    std::vector<Step> steps;
  };
  const Json forced = {{"kind", "status"}, {"status", 200}};
  // update() overwrites members that already exist, so a caller can also replace the default
  // status, as the token rule below does with 220.
  auto with = [&](const Json& extra) {
    Json f = forced;
    f.update(extra);
    return f;
  };
  // In the first case, A and C belong to customer 1003 and don't count. B uses up the skip, D uses
  // up `times` and gets 200, and E is served again. That rule writes the ID as a string while the
  // requests carry a number, so matching must not depend on the JSON type. In the last case, the
  // first two requests each hold only one of the two listed members and pass.
  const Case cases[] = {
      {"skip counts matching requests only, then times",
       with({{"resource", "addTransaction"},
             {"match", {{"customerID", "1002"}}},
             {"skip", 1},
             {"times", 1}}),
       {{"addTransaction", punch(1003, "001-7-A"), 100},
        {"addTransaction", punch(1002, "001-7-B"), 100},
        {"addTransaction", punch(1003, "001-7-C"), 100},
        {"addTransaction", punch(1002, "001-7-D"), 200},
        {"addTransaction", punch(1002, "001-7-E"), 100}}},
      {"a member inside one element of a batch",
       with({{"resource", "*"}, {"match", {{"item_code", "012345678929"}}}}),
       {{"addTransactionBatch", batch_of_dog_food, 100},
        {"addTransactionBatch", batch_of_puppy_food, 200},
        {"addTransaction", punch(1003, "001-7-F"), 100}}},
      {"every listed member must be held",
       with({{"resource", "addTransaction"},
             {"match", {{"customerID", 1003}, {"transactionID", "001-7-H"}}}}),
       {{"addTransaction", punch(1002, "001-7-H"), 100},
        {"addTransaction", punch(1003, "001-7-G"), 100},
        {"addTransaction", punch(1003, "001-7-H"), 200}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    Fault(c.fault);
    // The order of the steps matters, because the rule's skip and times counts carry over from one
    // request to the next.
    for (const auto& step : c.steps) {
      EXPECT_EQ(StatusOf(Call(step.resource, step.request)), step.status) << step.request.dump();
    }
  }

  // Matching also works on a token request, which carries its username as a plain parameter and
  // not inside jsonData.
  SetUp();
  Fault(with({{"resource", "token"}, {"match", {{"username", "store002"}}}, {"status", 220}}));
  EXPECT_TRUE(Token("store001", "Demo001!").contains("access_token"));
  EXPECT_EQ(StatusOf(Token("store002", "Demo002!")), 220);
}

// Which of n requests a rule with a rate spoilt, in order, and what the service counted.
struct Spoilt {
  // pattern[i] is true when request i came back with the forced status 200.
  std::vector<bool> pattern;
  // The number of true entries in the pattern, seen from the client; the next two fields are the
  // simulator's own figures for the same run.
  long count = 0;
  long counted = 0;  // the counters' faults applied
  long listed = 0;   // the rule's "applied" in the faults listing
};

TEST_F(ControlTest, ARateSpoilsAShareOfRequestsRepeatably) {
  constexpr int kRequests = 200;
  // Plays one rule against 200 identical requests from a fresh start. The counters are reset
  // before the rule is set, so `faults_applied` covers this run alone.
  auto play = [this](const Json& rule) {
    SetUp();
    Control("POST", "/counters/reset");
    Fault(rule);
    Spoilt s;
    for (int i = 0; i < kRequests; ++i) {
      const bool spoilt = StatusOf(Call("customerStatus", {{"customerID", 1001}})) == 200;
      s.pattern.push_back(spoilt);
      s.count += spoilt;
    }
    s.counted = Control("GET", "/counters")["faults_applied"].get<long>();
    const Json listed = Control("GET", "/faults");
    // A rule that has used up its `times` is gone from the listing. -1 marks that, and the caller
    // compares `listed` only for rules without `times`.
    s.listed = listed.empty() ? -1 : listed[0]["applied"].get<long>();
    // Skipped for a rate of 0, where nothing was applied. At a rate of 1 the breakdown must be
    // customerStatus: 200.
    if (!listed.empty() && s.listed > 0) {
      EXPECT_EQ(listed[0]["applied_to"], Json({{"customerStatus", s.listed}}));
    }
    return s;
  };
  struct Case {
    const char* name;
    Json extra;
    long fewest, most;
  };
  // At a rate of 0.25 the mean is 50 with a standard deviation of about 6, so 25 to 75 leaves
  // roughly four deviations on either side. With `times` 3 the count is exact, because requests
  // the rate lets pass don't use it up.
  const Case cases[] = {
      {"a rate of 0 spoils nothing", {{"rate", 0.0}, {"seed", 3}}, 0, 0},
      {"a rate of 1 spoils every request", {{"rate", 1.0}, {"seed", 3}}, kRequests, kRequests},
      {"a quarter, about 50 of 200", {{"rate", 0.25}, {"seed", 7}}, 25, 75},
      {"another seed, the same share", {{"rate", 0.25}, {"seed", 8}}, 25, 75},
      {"times counts only the spoilt requests", {{"rate", 0.5}, {"seed", 7}, {"times", 3}}, 3, 3},
  };
  std::vector<std::vector<bool>> patterns;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json rule = {{"resource", "customerStatus"}, {"kind", "status"}, {"status", 200}};
    rule.update(c.extra);
    const Spoilt first = play(rule);
    EXPECT_GE(first.count, c.fewest);
    EXPECT_LE(first.count, c.most);
    EXPECT_EQ(first.counted, first.count);
    if (!rule.contains("times")) {
      EXPECT_EQ(first.listed, first.count);
    }
    // The rule is played a second time from scratch. Equal patterns, not just equal counts, show
    // that the seed alone decides which requests are hit.
    EXPECT_EQ(play(rule).pattern, first.pattern) << "the same seed, the same requests spoilt";
    // The checks after the loop pick patterns by index: 2 and 3 are the two quarter-rate cases, 4
    // is the one with `times`. Inserting or reordering cases means changing those indices.
    patterns.push_back(first.pattern);
  }
  EXPECT_NE(patterns[2], patterns[3]) << "seeds 7 and 8 spoil other requests";
  // The spoilt requests are spread out, not the first ones in a row.
  EXPECT_FALSE(patterns[4][0] && patterns[4][1] && patterns[4][2]);

  // A rate must lie within 0 to 1; outside it the rule is refused, which Fault() turns into an
  // exception.
  for (double wrong : {-0.1, 1.5}) {
    EXPECT_THROW(Fault({{"kind", "drop"}, {"rate", wrong}}), std::runtime_error) << wrong;
  }
}

// `element_status` fails single elements of a batch while the batch as a whole still reports 100.
TEST_F(ControlTest, ElementStatusFailsChosenElementsOfABatch) {
  auto punch_ids_of_carol = [this] {
    std::vector<std::string> ids;
    Json state = Control("GET", "/state");
    for (const auto& p : state["punches"]) {
      if (p["kelto_customer_id"] == "KC100003") ids.push_back(p["transaction_id"]);
    }
    return ids;
  };
  Json transactions = Json::array();
  for (const char* tx : {"001-8-A", "001-8-B", "001-8-C"}) {
    transactions.push_back({{"transactionID", tx}, {"item_code", "012345678905"}});
  }
  const Json batch = {{"customerID", 1003}, {"transactions", transactions}};
  struct Case {
    // Matched to the batch by position. Null or 100 leaves an element alone, and so does a list
    // that ends before it.
    Json statuses;
    bool after_processing;
    std::vector<std::string> recorded;
  };
  // The second case has two entries for three elements: A is null and passes, B is forced to 205
  // and is not recorded, C lies beyond the list and passes. In the third case C reports 510 but is
  // recorded all the same, because the fault came after processing.
  const Case cases[] = {
      {{100, nullptr, 510}, false, {"001-8-A", "001-8-B"}},
      {{nullptr, 205}, false, {"001-8-A", "001-8-C"}},
      {{100, 100, 510}, true, {"001-8-A", "001-8-B", "001-8-C"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statuses.dump() + (c.after_processing ? " after processing" : ""));
    SetUp();
    Fault({{"resource", "addTransactionBatch"},
           {"kind", "element_status"},
           {"statuses", c.statuses},
           {"after_processing", c.after_processing},
           {"times", 1}});
    Json reply = Call("addTransactionBatch", batch);
    ASSERT_EQ(StatusOf(reply), 100);
    const Json& elements = reply["returnData"];
    ASSERT_EQ(elements.size(), 3u);
    for (std::size_t i = 0; i < elements.size(); ++i) {
      // A default-constructed Json is null, so elements past the end of the list take the same
      // path as explicit nulls.
      Json forced = i < c.statuses.size() ? c.statuses[i] : Json();
      bool fails = !forced.is_null() && forced != 100;
      EXPECT_EQ(elements[i]["transaction_status"], fails ? forced : Json(100)) << i;
      // A failed element carries no transaction ID, even when its punch was in fact recorded.
      EXPECT_EQ(elements[i].contains("kelto_transaction_id"), !fails) << i;
    }
    EXPECT_EQ(punch_ids_of_carol(), c.recorded);
  }
  EXPECT_TRUE(Control("GET", "/faults").empty()) << "times 1";

  // Taking back: the element made to fail leaves its punch on the card.
  SetUp();
  // A quantity of 2 makes two punches under one transaction, so removing it returns two elements.
  // Only the first is forced to fail; the second is deleted, leaving one punch.
  ASSERT_EQ(StatusOf(Call("addTransaction", {{"customerID", 1003},
                                             {"transactionID", "001-8-D"},
                                             {"item_code", "012345678905"},
                                             {"item_qty", 2}})),
            100);
  Fault({{"resource", "removeTransaction"}, {"kind", "element_status"}, {"statuses", {600}}});
  Json removed = Call("removeTransaction", {{"customerID", 1003}, {"transactionID", "001-8-D"}});
  EXPECT_EQ(removed["returnData"][0]["transaction_status"], 600);
  EXPECT_EQ(removed["returnData"][0]["transaction_status_message"],
            "Cannot Delete Card has been redeemed");
  EXPECT_EQ(removed["returnData"][1]["transactionDeleted"], true);
  EXPECT_EQ(punch_ids_of_carol().size(), 1u);
}

TEST_F(ControlTest, ResetRestoresTheFixtureAndTheDumpShowsState) {
  // This customer is not part of the fixture: it must show up in the dump and be unknown, status
  // 310, after the reset.
  Call("addCustomer", {{"customerID", 5003}, {"first_name", "Temp"}, {"last_name", "Customer"}});
  Json state = Control("GET", "/state");
  bool found = false;
  for (const auto& c : state["customers"]) found = found || c["customer_id"] == 5003;
  EXPECT_TRUE(found);
  EXPECT_EQ(state["cards"].size(), 2u) << "the fixture's seeded cards (Bob's and Ivan's)";

  Control("POST", "/reset");
  // Logs in again, so that the call below doesn't depend on a token issued before the reset.
  authorization_ = "bearer " + Token("store001", "Demo001!")["access_token"].get<std::string>();
  EXPECT_EQ(StatusOf(Call("customerStatus", {{"customerID", 5003}})), 310);
}

TEST_F(ControlTest, ClockCanBePinned) {
  Json clock = Control("POST", "/clock", {{"now", "2030-05-01T08:00:00"}});
  EXPECT_EQ(clock["now"], "2030-05-01T08:00:00");
  // The pinned time is read as UTC: 1903852800 is 2030-05-01 08:00:00 UTC in Unix seconds.
  EXPECT_EQ(Token("store001", "Demo001!")["created"], 1903852800);
}

TEST_F(ControlTest, CountersTrackRequestsAndConnections) {
  Control("POST", "/counters/reset");
  Call("listOffers", Json::object());
  Call("listOffers", Json::object());
  Call("customerStatus", {{"customerID", 1001}});
  Json counters = Control("GET", "/counters");
  EXPECT_EQ(counters["requests"]["listOffers"], 2);
  EXPECT_EQ(counters["requests"]["customerStatus"], 1);
  EXPECT_EQ(counters["tls_handshakes"], 0);
  // A new client has to open a connection of its own, so at least one is accepted after the
  // counter reset even if the shared client reuses an older one.
  auto fresh = MakeClient(*sim_);
  fresh->Get("/_sim/counters");
  EXPECT_GE(Control("GET", "/counters")["connections_accepted"].get<long>(), 1);
}

TEST_F(ControlTest, CountersShowARequestStillBeingAnswered) {
  Fault({{"resource", "listOffers"}, {"kind", "latency"}, {"latency_ms", 1500}, {"times", 1}});
  // Shared between the two threads: it ends the polling loop if the reply arrives before the
  // request was ever seen in progress, so the test fails and doesn't hang.
  std::atomic<bool> answered{false};
  std::thread stalled([this, &answered] {
    auto client = MakeClient(*sim_);
    // Longer than the 1500 ms of latency, so the client waits for the delayed reply.
    client->set_read_timeout(5, 0);
    client->Get(("/api/json/listOffers?jsonData=%7B%7D"),
                httplib::Headers{{"Authorization", authorization()}});
    answered = true;
  });
  // Looked at until the reply came back, however late the request set out.
  long seen = 0;
  while (seen == 0 && !answered) {
    seen = Control("GET", "/counters")["requests_in_progress"].get<long>();
    if (seen == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The thread must be joined on every way out, since destroying a joinable std::thread ends the
  // program. Keep ASSERT checks, which return early, below this line.
  stalled.join();
  // Exactly 1, so the counters request doing the looking doesn't count itself.
  EXPECT_EQ(seen, 1) << "the stalled request while it waits";
  EXPECT_EQ(Control("GET", "/counters")["requests_in_progress"], 0) << "once it was answered";
}

TEST(HttpsTest, ServesTheApiWithTheTestCertificate) {
  std::string certs = CertDir();
  SimProcess sim({"--tls", "--cert", certs + "/server.pem", "--key", certs + "/server.key"});
  ASSERT_TRUE(sim.tls());
  auto client = MakeClient(sim);
  auto res = client->Get("/api/json/token",
                         {{"username", "store1"},
                          {"password", "Demo1!"},
                          {"grant_type", "password"},
                          {"client_id", kClientId}},
                         httplib::Headers{});
  ASSERT_TRUE(res);
  EXPECT_TRUE(Json::parse(res->body).contains("access_token"));
  auto counters = client->Get("/_sim/counters");
  ASSERT_TRUE(counters);
  // The client that reads the counter had to shake hands itself, so the count can't be 0 here.
  EXPECT_GE(Json::parse(counters->body)["tls_handshakes"].get<long>(), 1);

  // Verification is on but the CA file doesn't exist, so the server's certificate can't be checked
  // and the request must yield no result.
  httplib::Client untrusting("https://127.0.0.1:" + std::to_string(sim.port()));
  untrusting.enable_server_certificate_verification(true);
  untrusting.set_ca_cert_path("/nonexistent-ca.pem");
  EXPECT_FALSE(untrusting.Get("/_sim/counters"));
}

}  // namespace
}  // namespace sim_test
