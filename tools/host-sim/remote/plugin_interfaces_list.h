// The host's plug-in interfaces by name, as the two programs tell each other what an object is.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "plugins/plugin_interfaces.h"

namespace hostsim::remote {

inline const std::vector<std::pair<std::string, IID>>& PluginInterfaces() {
  static const std::vector<std::pair<std::string, IID>> list = {
      {"IDiscover", kl::IidOf<IDiscover>()},
      {"IAbstractPlugin", kl::IidOf<IAbstractPlugin>()},
      {"IBOPlugin", kl::IidOf<IBOPlugin>()},
      {"IAttributePlugin", kl::IidOf<IAttributePlugin>()},
      {"IAttributeAssignmentPlugin", kl::IidOf<IAttributeAssignmentPlugin>()},
      {"IEntityUpdatePlugin", kl::IidOf<IEntityUpdatePlugin>()},
      {"IItemAddRemovePlugin", kl::IidOf<IItemAddRemovePlugin>()},
      {"ISideButtonPlugin", kl::IidOf<ISideButtonPlugin>()},
      {"IConfigure", kl::IidOf<IConfigure>()}};
  return list;
}

}  // namespace hostsim::remote
