// The host's adapter as the module in this program sees it: every call by name goes over the
// link to host-sim, which runs it on its own adapter while the plug-in call is still open.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "channel.h"
#include "dispatch_methods.h"
#include "plugins/plugin_interfaces.h"

namespace hostsim::wine {

// The module calls the adapter only late-bound (GetIDsOfNames + Invoke); the slots of the
// adapter's own methods are never used, so this object is an IDispatch handed over as the
// adapter.
class AdapterProxy final : public IDispatch {
 public:
  AdapterProxy(remote::Channel& channel, int64_t id) : channel_(channel), id_(id) {}

  HOSTSIM_DISPATCH_METHODS

 private:
  ~AdapterProxy() = default;

  remote::Channel& channel_;
  int64_t id_;
  std::atomic<ULONG> refs_{1};
  std::vector<std::string> names_;  // dispatch identifier = index + 1
};

}  // namespace hostsim::wine
