// Token desk, request envelope and the checks every resource shares.
#include "sim_harness.h"

namespace sim_test {
namespace {

class ProtocolTest : public SimTest {};

TEST_F(ProtocolTest, TokenReplyCarriesTokenTypeAndLifetime) {
  Json token = Token("store002", "Demo002!");
  EXPECT_TRUE(token["access_token"].is_string());
  EXPECT_EQ(token["token_type"], "bearer");
  EXPECT_TRUE(token["created"].is_number_integer());
  // The lifetime in seconds, which the expiry test relies on for its clock steps.
  EXPECT_EQ(token["expires"], 3600);
}

TEST_F(ProtocolTest, TokenFailuresExplainThemselves) {
  // One sign-in attempt with the status and message it must produce.
  struct Case {
    const char* user;
    const char* password;
    const char* grant_type;
    const char* client_id;
    int status;
    const char* message;
  };
  // A wrong password and an unknown user get the same answer. A wrong client id is reported
  // separately when the credentials are right, and an unsupported grant type or an empty user name
  // counts as an incomplete request.
  const Case cases[] = {
      {"store001", "wrong", "password", kClientId, 220, "Invalid API Credentials"},
      {"nobody", "Demo001!", "password", kClientId, 220, "Invalid API Credentials"},
      {"store001", "Demo001!", "password", "OTHER-CLIENT", 260, "Invalid Client ID"},
      {"store001", "Demo001!", "client_credentials", kClientId, 400, "Incomplete Request"},
      {"", "Demo001!", "password", kClientId, 400, "Incomplete Request"},
  };
  for (const auto& c : cases) {
    Json reply = Token(c.user, c.password, c.grant_type, c.client_id);
    // A refusal still arrives as readable JSON, so a client has to look for access_token before
    // using the reply.
    EXPECT_FALSE(reply.contains("access_token")) << c.user << "/" << c.client_id;
    EXPECT_EQ(reply["kelto_status"], c.status) << c.user << "/" << c.client_id;
    EXPECT_EQ(reply["kelto_status_message"], c.message) << c.user << "/" << c.client_id;
  }
}

TEST_F(ProtocolTest, SuccessEnvelopeHoldsStatusMessageAndReturnData) {
  Json reply = Call("listOffers", Json::object());
  EXPECT_EQ(reply["kelto_status"], 100);
  EXPECT_EQ(reply["kelto_status_message"], "Success");
  // An object for this resource; others, such as addTransaction, return an array here.
  EXPECT_TRUE(reply["returnData"].is_object());
}

TEST_F(ProtocolTest, UnknownOrMissingTokenIsInvalid) {
  EXPECT_EQ(StatusOf(CallWith("listOffers", "{}", "bearer not-a-token")), 250);
  // With an empty string CallWith sends no Authorization header at all, which is answered like an
  // unknown token.
  EXPECT_EQ(StatusOf(CallWith("listOffers", "{}", "")), 250);
  Json reply = CallWith("listOffers", "{}", "bearer not-a-token");
  EXPECT_EQ(reply["kelto_status_message"], "Invalid Token");
  // A refused call has no returnData member, so it must not be read before the status is checked.
  EXPECT_FALSE(reply.contains("returnData"));
}

TEST_F(ProtocolTest, TokenExpiresAfterItsLifetime) {
  // The clock stands still from the token on: a slow machine must not age the token by itself.
  Control("POST", "/clock", {{"now", "2030-05-01T08:00:00"}});
  // The token from SetUp was issued before the clock was set, so a new one is needed whose age
  // starts at this fixed time.
  authorization_ = "bearer " + Token("store001", "Demo001!")["access_token"].get<std::string>();
  // One second short of the 3600 second lifetime, so the token must still work.
  Control("POST", "/clock", {{"advance_seconds", 3599}});
  EXPECT_EQ(StatusOf(Call("listOffers", Json::object())), 100);
  // 3599 + 2 = 3601 seconds, just past the lifetime. An expired token gets 300, unlike the 250 for
  // one the service does not know.
  Control("POST", "/clock", {{"advance_seconds", 2}});
  Json reply = Call("listOffers", Json::object());
  EXPECT_EQ(StatusOf(reply), 300);
  EXPECT_EQ(reply["kelto_status_message"], "Token Expired");
}

TEST_F(ProtocolTest, MissingRequiredMembersAreIncompleteRequests) {
  // Besides absent members, the table covers a customerID that is not a number and search fields
  // that are present but null; both count as missing. A resource can appear more than once, with a
  // different member left out each time.
  const std::pair<const char*, Json> cases[] = {
      {"addCustomer", {{"first_name", "A"}, {"last_name", "B"}}},
      {"addCustomer", {{"customerID", 4001}, {"first_name", "A"}}},
      {"customerStatus", Json::object()},
      {"customerStatus", {{"customerID", "abc"}}},
      {"linkCustomer", {{"customerID", 4001}}},
      {"searchCustomerByName", {{"first_name", "Al"}}},
      {"searchCustomer", {{"email_address", nullptr}, {"phone", nullptr}}},
      {"eligibleRewardItems", {{"customerID", 1001}}},
      {"addTransaction", {{"customerID", 1002}, {"item_code", "012345678905"}}},
      {"addTransactionBatch", {{"customerID", 1002}}},
      {"removeTransaction", {{"customerID", 1002}}},
      {"checkRedemptionEligibility", {{"customerID", 1002}}},
      {"addRedemption", {{"customerID", 1002}, {"kelto_reward_id", "RW1"}}},
      {"mfgProgramDetails", Json::object()},
      {"addOfferTransaction", {{"customerID", 1001}, {"item_code", "4006381333931"}}},
      {"removeOfferTransaction", {{"customerID", 1001}}},
      {"addPoints", {{"customerID", 1001}}},
      {"addPointsByDollar", {{"customerID", 1001}}},
      {"redeemPoints", {{"customerID", 1001}}},
  };
  for (const auto& [resource, request] : cases) {
    Json reply = Call(resource, request);
    EXPECT_EQ(StatusOf(reply), 400) << resource << " " << request.dump();
    EXPECT_EQ(reply["kelto_status_message"], "Incomplete Request") << resource;
  }
  // JSON that breaks off in the middle. It goes through CallWith because Call serializes a Json
  // value and could not send broken text.
  EXPECT_EQ(StatusOf(CallWith("customerStatus", "{\"customerID\":", authorization())), 400);
}

TEST_F(ProtocolTest, UnknownLocationIsRefused) {
  // The customer is valid, so the location alone causes the refusal.
  Json reply = Call("customerStatus", {{"customerID", 1001}, {"internalLocationID", "999"}});
  EXPECT_EQ(StatusOf(reply), 900);
  // The token belongs to store001, yet location 002 is accepted: the location has to be known, and
  // other calls leave it out altogether.
  EXPECT_EQ(StatusOf(Call("customerStatus", {{"customerID", 1001}, {"internalLocationID", "002"}})),
            100);
}

}  // namespace
}  // namespace sim_test
