// Replies that go wrong on the way: each ends as a false result with its outcome, never an
// exception.
#include "api/api_exception.h"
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

// The shared token is lost by one facade's failed renewal; the next call of another facade sends
// nothing and must not answer with what its own previous call received.
TEST_P(FaultsTest, ACallThatSentNothingHasNoReply) {
  auto* customers = wrapper.KeltoCustomerAPI();
  ASSERT_TRUE(customers->AddCustomer(1007, "Gina", "Gray", "", "", "", "", "", ""))
      << customers->LastError();
  ASSERT_EQ(customers->NewCustID, "KN000001");
  Control("POST", "/tokens/expire");
  Fault({{"resource", "token"}, {"kind", "status"}, {"status", 220}, {"times", 2}});
  EXPECT_FALSE(wrapper.KeltoOffersAPI()->ListOffers());
  ASSERT_EQ(wrapper.KeltoLoyaltyAPI()->APIAccessToken(), "");

  EXPECT_THROW(
      {
        try {
          customers->AddCustomer(1009, "Hal", "Hill", "", "", "", "", "", "");
        } catch (const EKeltoAPIException& e) {
          EXPECT_STREQ(e.what(),
                       "Parse error: Could not find JSON pair having the name "
                       "\"kelto_customer_id\".");
          throw;
        }
      },
      EKeltoAPIException);
  EXPECT_EQ(customers->NewCustID, "");
  EXPECT_EQ(customers->LastMainAPIStatus(), mas_TokenError);
  EXPECT_EQ(customers->LastError(), "Invalid API Credentials");
  EXPECT_EQ(customers->GetResponseContent(), "");
  EXPECT_EQ(customers->GetResponseJSONText(), "");
  EXPECT_EQ(customers->GetJSONDataParamValue(), "");
  EXPECT_EQ(RequestsOf("addCustomer"), 1);

  // Other operations of the facade report the token failure without an earlier result either.
  ASSERT_TRUE(customers->GetCustomerStatus(1001)) << customers->LastError();
  Control("POST", "/tokens/expire");
  Fault({{"resource", "token"}, {"kind", "status"}, {"status", 220}, {"times", 2}});
  EXPECT_FALSE(wrapper.KeltoOffersAPI()->ListOffers());
  EXPECT_FALSE(customers->GetCustomerStatus(1001));
  EXPECT_EQ(customers->StatusResult().KeltoCustID, "");
  EXPECT_EQ(customers->GetResponseContent(), "");
}

INSTANTIATE_TEST_SUITE_P(Transports, FaultsTest, ::testing::Bool(), TransportName);

}  // namespace
}  // namespace kl::api_it
