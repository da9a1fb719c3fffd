/*
 * Carries the link over loopback TCP on POSIX systems. ConnectLink dials a port, while a Listener
 * binds one in its constructor, tells it through Port and hands out a connection from Accept. Both
 * ways end in a SocketLink, which owns the connected descriptor from then on and leaves the
 * framing to FramedLink.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "framed_link.h"

namespace hostsim::remote {
namespace {

class SocketLink final : public FramedLink {
 public:
  explicit SocketLink(int fd) : FramedLink("the Windows host program"), fd_(fd) {}
  ~SocketLink() override { close(fd_); }

 private:
  // A signal arriving mid-call moves nothing; the call is made again.
  long SendSome(const char* data, size_t size) override {
    ssize_t n = 0;
    do {
      // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which by
      // default ends the process; this way send answers -1 and FramedLink throws.
      n = send(fd_, data, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
  }
  long ReceiveSome(char* data, size_t size) override {
    ssize_t n = 0;
    do {
      n = recv(fd_, data, size, 0);
    } while (n < 0 && errno == EINTR);
    return static_cast<long>(n);
  }

  int fd_;
};

}  // namespace

std::unique_ptr<Link> ConnectLink(uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    throw std::runtime_error("cannot reach port " + std::to_string(port));
  }
  return std::make_unique<SocketLink>(fd);
}

Listener::Listener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("cannot make a socket for the Windows host program");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port was left 0, so bind picks a free one and getsockname reads back which.
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd_, 1) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd_);
    throw std::runtime_error("cannot listen on loopback for the Windows host program");
  }
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

// Waits in slices of at most 200 ms so that still_waiting is asked between them: a 1000 ms timeout
// gives about five chances to stop early. Null means the time ran out or the wait was called off.
std::unique_ptr<Link> Listener::Accept(int timeout_ms, bool (*still_waiting)(void*),
                                       void* context) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 200) > 0) {
      const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      const int on = 1;
      // FramedLink sends header and body separately; without this the small second write could be
      // held back until the first is acknowledged.
      setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return std::make_unique<SocketLink>(peer);
    }
    if (!still_waiting(context)) break;
  }
  return nullptr;
}

}  // namespace hostsim::remote
