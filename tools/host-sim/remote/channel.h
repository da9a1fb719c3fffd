// Synchronous calls both ways over one link. While a call waits for its answer, the peer may
// call back (the module calls the host's adapter in the middle of a plug-in call, the host
// answers a modal window in the middle of a click); those nested calls are served on the spot,
// on the waiting thread, as an in-process call would be.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>

#include "wire_link.h"

namespace hostsim::remote {

// The peer's handler threw: its text travels back.
class RemoteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Channel {
 public:
  using Handler = std::function<Json(const Json& request)>;
  Channel(std::unique_ptr<Link> link, Handler handler);

  // Sends a request and serves the peer's calls until its answer comes.
  Json Call(const Json& request);
  // Serves the peer's calls until it says goodbye (or the link breaks).
  void Serve();
  // Tells the peer that no more calls come.
  void Goodbye();
  bool Open() const { return link_ != nullptr; }

 private:
  // Answers one incoming call; false for a goodbye.
  bool ServeOne(const Json& message);

  std::unique_ptr<Link> link_;
  Handler handler_;
};

}  // namespace hostsim::remote
