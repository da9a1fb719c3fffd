#include "foundation/module_settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/forever.h"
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
  Take(doc, "APIBaseURL", &settings.APIBaseURLOverride);
  Take(doc, "ClientID", &settings.ClientIDOverride);
  TakeMilliseconds(doc, "RequestTimeoutMs", &settings.RequestTimeoutMs);
  TakeMilliseconds(doc, "ConnectTimeoutMs", &settings.ConnectTimeoutMs);
  TakeMilliseconds(doc, "OutageFirstCheckMs", &settings.OutageFirstCheckMs);
  TakeMilliseconds(doc, "OutageLastCheckMs", &settings.OutageLastCheckMs);
  TakeMilliseconds(doc, "LateRequestGraceMs", &settings.LateRequestGraceMs);
  Take(doc, "OutboxFolder", &settings.OutboxFolder);
  Take(doc, "CacheFolder", &settings.CacheFolder);
  TakeWhole(doc, "CatalogueRefreshMinutes", 1, 10080, &settings.CatalogueRefreshMinutes);
  return settings;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Four decimal parts of 0 to 255, the first 127.
bool IsLoopbackIPv4(std::string_view host) {
  int parts = 0;
  int first = -1;
  while (parts < 4) {
    size_t digits = 0;
    int value = 0;
    while (digits < host.size() && digits < 4 &&
           std::isdigit(static_cast<unsigned char>(host[digits]))) {
      value = value * 10 + (host[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    if (parts == 0) first = value;
    host.remove_prefix(digits);
    ++parts;
    if (parts < 4) {
      if (host.empty() || host.front() != '.') return false;
      host.remove_prefix(1);
    }
  }
  return host.empty() && first == 127;
}

// The host of an http address: what lies between "//" and the port or the path, an IPv6
// literal without its brackets. Nothing for an address whose host part holds anything but
// letters, digits, ".", "-", ":" and brackets: user information ("user@") or a backslash is
// read differently by different URL readers and could send the request elsewhere.
std::optional<std::string> HttpHost(const std::string& url) {
  constexpr std::string_view kScheme = "http://";
  if (Lower(url.substr(0, kScheme.size())) != kScheme) return std::nullopt;
  std::string_view authority(url);
  authority.remove_prefix(kScheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  for (char c : authority) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' &&
        c != '[' && c != ']') {
      return std::nullopt;
    }
  }
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return Lower(authority.substr(1, close - 1));
  }
  return Lower(authority.substr(0, authority.find(':')));
}

}  // namespace

bool IsAcceptableServiceAddress(const std::string& url) {
  if (Lower(url.substr(0, 8)) == "https://") return url.size() > 8;
  const std::optional<std::string> host = HttpHost(url);
  if (!host) return false;
  return *host == "localhost" || *host == "::1" || IsLoopbackIPv4(*host);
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
