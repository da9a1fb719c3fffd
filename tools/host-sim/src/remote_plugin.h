// A plug-in object of the module in host-sim-wine, as the host holds it here: every plug-in
// interface the real object has, each call sent over the link and answered there.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugins/plugin_interfaces.h"

namespace hostsim {

class RemoteCore;

// Makes the stand-in of object number id, which has the named interfaces.
kl::ComPtr<IUnknown> MakeRemotePlugin(std::shared_ptr<RemoteCore> core, int64_t id,
                                      const std::vector<std::string>& interfaces);

}  // namespace hostsim
