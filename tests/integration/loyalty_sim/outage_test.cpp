// The two ways a test makes the service unreachable: the simulator's `stall` fault, which holds
// requests without processing or answering them, and the launcher's gate, which refuses or
// black-holes connections in front of the simulator. Neither lets a request sent during the
// outage change the service's state.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "gate.h"
#include "sim_harness.h"

namespace sim_test {
namespace {

// What a raw connection saw: the distinctions an HTTP client blurs into "failed".
enum class Outcome { kAnswered, kClosed, kSilent, kRefused };

// Tests compare these names and not the enum values, so that a failed expectation prints words.
// The final return covers values outside the enum.
const char* NameOf(Outcome o) {
  switch (o) {
    case Outcome::kAnswered:
      return "answered";
    case Outcome::kClosed:
      return "closed without reply";
    case Outcome::kSilent:
      return "silent";
    case Outcome::kRefused:
      return "refused";
  }
  return "?";
}

// Owns one TCP socket to the loopback address. The constructor connects at once and records a
// failure instead of throwing, because a refused connection is an outcome the tests look for.
class RawConnection {
 public:
  explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // errno is saved straight away, before another call can overwrite it.
    if (connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) connect_error_ = errno;
  }
  ~RawConnection() { close(fd_); }
  // A copy would close the same descriptor twice.
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  int connect_error() const { return connect_error_; }

  void Send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE would
    // kill the test process. A failed ASSERT returns from Send() only, not from the calling test.
    ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }

  // The first thing the connection yields within `timeout_ms`.
  Outcome Receive(int timeout_ms) {
    if (connect_error_ == ECONNREFUSED) return Outcome::kRefused;
    // Splits milliseconds into seconds and microseconds: 300 becomes 0 s and 300000 us, 2000
    // becomes 2 s and 0 us. A timeout of 0 would make recv() wait without limit.
    timeval tv{timeout_ms / 1000, static_cast<suseconds_t>(timeout_ms % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    char buffer[4096];
    // One read is enough to tell the outcomes apart; a reply longer than the buffer or sent in
    // pieces is not collected in full.
    ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      received_.assign(buffer, static_cast<std::size_t>(n));
      return Outcome::kAnswered;
    }
    // A reset is how a closed connection with unread bytes ends; it is still no reply.
    if (n == 0 || errno == ECONNRESET) return Outcome::kClosed;
    // A timed-out recv() returns -1 with EAGAIN and ends up here.
    return Outcome::kSilent;
  }

  const std::string& received() const { return received_; }

 private:
  int fd_;
  // 0 means connected; otherwise the errno left by connect().
  int connect_error_ = 0;
  std::string received_;
};

// Percent-encodes JSON for use in a query string: `{` becomes %7B and a double quote %22. The loop
// variable is unsigned because isalnum() is undefined for negative values.
std::string QueryEncoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      // Room for the percent sign, two hex digits and the terminating NUL.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// Builds the bytes of a GET request by hand. The empty line at the end completes the headers;
// without it the server would go on waiting for more.
std::string HttpGet(const std::string& target, const std::string& authorization = "") {
  std::string text = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!authorization.empty()) text += "Authorization: " + authorization + "\r\n";
  return text + "\r\n";
}

// A token request needs no Authorization header, so it also works where no test fixture has logged
// in.
const std::string kTokenRequest =
    HttpGet("/api/json/token?username=store001&password=Demo001%21&grant_type=password&client_id=" +
            std::string(kClientId));

Json PunchFor1002(const std::string& transaction_id) {
  return {{"customerID", 1002}, {"transactionID", transaction_id}, {"item_code", "012345678905"}};
}

class OutageTest : public SimTest {
 protected:
  std::string ApiGet(const std::string& resource, const Json& request) const {
    return HttpGet("/api/json/" + resource + "?jsonData=" + QueryEncoded(request.dump()),
                   authorization_);
  }

  // A connection whose request is already on its way to the simulator.
  std::unique_ptr<RawConnection> Send(const std::string& request) {
    // The caller must keep the returned object for as long as the request should stay open, since
    // its destructor closes the socket.
    auto connection = std::make_unique<RawConnection>(sim_->port());
    connection->Send(request);
    return connection;
  }

  long Counter(const char* name) { return Control("GET", "/counters")[name].get<long>(); }

  // True once the simulator holds `n` requests; they arrive on threads of their own.
  bool WaitUntilHeld(long n) {
    // Gives up after 10000 rounds of at least 2 ms, so no sooner than 20 seconds. The count must
    // equal `n` exactly; a higher one is not accepted.
    for (int i = 0; i < 10000; ++i) {
      if (Counter("requests_held") == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  int PunchesOfBob() {
    const Json state = Control("GET", "/state");
    int n = 0;
    for (const auto& p : state["punches"]) n += p["kelto_customer_id"] == "KC100002";
    return n;
  }

  // Members in `extra` are added to the rule or replace its defaults, for example `times` or
  // `match`.
  void StallAddTransaction(const Json& extra = Json::object()) {
    Json rule = {{"resource", "addTransaction"}, {"kind", "stall"}};
    rule.update(extra);
    Fault(rule);
  }
};

TEST_F(OutageTest, AStalledRequestIsClosedUnansweredWhenItsRuleGoesAndLeavesNothing) {
  struct Case {
    const char* method;
    const char* path;
  };
  const Case cases[] = {
      {"POST", "/_sim/faults/clear"}, {"DELETE", "/_sim/faults"}, {"POST", "/_sim/reset"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    SetUp();
    const int punches = PunchesOfBob();
    StallAddTransaction({{"match", {{"customerID", 1002}}}});
    auto held = Send(ApiGet("addTransaction", PunchFor1002("001-9-A")));
    // The request must be held before the rule is ended. If it arrived later, it would be served
    // normally and its punch recorded.
    ASSERT_TRUE(WaitUntilHeld(1));
    EXPECT_EQ(Counter("requests_in_progress"), 0) << "a held request is not being answered";
    EXPECT_EQ(Control("GET", "/faults")[0]["held"], 1);
    // Silence for 100 ms shows the connection is open but unanswered; the same socket is read
    // again below to see it close.
    EXPECT_EQ(NameOf(held->Receive(100)), NameOf(Outcome::kSilent));

    auto ended = std::string(c.method) == "DELETE"
                     ? client_->Delete(c.path)
                     : client_->Post(c.path, "{}", "application/json");
    ASSERT_TRUE(ended);
    ASSERT_EQ(ended->status, 200);
    EXPECT_EQ(NameOf(held->Receive(2000)), NameOf(Outcome::kClosed));
    EXPECT_EQ(Counter("requests_held"), 0);
    EXPECT_EQ(PunchesOfBob(), punches) << "the held punch was never recorded";
  }
}

TEST_F(OutageTest, TimesCountsTheRequestsHeldAndTheLastOneEndsTheStall) {
  const int punches = PunchesOfBob();
  StallAddTransaction({{"times", 2}});
  auto first = Send(ApiGet("addTransaction", PunchFor1002("001-9-B")));
  // Makes sure the first request is being held by itself, so that it is the second one that
  // completes `times` and releases both.
  ASSERT_TRUE(WaitUntilHeld(1));
  auto second = Send(ApiGet("addTransaction", PunchFor1002("001-9-C")));
  // There is no wait for two held requests here, since the second may be released as soon as it is
  // counted.
  EXPECT_EQ(NameOf(first->Receive(2000)), NameOf(Outcome::kClosed));
  EXPECT_EQ(NameOf(second->Receive(2000)), NameOf(Outcome::kClosed));
  EXPECT_TRUE(Control("GET", "/faults").empty());

  EXPECT_EQ(StatusOf(Call("addTransaction", PunchFor1002("001-9-D"))), 100) << "served again";
  EXPECT_EQ(PunchesOfBob(), punches + 1) << "only the punch sent after the stall";
}

TEST_F(OutageTest, TheServiceStillAnswersWhileManyRequestsAreHeld) {
  constexpr int kHeld = 20;  // more than a fixed pool of request threads would have
  StallAddTransaction();
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < kHeld; ++i) {
    held.push_back(Send(ApiGet("addTransaction", PunchFor1002("001-9-E" + std::to_string(i)))));
    // One at a time: the HTTP library listens with a backlog of five, and a burst beyond it
    // waits a second for the handshake to be retried.
    ASSERT_TRUE(WaitUntilHeld(i + 1)) << i;
  }
  // The state dump contains the counters too and must agree with the counters endpoint.
  EXPECT_EQ(Control("GET", "/state")["counters"]["requests_held"], kHeld);
  EXPECT_EQ(StatusOf(Call("customerStatus", {{"customerID", 1001}})), 100)
      << "other resources are served meanwhile";

  Control("POST", "/faults/clear");
  for (auto& connection : held) {
    EXPECT_EQ(NameOf(connection->Receive(2000)), NameOf(Outcome::kClosed));
  }
}

TEST_F(OutageTest, AStallCannotTakeEffectAfterProcessing) {
  // Posted directly and not through Fault(), which throws on a refused rule and would hide the
  // status and the text checked here.
  auto res = client_->Post("/_sim/faults", R"({"kind":"stall","after_processing":true})",
                           "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_NE(res->body.find("after_processing"), std::string::npos) << res->body;
  EXPECT_TRUE(Control("GET", "/faults").empty());
}

// A held request must not keep the simulator alive: it waits for every request's thread.
TEST(StallShutdownTest, SigtermEndsTheSimulatorWhileRequestsAreHeld) {
  auto sim = std::make_unique<SimProcess>();
  // Kept apart from the process object; the raw connections below need only the number.
  const int port = sim->port();
  {
    auto control = MakeClient(*sim);
    // A rule without `resource` also catches token requests, while the control endpoint keeps
    // answering.
    auto added = control->Post("/_sim/faults", R"({"kind":"stall"})", "application/json");
    ASSERT_TRUE(added && added->status == 200);
  }
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(port));
    held.back()->Send(kTokenRequest);
  }
  {
    auto control = MakeClient(*sim);
    long seen = 0;
    for (int i = 0; i < 3000 && seen < 3; ++i) {
      auto res = control->Get("/_sim/counters");
      // A failed read counts as nothing held and is retried, for up to 3000 rounds of 10 ms.
      seen = res ? Json::parse(res->body)["requests_held"].get<long>() : 0;
      if (seen < 3) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(seen, 3);
  }
  const auto start = std::chrono::steady_clock::now();
  sim.reset();  // SIGTERM, then waits for the process
  // A simulator that waited for the held requests would never end: any bound far beyond a
  // normal exit tells the two apart, also on a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

class GateTest : public OutageTest {
 protected:
  long TokenRequests() {
    // The default of 0 covers counters that have no entry for token requests.
    Json requests = Control("GET", "/counters")["requests"];
    return requests.value("token", 0L);
  }

  // What a new connection through the gate gets for a token request.
  Outcome Probe(const loyalty_sim::Gate& gate) {
    RawConnection connection(gate.port());
    if (connection.connect_error() != 0) {
      return connection.connect_error() == ECONNREFUSED ? Outcome::kRefused : Outcome::kClosed;
    }
    connection.Send(kTokenRequest);
    Outcome outcome = connection.Receive(300);
    if (outcome == Outcome::kAnswered) {
      // rfind() with position 0 looks only at the start of the text, so this is a prefix test on
      // the status line.
      EXPECT_EQ(connection.received().rfind("HTTP/1.1 200", 0), 0u) << connection.received();
    }
    return outcome;
  }

  std::unique_ptr<httplib::Client> ThroughGate(const loyalty_sim::Gate& gate) {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", gate.port());
    client->set_keep_alive(true);
    // 0 seconds plus 300000 microseconds: a request swallowed by the gate fails after 0.3 seconds.
    client->set_read_timeout(0, 300'000);
    return client;
  }
};

TEST_F(GateTest, EachStateAnswersRefusesOrSwallowsANewConnection) {
  loyalty_sim::Gate gate(sim_->port());
  const int port = gate.port();
  enum class Switch { kOpen, kRefuse, kStall };
  struct Step {
    Switch to;
    Outcome outcome;
  };
  // The sequence goes through all six changes between two different states: open to stall and
  // back, open to refuse and back, and stall to refuse and back.
  const Step steps[] = {
      {Switch::kOpen, Outcome::kAnswered}, {Switch::kStall, Outcome::kSilent},
      {Switch::kOpen, Outcome::kAnswered}, {Switch::kRefuse, Outcome::kRefused},
      {Switch::kStall, Outcome::kSilent},  {Switch::kRefuse, Outcome::kRefused},
      {Switch::kOpen, Outcome::kAnswered},
  };
  int i = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE("step " + std::to_string(i++));
    if (step.to == Switch::kOpen) gate.Open();
    if (step.to == Switch::kRefuse) gate.Refuse();
    if (step.to == Switch::kStall) gate.Stall();
    // Read after the switch and before the probe, over a direct connection to the simulator, so
    // the difference is the probe's own request even while the gate is shut.
    const long before = TokenRequests();
    EXPECT_EQ(NameOf(Probe(gate)), NameOf(step.outcome));
    EXPECT_EQ(TokenRequests() - before, step.outcome == Outcome::kAnswered ? 1 : 0)
        << "only an open gate lets a request reach the service";
    // The port survives a spell of refusing, so clients can reconnect without being told a new
    // one.
    EXPECT_EQ(gate.port(), port);
  }
}

TEST_F(GateTest, ForwardsKeptAliveConnectionsByteForByteUntilASwitchClosesThem) {
  loyalty_sim::Gate gate(sim_->port());
  auto client = ThroughGate(gate);
  // Fetched without the gate, as the reference for the bodies that come through it.
  auto direct = RawGet("listOffers", Json::object());
  ASSERT_TRUE(direct);
  const long connections = Counter("connections_accepted");
  for (int i = 0; i < 2; ++i) {
    auto res = client->Get("/api/json/listOffers?jsonData=%7B%7D",
                           httplib::Headers{{"Authorization", authorization()}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, direct->body) << "the same bytes as without the gate";
  }
  EXPECT_EQ(Counter("connections_accepted") - connections, 2)
      << "one kept-alive connection through the gate for both requests, one for this reading";

  // The client still holds a connection that was being forwarded. The switch must cut it off too,
  // not just affect new ones, and the unchanged token count proves that nothing got through.
  gate.Stall();
  const long before = TokenRequests();
  EXPECT_FALSE(client->Get("/api/json/token")) << "the kept-alive connection did not slip through";
  EXPECT_EQ(TokenRequests(), before);

  RawConnection stalled(gate.port());
  stalled.Send(kTokenRequest);
  // The request swallowed during the stall is closed and not passed on late. The client then gets
  // its next reply over a new connection.
  gate.Open();
  EXPECT_EQ(NameOf(stalled.Receive(2000)), NameOf(Outcome::kClosed)) << "Open() ends the stall";
  EXPECT_TRUE(client->Get("/api/json/listOffers?jsonData=%7B%7D",
                          httplib::Headers{{"Authorization", authorization()}}));

  // This connection sends nothing, so its closing can only come from Refuse() ending connections
  // that are already open.
  RawConnection forwarded(gate.port());
  ASSERT_EQ(forwarded.connect_error(), 0);
  gate.Refuse();
  EXPECT_EQ(NameOf(forwarded.Receive(2000)), NameOf(Outcome::kClosed));
}

}  // namespace
}  // namespace sim_test
