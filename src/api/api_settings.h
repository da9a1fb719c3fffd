// What the service client needs from a store's settings. The store settings fill it; tests fill
// it directly.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "foundation/module_settings.h"
#include "foundation/settings.h"
#include "platform/http_client.h"

namespace kl {

struct TKeltoAPISettings {
  std::string APIBaseURL;  // e.g. https://host/api/json
  std::string ClientID;
  std::string Username;
  std::string Password;
  // Trusted CA bundle (PEM) for the native HTTP backend; empty for the system's store.
  std::string CABundle;
  // Read time-out of every request, and the time-out of reaching the service.
  std::chrono::milliseconds Timeout{std::chrono::seconds(30)};
  std::chrono::milliseconds ConnectTimeout{std::chrono::seconds(3)};
  // The longest reply taken.
  std::size_t MaxReplyBytes = kDefaultMaxReplyBytes;
};

// The connection data of a store's settings record.
inline TKeltoAPISettings APISettingsFrom(const TKeltoLoyaltySettings& settings) {
  TKeltoAPISettings api;
  api.APIBaseURL = settings.APIBaseURL();
  api.ClientID = settings.ClientID();
  api.Username = settings.Username;
  api.Password = settings.Password();
  if (ModuleSettings().RequestTimeoutMs > 0) {
    api.Timeout = std::chrono::milliseconds(ModuleSettings().RequestTimeoutMs);
  }
  if (ModuleSettings().ConnectTimeoutMs > 0) {
    api.ConnectTimeout = std::chrono::milliseconds(ModuleSettings().ConnectTimeoutMs);
  }
  api.MaxReplyBytes = static_cast<std::size_t>(ModuleSettings().MaxReplyMB) << 20;
  return api;
}

}  // namespace kl
