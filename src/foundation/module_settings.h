// Settings of the module itself, kept outside the host database: a JSON file beside the module,
// "KeltoLoyalty.settings.json" (or the file named by the KL_MODULE_SETTINGS environment
// variable). Every member is optional:
//   "PluginDatabaseUser", "PluginDatabasePassword": the host's plug-in database account;
//   "APIBaseURL", "ClientID": a different loyalty service, for tests and demonstrations only.
#pragma once

#include <string>

namespace kl {

struct TModuleSettings {
  std::string PluginDatabaseUser = "pluginuser";
  std::string PluginDatabasePassword = "retail";
  std::string APIBaseURLOverride;  // empty: the service's own address
  std::string ClientIDOverride;
};

// The settings, read once; ReloadModuleSettings reads the file again.
const TModuleSettings& ModuleSettings();
void ReloadModuleSettings();
std::string ModuleSettingsFile();

}  // namespace kl
