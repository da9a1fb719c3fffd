/*
 * Gives the Windows program its end of the link: ConnectLink starts Winsock, dials the loopback
 * port and hands both the socket and that start to a SocketLink, whose destructor gives them back.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "framed_link.h"

namespace hostsim::remote {
namespace {

class SocketLink final : public FramedLink {
 public:
  explicit SocketLink(SOCKET s) : FramedLink("host-sim"), s_(s) {}
  ~SocketLink() override {
    // Winsock counts startups, so this cleanup pairs with the WSAStartup in ConnectLink and comes
    // after the socket is closed.
    closesocket(s_);
    WSACleanup();
  }

 private:
  long SendSome(const char* data, size_t size) override {
    return send(s_, data, static_cast<int>(size), 0);
  }
  long ReceiveSome(char* data, size_t size) override {
    return recv(s_, data, static_cast<int>(size), 0);
  }

  SOCKET s_;
};

}  // namespace

std::unique_ptr<Link> ConnectLink(uint16_t port) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup failed");
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s == INVALID_SOCKET ||
      connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // No SocketLink exists yet to do it, so this path closes the socket and undoes the startup
    // itself.
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    throw std::runtime_error("cannot reach host-sim on port " + std::to_string(port));
  }
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return std::make_unique<SocketLink>(s);
}

}  // namespace hostsim::remote
