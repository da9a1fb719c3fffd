// Request processing over a scripted service: envelope classification, the token and its one
// renewal, "returnData" hand-over and the call log.
#include <gtest/gtest.h>

#include "api/api_log.h"
#include "api/loyalty_program.h"
#include "api/offers_messages.h"
#include "api_test_support.h"
#include "platform/exception.h"

namespace kl {
namespace {

using api_test::CapturedLog;
using api_test::DemoSettings;
using api_test::LogLine;
using api_test::ScriptedService;

// Follows one call through request processing: fetch a token if there is none, send, classify the
// status, renew an expired token once, then load "returnData". The probe opens SendRequest and
// SendAndLoad to the tests under the name "probe", which is both the resource asked for and the
// prefix of the log lines. Send ends with the status, while Load goes on to fill the parser, which
// stays readable after the call. The log tests also pin the level of the lines, as a failing call
// shows at normal level what a good one leaves to debug.
class ProbeFacade : public TKeltoLoyaltyAPILoyaltyProgram {
 public:
  using TKeltoLoyaltyAPILoyaltyProgram::TKeltoLoyaltyAPILoyaltyProgram;
  bool Send(const std::string& params) { return SendRequest("probe", params); }
  bool Load(const std::string& params) { return SendAndLoad("probe", params, parser); }
  TMFGProgramDetailsLiteReturnData parser;
};

constexpr char kOkDetails[] =
    R"({"kelto_status":100,"kelto_status_message":"Success","returnData":)"
    R"({"kelto_mfg_program_id":"OF-REB","program_calculation_type":"Rebate"}})";

// No token is queued here, unlike in a fixture that always signs in: a test either calls SignIn or
// leaves the token missing to see it fetched. The facade is declared after the connection it
// points to, so it is built later and destroyed first.
class RequestProcessingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api.InitSettings(&settings);
    service.Attach(api);
  }
  // Signs in with a scripted token so that the next request goes straight to the resource.
  void SignIn() {
    service.Token("T0");
    api.InitConnect();
    // Forgets the sign-in request, so that requests[0] is the test's own call.
    service.requests.clear();
  }
  TKeltoAPISettings settings = DemoSettings();
  TKeltoLoyaltyAPI api;
  ScriptedService service;
  ProbeFacade facade{&api};
};

TEST_F(RequestProcessingTest, EnvelopeClassification) {
  struct Case {
    const char* reply;
    bool ok;
    TMainAPIStatus status;
    int kelto_status;
    const char* error;
  };
  const char* no_message = "Kelto did not return a status message.";
  // On success the error is empty even if the service sent a message. On a refusal the service's
  // own words win, except that an empty, null or misspelt one gives way to the client's text for
  // that code. A status of -1 means that no whole number could be read, as with "abc" or 12.5.
  const Case cases[] = {
      {R"({"kelto_status":100,"kelto_status_message":"Success"})", true, mas_Success, 100, ""},
      {R"({"kelto_status":"100"})", true, mas_Success, 100, ""},
      {R"({"kelto_status":330})", false, mas_KeltoStatusError, 330,
       "Email or Phone Already in Use"},
      {R"({"kelto_status":"330"})", false, mas_KeltoStatusError, 330,
       "Email or Phone Already in Use"},
      {R"({"kelto_status":330,"kelto_status_message":"Email or Phone Alreay in Use"})", false,
       mas_KeltoStatusError, 330, "Email or Phone Already in Use"},
      {R"({"kelto_status":330,"kelto_status_message":null})", false, mas_KeltoStatusError, 330,
       "Email or Phone Already in Use"},
      {R"({"kelto_status":330,"kelto_status_message":"Own words"})", false, mas_KeltoStatusError,
       330, "Own words"},
      {R"({"kelto_status":999})", false, mas_KeltoStatusError, 999, no_message},
      // An empty message is none: the refusal still reads as one.
      {R"({"kelto_status":500,"kelto_status_message":""})", false, mas_KeltoStatusError, 500,
       no_message},
      {R"({"kelto_status":600,"kelto_status_message":""})", false, mas_KeltoStatusError, 600,
       "Cannot Delete Card has been redeemed"},
      {R"({"kelto_status":100,"kelto_status_message":""})", true, mas_Success, 100, ""},
      // The code reads as 330, but the message table knows only the text "330".
      {R"({"kelto_status":"0330"})", false, mas_KeltoStatusError, 330, no_message},
      {R"({"kelto_status":"abc"})", false, mas_KeltoStatusNotIntegerError, -1, no_message},
      {R"({"kelto_status":12.5,"kelto_status_message":"x"})", false, mas_KeltoStatusNotIntegerError,
       -1, "x"},
      {R"({"kelto_status_message":"Down for maintenance"})", false, mas_NoKeltoStatusError, -1,
       "Down for maintenance"},
      {"<html><body>Service Unavailable</body></html>", false, mas_NoKeltoStatusError, -1,
       no_message},
      {"[100]", false, mas_NoKeltoStatusError, -1, no_message},
  };
  // One token serves all the rows, so a row must not use 250 or 300: those start a renewal, which
  // would take the next scripted reply as its token.
  SignIn();
  for (const auto& c : cases) {
    service.Reply(c.reply);
    EXPECT_EQ(facade.Send("{}"), c.ok) << c.reply;
    EXPECT_EQ(facade.LastMainAPIStatus(), c.status) << c.reply;
    EXPECT_EQ(facade.LastKeltoStatus(), c.kelto_status) << c.reply;
    EXPECT_EQ(facade.LastError(), c.error) << c.reply;
    // The raw reply is kept whatever the outcome, even when it is not JSON.
    EXPECT_EQ(facade.GetResponseContent(), c.reply);
  }
}

TEST_F(RequestProcessingTest, RequestCarriesTokenVerbatimAndJsonData) {
  SignIn();
  service.Reply(R"({"kelto_status":100})");
  service.Reply(R"({"kelto_status":100})");
  facade.Send(R"({"customerID":42,"x":"a b&c"})");
  // Empty parameters send no "jsonData" at all, and the value of the call before must not linger
  // in the facade.
  facade.Send("");
  ASSERT_EQ(service.requests.size(), 2u);
  EXPECT_EQ(service.requests[0].resource, "probe");
  // The header is the token's type, as the service spelt it, followed by the token.
  EXPECT_EQ(api_test::Header(service.requests[0], "Authorization"), "bearer T0");
  // The space and the ampersand are still unescaped at this point: the request holds the plain
  // value.
  EXPECT_EQ(service.requests[0].query,
            (HttpFields{{"jsonData", R"({"customerID":42,"x":"a b&c"})"}}));
  EXPECT_TRUE(service.requests[1].query.empty());
  EXPECT_EQ(facade.GetJSONDataParamValue(), "");
}

TEST_F(RequestProcessingTest, ExpiredTokenIsRenewedOnceAndTheCallRepeated) {
  CapturedLog log(logDEBUG);
  SignIn();
  service.Reply(R"({"kelto_status":300,"kelto_status_message":"Token Expired"})");
  service.Token("T1");
  service.Reply(kOkDetails);
  EXPECT_TRUE(facade.Load("{}"));
  // Request 0 is the refused call, 1 asks for the token and 2 repeats the call. The token T1 in
  // the last one shows that it was built anew and not sent again as it was.
  ASSERT_EQ(service.requests.size(), 3u);
  EXPECT_EQ(service.requests[1].resource, "token");
  EXPECT_EQ(api_test::Header(service.requests[2], "Authorization"), "bearer T1");
  EXPECT_EQ(facade.parser.Result.ProgramCalculationType, "Rebate");
  EXPECT_EQ(facade.LastMainAPIStatus(), mas_Success);
  const std::string expired = R"({"kelto_status":300,"kelto_status_message":"Token Expired"})";
  // The three lines of the refused call are at normal level because it failed; the renewal and the
  // repeated call went well and stay at debug. The token reply's text is replaced below, as the
  // connection's copy holds the token in the clear.
  std::vector<LogLine> expected = {
      {"probe-CALL: {}", logNORMAL},
      {"probe-RESPONSE: " + expired, logNORMAL},
      {"probe-RESPONSE FAILED WITH STATUS CODE: 300", logNORMAL},
      {"probe-TOKEN CALL", logDEBUG},
      {"probe-TOKEN RESPONSE: " + api.LastResponse(), logDEBUG},
      {"probe-TOKEN SUCCEEDED", logDEBUG},
      {"probe-CALL: {}", logDEBUG},
      {"probe-RESPONSE: " + std::string(kOkDetails), logDEBUG},
      {"probe-RESPONSE SUCCEEDED", logDEBUG},
      {"probe-LOAD DATA SUCCEEDED", logDEBUG},
  };
  // The token reply, indented, with its token masked.
  expected[4].text = "probe-TOKEN RESPONSE: " +
                     MaskAccessTokens(ParseJson(R"({"access_token":"T1","token_type":"bearer",)"
                                                R"("created":1700000000,"expires":3600})")
                                          ->Indented());
  EXPECT_EQ(log.lines, expected);
  // The expected line was made with the same masking function, so a fault in it would pass the
  // comparison above. These two checks look at the text itself.
  EXPECT_NE(log.lines[4].text.find("\"access_token\": \"********\""), std::string::npos)
      << log.lines[4].text;
  EXPECT_EQ(log.lines[4].text.find("T1"), std::string::npos);
}

TEST_F(RequestProcessingTest, ASecondExpiryIsReportedAsAStatusError) {
  SignIn();
  // Code 250 starts a renewal just as 300 does.
  service.Reply(R"({"kelto_status":250})");
  service.Token("T1");
  service.Reply(R"({"kelto_status":300})");
  EXPECT_FALSE(facade.Send("{}"));
  // Call, token and repeated call make three. The second refusal ends the operation, so a service
  // that refuses each new token cannot keep it going round.
  EXPECT_EQ(service.requests.size(), 3u);
  EXPECT_EQ(facade.LastMainAPIStatus(), mas_KeltoStatusError);
  EXPECT_EQ(facade.LastKeltoStatus(), 300);
  // The last reply had no message, so the text comes from the client's own table.
  EXPECT_EQ(facade.LastError(), "Token Expired");
}

TEST_F(RequestProcessingTest, FailedRenewalIsATokenError) {
  CapturedLog log(logNORMAL);
  SignIn();
  service.Reply(R"({"kelto_status":300})");
  service.Reply(R"({"kelto_status":220,"kelto_status_message":"Invalid API Credentials"})");
  EXPECT_FALSE(facade.Send("{}"));
  EXPECT_EQ(facade.LastMainAPIStatus(), mas_TokenError);
  // Neither the 300 that started the renewal nor the 220 in the token reply is reported as the
  // call's status: the repeated call never took place.
  EXPECT_EQ(facade.LastKeltoStatus(), -1);
  EXPECT_EQ(facade.LastError(), "Invalid API Credentials");
  // Three lines for the refused call and three for the renewal. The token lines, at debug when all
  // goes well, reach normal level because the renewal failed.
  ASSERT_EQ(log.lines.size(), 6u);
  EXPECT_EQ(log.lines[3].text, "probe-TOKEN CALL");
  EXPECT_EQ(log.lines[4].text.rfind("probe-TOKEN RESPONSE: {", 0), 0u);
  EXPECT_EQ(log.lines[5].text, "probe-TOKEN DATA FAIL: Invalid API Credentials");
}

// The log's form of a lost connection: the sentence the cashier reads, then in brackets the text
// the scripted service raised.
const std::string kLost =
    "The connection to Kelto Loyalty was lost before it answered. [connection dropped]";

// A token request whose reply is lost is asked once more before the call gives up.
TEST_F(RequestProcessingTest, MissingTokenIsFetchedFirst) {
  CapturedLog log(logNORMAL);
  service.Reply("!drop");
  service.Reply("!drop");
  EXPECT_FALSE(facade.Send("{}"));
  EXPECT_EQ(facade.LastMainAPIStatus(), mas_TokenError);
  // There is no "probe-CALL" line, since without a token the resource itself is never asked for.
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"probe-TOKEN CALL", "probe-TOKEN FAIL: " + kLost,
                                      "probe-TOKEN CALL", "probe-TOKEN FAIL: " + kLost}));
  // The failure is not remembered: the next call on the same facade asks for a token again.
  service.Token("T2");
  service.Reply(R"({"kelto_status":100})");
  EXPECT_TRUE(facade.Send("{}"));
  EXPECT_EQ(api_test::Header(service.requests.back(), "Authorization"), "bearer T2");
}

TEST_F(RequestProcessingTest, MissingSettingsPassOutOfTheOperation) {
  TKeltoLoyaltyAPI bare;
  ProbeFacade probe(&bare);
  // Only failures of the service become a status; missing settings raise through the operation to
  // its caller.
  EXPECT_THROW(probe.Send("{}"), EProgrammerNotFound);
}

TEST_F(RequestProcessingTest, SendFailureIsLoggedWithItsMessage) {
  CapturedLog log(logNORMAL);
  SignIn();
  service.Reply("!drop");
  EXPECT_FALSE(facade.Send(R"({"a":1})"));
  EXPECT_EQ(facade.LastMainAPIStatus(), mas_SendError);
  // The cashier reads plain words; the log keeps the client's own text beside them.
  EXPECT_EQ(facade.LastError(), "The connection to Kelto Loyalty was lost before it answered.");
  // One call and one failure: unlike a lost token request, the operation itself is not sent a
  // second time.
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{R"(probe-CALL: {"a":1})", "probe-CALL FAIL: " + kLost}));
}

TEST_F(RequestProcessingTest, ReplyWithoutReturnDataFailsAndShowsTheCall) {
  CapturedLog log(logNORMAL);
  SignIn();
  service.Reply(R"({"kelto_status":100})");
  EXPECT_FALSE(facade.Load("{}"));
  // The envelope was a success, but the missing data turns the outcome of the whole call into a
  // parse error.
  EXPECT_EQ(facade.LastMainAPIStatus(), mas_ParseError);
  EXPECT_EQ(facade.LastError(), "Kelto did not return any information.");
  // The reply and its success line would be at debug had the load gone well. They are written at
  // normal level here so that the failure can be read together with the call that led to it.
  EXPECT_EQ(log.lines,
            (std::vector<LogLine>{
                {"probe-CALL: {}", logNORMAL},
                {R"(probe-RESPONSE: {"kelto_status":100})", logNORMAL},
                {"probe-RESPONSE SUCCEEDED", logNORMAL},
                {"probe-RETURN DATA FAIL: Kelto did not return any information.", logNORMAL},
            }));
}

TEST_F(RequestProcessingTest, DebugLoggingDoesNotRepeatTheCallLinesOfAFailedLoad) {
  CapturedLog log(logDEBUG);
  SignIn();
  // The data lacks "program_calculation_type", so the load fails partway, after the id has been
  // read.
  service.Reply(R"({"kelto_status":100,"returnData":{"kelto_mfg_program_id":"X"}})");
  EXPECT_FALSE(facade.Load("{}"));
  EXPECT_EQ(facade.LastError(),
            "Parse error: Could not find JSON pair having the name "
            "\"program_calculation_type\".");
  // Call, reply, success and load failure. At debug level the first three are in the log already,
  // so the failure adds only its own line.
  ASSERT_EQ(log.lines.size(), 4u);
  EXPECT_EQ(log.lines[2], (LogLine{"probe-RESPONSE SUCCEEDED", logDEBUG}));
  EXPECT_EQ(log.lines[3].text, "probe-LOAD DATA FAIL: " + facade.LastError());
  // What was read before the fault stays in the result, so a caller must not use it without
  // checking the return value.
  EXPECT_EQ(facade.parser.Result.KeltoMFGProgramID, "X");
}

TEST_F(RequestProcessingTest, ReturnDataOfAFailedCallIsKeptForTheCaller) {
  SignIn();
  service.Reply(R"({"kelto_status":625,"returnData":{"kelto_customer_id":"KC1"}})");
  EXPECT_FALSE(facade.Load("{}"));
  // Stops the test here when there is no data, as the next line goes through the pointer.
  ASSERT_NE(facade.parser.LastReturnData(), nullptr);
  EXPECT_EQ(facade.parser.LastReturnData()->Find("kelto_customer_id")->text(), "KC1");
  service.Reply(R"({"kelto_status":310})");
  EXPECT_FALSE(facade.Load("{}"));
  // A reply without data resets the pointer, so data from an earlier refusal is never taken for
  // this one's; a caller has to read it before the next call.
  EXPECT_EQ(facade.parser.LastReturnData(), nullptr);
}

}  // namespace
}  // namespace kl
