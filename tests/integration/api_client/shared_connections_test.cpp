// Connections of one store account share one token and come back from the pool: the service is
// asked for a token once per account, not once per receipt, catalogue load or thread.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "api/connection_pool.h"
#include "api/shared_token.h"
#include "api_client_fixture.h"
#include "../../support/fresh_connections.h"

namespace kl::api_it {
namespace {

class SharedConnectionsTest : public ApiClientTest {
 protected:
  // Waits for a state another thread brings about; the bound only keeps a broken build from
  // hanging the suite.
  static bool Eventually(const std::function<bool()>& reached) {
    for (int i = 0; i < 2000; ++i) {
      if (reached()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return reached();
  }
  // Between the cases of a table, as between tests: the fixture's wrapper lets its connection go
  // first, or it would come back from the pool with its connection and token.
  void StartAfresh() {
    wrapper.Initialize(nullptr);
    Control("POST", "/reset");
    test::ForgetServiceConnections();
  }
  // Each read of the counters comes over a connection of its own, counted before it reads.
  long Accepted() { return Counters()["connections_accepted"].get<long>(); }
};

TEST_P(SharedConnectionsTest, ConnectionsOfOneAccountShareItsToken) {
  const auto same = [](TKeltoAPISettings&) {};
  struct Case {
    const char* name;
    bool sign_in_first;  // as the configuration's sign-in does, instead of a first call
    Json first_fault;    // null: none
    std::function<void(TKeltoAPISettings&)> second;
    long tokens;
    long calls;
    bool second_ok;
  };
  const Json refused = {{"resource", "token"}, {"kind", "status"}, {"status", 220}, {"times", 1}};
  const Case cases[] = {
      {"same account", false, nullptr, same, 1, 2, true},
      {"same account after a sign-in", true, nullptr, same, 1, 1, true},
      // A sign-in that failed leaves nothing to share.
      {"first refused", false, refused, same, 2, 1, true},
      // A token must not let a wrong password in.
      {"wrong password", false, nullptr, [](TKeltoAPISettings& s) { s.Password = "Wrong001!"; }, 2,
       1, false},
      {"other store", false, nullptr,
       [](TKeltoAPISettings& s) {
         s.Username = "store002";
         s.Password = "Demo002!";
       },
       2, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    wrapper.Initialize(&settings);
    if (!c.first_fault.is_null()) Fault(c.first_fault);
    if (c.sign_in_first) {
      wrapper.KeltoLoyaltyAPI()->InitConnect();
    } else {
      EXPECT_EQ(wrapper.KeltoOffersAPI()->ListOffers(), c.first_fault.is_null());
    }
    TKeltoAPISettings other_settings = settings;
    c.second(other_settings);
    TKeltoLoyaltyAPIWrapper other;
    other.Initialize(&other_settings);
    auto* offers = other.KeltoOffersAPI();
    EXPECT_EQ(offers->ListOffers(), c.second_ok) << offers->LastError();
    EXPECT_EQ(RequestsOf("token"), c.tokens);
    EXPECT_EQ(RequestsOf("listOffers"), c.calls);
    EXPECT_EQ(
        other.KeltoLoyaltyAPI()->APIAccessToken() == wrapper.KeltoLoyaltyAPI()->APIAccessToken(),
        c.tokens == 1);
  }
}

TEST_P(SharedConnectionsTest, ATokenFromTheShareIsNoTokenCallInTheLog) {
  ASSERT_TRUE(wrapper.KeltoOffersAPI()->ListOffers());
  TKeltoLoyaltyAPIWrapper other;
  other.Initialize(&settings);
  {
    CapturedLog normal(logNORMAL);
    ASSERT_TRUE(other.KeltoOffersAPI()->ListOffers());
    EXPECT_TRUE(normal.lines.empty()) << normal.lines.front().first;
  }
  TKeltoLoyaltyAPIWrapper third;
  third.Initialize(&settings);
  CapturedLog debug(logDEBUG);
  ASSERT_TRUE(third.KeltoOffersAPI()->ListOffers());
  std::vector<std::string> texts;
  for (const auto& [text, level] : debug.lines) {
    texts.push_back(text.substr(0, text.find(':')));
    EXPECT_EQ(text.find(third.KeltoLoyaltyAPI()->APIAccessToken()), std::string::npos) << text;
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"listOffers-TOKEN SHARED", "listOffers-CALL",
                                             "listOffers-RESPONSE", "listOffers-RESPONSE SUCCEEDED",
                                             "listOffers-LOAD DATA SUCCEEDED"}));
  EXPECT_EQ(debug.lines.front().second, logDEBUG);
}

// Every token expires at once: the first connection to meet the refusal asks for a new one, the
// other takes it before its next call instead of being refused as well. When the new one cannot
// be had, the refused token is signed with no more: the other asks for one itself.
TEST_P(SharedConnectionsTest, AnExpiredTokenIsRenewedOnceForTheAccount) {
  struct Case {
    const char* name;
    Json renewal_fault;  // null: none
    bool first_ok;
    long tokens;  // after the expiry
    long calls;
  };
  const Case cases[] = {
      // The refused call and its repetition, and the other's one call.
      {"renewed", nullptr, true, 1, 3},
      {"renewal refused",
       {{"resource", "token"}, {"kind", "status"}, {"status", 220}, {"times", 1}},
       false,
       2,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    wrapper.Initialize(&settings);
    TKeltoLoyaltyAPIWrapper other;
    other.Initialize(&settings);
    ASSERT_TRUE(wrapper.KeltoOffersAPI()->ListOffers());
    ASSERT_TRUE(other.KeltoOffersAPI()->ListOffers());
    ASSERT_EQ(RequestsOf("token"), 1);
    Control("POST", "/tokens/expire");
    if (!c.renewal_fault.is_null()) Fault(c.renewal_fault);
    EXPECT_EQ(wrapper.KeltoOffersAPI()->ListOffers(), c.first_ok)
        << wrapper.KeltoOffersAPI()->LastError();
    EXPECT_TRUE(other.KeltoOffersAPI()->ListOffers()) << other.KeltoOffersAPI()->LastError();
    EXPECT_EQ(RequestsOf("token"), 1 + c.tokens);
    EXPECT_EQ(RequestsOf("listOffers"), 2 + c.calls);
  }
}

// Two calls refused at once, as from two threads: the one whose refusal comes second finds the
// token replaced already and takes the replacement.
TEST_P(SharedConnectionsTest, ARefusedTokenReplacedMeanwhileIsTakenNotFetchedAgain) {
  TKeltoLoyaltyAPIWrapper other;
  other.Initialize(&settings);
  TKeltoLoyaltyAPI& first = *wrapper.KeltoLoyaltyAPI();
  TKeltoLoyaltyAPI& second = *other.KeltoLoyaltyAPI();
  first.ConnectShared();
  second.ConnectShared();
  ASSERT_EQ(second.APIAccessToken(), first.APIAccessToken());
  first.RenewShared();
  second.RenewShared();
  EXPECT_EQ(second.LastStatus(), aas_Success) << second.LastError;
  EXPECT_TRUE(second.TokenShared());
  EXPECT_EQ(second.APIAccessToken(), first.APIAccessToken());
  EXPECT_EQ(RequestsOf("token"), 2);
}

// A connection that needs the token while another one's token request is under way waits for
// that reply instead of sending its own; here the reply is held until the second one waits.
TEST_P(SharedConnectionsTest, ConnectionsNeedingATokenAtOnceShareOneRequest) {
  TKeltoLoyaltyAPIWrapper other;
  other.Initialize(&settings);
  const TTokenAccount account = TokenAccountOf(settings);
  Fault({{"resource", "token"}, {"kind", "stall"}});
  std::atomic<bool> first_ok{false};
  std::atomic<bool> second_ok{false};
  std::thread first([&] { first_ok = wrapper.KeltoOffersAPI()->ListOffers(); });
  EXPECT_TRUE(Eventually([&] { return Counters()["requests_held"].get<long>() == 1; }));
  std::thread second([&] { second_ok = other.KeltoPointsAPI()->ListPointsEvents({}); });
  EXPECT_TRUE(Eventually([&] { return TSharedTokens::Instance().Waiting(account) == 1; }));
  EXPECT_EQ(Counters()["requests_held"].get<long>(), 1) << "the second sent a request of its own";
  // The held request is let go without a reply: a lost token reply, asked once more by both,
  // again as one request.
  Control("POST", "/faults/clear");
  first.join();
  second.join();
  EXPECT_TRUE(first_ok);
  EXPECT_TRUE(second_ok);
  EXPECT_EQ(RequestsOf("token"), 2);
  EXPECT_EQ(other.KeltoLoyaltyAPI()->APIAccessToken(), wrapper.KeltoLoyaltyAPI()->APIAccessToken());
}

// Receipt after receipt initializes its wrapper anew: the same connection and token serve them
// while the settings stay alike; a connection set up otherwise is a connection of its own, the
// token still the account's.
TEST_P(SharedConnectionsTest, ReceiptsOneAfterAnotherReuseAPooledConnection) {
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> timeouts;  // one receipt each
    long connections;
  };
  using std::chrono::milliseconds;
  const Case cases[] = {
      {"alike", {milliseconds(10000), milliseconds(10000), milliseconds(10000)}, 1},
      {"another time-out between",
       {milliseconds(10000), milliseconds(11000), milliseconds(10000)},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartAfresh();
    const long before = Accepted();
    std::vector<TKeltoAPISettings> receipts(c.timeouts.size(), settings);
    for (std::size_t i = 0; i < receipts.size(); ++i) {
      receipts[i].Timeout = c.timeouts[i];
      wrapper.Initialize(&receipts[i]);
      ASSERT_TRUE(wrapper.KeltoOffersAPI()->ListOffers()) << wrapper.KeltoOffersAPI()->LastError();
    }
    wrapper.Initialize(&settings);
    EXPECT_EQ(Accepted() - before - 1, c.connections);
    EXPECT_EQ(RequestsOf("token"), 1);
  }
}

TEST_P(SharedConnectionsTest, ASharedConnectionGoesBackOnlyWhenItsLastHolderDropsIt) {
  TConnectionPool& pool = TConnectionPool::Instance();
  auto ledger = std::make_unique<TKeltoLoyaltyAPIWrapper>();
  ledger->Initialize(wrapper);
  TKeltoLoyaltyAPI* shared = wrapper.KeltoLoyaltyAPI();
  wrapper.Initialize(&settings);
  EXPECT_NE(wrapper.KeltoLoyaltyAPI(), shared);
  EXPECT_EQ(pool.IdleCount(settings), 0u);
  EXPECT_TRUE(ledger->KeltoOffersAPI()->ListOffers()) << ledger->KeltoOffersAPI()->LastError();
  ledger.reset();
  EXPECT_EQ(pool.IdleCount(settings), 1u);
  TKeltoLoyaltyAPIWrapper next;
  next.Initialize(&settings);
  EXPECT_EQ(next.KeltoLoyaltyAPI(), shared);
  EXPECT_EQ(next.KeltoLoyaltyAPI()->Settings(), &settings);
}

TEST_P(SharedConnectionsTest, IdleConnectionsBeyondTheCapAreClosed) {
  TConnectionPool& pool = TConnectionPool::Instance();
  {
    std::vector<TKeltoLoyaltyAPIWrapper> receipts(TConnectionPool::kIdlePerKey + 2);
    for (auto& receipt : receipts) receipt.Initialize(&settings);
  }
  wrapper.Initialize(nullptr);
  EXPECT_EQ(pool.IdleCount(settings), TConnectionPool::kIdlePerKey);
  pool.Clear();
  EXPECT_EQ(pool.IdleCount(settings), 0u);
}

// Cashier actions sending from several threads at once, receipt after receipt: every call goes
// through, on a handful of connections and one token.
TEST_P(SharedConnectionsTest, ThreadsSendingReceiptAfterReceiptShareConnectionsAndToken) {
  constexpr int kThreads = 3;
  constexpr int kReceipts = 10;
  const long before = Accepted();
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      TKeltoLoyaltyAPIWrapper receipt;
      for (int i = 0; i < kReceipts; ++i) {
        receipt.Initialize(&settings);
        if (!receipt.KeltoOffersAPI()->ListOffers()) ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  Json after = Counters();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(after["requests"]["token"], 1);
  EXPECT_EQ(after["requests"]["listOffers"], kThreads * kReceipts);
  EXPECT_LE(after["connections_accepted"].get<long>() - before - 1, kThreads) << after.dump();
}

INSTANTIATE_TEST_SUITE_P(Transports, SharedConnectionsTest, ::testing::Bool(), TransportName);

}  // namespace
}  // namespace kl::api_it
