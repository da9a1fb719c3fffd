// A TCP forwarder on its own loopback port in front of a loyalty-sim port, for tests that play the
// network failing between the module and the service: open it passes every byte both ways,
// refused its port turns connections away, stalled it takes them and never answers. Nothing sent
// while it is not open reaches the service. It runs on a thread of its own inside the test.
#pragma once

#include <memory>

namespace loyalty_sim {

class Gate {
 public:
  // Listens on a free loopback port, open; throws std::runtime_error when it cannot.
  explicit Gate(int target_port);
  ~Gate();
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // The same port in every state, so a client keeps one address throughout.
  int port() const;

  // Each returns once the gate behaves so.
  // Forwards every connection; ends a stall by closing the stalled connections. Throws
  // std::runtime_error when the port cannot be listened on again.
  void Open();
  // Stops listening and closes every connection: a new one is refused (ECONNREFUSED).
  void Refuse();
  // Accepts connections and throws their bytes away; the forwarded connections are closed, so a
  // kept-alive one cannot slip through.
  void Stall();

 private:
  class Loop;
  std::unique_ptr<Loop> loop_;
};

}  // namespace loyalty_sim
