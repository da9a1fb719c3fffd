/*
 * Carries whole messages over a loopback TCP connection, each as a four-byte size followed by that
 * many bytes. Send and Receive do the framing on top of Write and Read, which repeat until the
 * full count has passed or throw when the peer is gone. ConnectLink reaches a known port, while
 * Listener opens one and waits for a peer; both return a link that owns its descriptor and closes
 * it.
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

#include "wire_link.h"

namespace hostsim::remote {
namespace {

class SocketLink final : public Link {
 public:
  explicit SocketLink(int fd) : fd_(fd) {}
  ~SocketLink() override { close(fd_); }

  void Send(const std::string& bytes) override {
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    // Lowest byte first, whatever the machine's own order: a size of 300 goes out as 44, 1, 0, 0.
    // Receive puts it together in the same order.
    const unsigned char header[4] = {
        static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
        static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    Write(header, sizeof header);
    Write(bytes.data(), bytes.size());
  }

  std::string Receive() override {
    unsigned char header[4];
    Read(header, sizeof header);
    // The top byte is cast before the shift, because a value of 128 or more moved up by 24 bits
    // does not fit in a signed int.
    const uint32_t size =
        header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
    std::string bytes(size, '\0');
    Read(bytes.data(), size);
    return bytes;
  }

 private:
  void Write(const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      // MSG_NOSIGNAL makes a write to a closed connection fail with an error; otherwise SIGPIPE
      // would by default end the process.
      const ssize_t n = send(fd_, p, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) throw std::runtime_error("the Windows host program has gone");
      p += n;
      size -= static_cast<size_t>(n);
    }
  }
  void Read(void* data, size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
      const ssize_t n = recv(fd_, p, size, 0);
      if (n < 0 && errno == EINTR) continue;
      // Zero from recv means that the peer closed the connection. An empty message never gets
      // here, as the loop does not run for size zero.
      if (n <= 0) throw std::runtime_error("the Windows host program has gone");
      p += n;
      size -= static_cast<size_t>(n);
    }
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
  // The port stays zero, so the system picks a free one; getsockname then writes it into the same
  // structure for port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd_, 1) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The destructor does not run when a constructor throws, so the socket is closed by hand.
    close(fd_);
    throw std::runtime_error("cannot listen on loopback for the Windows host program");
  }
  port_ = ntohs(address.sin_port);
}

Listener::~Listener() {
  if (fd_ >= 0) close(fd_);
}

std::unique_ptr<Link> Listener::Accept(int timeout_ms, bool (*still_waiting)(void*),
                                       void* context) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd_, POLLIN, 0};
    // Waits in slices of 200 ms, so still_waiting is asked between them and can end the wait long
    // before the deadline.
    if (poll(&p, 1, 200) > 0) {
      const int peer = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) continue;
      const int on = 1;
      // Header and body are sent separately; without this option the body could be held back until
      // the header is acknowledged.
      setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return std::make_unique<SocketLink>(peer);
    }
    if (!still_waiting(context)) break;
  }
  return nullptr;
}

}  // namespace hostsim::remote
