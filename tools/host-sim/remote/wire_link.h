// The byte stream between host-sim and its Windows host program: a loopback TCP connection that
// carries length-prefixed JSON messages. host-sim listens, the Windows program connects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace hostsim::remote {

using Json = nlohmann::json;

class Link {
 public:
  virtual ~Link() = default;
  // Throws std::runtime_error when the peer has gone.
  virtual void Send(const std::string& bytes) = 0;
  virtual std::string Receive() = 0;

  void SendJson(const Json& message) { Send(message.dump()); }
  Json ReceiveJson() { return Json::parse(Receive()); }
};

// Connects to the listener on 127.0.0.1:port (host-sim-wine to host-sim; tests on Linux).
std::unique_ptr<Link> ConnectLink(uint16_t port);

#ifndef _WIN32
// A listening loopback socket on a free port; Accept waits for the one peer.
class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
  uint16_t Port() const { return port_; }
  // Gives up after timeout_ms, or as soon as still_waiting answers false.
  std::unique_ptr<Link> Accept(int timeout_ms, bool (*still_waiting)(void*), void* context);

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};
#endif

}  // namespace hostsim::remote
