// The discovery object, through which the host learns which plug-ins the module offers.
#pragma once

#include "plugins/plugin_interfaces.h"

namespace kl {

HRESULT CreateDiscover(REFIID riid, void** object);

// Registry-format identifiers of the eight plug-in classes, indexed 1 to 8 in table order.
SAFEARRAY* MakePluginGUIDs();

}  // namespace kl
