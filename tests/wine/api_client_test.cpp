// The service client's WinHTTP backend under Wine, against a loyalty-sim running natively on
// loopback. The base URL of the simulator's API is the program's first argument.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "api/api_wrapper.h"
#include "platform/background_sequence.h"
#include "platform/http_client.h"
#include "platform/stop_signal.h"

namespace {

std::string g_base_url;

// The simulator's control routes, over a socket of their own: Wine's WinHTTP shares pooled
// connections between sessions, so control requests sent with it could travel on (or close) the
// connection of the client under test.
class SimControl {
 public:
  explicit SimControl(const std::string& base_url) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    auto colon = base_url.find(':', base_url.find("//"));
    port_ = static_cast<u_short>(std::stoi(base_url.substr(colon + 1)));
  }
  ~SimControl() { WSACleanup(); }

  nlohmann::json Call(const std::string& method, const std::string& path,
                      const std::string& body = "") {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string request = method + " /_sim" + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    std::string reply;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(s, request.data(), static_cast<int>(request.size()), 0) ==
            static_cast<int>(request.size())) {
      char buffer[4096];
      for (int n; (n = recv(s, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
    }
    closesocket(s);
    auto body_at = reply.find("\r\n\r\n");
    if (reply.rfind("HTTP/1.1 200", 0) != 0 || body_at == std::string::npos) {
      throw std::runtime_error("control request " + path + " failed");
    }
    return nlohmann::json::parse(reply.substr(body_at + 4));
  }

  void Fault(const nlohmann::json& rule) { Call("POST", "/faults", rule.dump()); }
  long RequestsOf(const std::string& resource) {
    return Call("GET", "/counters")["requests"].value(resource, 0L);
  }
  std::size_t Activity(const char* list) { return Call("GET", "/state")[list].size(); }

 private:
  u_short port_ = 0;
};

class WinHttpApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.APIBaseURL = g_base_url;
    settings.ClientID = "KELTO-RPRO9-DEMO";
    settings.Username = "store001";
    settings.Password = "Demo001!";
    wrapper.Initialize(&settings);
  }
  kl::TKeltoAPISettings settings;
  kl::TKeltoLoyaltyAPIWrapper wrapper;
};

TEST_F(WinHttpApiTest, SignsIn) {
  kl::TKeltoLoyaltyAPI* api = wrapper.KeltoLoyaltyAPI();
  api->InitConnect();
  EXPECT_EQ(api->LastStatus(), kl::aas_Success) << api->LastError;
  EXPECT_EQ(api->APITokenType(), "bearer");
  EXPECT_NE(api->TokenExpires(), 0);
}

TEST_F(WinHttpApiTest, BadCredentialsAreExplained) {
  settings.Password = "wrong";
  kl::TKeltoLoyaltyAPI* api = wrapper.KeltoLoyaltyAPI();
  api->InitConnect();
  EXPECT_EQ(api->LastStatus(), kl::aas_ParseError);
  EXPECT_EQ(api->LastError, "Invalid API Credentials");
}

TEST_F(WinHttpApiTest, OperationsOfSeveralGroups) {
  auto* customers = wrapper.KeltoCustomerAPI();
  ASSERT_TRUE(customers->GetCustomerStatus(1002)) << customers->LastError();
  EXPECT_EQ(customers->StatusResult().KeltoCustID, "KC100002");
  ASSERT_TRUE(customers->SearchCustomerByName("Bob", "Brown")) << customers->LastError();
  EXPECT_EQ(customers->SearchCustomerByNameResults().size(), 1u);

  auto* offers = wrapper.KeltoOffersAPI();
  ASSERT_TRUE(offers->ListOffers()) << offers->LastError();
  EXPECT_FALSE(offers->OffersArray().empty());

  auto* points = wrapper.KeltoPointsAPI();
  kl::TLoadCustomerPointsStatusParamsRec status;
  status.CustomerID = 1001;
  ASSERT_TRUE(points->LoadCustomerPointsStatus(status)) << points->LastError();
  EXPECT_GT(points->CustomerPointsStatus().KeltoPointsBalance, 0);

  // Query texts with characters that must be encoded arrive intact.
  EXPECT_FALSE(customers->SearchCustomerByName("N\xC3\xB6 one & co", "+?#"));
  EXPECT_EQ(customers->LastKeltoStatus(), 310);
}

// WinHTTP's refusal counts as the service not being reachable: the cashier reads it in plain
// words, the log keeps WinHTTP's own.
TEST_F(WinHttpApiTest, AClosedPortIsNotReachable) {
  settings.APIBaseURL = "http://127.0.0.1:1/api/json";
  wrapper.Initialize(&settings);
  auto* offers = wrapper.KeltoOffersAPI();
  EXPECT_FALSE(offers->ListOffers());
  EXPECT_EQ(offers->LastMainAPIStatus(), kl::mas_NotSent);
  EXPECT_EQ(offers->LastError(), "Kelto Loyalty is not reachable.");
  EXPECT_NE(offers->LastErrorDetail().find("HTTP request to http://127.0.0.1:1/api/json/token"),
            std::string::npos)
      << offers->LastErrorDetail();
}

// Every call is a GET, but many change the service's state: a request whose connection dies
// before a reply is never sent again, whether or not the service processed it.
TEST_F(WinHttpApiTest, ALostConnectionNeverSendsARequestTwice) {
  SimControl sim(g_base_url);
  sim.Call("POST", "/reset");  // the transaction ids below are new to the service
  auto* points = wrapper.KeltoPointsAPI();
  auto* cards = wrapper.KeltoFreqBuyerAPI();
  struct Case {
    const char* resource;
    const char* activity;  // the state dump's list that grows by one with each effect
    kl::TKeltoLoyaltyAPILoyaltyProgram* api;
    std::function<bool(const std::string& transaction_id)> call;
  };
  const Case cases[] = {
      {"addPointsByDollar", "points_transactions", points,
       [&](const std::string&) { return points->AddPointsByDollar(1001, 25.0); }},
      {"addTransaction", "punches", cards,
       [&](const std::string& id) { return cards->AddTransaction(1002, 1, id, "012345678905"); }},
  };
  int receipt = 0;
  auto next_id = [&receipt] { return "002-" + std::to_string(++receipt) + "-W"; };
  for (const auto& c : cases) {
    for (bool after_processing : {true, false}) {
      std::string where = std::string(c.resource) + (after_processing ? " after" : " before");
      // This call opens the connection the faulty one reuses.
      ASSERT_TRUE(c.call(next_id())) << where << ": " << c.api->LastError();
      long requests = sim.RequestsOf(c.resource);
      std::size_t effects = sim.Activity(c.activity);
      sim.Fault({{"resource", c.resource},
                 {"kind", "drop"},
                 {"after_processing", after_processing},
                 {"times", 1}});

      EXPECT_FALSE(c.call(next_id())) << where;
      EXPECT_EQ(c.api->LastMainAPIStatus(), kl::mas_SendError) << where;
      EXPECT_EQ(c.api->LastError(), "The connection to Kelto Loyalty was lost before it answered.")
          << where;
      EXPECT_NE(c.api->LastErrorDetail().find("HTTP request to "), std::string::npos)
          << where << ": " << c.api->LastErrorDetail();
      EXPECT_EQ(sim.RequestsOf(c.resource), requests + 1) << where;
      EXPECT_EQ(sim.Activity(c.activity), effects + (after_processing ? 1 : 0)) << where;

      EXPECT_TRUE(c.call(next_id())) << where << ": " << c.api->LastError();
      EXPECT_EQ(sim.RequestsOf(c.resource), requests + 2) << where;
    }
  }
}

// The other side of sending once: a connection the service closed while it was idle is
// replaced before anything is sent on it, and the call goes through unnoticed.
TEST_F(WinHttpApiTest, AConnectionClosedWhileIdleIsReplaced) {
  SimControl sim(g_base_url);
  auto* points = wrapper.KeltoPointsAPI();
  ASSERT_TRUE(points->AddPointsByDollar(1001, 25.0)) << points->LastError();
  long requests = sim.RequestsOf("addPointsByDollar");
  std::size_t effects = sim.Activity("points_transactions");
  ASSERT_GE(sim.Call("POST", "/connections/drop")["dropped"].get<long>(), 1);

  EXPECT_TRUE(points->AddPointsByDollar(1001, 25.0)) << points->LastError();
  EXPECT_EQ(sim.RequestsOf("addPointsByDollar"), requests + 1);
  EXPECT_EQ(sim.Activity("points_transactions"), effects + 1);
}

// An address the rule and WinHTTP read alike: one that reads as plain http to this computer but
// that WinHTTP would send to the host after "@" (with the password in the query) goes nowhere.
TEST_F(WinHttpApiTest, AnAddressWithUserInformationSendsNothingAnywhere) {
  SimControl sim(g_base_url);
  const std::string after_scheme = g_base_url.substr(g_base_url.find("//") + 2);
  const long tokens = sim.RequestsOf("token");
  for (const char* mark : {"#@", "?@", "@"}) {
    settings.APIBaseURL = "http://127.0.0.1" + std::string(mark) + after_scheme;
    EXPECT_FALSE(kl::RefusedServiceAddress(settings.APIBaseURL).empty()) << settings.APIBaseURL;
    kl::TKeltoLoyaltyAPIWrapper refused;
    refused.Initialize(&settings);
    refused.KeltoLoyaltyAPI()->InitConnect();
    EXPECT_NE(refused.KeltoLoyaltyAPI()->LastStatus(), kl::aas_Success) << settings.APIBaseURL;
    EXPECT_NE(refused.KeltoLoyaltyAPI()->LastErrorDetail.find("was not sent"), std::string::npos)
        << refused.KeltoLoyaltyAPI()->LastErrorDetail;
  }
  EXPECT_EQ(sim.RequestsOf("token"), tokens);
}

// A port that takes connections (the system's backlog does) and never answers.
class SilentService {
 public:
  SilentService() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(socket_, 16), 0);
    int size = sizeof address;
    EXPECT_EQ(getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size), 0);
    port_ = ntohs(address.sin_port);
  }
  ~SilentService() {
    closesocket(socket_);
    WSACleanup();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/json"; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

// A stop of background work ends WinHTTP's wait for a reply at once, far before the request's
// own time-out: the module unloads in bounded time while the service hangs.
TEST(WinHttpStopTest, AStopGivesUpARequestWaitingForItsReply) {
  using namespace std::chrono_literals;
  SilentService service;
  kl::BackgroundSequence sequence("loader");
  std::promise<std::string> outcome;
  std::promise<void> sending;
  sequence.Post([&] {
    kl::HttpClientOptions options;
    options.base_url = service.url();
    options.timeout = 120s;
    kl::HttpClient client(options);
    sending.set_value();
    try {
      client.Get(kl::HttpRequest{"token", {}, {}});
      outcome.set_value("answered");
    } catch (const kl::EHttpCancelled&) {
      outcome.set_value("cancelled");
    } catch (const std::exception& e) {
      outcome.set_value(std::string("other: ") + e.what());
    }
  });
  sending.get_future().wait();
  Sleep(300);  // most likely into the wait for the reply; a stop before it is given up alike
  const auto bound = kl::BackgroundSequence::Clock::now() + 30s;
  EXPECT_TRUE(sequence.Stop(bound)) << "the request held the stop";
  auto result = outcome.get_future();
  ASSERT_EQ(result.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(result.get(), "cancelled");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: api_client_test <loyalty-sim API base URL>\n");
    return 2;
  }
  g_base_url = argv[1];
  return RUN_ALL_TESTS();
}
