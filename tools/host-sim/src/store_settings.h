// Stores' loyalty settings given by a scenario or the command line, written into the host's
// plug-in data store the way the module saves them, and read back through the module's own
// loader so that a setting the module would not see fails the run at once.
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>

#include "adapter.h"

namespace hostsim {

// stores: {"<store code>": {"<property>": value, ...}, ...}. The members are the module's own
// property names of a store's settings ("StoreEnabled", "Username", "Password",
// "FrequentBuyerEnabled", "PointsItemSID", "DebugLogging", ...), plus "Default": true to make the
// store the workstation's default store. Members not given keep what the store has (the load
// defaults for a store never saved). Throws std::invalid_argument for an unknown store, member
// or value type, std::runtime_error when a value does not read back.
void GiveStoresSettings(AdapterHost& host, const nlohmann::json& stores, std::ostream& out);

}  // namespace hostsim
