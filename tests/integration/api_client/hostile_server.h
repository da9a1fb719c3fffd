// A service that misbehaves on the wire in ways loyalty-sim, as a service, does not: it answers
// every request on loopback with the same canned reply, written by the test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace kl::api_it {

class HostileServer {
 public:
  // Writes the reply to a connection; returns false once the client is gone.
  using Writer = std::function<bool(const std::string&)>;
  using Reply = std::function<void(const Writer&)>;

  explicit HostileServer(Reply reply) : reply_(std::move(reply)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), size);
    listen(listener_, 8);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~HostileServer() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }

  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/json"; }
  int Port() const { return port_; }
  int Connections() const { return connections_; }
  // Bytes of the body the reply wrote before the client went away or the reply ended.
  long Written() const { return written_; }

 private:
  void Serve() {
    while (!stop_) {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      ++connections_;
      std::string request;
      char buffer[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      reply_([this, fd](const std::string& text) {
        if (stop_) return false;
        const bool ok =
            send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
        if (ok) written_ += static_cast<long>(text.size());
        return ok;
      });
      close(fd);
    }
  }

  Reply reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<long> written_{0};
  std::thread thread_;
};

}  // namespace kl::api_it
