// A service that answers what it should not: replies of a form the client refuses, a reply that
// drips, addresses the client would not send to, and replies that answer for another customer.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "api_client_fixture.h"
#include "hostile_server.h"
#include "platform/http_client.h"

namespace kl::api_it {
namespace {

using Writer = HostileServer::Writer;

HttpClientOptions SmallBound(const std::string& url) {
  HttpClientOptions options;
  options.base_url = url;
  options.max_reply_bytes = 1 << 20;
  options.timeout = std::chrono::seconds(20);
  return options;
}

std::string Headers(const std::string& status, const std::string& extra) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: application/json\r\n" + extra + "\r\n";
}

TEST(HostileReplies, RepliesOfARefusedFormEndAsRefusedWithoutAFollowUp) {
  const std::string big(2 << 20, 'x');
  struct Case {
    const char* name;
    HostileServer::Reply reply;
  };
  const Case cases[] = {
      {"longer than the bound, length told",
       [&](const Writer& w) {
         w(Headers("200 OK", "Content-Length: " + std::to_string(big.size()) + "\r\n") + big);
       }},
      {"longer than the bound, length untold",
       [&](const Writer& w) { w(Headers("200 OK", "Connection: close\r\n") + big); }},
      {"compressed though not asked",
       [](const Writer& w) {
         w(Headers("200 OK", "Content-Encoding: gzip\r\nContent-Length: 4\r\n") + "\x1f\x8b\x08");
       }},
      {"a redirect",
       [](const Writer& w) {
         w(Headers("302 Found", "Location: /api/json/elsewhere\r\nContent-Length: 0\r\n"));
       }},
  };
  for (const Case& c : cases) {
    HostileServer server(c.reply);
    HttpClient client(SmallBound(server.URL()));
    EXPECT_THROW(client.Get({"token", {{"username", "u"}}, {}}), EHttpRefusedReply) << c.name;
    EXPECT_EQ(server.Connections(), 1) << c.name;
  }
}

TEST(HostileReplies, ABoundedReplyBelowTheBoundIsTakenWhole) {
  const std::string body(512 << 10, 'y');
  HostileServer server([&](const Writer& w) {
    w(Headers("200 OK", "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
  });
  HttpClient client(SmallBound(server.URL()));
  EXPECT_EQ(client.Get({"token", {}, {}}).body, body);
}

// A byte every 100 ms for 30 s: a read time-out alone would wait for all of it.
TEST(HostileReplies, ADrippingReplyEndsAtTheRequestsDeadline) {
  constexpr int kBytes = 300;
  HostileServer server([](const Writer& w) {
    if (!w(Headers("200 OK", "Content-Length: " + std::to_string(kBytes) + "\r\n"))) return;
    for (int i = 0; i < kBytes; ++i) {
      if (!w("x")) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  HttpClientOptions options = SmallBound(server.URL());
  options.timeout = std::chrono::seconds(1);
  HttpClient client(options);
  EXPECT_THROW(client.Get({"token", {}, {}}), EHttpTimeout);
  EXPECT_LT(server.Written(), 200);
}

TEST(ServiceAddresses, AreReadByTheClientsOwnParserAndRefusedWhenDoubtful) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://loyalty.example.com/api/json", true},
      {"http://127.0.0.1:8080/api/json", true},
      {"http://[::1]:8080/api/json", true},
      {"http://127.0.0.1#@loyalty.example.com:443/api/json", false},
      {"http://127.0.0.1?@loyalty.example.com:443/api/json", false},
      {"http://127.0.0.1@loyalty.example.com/api/json", false},
      {"https://user:secret@loyalty.example.com/api/json", false},
      {"https://loyalty.example.com/api/json?x=1", false},
      {"http://2130706433/api/json", false},
      {"http://127.1/api/json", false},
      {"file:///etc/passwd", false},
  };
  for (const Case& c : cases) EXPECT_EQ(RefusedServiceAddress(c.url).empty(), c.accepted) << c.url;
}

// The address rule and the client read an address alike, so one the rule would pass as plain
// http to this computer cannot reach another host: nothing is sent at all.
TEST(ServiceAddresses, ARefusedAddressSendsNothing) {
  HostileServer server([](const Writer& w) { w(Headers("200 OK", "Content-Length: 0\r\n")); });
  const std::string port = std::to_string(server.Port());
  for (const std::string& url : {"http://127.0.0.1#@127.0.0.1:" + port + "/api/json",
                                 "http://127.0.0.1?@127.0.0.1:" + port + "/api/json",
                                 "http://me@127.0.0.1:" + port + "/api/json"}) {
    HttpClient client(SmallBound(url));
    EXPECT_THROW(client.Get({"token", {{"password", "secret"}}, {}}), EHttpRefusedAddress) << url;
  }
  EXPECT_EQ(server.Connections(), 0);
}

// The service's reply for another customer than the one asked: its returnData, taken from a
// real reply about customer 1001, answers a question about 1002.
class AnotherCustomersReply : public ApiClientTest {
 protected:
  Json ReturnDataOf(const std::string& text) { return Json::parse(text).at("returnData"); }
};

TEST_P(AnotherCustomersReply, IsRefusedAndNothingOfItIsKept) {
  TKeltoLoyaltyAPICustomer& customers = *wrapper.KeltoCustomerAPI();
  TKeltoLoyaltyAPIPoints& points = *wrapper.KeltoPointsAPI();
  ASSERT_TRUE(customers.GetCustomerStatus(1001)) << customers.LastError();
  const Json status = ReturnDataOf(customers.GetResponseContent());
  TLoadCustomerPointsStatusParamsRec asked;
  asked.CustomerID = 1001;
  ASSERT_TRUE(points.LoadCustomerPointsStatus(asked)) << points.LastError();
  const Json points_status = ReturnDataOf(points.GetResponseContent());

  Fault({{"resource", "customerStatus"},
         {"kind", "return_data"},
         {"return_data", status},
         {"times", 1}});
  EXPECT_FALSE(customers.GetCustomerStatus(1002));
  EXPECT_EQ(customers.LastMainAPIStatus(), mas_ParseError);
  EXPECT_EQ(customers.StatusResult().KeltoCustID, "");
  EXPECT_TRUE(customers.StatusResult().PointsEligibleRewards.empty());

  Fault({{"resource", "customerPointsStatus"},
         {"kind", "return_data"},
         {"return_data", points_status},
         {"times", 1}});
  asked.CustomerID = 1002;
  EXPECT_FALSE(points.LoadCustomerPointsStatus(asked));
  EXPECT_EQ(points.LastMainAPIStatus(), mas_ParseError);
  EXPECT_EQ(points.CustomerPointsStatus().KeltoCustomerID, "");

  // The customer asked about is answered as before once the service does.
  EXPECT_TRUE(customers.GetCustomerStatus(1002)) << customers.LastError();
  EXPECT_EQ(customers.StatusResult().CustomerID, 1002);
}

INSTANTIATE_TEST_SUITE_P(Transports, AnotherCustomersReply, ::testing::Bool(), TransportName);

}  // namespace
}  // namespace kl::api_it
