#include "foundation/module_settings.h"

#include <cstdlib>
#include <fstream>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/path.h"

namespace kl {
namespace {

std::optional<TModuleSettings>& Cached() {
  static std::optional<TModuleSettings> settings;
  return settings;
}

void Take(const nlohmann::json& doc, const char* name, std::string* field) {
  const auto it = doc.find(name);
  if (it != doc.end() && it->is_string()) *field = it->get<std::string>();
}

TModuleSettings Read() {
  TModuleSettings settings;
  std::ifstream in(ModuleSettingsFile());
  if (!in) return settings;
  const auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return settings;
  Take(doc, "PluginDatabaseUser", &settings.PluginDatabaseUser);
  Take(doc, "PluginDatabasePassword", &settings.PluginDatabasePassword);
  Take(doc, "APIBaseURL", &settings.APIBaseURLOverride);
  Take(doc, "ClientID", &settings.ClientIDOverride);
  return settings;
}

}  // namespace

std::string ModuleSettingsFile() {
  if (const char* file = std::getenv("KL_MODULE_SETTINGS"); file != nullptr && *file != '\0') {
    return file;
  }
  return ExtractFilePath(ModuleFilePath()) + "KeltoLoyalty.settings.json";
}

const TModuleSettings& ModuleSettings() {
  if (!Cached()) Cached() = Read();
  return *Cached();
}

void ReloadModuleSettings() { Cached() = Read(); }

}  // namespace kl
