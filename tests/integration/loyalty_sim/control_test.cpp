// The control endpoint: fault injection, reset, state dump, clock, counters; and HTTPS.
#include "sim_harness.h"

namespace sim_test {
namespace {

class ControlTest : public SimTest {};

TEST_F(ControlTest, ForcedStatusesAndTheServicesTypos) {
  struct Case {
    Json fault;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {{{"kind", "status"}, {"status", 330}}, 330, "Email or Phone Already in Use"},
      {{{"kind", "status"}, {"status", 755}, {"message", "Max Eligibilty Reached"}},
       755,
       "Max Eligibilty Reached"},
  };
  for (const auto& c : cases) {
    Control("POST", "/faults/clear");
    Fault(c.fault);
    Json reply = Call("customerStatus", {{"customerID", 1001}});
    EXPECT_EQ(StatusOf(reply), c.status);
    EXPECT_EQ(reply["kelto_status_message"], c.message);
    EXPECT_FALSE(reply.contains("returnData"));
  }
  Control("POST", "/faults/clear");
  Fault({{"kind", "typo_message"}});
  Json in_use = Call("addCustomer", {{"customerID", 5001},
                                     {"first_name", "X"},
                                     {"last_name", "Y"},
                                     {"email_address", "alice@example.com"}});
  EXPECT_EQ(in_use["kelto_status_message"], "Email or Phone Alreay in Use");
}

TEST_F(ControlTest, ReplyShapeFaults) {
  Fault({{"resource", "customerStatus"}, {"kind", "status_as_string"}, {"times", 1}});
  EXPECT_EQ(Call("customerStatus", {{"customerID", 1001}})["kelto_status"], "100");
  EXPECT_EQ(Call("customerStatus", {{"customerID", 1001}})["kelto_status"], 100) << "times 1";

  Fault({{"resource", "customerStatus"}, {"kind", "no_return_data"}, {"times", 1}});
  Json bare = Call("customerStatus", {{"customerID", 1001}});
  EXPECT_EQ(StatusOf(bare), 100);
  EXPECT_FALSE(bare.contains("returnData"));

  Fault({{"resource", "addOfferTransaction"}, {"kind", "typo_member"}});
  Json element = Call("addOfferTransaction", {{"customerID", 1001},
                                              {"transactionID", "t-1"},
                                              {"item_code", "4006381333931"}})["returnData"][0];
  EXPECT_TRUE(element.contains("transacton_status_message"));
  EXPECT_FALSE(element.contains("transaction_status_message"));
  EXPECT_EQ(Call("listOffers", Json::object())["kelto_status"], 100) << "other resources untouched";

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

TEST_F(ControlTest, TransportFaults) {
  Fault({{"resource", "listOffers"}, {"kind", "not_json"}, {"times", 1}});
  auto res = RawGet("listOffers", Json::object());
  ASSERT_TRUE(res);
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

TEST_F(ControlTest, DropAfterProcessingKeepsTheEffect) {
  Fault({{"resource", "addCustomer"}, {"kind", "drop"}, {"after_processing", true}, {"times", 1}});
  EXPECT_FALSE(RawGet("addCustomer",
                      {{"customerID", 5002}, {"first_name", "Lost"}, {"last_name", "Reply"}}));
  EXPECT_EQ(StatusOf(Call("customerStatus", {{"customerID", 5002}})), 100);
}

TEST_F(ControlTest, ResetRestoresTheFixtureAndTheDumpShowsState) {
  Call("addCustomer", {{"customerID", 5003}, {"first_name", "Temp"}, {"last_name", "Customer"}});
  Json state = Control("GET", "/state");
  bool found = false;
  for (const auto& c : state["customers"]) found = found || c["customer_id"] == 5003;
  EXPECT_TRUE(found);
  EXPECT_EQ(state["cards"].size(), 1u) << "the fixture's seeded card";

  Control("POST", "/reset");
  authorization_ = "bearer " + Token("store001", "Demo001!")["access_token"].get<std::string>();
  EXPECT_EQ(StatusOf(Call("customerStatus", {{"customerID", 5003}})), 310);
}

TEST_F(ControlTest, ClockCanBePinned) {
  Json clock = Control("POST", "/clock", {{"now", "2030-05-01T08:00:00"}});
  EXPECT_EQ(clock["now"], "2030-05-01T08:00:00");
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
  auto fresh = MakeClient(*sim_);
  fresh->Get("/_sim/counters");
  EXPECT_GE(Control("GET", "/counters")["connections_accepted"].get<long>(), 1);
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
  EXPECT_GE(Json::parse(counters->body)["tls_handshakes"].get<long>(), 1);

  httplib::Client untrusting("https://127.0.0.1:" + std::to_string(sim.port()));
  untrusting.enable_server_certificate_verification(true);
  untrusting.set_ca_cert_path("/nonexistent-ca.pem");
  EXPECT_FALSE(untrusting.Get("/_sim/counters"));
}

}  // namespace
}  // namespace sim_test
