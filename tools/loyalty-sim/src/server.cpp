#include "server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <thread>

#include <httplib.h>

#include "counters.h"
#include "faults.h"
#include "service.h"

namespace loyalty_sim {

namespace {

constexpr const char* kBasePath = "/api/json";

// Serves each accepted TCP connection on a thread of its own, started when no idle one is left
// and kept for later connections; it also counts them. A fixed pool would let requests held by a
// stall fault take every thread and leave the control endpoint unanswered.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  explicit ConnectionThreads(std::atomic<long>& accepted) : accepted_(accepted) {}

  void enqueue(std::function<void()> fn) override {
    ++accepted_;
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(fn));
    if (jobs_.size() > idle_) {
      threads_.emplace_back([this] { Work(); });
    } else {
      ready_.notify_one();
    }
  }

  // Runs the connections still queued, then joins every thread.
  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_) t.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      --idle_;
      if (jobs_.empty()) return;
      auto fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  std::atomic<long>& accepted_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// OpenSSL's info callback takes no user pointer, so the counter has to be global. It stays null
// with plain HTTP.
std::atomic<long>* g_handshakes = nullptr;
// The slot in each SSL object that marks a connection as counted; MakeServer gets the index from
// OpenSSL.
int g_counted_index = -1;

// TLS 1.3 reports "handshake done" again after session tickets; count each connection once.
void OnTlsInfo(const SSL* ssl, int where, int) {
  if ((where & SSL_CB_HANDSHAKE_DONE) == 0 || g_handshakes == nullptr) return;
  // The callback is given a const SSL, but setting the mark needs a mutable one.
  auto* mutable_ssl = const_cast<SSL*>(ssl);
  if (SSL_get_ex_data(mutable_ssl, g_counted_index) != nullptr) return;
  // Only the address matters: any non-null pointer serves as the mark, and a static one needs no
  // freeing. A new connection starts with an empty slot and so is counted again.
  static int marker = 1;
  SSL_set_ex_data(mutable_ssl, g_counted_index, &marker);
  ++*g_handshakes;
}

// Ports are stored in network byte order and converted here. Other address families give -1, which
// equals no real port.
int PortOf(const sockaddr_storage& addr) {
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
  if (addr.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
  }
  return -1;
}

// The connected sockets for which `pick(local port, peer port)` holds. The server keeps no list
// of its connections, so they are found among the process's descriptors.
template <typename Pick>
std::vector<int> SocketsWhere(Pick pick) {
  std::vector<int> picked;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_storage local{}, peer{};
    socklen_t local_len = sizeof local, peer_len = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_len) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0) {
      continue;
    }
    if (pick(PortOf(local), PortOf(peer))) picked.push_back(fd);
  }
  return picked;
}

template <typename Pick>
void ShutDownSockets(Pick pick) {
  for (int fd : SocketsWhere(pick)) shutdown(fd, SHUT_RDWR);
}

// Connections from one host to this listener each have their own remote port, so the port pair
// tells them apart without comparing addresses.
bool IsOwnSocket(const httplib::Request& req, int local_port, int peer_port) {
  return local_port == req.local_port && peer_port == req.remote_port;
}

// The request's own socket, or -1.
int SocketOf(const httplib::Request& req) {
  auto own = SocketsWhere([&req](int local, int peer) { return IsOwnSocket(req, local, peer); });
  return own.empty() ? -1 : own.front();
}

// True once the client closed its end or the connection broke.
bool PeerHungUp(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

// Shutting down the request's own socket loses the reply the way a broken network would, before
// a single byte of it is sent.
void DropConnection(const httplib::Request& req) {
  ShutDownSockets([&req](int local, int peer) { return IsOwnSocket(req, local, peer); });
}

// Closes every other connection, as a server does when its keep-alive time-out ends: a client
// finds its idle connection closed before it sends the next request.
long DropOtherConnections(const httplib::Request& req) {
  long dropped = 0;
  ShutDownSockets([&req, &dropped](int local, int peer) {
    // The caller's own connection is spared, since the count has to travel back over it.
    if (IsOwnSocket(req, local, peer)) return false;
    ++dropped;
    return true;
  });
  return dropped;
}

// Each rfind from position 0 is a "starts with" test. The last form is an IPv4 loopback address as
// an IPv6 socket reports it.
bool IsLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

// Writes one line per request to stderr for "-", to a file opened for appending for any other
// path, and nowhere when the path is empty.
class RequestLog {
 public:
  explicit RequestLog(const std::string& path) {
    if (path == "-") {
      out_ = &std::cerr;
    } else if (!path.empty()) {
      file_.open(path, std::ios::app);
      out_ = &file_;
    }
  }
  void Write(const httplib::Request& req, const std::string& resource, const std::string& outcome) {
    if (out_ == nullptr) return;
    // Log times come from the system clock, so pinning or advancing the service's clock doesn't
    // affect them.
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    // Held for the whole line so that lines from different workers don't mix. The flush at the end
    // makes each line readable while the server is still running.
    std::lock_guard lock(mutex_);
    *out_ << FormatDateTime(now) << ' ' << req.remote_addr << ':' << req.remote_port << ' '
          << resource << ' ' << outcome << " jsonData=" << req.get_param_value("jsonData")
          << std::endl;
  }

 private:
  std::mutex mutex_;
  std::ofstream file_;
  // Null means logging is off. It may point at file_ in the same object, so a copy or move would
  // be wrong; the mutex member already rules out both.
  std::ostream* out_ = nullptr;
};

class Frontend {
 public:
  Frontend(Service& service, const ServerOptions& options)
      : service_(service), log_(options.log_path) {}

  void Install(httplib::Server& server) {
    server.Get(std::string(kBasePath) + R"(/([A-Za-z]+))",
               [this](const httplib::Request& req, httplib::Response& res) { Api(req, res); });
    // The bare address answers nothing useful, but like any request it meets a stalled network.
    server.Get(
        std::string(kBasePath) + "/?",
        [this](const httplib::Request& req, httplib::Response& res) { Unknown(req, res, ""); });
    InstallControl(server);
  }

  Counters& counters() { return counters_; }
  FaultTable& faults() { return faults_; }

 private:
  void Api(const httplib::Request& req, httplib::Response& res) {
    std::string resource = req.matches[1];
    bool is_token = resource == "token";
    if (!is_token && !service_.IsResource(resource)) return Unknown(req, res, resource);
    counters_.CountRequest(resource);
    std::optional<InProgress> answering(std::in_place, counters_.in_progress());
    std::vector<Fault> faults = faults_.Take(resource, RequestForMatching(req, is_token));
    for (std::size_t i = 0; i < faults.size(); ++i) counters_.CountFault();
    if (FirstOf(faults, FaultKind::kStall) != nullptr) {
      // A held request will never be answered nor take effect, so there is nothing for a client
      // waiting on "requests_in_progress" to wait for: it counts in "requests_held" instead.
      answering.reset();
      Hold(req, faults);
      return log_.Write(req, resource, "held");
    }
    Delay(faults);
    if (Spoil(faults, false, req, res)) return log_.Write(req, resource, "fault");
    ApiReply reply = Process(req, resource, is_token, faults);
    if (Spoil(faults, true, req, res)) return log_.Write(req, resource, "fault");
    if (const Fault* f = FirstOf(faults, FaultKind::kElementStatus)) {
      ApplyElementStatuses(f->statuses, reply.body);
    }
    ApplyBodyFaults(faults, reply.body);
    if (const Fault* f = FirstOf(faults, FaultKind::kHttpStatus)) res.status = f->status;
    // With its charset named the reply is also sent uncompressed: the HTTP library would
    // otherwise brotli-compress it at top quality, which takes seconds for a large item list.
    res.set_content(reply.body.dump(), "application/json; charset=utf-8");
    log_.Write(req, resource, "kelto_status=" + std::to_string(reply.kelto_status));
  }

  void Unknown(const httplib::Request& req, httplib::Response& res, const std::string& resource) {
    std::vector<Fault> stalls = faults_.TakeStalls();
    if (!stalls.empty()) {
      Hold(req, stalls);
      return log_.Write(req, resource, "held");
    }
    res.status = 404;
    res.set_content("Unknown resource " + resource, "text/plain");
  }

  struct InProgress {
    explicit InProgress(std::atomic<long>& n) : count(n) { ++count; }
    ~InProgress() { --count; }
    InProgress(const InProgress&) = delete;
    InProgress& operator=(const InProgress&) = delete;
    std::atomic<long>& count;
  };

  // Keeps the connection without a reply while a stall rule that took the request is in force,
  // then closes it, as a black-holed network ends when the route comes back.
  void Hold(const httplib::Request& req, const std::vector<Fault>& faults) {
    std::vector<std::uint64_t> stalls;
    for (const auto& f : faults) {
      if (f.kind == FaultKind::kStall) stalls.push_back(f.id);
    }
    const int fd = SocketOf(req);
    faults_.Hold(stalls, [fd] { return fd >= 0 && PeerHungUp(fd); });
    DropConnection(req);
  }

  nlohmann::json CountersJson() const {
    nlohmann::json counters = counters_.ToJson();
    counters["requests_held"] = faults_.Held();
    return counters;
  }

  // The first fault of a kind wins. The pointer leads into the given list and is good only as long
  // as that list.
  static const Fault* FirstOf(const std::vector<Fault>& faults, FaultKind kind) {
    for (const auto& f : faults) {
      if (f.kind == kind) return &f;
    }
    return nullptr;
  }

  // What "match" looks at: the jsonData value, or for a token request its query parameters.
  static nlohmann::json RequestForMatching(const httplib::Request& req, bool is_token) {
    nlohmann::json request = nlohmann::json::object();
    if (is_token) {
      for (const auto& [name, value] : req.params) request[name] = value;
      return request;
    }
    if (!req.has_param("jsonData")) return request;
    // Parsing without exceptions yields a discarded value for bad JSON, which is then matched as
    // an empty object. The Service still gets the raw text from Serve and judges it for itself.
    auto parsed = nlohmann::json::parse(req.get_param_value("jsonData"), nullptr, false);
    return parsed.is_discarded() ? request : parsed;
  }

  static ApiReply ForcedStatus(const Fault& f) {
    std::string message = f.message ? *f.message : StatusMessage(f.status);
    return {Envelope(f.status, message, nullptr), f.status};
  }

  // A forced status before processing leaves the service untouched; after processing the
  // request takes effect and its reply is replaced, the case that loses or doubles data.
  ApiReply Process(const httplib::Request& req, const std::string& resource, bool is_token,
                   const std::vector<Fault>& faults) {
    const Fault* forced = FirstOf(faults, FaultKind::kStatus);
    if (forced != nullptr && !forced->after_processing) return ForcedStatus(*forced);
    // Called even when the reply will be replaced, because its effect on the Service is the point
    // of an after-processing status.
    ApiReply reply = Serve(req, resource, is_token, faults);
    return forced != nullptr ? ForcedStatus(*forced) : reply;
  }

  ApiReply Serve(const httplib::Request& req, const std::string& resource, bool is_token,
                 const std::vector<Fault>& faults) {
    if (is_token) {
      std::map<std::string, std::string> params;
      for (const auto& [name, value] : req.params) params.emplace(name, value);
      return service_.IssueToken(params);
    }
    // The optional keeps a missing jsonData apart from one that is present but empty.
    std::optional<std::string> json_data;
    if (req.has_param("jsonData")) json_data = req.get_param_value("jsonData");
    // Kept in a local so that the pointer handed to the Service stays valid for the whole call;
    // null means no element faults.
    std::optional<ElementFaults> element_faults;
    if (const Fault* f = FirstOf(faults, FaultKind::kElementStatus)) {
      element_faults = ElementFaults{f->statuses, f->after_processing};
    }
    return service_.Call(resource, json_data, req.get_header_value("Authorization"),
                         element_faults ? &*element_faults : nullptr);
  }

  // Delays add up: faults of 200 and 300 ms make one sleep of 500 ms. The worker is held
  // meanwhile, so its connection waits but others go on.
  static void Delay(const std::vector<Fault>& faults) {
    int total = 0;
    for (const auto& f : faults) {
      if (f.kind == FaultKind::kLatency) total += f.latency_ms;
    }
    if (total > 0) std::this_thread::sleep_for(std::chrono::milliseconds(total));
  }

  // Replies that never reach the client intact. True when one was given.
  static bool Spoil(const std::vector<Fault>& faults, bool after_processing,
                    const httplib::Request& req, httplib::Response& res) {
    for (const auto& f : faults) {
      // Each fault belongs to one stage and is passed over in the other. Within a stage the first
      // one that spoils the reply decides, in list order.
      if (f.after_processing != after_processing) continue;
      switch (f.kind) {
        case FaultKind::kNotJson:
          res.status = 200;
          res.set_content("<html><body><h1>Service Unavailable</h1></body></html>", "text/html");
          return true;
        case FaultKind::kMalformedJson:
          // The text breaks off inside a member name, so a client that trusts the content type
          // meets a parse error.
          res.set_content(
              R"({"kelto_status":100,"kelto_status_message":"Success","returnData":{"kel)",
              "application/json");
          return true;
        case FaultKind::kDrop:
          DropConnection(req);
          return true;
        case FaultKind::kHttpStatus:
          // Before processing it stands for a gateway refusing the call; after processing the
          // normal body goes out under the forced status.
          if (after_processing) break;
          res.status = f.status;
          res.set_content("<html><body><h1>" + std::to_string(f.status) + "</h1></body></html>",
                          "text/html");
          return true;
        // The remaining kinds don't replace the reply here; Delay, Process and Api deal with them.
        default:
          break;
      }
    }
    return false;
  }

  using ControlHandler = std::function<nlohmann::json(const nlohmann::json&)>;
  using RequestControlHandler =
      std::function<nlohmann::json(const httplib::Request&, const nlohmann::json&)>;

  void Control(httplib::Server& server, const std::string& method, const std::string& path,
               const ControlHandler& handler) {
    Control(server, method, path,
            RequestControlHandler([handler](const httplib::Request&, const nlohmann::json& body) {
              return handler(body);
            }));
  }

  void Control(httplib::Server& server, const std::string& method, const std::string& path,
               const RequestControlHandler& handler) {
    auto wrapped = [handler](const httplib::Request& req, httplib::Response& res) {
      if (!IsLoopback(req.remote_addr)) {
        res.status = 403;
        return;
      }
      try {
        auto body = req.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(req.body);
        res.set_content(handler(req, body).dump(2), "application/json");
      } catch (const std::exception& e) {
        res.status = 400;
        res.set_content(nlohmann::json{{"error", e.what()}}.dump(), "application/json");
      }
    };
    std::string full = "/_sim" + path;
    if (method == "GET") server.Get(full, wrapped);
    if (method == "POST") server.Post(full, wrapped);
    if (method == "DELETE") server.Delete(full, wrapped);
  }

  nlohmann::json ClockJson() {
    return {{"now", FormatDateTime(service_.clock().Now())},
            {"unix", service_.clock().Now()},
            {"pinned", service_.clock().IsPinned()}};
  }

  // The members may be combined and are applied in a fixed order: now, then advance_seconds, then
  // release. With a now of 10:00:00 and an advance of 90, the advance starts from the time just
  // set. An empty object changes nothing and only reads the clock.
  nlohmann::json SetClock(const nlohmann::json& body) {
    if (body.contains("now")) {
      auto t = ParseDateTime(body["now"].get<std::string>());
      // Thrown before any step has run, so a bad date leaves the clock as it was.
      if (!t) throw std::invalid_argument("\"now\" must read like 2024-03-05T10:00:00");
      service_.clock().Set(*t);
    }
    if (body.contains("advance_seconds")) {
      service_.clock().Advance(body["advance_seconds"].get<std::int64_t>());
    }
    if (body.value("release", false)) service_.clock().Release();
    return ClockJson();
  }

  void InstallControl(httplib::Server& server) {
    Control(server, "GET", "/state", [this](const nlohmann::json&) {
      nlohmann::json state = service_.Dump();
      state["faults"] = faults_.ToJson();
      state["counters"] = CountersJson();
      return state;
    });
    Control(server, "POST", "/reset", [this](const nlohmann::json&) {
      service_.clock().Release();
      service_.Reset();
      faults_.Clear();
      counters_.Reset();
      return nlohmann::json{{"reset", true}};
    });
    Control(server, "GET", "/clock", [this](const nlohmann::json&) { return ClockJson(); });
    Control(server, "POST", "/clock", [this](const nlohmann::json& b) { return SetClock(b); });
    Control(server, "GET", "/faults", [this](const nlohmann::json&) { return faults_.ToJson(); });
    Control(server, "POST", "/faults", [this](const nlohmann::json& b) {
      faults_.Add(FaultFromJson(b));
      return faults_.ToJson();
    });
    auto clear_faults = [this](const nlohmann::json&) {
      faults_.Clear();
      return faults_.ToJson();
    };
    Control(server, "DELETE", "/faults", clear_faults);
    Control(server, "POST", "/faults/clear", clear_faults);
    Control(server, "GET", "/counters", [this](const nlohmann::json&) { return CountersJson(); });
    Control(server, "POST", "/counters/reset", [this](const nlohmann::json&) {
      counters_.Reset();
      return CountersJson();
    });
    Control(server, "POST", "/tokens/expire", [this](const nlohmann::json&) {
      service_.ExpireAllTokens();
      return nlohmann::json{{"expired", true}};
    });
    Control(server, "POST", "/connections/drop",
            RequestControlHandler([](const httplib::Request& req, const nlohmann::json&) {
              return nlohmann::json{{"dropped", DropOtherConnections(req)}};
            }));
  }

  Service& service_;
  FaultTable faults_;
  Counters counters_;
  RequestLog log_;
};

// Returns null only when the certificate or key can't be used. The counters must outlive the
// server, as the TLS callback keeps a pointer into them.
std::unique_ptr<httplib::Server> MakeServer(const ServerOptions& options, Counters& counters) {
  if (!options.tls) return std::make_unique<httplib::Server>();
  auto server =
      std::make_unique<httplib::SSLServer>(options.cert_path.c_str(), options.key_path.c_str());
  if (!server->is_valid()) return nullptr;
  // The counter and the slot index are set before the callback is installed, so it never runs
  // without them.
  g_handshakes = &counters.tls_handshakes();
  g_counted_index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  SSL_CTX_set_info_callback(server->ssl_context(), OnTlsInfo);
  return server;
}

// SIGINT and SIGTERM stop the server from a thread of their own, outside any signal handler. The
// held requests go first: the server waits for every connection's thread before it returns. A
// client that keeps idle connections open would hold each such thread for the keep-alive
// time-out: after a moment the process ends without them (the service keeps no state on disk).
// The stopping thread ends before the server and the fault table it stops are destroyed: when the
// server returns without a signal, the thread is woken with SIGUSR1, which stops nothing.
class SignalStopper {
 public:
  SignalStopper(httplib::Server& server, FaultTable& faults) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this, set, &server, &faults]() {
      int signal_number = 0;
      do {
        sigwait(&set, &signal_number);
        if (signal_number == SIGUSR1 && ending_) return;
      } while (signal_number == SIGUSR1);
      faults.Stop();
      std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fflush(nullptr);
        std::_Exit(0);
      }).detach();
      server.stop();
    });
  }
  ~SignalStopper() {
    ending_ = true;
    pthread_kill(thread_.native_handle(), SIGUSR1);
    thread_.join();
  }
  SignalStopper(const SignalStopper&) = delete;
  SignalStopper& operator=(const SignalStopper&) = delete;

 private:
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace

int RunServer(const ServerOptions& options) {
  nlohmann::json fixture;
  try {
    std::ifstream in(options.fixture_path);
    if (!in) throw std::runtime_error("cannot open " + options.fixture_path);
    fixture = nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << "loyalty-sim: fixture: " << e.what() << "\n";
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<Service> service;
  try {
    service = std::make_unique<Service>(fixture, options.token_lifetime);
  } catch (const std::exception& e) {
    std::cerr << "loyalty-sim: fixture " << options.fixture_path << ": " << e.what() << "\n";
    return 2;
  }
  Frontend frontend(*service, options);
  auto server = MakeServer(options, frontend.counters());
  if (!server) {
    std::cerr << "loyalty-sim: cannot load certificate " << options.cert_path << " or key "
              << options.key_path << "\n";
    return 2;
  }
  // Like the real service, keep a client's connection for as long as it sends requests, and send
  // each reply at once rather than waiting for the client's acknowledgement.
  server->set_keep_alive_max_count(100000);
  // An idle connection is closed after a minute, as the service's front end does; the library's
  // five seconds would close a till's connection between two receipts of a busy test machine.
  // Closing it sooner is what /_sim/connections/drop is for.
  server->set_keep_alive_timeout(60);
  server->set_tcp_nodelay(true);
  auto& accepted = frontend.counters().connections();
  server->new_task_queue = [&accepted] { return new ConnectionThreads(accepted); };
  frontend.Install(*server);
  SignalStopper stopper(*server, frontend.faults());
  int port = options.port == 0
                 ? server->bind_to_any_port(options.host)
                 : (server->bind_to_port(options.host, options.port) ? options.port : -1);
  if (port <= 0) {
    std::cerr << "loyalty-sim: cannot listen on " << options.host << ":" << options.port << "\n";
    return 2;
  }
  std::printf("loyalty-sim listening on %s://%s:%d%s\n", options.tls ? "https" : "http",
              options.host.c_str(), port, kBasePath);
  std::fflush(stdout);
  return server->listen_after_bind() ? 0 : 1;
}

}  // namespace loyalty_sim
