// Plug-in methods called by name on the module's real objects, arguments and results as JSON.
#pragma once

#include "wire_link.h"
#include "plugins/plugin_interfaces.h"

namespace hostsim::wine {

using remote::Json;

// Hands the module an adapter for the host's adapter of this number (0: none).
using AdapterMaker = std::function<IPluginAdapter*(int64_t)>;

// Calls method m with arguments a; the answer holds "hr", the method's value "r" and, for
// in/out parameters, their values after the call in "o". Throws for an unknown method.
Json CallPluginMethod(IUnknown* object, const std::string& m, const Json& a,
                      const AdapterMaker& adapter);

}  // namespace hostsim::wine
