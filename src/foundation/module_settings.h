// Settings of the module itself, kept outside the host database: a JSON file beside the module,
// "KeltoLoyalty.settings.json". Builds that are not shipped (KL_TEST_HOOKS) also take the file
// named by the KL_MODULE_SETTINGS environment variable. Every member is optional:
//   "PluginDatabaseUser", "PluginDatabasePassword": the host's plug-in database account;
//   "APIBaseURL", "ClientID": a different loyalty service, for tests and demonstrations only,
//   and so taken only by builds that are not shipped: whoever can write the module's folder
//   would otherwise receive every store's password with the token request;
//   "RequestTimeoutMs": the deadline of each whole service request (30 seconds when absent or
//   not a positive whole number), for tests that make the service stall;
//   "ConnectTimeoutMs": the time-out of reaching the service (3 seconds when absent or not a
//   positive whole number);
//   "OutageFirstCheckMs", "OutageLastCheckMs": how soon an unreachable service is checked again
//   (15 seconds), and the longest wait between checks as they back off (5 minutes);
//   "LateRequestGraceMs": how long a request that timed out may still reach the service (2
//   minutes): points whose request timed out are settled by the balance only after that;
//   "OutboxFolder": where the loyalty activity waiting for the service is kept (the module's
//   log folder when absent), for tests and workstations whose log folder is not kept;
//   "CacheFolder": where each store's catalogue and offer programs are kept between runs (a
//   "Cache" folder beside the logs when absent);
//   "MaxReplyMB": the longest service reply taken, in MiB (96; 1 to 1024): a longer one is
//   refused rather than held in the host's address space;
//   "CatalogueRefreshMinutes": how old a store's catalogue and offer programs may grow before
//   they are read again in the background (60; 1 to 10080);
//   "LogRetentionMonths": how many months of log files are kept, the current one included (12;
//   1 to 1200); older files of the module's log are removed;
//   "LogMonthSizeMB": the size a month's log may reach before its debug lines are left out
//   (256; 1 to 100000); normal lines are written still.
#pragma once

#include <string>

namespace kl {

struct TModuleSettings {
  std::string PluginDatabaseUser = "pluginuser";
  std::string PluginDatabasePassword = "retail";
  std::string APIBaseURLOverride;  // empty: the service's own address
  std::string ClientIDOverride;
  int RequestTimeoutMs = 0;  // 0: the client's own 30 seconds
  int ConnectTimeoutMs = 0;  // 0: the client's own 3 seconds
  int OutageFirstCheckMs = 15000;
  int OutageLastCheckMs = 300000;
  int LateRequestGraceMs = 120000;
  std::string OutboxFolder;  // empty: the log folder
  std::string CacheFolder;   // empty: "Cache" beside the log folder
  int CatalogueRefreshMinutes = 60;
  int LogRetentionMonths = 12;
  int LogMonthSizeMB = 256;
  int MaxReplyMB = 96;
};

// The settings, read once; ReloadModuleSettings reads the file again.
const TModuleSettings& ModuleSettings();
void ReloadModuleSettings();
std::string ModuleSettingsFile();

// Whether a service address may replace the service's own: the token request carries the
// store's password, so only https, or http to this computer (127.0.0.0/8, ::1, localhost).
bool IsAcceptableServiceAddress(const std::string& url);

}  // namespace kl
