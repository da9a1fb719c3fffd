#include "foundation/module_settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/forever.h"
#include "platform/http_client.h"
#include "platform/path.h"

namespace kl {
namespace {

// Never destroyed: background threads may read the settings while the process ends.
std::optional<TModuleSettings>& Cached() {
  static auto* settings = NewForever<std::optional<TModuleSettings>>();
  return *settings;
}

void Take(const nlohmann::json& doc, const char* name, std::string* field) {
  const auto it = doc.find(name);
  if (it != doc.end() && it->is_string()) *field = it->get<std::string>();
}

// A whole number from `low` to `high`; anything else leaves the default.
void TakeWhole(const nlohmann::json& doc, const char* name, long long low, long long high,
               int* target) {
  const auto value = doc.find(name);
  if (value != doc.end() && value->is_number_integer() && value->get<long long>() >= low &&
      value->get<long long>() <= high) {
    *target = value->get<int>();
  }
}

// A time-out of 1 ms to 10 minutes.
void TakeMilliseconds(const nlohmann::json& doc, const char* name, int* target) {
  TakeWhole(doc, name, 1, 600000, target);
}

TModuleSettings Read() {
  TModuleSettings settings;
  std::ifstream in(ModuleSettingsFile());
  if (!in) return settings;
  const auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return settings;
  Take(doc, "PluginDatabaseUser", &settings.PluginDatabaseUser);
  Take(doc, "PluginDatabasePassword", &settings.PluginDatabasePassword);
#ifdef KL_TEST_HOOKS
  Take(doc, "APIBaseURL", &settings.APIBaseURLOverride);
  Take(doc, "ClientID", &settings.ClientIDOverride);
#endif
  TakeMilliseconds(doc, "RequestTimeoutMs", &settings.RequestTimeoutMs);
  TakeMilliseconds(doc, "ConnectTimeoutMs", &settings.ConnectTimeoutMs);
  TakeMilliseconds(doc, "OutageFirstCheckMs", &settings.OutageFirstCheckMs);
  TakeMilliseconds(doc, "OutageLastCheckMs", &settings.OutageLastCheckMs);
  TakeMilliseconds(doc, "LateRequestGraceMs", &settings.LateRequestGraceMs);
  Take(doc, "OutboxFolder", &settings.OutboxFolder);
  Take(doc, "CacheFolder", &settings.CacheFolder);
  TakeWhole(doc, "CatalogueRefreshMinutes", 1, 10080, &settings.CatalogueRefreshMinutes);
  TakeWhole(doc, "LogRetentionMonths", 1, 1200, &settings.LogRetentionMonths);
  TakeWhole(doc, "LogMonthSizeMB", 1, 100000, &settings.LogMonthSizeMB);
  TakeWhole(doc, "MaxReplyMB", 1, 1024, &settings.MaxReplyMB);
  return settings;
}

}  // namespace

bool IsAcceptableServiceAddress(const std::string& url) {
  // Read by the HTTP client's own parser: a rule that read the address by other means could
  // pass one that the client then sends elsewhere.
  return RefusedServiceAddress(url).empty();
}

std::string ModuleSettingsFile() {
#ifdef KL_TEST_HOOKS
  // Tests and the demo point the module elsewhere; the shipped module reads only its own file.
  if (const char* file = std::getenv("KL_MODULE_SETTINGS"); file != nullptr && *file != '\0') {
    return file;
  }
#endif
  return ExtractFilePath(ModuleFilePath()) + "KeltoLoyalty.settings.json";
}

const TModuleSettings& ModuleSettings() {
  if (!Cached()) Cached() = Read();
  return *Cached();
}

void ReloadModuleSettings() { Cached() = Read(); }

}  // namespace kl
