// Replies that go wrong on the way: each ends as a false result with its outcome, never an
// exception.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "api/api_exception.h"
#include "api/service_reachability.h"
#include "api_client_fixture.h"

namespace kl::api_it {
namespace {

class FaultsTest : public ApiClientTest {};

// A server that never takes a connection: its accept queue is full, so further connections are
// not answered at all, as with a network that drops the packets.
class BlackHole {
 public:
  BlackHole() {
    listener_ = Socket();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&addr), size) != 0 ||
        listen(listener_, 0) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
      ADD_FAILURE() << "no listening socket";
    }
    port_ = ntohs(addr.sin_port);
    for (int i = 0; i < 3; ++i) {
      fillers_.push_back(Socket());
      // Fills the backlog: whether each is taken does not matter, only that the next waits.
      static_cast<void>(connect(fillers_.back(), reinterpret_cast<sockaddr*>(&addr), size));
    }
  }
  ~BlackHole() {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/json"; }

 private:
  static int Socket() { return socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0); }
  int listener_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

TEST_P(FaultsTest, SpoiltRepliesAreClassified) {
  struct Case {
    Json fault;
    TMainAPIStatus status;
    const char* error_part;
  };
  const Case cases[] = {
      {{{"kind", "not_json"}}, mas_NoKeltoStatusError, "Kelto did not return a status message."},
      {{{"kind", "malformed_json"}}, mas_NoKeltoStatusError, "did not return a status message"},
      {{{"kind", "drop"}}, mas_SendError, "was lost before it answered"},
      {{{"kind", "http_status"}, {"status", 503}}, mas_SendError, "had a problem"},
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

// Every call is a GET, but many change the service's state: a request whose connection dies
// before a reply is never sent again, whether or not the service processed it. The call fails,
// the effect is there at most once, and the same client goes on over a fresh connection.
TEST_P(FaultsTest, ALostConnectionNeverSendsARequestTwice) {
  auto* points = wrapper.KeltoPointsAPI();
  auto* cards = wrapper.KeltoFreqBuyerAPI();
  auto* offers = wrapper.KeltoOffersAPI();
  struct Case {
    const char* resource;
    const char* activity;  // the state dump's list that grows by one with each effect
    TKeltoLoyaltyAPILoyaltyProgram* api;
    std::function<bool(const std::string& transaction_id)> call;
  };
  const Case cases[] = {
      {"addPointsByDollar", "points_transactions", points,
       [&](const std::string&) { return points->AddPointsByDollar(1001, 25.0); }},
      {"addTransaction", "punches", cards,
       [&](const std::string& id) { return cards->AddTransaction(1002, 1, id, "012345678905"); }},
      {"addOfferTransaction", "offer_units", offers,
       [&](const std::string& id) {
         return offers->AddOfferTransaction(1001, 1, id, "4006381333931", "OF-REB");
       }},
  };
  auto activity = [this](const char* list) { return Control("GET", "/state")[list].size(); };
  int receipt = 0;
  auto next_id = [&receipt] { return "001-" + std::to_string(++receipt) + "-A"; };
  for (const auto& c : cases) {
    for (bool after_processing : {true, false}) {
      std::string where = std::string(c.resource) + (after_processing ? " after" : " before");
      // This call opens the connection the faulty one reuses.
      ASSERT_TRUE(c.call(next_id())) << where << ": " << c.api->LastError();
      long requests = RequestsOf(c.resource);
      std::size_t effects = activity(c.activity);
      Fault({{"resource", c.resource},
             {"kind", "drop"},
             {"after_processing", after_processing},
             {"times", 1}});

      EXPECT_FALSE(c.call(next_id())) << where;
      EXPECT_EQ(c.api->LastMainAPIStatus(), mas_SendError) << where;
      EXPECT_NE(c.api->LastError().find("was lost before it answered"), std::string::npos)
          << where << ": " << c.api->LastError();
      EXPECT_NE(c.api->LastErrorDetail().find("HTTP request to "), std::string::npos)
          << where << ": " << c.api->LastErrorDetail();
      EXPECT_EQ(RequestsOf(c.resource), requests + 1) << where;
      EXPECT_EQ(activity(c.activity), effects + (after_processing ? 1 : 0)) << where;

      EXPECT_TRUE(c.call(next_id())) << where << ": " << c.api->LastError();
      EXPECT_EQ(RequestsOf(c.resource), requests + 2) << where;
    }
  }
}

// The other side of sending once: a connection the service closed while it was idle is
// replaced before anything is sent on it, and the call goes through unnoticed.
TEST_P(FaultsTest, AConnectionClosedWhileIdleIsReplaced) {
  auto* points = wrapper.KeltoPointsAPI();
  ASSERT_TRUE(points->AddPointsByDollar(1001, 25.0)) << points->LastError();
  std::size_t effects = Control("GET", "/state")["points_transactions"].size();
  ASSERT_GE(Control("POST", "/connections/drop")["dropped"].get<long>(), 1);

  EXPECT_TRUE(points->AddPointsByDollar(1001, 25.0)) << points->LastError();
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 2);
  EXPECT_EQ(Control("GET", "/state")["points_transactions"].size(), effects + 1);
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
  EXPECT_EQ(points->LastError(), "Kelto Loyalty did not answer in time.");
  EXPECT_NE(points->LastErrorDetail().find("timed out"), std::string::npos)
      << points->LastErrorDetail();
}

// After a failure of the network the service counts as unreachable: the next requests fail at
// once without going out, and a check in the background finds it back.
TEST_P(FaultsTest, AnUnreachableServiceIsNotAskedUntilACheckFindsItBack) {
  TServiceReachability& reachability = TServiceReachability::Instance();
  reachability.SetTimes({std::chrono::milliseconds(50), std::chrono::milliseconds(200)});
  settings.Timeout = std::chrono::milliseconds(500);
  settings.ConnectTimeout = std::chrono::milliseconds(300);
  wrapper.Initialize(&settings);
  auto* points = wrapper.KeltoPointsAPI();
  ASSERT_TRUE(points->ListPointsEvents({}));
  Fault({{"kind", "stall"}});
  EXPECT_FALSE(points->ListPointsEvents({}));
  EXPECT_EQ(points->LastError(), "Kelto Loyalty did not answer in time.");
  const long sent = RequestsOf("listPointsEvents");
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(points->ListPointsEvents({}));
    EXPECT_EQ(points->LastMainAPIStatus(), mas_NotSent);
    EXPECT_EQ(points->LastError(), "Kelto Loyalty is not reachable.");
  }
  EXPECT_EQ(RequestsOf("listPointsEvents"), sent);
  // The checks meet the stall as well: still unreachable a few checks later.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_TRUE(reachability.IsUnreachable(settings.APIBaseURL));
  Control("POST", "/faults/clear");
  for (int i = 0; i < 2000 && reachability.IsUnreachable(settings.APIBaseURL); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_FALSE(reachability.IsUnreachable(settings.APIBaseURL));
  EXPECT_TRUE(points->ListPointsEvents({})) << points->LastError();
  reachability.Reset();
}

// Reaching the service has its own, short time-out: a service that does not answer the
// connection is given up on long before the reply time-out would end.
TEST_P(FaultsTest, AServiceThatCannotBeReachedFailsWithinTheConnectTimeOut) {
  if (tls()) GTEST_SKIP() << "the connection is never made, so TLS does not come into it";
  BlackHole hole;
  settings.APIBaseURL = hole.URL();
  settings.Timeout = std::chrono::seconds(30);
  settings.ConnectTimeout = std::chrono::milliseconds(300);
  wrapper.Initialize(&settings);
  auto* points = wrapper.KeltoPointsAPI();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(points->ListPointsEvents({}));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(points->LastMainAPIStatus(), mas_NotSent);
  EXPECT_EQ(points->LastError(), "Kelto Loyalty is not reachable.");
  // Two token attempts at most, each bounded by the connect time-out, not the reply's 30 s.
  EXPECT_LT(seconds, 10.0);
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
