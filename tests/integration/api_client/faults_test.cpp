// Replies that go wrong on the way: each ends as a false result with its outcome, never an
// exception.
#include "api_client_fixture.h"

namespace kl::api_it {
namespace {

class FaultsTest : public ApiClientTest {};

TEST_P(FaultsTest, SpoiltRepliesAreClassified) {
  struct Case {
    Json fault;
    TMainAPIStatus status;
    const char* error_part;
  };
  const Case cases[] = {
      {{{"kind", "not_json"}}, mas_NoKeltoStatusError, "Kelto did not return a status message."},
      {{{"kind", "malformed_json"}}, mas_NoKeltoStatusError, "did not return a status message"},
      // Dropped twice: a request whose reused connection dies unanswered is sent once more on
      // a fresh one, as HTTP clients do.
      {{{"kind", "drop"}, {"times", 2}}, mas_SendError, "HTTP request to "},
      {{{"kind", "http_status"}, {"status", 503}}, mas_SendError, "status 503"},
      {{{"kind", "status_as_string"}}, mas_Success, ""},
      {{{"kind", "no_return_data"}}, mas_ParseError, "Kelto did not return any information."},
      {{{"kind", "status"}, {"status", 330}, {"message", "Email or Phone Alreay in Use"}},
       mas_KeltoStatusError,
       "Email or Phone Already in Use"},
  };
  auto* offers = wrapper.KeltoOffersAPI();
  wrapper.KeltoLoyaltyAPI()->InitConnect();
  for (const auto& c : cases) {
    Json rule = c.fault;
    rule["resource"] = "listOffers";
    if (!rule.contains("times")) rule["times"] = 1;
    Fault(rule);
    EXPECT_EQ(offers->ListOffers(), c.status == mas_Success) << rule.dump();
    EXPECT_EQ(offers->LastMainAPIStatus(), c.status) << rule.dump();
    EXPECT_NE(offers->LastError().find(c.error_part), std::string::npos)
        << rule.dump() << ": " << offers->LastError();
  }
  // The connection recovers from each of them.
  EXPECT_TRUE(offers->ListOffers());
}

TEST_P(FaultsTest, ASlowReplyTimesOut) {
  settings.Timeout = std::chrono::seconds(1);
  wrapper.Initialize(&settings);
  auto* points = wrapper.KeltoPointsAPI();
  ASSERT_TRUE(points->ListPointsEvents({}));
  Fault(
      {{"resource", "listPointsEvents"}, {"kind", "latency"}, {"latency_ms", 3000}, {"times", 1}});
  EXPECT_FALSE(points->ListPointsEvents({}));
  EXPECT_EQ(points->LastMainAPIStatus(), mas_SendError);
  EXPECT_NE(points->LastError().find("timed out"), std::string::npos) << points->LastError();
}

TEST_P(FaultsTest, TypoMembersAndMessagesOfOfferTransactions) {
  auto* offers = wrapper.KeltoOffersAPI();
  Fault({{"resource", "addOfferTransaction"}, {"kind", "typo_member"}, {"times", 1}});
  ASSERT_TRUE(offers->AddOfferTransaction(1001, 1, "001-1-A", "4006381333931", ""))
      << offers->LastError();
  auto units = offers->OfferTransactionsArray();
  ASSERT_FALSE(units.empty());
  EXPECT_EQ(units[0].TransactionStatus, 100);
  EXPECT_EQ(units[0].TransactionStatusMessage, "Success");
}

INSTANTIATE_TEST_SUITE_P(Transports, FaultsTest, ::testing::Bool(), TransportName);

}  // namespace
}  // namespace kl::api_it
