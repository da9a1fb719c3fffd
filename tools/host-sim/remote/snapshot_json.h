// The module's windows as the automation reads them, on the wire.
#pragma once

#include "wire_link.h"
#include "platform/ui/automation.h"

namespace hostsim::remote {

Json WindowToJson(const kl::ui::WindowSnapshot& window);
kl::ui::WindowSnapshot WindowFromJson(const Json& j);

}  // namespace hostsim::remote
