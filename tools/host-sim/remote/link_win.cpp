/*
 * The Winsock end of the same framing: a four-byte size, lowest byte first, then the bytes.
 * ConnectLink starts Winsock, connects to a loopback port and passes the socket to a SocketLink,
 * which from then on owns both the socket and that Winsock start. Write and Read loop over partial
 * transfers and throw once the connection is closed or fails.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <stdexcept>

#include "wire_link.h"

namespace hostsim::remote {
namespace {

class SocketLink final : public Link {
 public:
  explicit SocketLink(SOCKET s) : s_(s) {}
  ~SocketLink() override {
    // Each link undoes the one WSAStartup made for it in ConnectLink, after its socket is closed.
    closesocket(s_);
    WSACleanup();
  }

  void Send(const std::string& bytes) override {
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    // A size of 300 is sent as 44, 1, 0, 0, the order in which Receive adds the bytes up again.
    const char header[4] = {static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                            static_cast<char>((size >> 16) & 0xFF),
                            static_cast<char>((size >> 24) & 0xFF)};
    Write(header, sizeof header);
    Write(bytes.data(), bytes.size());
  }

  std::string Receive() override {
    unsigned char header[4];
    Read(reinterpret_cast<char*>(header), sizeof header);
    const uint32_t size =
        header[0] | (header[1] << 8) | (header[2] << 16) | (static_cast<uint32_t>(header[3]) << 24);
    std::string bytes(size, '\0');
    Read(bytes.data(), size);
    return bytes;
  }

 private:
  void Write(const char* p, size_t size) {
    while (size > 0) {
      const int n = send(s_, p, static_cast<int>(size), 0);
      if (n <= 0) throw std::runtime_error("host-sim has gone");
      p += n;
      size -= static_cast<size_t>(n);
    }
  }
  void Read(char* p, size_t size) {
    while (size > 0) {
      const int n = recv(s_, p, static_cast<int>(size), 0);
      if (n <= 0) throw std::runtime_error("host-sim has gone");
      p += n;
      size -= static_cast<size_t>(n);
    }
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
    // No link exists yet to clean up, so a failed connection gives back the socket and the Winsock
    // start here.
    if (s != INVALID_SOCKET) closesocket(s);
    WSACleanup();
    throw std::runtime_error("cannot reach host-sim on port " + std::to_string(port));
  }
  BOOL on = TRUE;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return std::make_unique<SocketLink>(s);
}

}  // namespace hostsim::remote
