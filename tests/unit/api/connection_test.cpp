// Signing in: the token request on the wire and how its reply is read.
#include "api/connection.h"

#include <gtest/gtest.h>

#include "api_test_support.h"
#include "platform/exception.h"

namespace kl {
namespace {

using api_test::DemoSettings;
using api_test::ScriptedService;

// Signs in against a scripted service and checks the request sent and what each kind of reply
// leaves behind: status, token, dates and error. The fixture only sets up the connection; a test
// queues its reply first and then calls InitConnect itself. Bad replies and lost connections are
// reported through the status, while missing settings raise an exception.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api.InitSettings(&settings);
    service.Attach(api);
  }
  TKeltoAPISettings settings = DemoSettings();
  TKeltoLoyaltyAPI api;
  ScriptedService service;
};

TEST_F(ConnectionTest, TokenRequestCarriesCredentialsInOrder) {
  service.Token("SIMTOKEN7");
  api.InitConnect();
  ASSERT_EQ(service.requests.size(), 1u);
  const HttpRequest& r = service.requests[0];
  EXPECT_EQ(r.resource, "token");
  EXPECT_EQ(r.query, (HttpFields{{"username", "store001"},
                                 {"password", "Secret1!"},
                                 {"grant_type", "password"},
                                 {"client_id", "CLIENT"}}));
  EXPECT_EQ(api.LastStatus(), aas_Success);
  EXPECT_EQ(api.APIAccessToken(), "SIMTOKEN7");
  EXPECT_EQ(api.APITokenType(), "bearer");
  EXPECT_EQ(api.LastError, "");
  // The dates count in days and "expires" is a lifetime in seconds: 3600 seconds after "created"
  // is 1/24 of a day. Fractions of a day are not exact, hence the tolerance.
  EXPECT_NEAR(api.TokenExpires() - api.TokenCreated(), 1.0 / 24, 1e-9);
  // The scripted reply has no space after the colon, so the text kept is the reply written out
  // anew, not its raw bytes.
  EXPECT_NE(api.LastResponse().find("\"access_token\": \"SIMTOKEN7\""), std::string::npos);
  EXPECT_EQ(api.KeltoLoyaltyRESTClient().options().base_url, settings.APIBaseURL);
}

TEST_F(ConnectionTest, TokenReplies) {
  struct Case {
    const char* reply;
    TKeltoAPIStatus status;
    const char* token;
    const char* error;
    bool has_dates;
  };
  // The dates are optional and may come as text, but a token that is a number is refused. The
  // service's own message becomes the error only when it is a text; null falls back to the general
  // sentence.
  const Case cases[] = {
      {R"({"access_token":"A","token_type":"bearer"})", aas_Success, "A", "", false},
      {R"({"access_token":"A","created":"1700000000","expires":60})", aas_Success, "A", "", true},
      {R"({"access_token":42,"token_type":"bearer"})", aas_ParseError, "",
       "Could not parse response from API.", false},
      {R"({"kelto_status":220,"kelto_status_message":"Invalid API Credentials"})", aas_ParseError,
       "", "Invalid API Credentials", false},
      {R"({"kelto_status_message":null})", aas_ParseError, "", "Could not parse response from API.",
       false},
      {"<html>Service Unavailable</html>", aas_ParseError, "", "Could not parse response from API.",
       false},
      {"!drop", aas_SendError, "", "The connection to Kelto Loyalty was lost before it answered.",
       false},
  };
  // All rows share one connection. The second row leaves a token and dates behind, so the failing
  // rows after it also show that these are cleared.
  for (const auto& c : cases) {
    service.Reply(c.reply);
    api.InitConnect();
    EXPECT_EQ(api.LastStatus(), c.status) << c.reply;
    EXPECT_EQ(api.APIAccessToken(), c.token) << c.reply;
    EXPECT_EQ(api.LastError, c.error) << c.reply;
    EXPECT_EQ(api.TokenCreated() != 0, c.has_dates) << c.reply;
    EXPECT_EQ(api.TokenExpires() != 0, c.has_dates) << c.reply;
  }
}

TEST_F(ConnectionTest, ServerErrorStatusIsASendError) {
  // The body holds a usable token on purpose: with HTTP status 503 it must not be taken.
  service.Reply(R"({"access_token":"A"})", 503);
  api.InitConnect();
  EXPECT_EQ(api.LastStatus(), aas_SendError);
  EXPECT_EQ(api.APIAccessToken(), "");
  // The cashier reads plain words; the client's own text is kept for the log.
  EXPECT_EQ(api.LastError, "Kelto Loyalty had a problem and did not answer.");
  EXPECT_NE(api.LastErrorDetail.find("status 503"), std::string::npos) << api.LastErrorDetail;
}

TEST_F(ConnectionTest, MissingSettingsRaiseBeforeAnyRequest) {
  TKeltoLoyaltyAPI bare;
  service.Attach(bare);
  try {
    bare.InitConnect();
    FAIL();
  } catch (const EProgrammerNotFound& e) {
    EXPECT_STREQ(e.what(), "Did not create/assign FKeltoLoyaltySettings");
  }
  // Blanks one setting at a time through a pointer to member, the other three staying filled, so
  // each is shown to be required on its own.
  for (std::string TKeltoAPISettings::*field :
       {&TKeltoAPISettings::APIBaseURL, &TKeltoAPISettings::ClientID, &TKeltoAPISettings::Username,
        &TKeltoAPISettings::Password}) {
    TKeltoAPISettings incomplete = DemoSettings();
    incomplete.*field = "";
    api.InitSettings(&incomplete);
    try {
      api.InitConnect();
      FAIL();
    } catch (const EProgrammerNotFound& e) {
      EXPECT_STREQ(e.what(), "Invalid or missing API Connection settings.");
    }
  }
  // Both connections send through this one service, so the check covers the attempt without
  // settings as well as the incomplete ones.
  EXPECT_TRUE(service.requests.empty());
}

TEST_F(ConnectionTest, AFailedRenewalLeavesNoToken) {
  // The first sign-in has to succeed, or an empty token at the end would prove nothing.
  service.Token("OLD");
  api.InitConnect();
  service.Reply(R"({"kelto_status_message":"Invalid API Credentials"})");
  api.InitConnect();
  EXPECT_EQ(api.APIAccessToken(), "");
  EXPECT_EQ(api.LastStatus(), aas_ParseError);
}

}  // namespace
}  // namespace kl
