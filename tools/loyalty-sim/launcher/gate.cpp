#include "gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <list>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace loyalty_sim {

namespace {

enum class Mode { kOpen, kRefuse, kStall };

constexpr std::size_t kChunk = 64 * 1024;

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

sockaddr_in Loopback(int port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

// SO_REUSEADDR lets the port be listened on again while connections it closed linger in
// TIME_WAIT, so a refused gate comes back on the same number.
int Listen(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr = Loopback(port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 128) != 0) {
    const int error = errno;
    CloseFd(fd);
    errno = error;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

// Bytes go on at once: a forwarder that waits to fill a segment meets the peer's delayed
// acknowledgement and adds tens of milliseconds to a reply.
void NoDelay(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The service is on loopback, so a blocking connect answers at once.
int ConnectTo(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr = Loopback(port);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    CloseFd(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  NoDelay(fd);
  return fd;
}

// One direction of a forwarded connection: what was read from `from` waits in `pending` until
// `to` takes it, so neither side is ever blocked on the other.
struct Flow {
  Flow(int from_fd, int to_fd) : from(from_fd), to(to_fd) {}
  int from;
  int to;
  std::string pending;
  bool at_end = false;  // `from` has nothing more to send
  bool done() const { return at_end && pending.empty(); }
};

// A forwarded connection: the client's socket, the one to the service, and a flow each way.
struct Link {
  Link(int client_fd, int server_fd)
      : client(client_fd),
        server(server_fd),
        up(client_fd, server_fd),
        down(server_fd, client_fd) {}
  int client;
  int server;
  Flow up;
  Flow down;
  bool broken = false;
  bool finished() const { return broken || (up.done() && down.done()); }
};

// The sockets one pass of the loop waits on, each with what to do when it is ready.
class Watches {
 public:
  void Add(int fd, short events, std::function<void()> on_ready) {
    fds_.push_back({fd, events, 0});
    handlers_.push_back(std::move(on_ready));
  }
  void WaitAndDispatch() {
    if (poll(fds_.data(), fds_.size(), -1) <= 0) return;
    for (std::size_t i = 0; i < fds_.size(); ++i) {
      if (fds_[i].revents != 0) handlers_[i]();
    }
  }

 private:
  std::vector<pollfd> fds_;
  std::vector<std::function<void()>> handlers_;
};

}  // namespace

// Owns every socket of the gate; only its thread touches them. A switch is asked for through the
// self-pipe and applied by that thread between two waits.
class Gate::Loop {
 public:
  explicit Loop(int target_port) : target_port_(target_port) {
    if (pipe2(wake_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("gate: pipe failed");
    listener_ = Listen(0);
    port_ = listener_ < 0 ? -1 : PortOf(listener_);
    if (port_ <= 0) {
      CloseAll();
      throw std::runtime_error("gate: cannot listen on loopback");
    }
    thread_ = std::thread([this] { Run(); });
  }

  ~Loop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    Wake();
    thread_.join();
    CloseAll();
  }

  int port() const { return port_; }

  void Switch(Mode mode) {
    std::unique_lock lock(mutex_);
    wanted_ = mode;
    const unsigned long ticket = ++requested_;
    Wake();
    switched_.wait(lock, [&] { return applied_ >= ticket; });
    if (!error_.empty()) {
      std::string error = std::move(error_);
      error_.clear();
      throw std::runtime_error(error);
    }
  }

 private:
  void Run() {
    while (true) {
      Watches watches;
      WatchAll(watches);
      watches.WaitAndDispatch();
      links_.remove_if([](Link& link) {
        if (!link.finished()) return false;
        CloseFd(link.client);
        CloseFd(link.server);
        return true;
      });
      stalled_.remove_if([](int fd) { return fd < 0; });
      if (!ApplySwitch()) return;
    }
  }

  void WatchAll(Watches& watches) {
    watches.Add(wake_[0], POLLIN, [this] { Drain(); });
    if (listener_ >= 0) watches.Add(listener_, POLLIN, [this] { AcceptAll(); });
    for (auto& link : links_) {
      WatchFlow(watches, link, link.up);
      WatchFlow(watches, link, link.down);
    }
    for (int& fd : stalled_) watches.Add(fd, POLLIN, [&fd] { Discard(fd); });
  }

  static void WatchFlow(Watches& watches, Link& link, Flow& flow) {
    if (!flow.pending.empty()) {
      watches.Add(flow.to, POLLOUT, [&link, &flow] { Send(link, flow); });
    } else if (!flow.at_end) {
      watches.Add(flow.from, POLLIN, [&link, &flow] { Receive(link, flow); });
    }
  }

  static void Receive(Link& link, Flow& flow) {
    if (link.broken) return;
    char buffer[kChunk];
    ssize_t n = recv(flow.from, buffer, sizeof buffer, 0);
    if (n > 0) {
      flow.pending.append(buffer, static_cast<std::size_t>(n));
      Send(link, flow);
    } else if (n == 0) {
      flow.at_end = true;
      shutdown(flow.to, SHUT_WR);  // the other side learns of the half-close as it was sent
    } else if (!WouldBlock()) {
      link.broken = true;
    }
  }

  static void Send(Link& link, Flow& flow) {
    if (link.broken) return;
    ssize_t n = send(flow.to, flow.pending.data(), flow.pending.size(), MSG_NOSIGNAL);
    if (n > 0) {
      flow.pending.erase(0, static_cast<std::size_t>(n));
      if (flow.done()) shutdown(flow.to, SHUT_WR);
    } else if (n < 0 && !WouldBlock()) {
      link.broken = true;
    }
  }

  // A stalled connection: whatever it sends is read and dropped, never answered.
  static void Discard(int& fd) {
    char buffer[kChunk];
    ssize_t n = 0;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) {
    }
    if (n == 0 || !WouldBlock()) CloseFd(fd);
  }

  void AcceptAll() {
    while (true) {
      int fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;
      NoDelay(fd);
      if (mode_ == Mode::kStall) {
        stalled_.push_back(fd);
        continue;
      }
      int server = ConnectTo(target_port_);
      if (server < 0) {
        CloseFd(fd);  // the service is down: the client sees its connection closed
        continue;
      }
      links_.emplace_back(fd, server);
    }
  }

  // False once the gate is stopping.
  bool ApplySwitch() {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    if (applied_ == requested_) return true;
    Apply(wanted_);
    applied_ = requested_;
    switched_.notify_all();
    return true;
  }

  void Apply(Mode mode) {
    if (mode == Mode::kRefuse) {
      CloseFd(listener_);
      CloseLinks();
      CloseStalled();
      mode_ = mode;
      return;
    }
    if (listener_ < 0) listener_ = Listen(port_);
    if (listener_ < 0) {
      error_ = "gate: cannot listen on 127.0.0.1:" + std::to_string(port_) +
               " again: " + std::strerror(errno);
      return;
    }
    if (mode == Mode::kStall) CloseLinks();
    if (mode == Mode::kOpen) CloseStalled();
    mode_ = mode;
  }

  void CloseLinks() {
    for (auto& link : links_) {
      CloseFd(link.client);
      CloseFd(link.server);
    }
    links_.clear();
  }

  void CloseStalled() {
    for (int& fd : stalled_) CloseFd(fd);
    stalled_.clear();
  }

  void CloseAll() {
    CloseLinks();
    CloseStalled();
    CloseFd(listener_);
    CloseFd(wake_[0]);
    CloseFd(wake_[1]);
  }

  void Wake() {
    char byte = 0;
    [[maybe_unused]] ssize_t n = write(wake_[1], &byte, 1);  // a full pipe already wakes it
  }

  void Drain() {
    char buffer[64];
    while (read(wake_[0], buffer, sizeof buffer) > 0) {
    }
  }

  const int target_port_;
  int port_ = -1;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::list<Link> links_;
  std::list<int> stalled_;
  Mode mode_ = Mode::kOpen;

  std::mutex mutex_;
  std::condition_variable switched_;
  Mode wanted_ = Mode::kOpen;
  unsigned long requested_ = 0;
  unsigned long applied_ = 0;
  std::string error_;
  bool stopping_ = false;
  std::thread thread_;
};

Gate::Gate(int target_port) : loop_(std::make_unique<Loop>(target_port)) {}

Gate::~Gate() = default;

int Gate::port() const { return loop_->port(); }

void Gate::Open() { loop_->Switch(Mode::kOpen); }

void Gate::Refuse() { loop_->Switch(Mode::kRefuse); }

void Gate::Stall() { loop_->Switch(Mode::kStall); }

}  // namespace loyalty_sim
