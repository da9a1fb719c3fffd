// Signing in, renewing an expired token, and keeping one connection open.
#include "api_client_fixture.h"
#include "platform/exception.h"

namespace kl::api_it {
namespace {

class ConnectionTest : public ApiClientTest {};

TEST_P(ConnectionTest, SignsInWithTheStoresCredentials) {
  TKeltoLoyaltyAPI* api = wrapper.KeltoLoyaltyAPI();
  api->InitConnect();
  EXPECT_EQ(api->LastStatus(), aas_Success) << api->LastError;
  EXPECT_EQ(api->APIAccessToken().rfind("SIMTOKEN", 0), 0u);
  EXPECT_EQ(api->APITokenType(), "bearer");
  // The times count in days: 1.0 / 24 is one hour, and the tolerance of 1e-6 is about 0.09
  // seconds.
  EXPECT_NEAR(api->TokenExpires() - api->TokenCreated(), 1.0 / 24, 1e-6);
}

TEST_P(ConnectionTest, BadCredentialsLeaveTheServicesExplanation) {
  // SetUp has already initialized the wrapper and this test does not do so again, so signing in
  // must use the password as it stands at that moment.
  settings.Password = "wrong";
  TKeltoLoyaltyAPI* api = wrapper.KeltoLoyaltyAPI();
  api->InitConnect();
  EXPECT_EQ(api->LastStatus(), aas_ParseError);
  EXPECT_EQ(api->LastError, "Invalid API Credentials");
  EXPECT_EQ(api->APIAccessToken(), "");
  EXPECT_FALSE(wrapper.KeltoOffersAPI()->ListOffers());
  EXPECT_EQ(wrapper.KeltoOffersAPI()->LastMainAPIStatus(), mas_TokenError);
  // The operation ends at the token step, so its own request never reaches the service.
  EXPECT_EQ(RequestsOf("listOffers"), 0);
}

TEST_P(ConnectionTest, MissingSettingsRaiseBeforeAnyRequest) {
  settings.Password.clear();
  EXPECT_THROW(wrapper.KeltoPointsAPI()->ListPointsEvents({}), EProgrammerNotFound);
  // Control requests stay out of requests_total, or the reset and this very read could spoil the
  // zero.
  EXPECT_EQ(Counters()["requests_total"], 0);
}

TEST_P(ConnectionTest, AnUntrustedServerIsRefused) {
  if (!tls()) GTEST_SKIP() << "plain HTTP has no certificate to check";
  settings.CABundle = "/etc/ssl/certs/ca-certificates.crt";  // lacks the test CA
  wrapper.Initialize(&settings);
  TKeltoLoyaltyAPI* api = wrapper.KeltoLoyaltyAPI();
  api->InitConnect();
  EXPECT_EQ(api->LastStatus(), aas_SendError);
  EXPECT_EQ(api->LastError, "Kelto Loyalty is not reachable.");
  EXPECT_NE(api->LastErrorDetail.find("certificate"), std::string::npos) << api->LastErrorDetail;
  // The certificate is refused during the handshake, before an HTTP request could be sent and
  // counted.
  EXPECT_EQ(Counters()["requests_total"], 0);
}

TEST_P(ConnectionTest, AnExpiredTokenIsRenewedOnceWithTheLogInOrder) {
  auto* offers = wrapper.KeltoOffersAPI();
  ASSERT_TRUE(offers->ListOffers()) << offers->LastError();
  Control("POST", "/tokens/expire");
  // Capturing starts after the first sign-in and the forced expiry, so the log holds only the
  // lines of the call under test.
  CapturedLog log(logNORMAL);
  ASSERT_TRUE(offers->LoadMFGProgramDetailsLite("OF-REB")) << offers->LastError();
  EXPECT_EQ(offers->MFGProgramDetailsLite().ProgramCalculationType, "Rebate");
  // One token came with ListOffers and one with the renewal. The details request likewise went out
  // twice: refused with 300, then repeated with the new token.
  EXPECT_EQ(RequestsOf("token"), 2);
  EXPECT_EQ(RequestsOf("mfgProgramDetails"), 2);
  // Debug logging off: the failed first call only, then nothing of the renewal's success.
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0].first, R"(mfgProgramDetails-CALL: {"kelto_program_id":"OF-REB"})");
  // Only the start of the reply is compared, since rfind with position 0 matches nowhere else.
  EXPECT_EQ(log.lines[1].first.rfind("mfgProgramDetails-RESPONSE: {\"kelto_status\":300", 0), 0u)
      << log.lines[1].first;
  EXPECT_EQ(log.lines[2].first, "mfgProgramDetails-RESPONSE FAILED WITH STATUS CODE: 300");
}

TEST_P(ConnectionTest, TheRenewalShowsInTheDebugLogWithTheTokenMasked) {
  auto* points = wrapper.KeltoPointsAPI();
  ASSERT_TRUE(points->ListPointsEvents({}));
  // Copied before the expiry because the renewal replaces it. The loop below looks for both this
  // token and the new one in every line.
  std::string token = wrapper.KeltoLoyaltyAPI()->APIAccessToken();
  Control("POST", "/tokens/expire");
  CapturedLog log(logDEBUG);
  ASSERT_TRUE(points->ListPointsEvents({}));
  std::vector<std::string> texts;
  for (const auto& [text, level] : log.lines) {
    // Keeps what precedes the first colon, so "listPointsEvents-RESPONSE FAILED WITH STATUS CODE:
    // 300" loses its number; a line without a colon stays whole.
    texts.push_back(text.substr(0, text.find(':')));
    EXPECT_EQ(text.find(token), std::string::npos) << text;
    EXPECT_EQ(text.find(wrapper.KeltoLoyaltyAPI()->APIAccessToken()), std::string::npos) << text;
    EXPECT_EQ(text.find(settings.Password), std::string::npos) << text;
  }
  EXPECT_EQ(texts,
            (std::vector<std::string>{
                "listPointsEvents-CALL", "listPointsEvents-RESPONSE",
                "listPointsEvents-RESPONSE FAILED WITH STATUS CODE", "listPointsEvents-TOKEN CALL",
                "listPointsEvents-TOKEN RESPONSE", "listPointsEvents-TOKEN SUCCEEDED",
                "listPointsEvents-CALL", "listPointsEvents-RESPONSE",
                "listPointsEvents-RESPONSE SUCCEEDED", "listPointsEvents-LOAD DATA SUCCEEDED"}));
  // Index 4 is the "TOKEN RESPONSE" line in the list above, the one where the service hands out
  // the new token.
  EXPECT_NE(log.lines[4].first.find("\"access_token\": \"********\""), std::string::npos);
}

TEST_P(ConnectionTest, ASecondExpiryIsAStatusError) {
  auto* offers = wrapper.KeltoOffersAPI();
  wrapper.KeltoLoyaltyAPI()->InitConnect();
  // Two refusals are needed: the first triggers the renewal and the second meets the repeated
  // request. With one, the repeat would succeed. Signing in beforehand makes the token count 2,
  // one for that and one for the renewal.
  Fault({{"resource", "listOffers"}, {"kind", "status"}, {"status", 300}, {"times", 2}});
  EXPECT_FALSE(offers->ListOffers());
  EXPECT_EQ(offers->LastMainAPIStatus(), mas_KeltoStatusError);
  EXPECT_EQ(offers->LastKeltoStatus(), 300);
  EXPECT_EQ(offers->LastError(), "Token Expired");
  EXPECT_EQ(RequestsOf("token"), 2);
  EXPECT_EQ(RequestsOf("listOffers"), 2);
}

TEST_P(ConnectionTest, SequentialOperationsShareTheConnection) {
  auto* offers = wrapper.KeltoOffersAPI();
  auto* points = wrapper.KeltoPointsAPI();
  for (int i = 0; i < 50; ++i) {
    // Even rounds list offers and odd ones list rewards, 25 each, so the connection has to be
    // shared between two facades and not just reused within one.
    ASSERT_TRUE(i % 2 == 0 ? offers->ListOffers() : points->ListPointsRewards({}));
  }
  Json counters = Counters();
  long requests = counters["requests_total"];
  long connections = counters["connections_accepted"];
  // Fifty operations and a single token request, which also shows that the facades share the
  // token.
  EXPECT_EQ(requests, 51);
  // One connection for the fifty operations and their token, one for the counters read.
  EXPECT_EQ(connections, 2) << counters.dump();
  if (tls()) {
    // The control client speaks TLS as well, so both connections shake hands; a higher count would
    // mean extra handshakes.
    EXPECT_EQ(counters["tls_handshakes"], connections);
  }
}

// Bool() runs each test with false and then true, named Http and Https by TransportName.
INSTANTIATE_TEST_SUITE_P(Transports, ConnectionTest, ::testing::Bool(), TransportName);

}  // namespace
}  // namespace kl::api_it
