// The module settings file (KeltoLoyalty.settings.json): the input is the file. The module
// reads it, and a store's settings take the service address and client identifier from it; an
// address that could expose the store's password must never be used.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/module_settings.h"
#include "foundation/settings.h"
#include "silent_log.h"

namespace kl {
namespace {

using fuzz::SilentLog;

// The settings file, in memory-backed storage where there is some.
const std::string& SettingsFile() {
  static const std::string file = [] {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    const std::string path =
        std::string(base) + "/kl-fuzz-module-settings-" + std::to_string(getpid()) + ".json";
    setenv("KL_MODULE_SETTINGS", path.c_str(), 1);
    return path;
  }();
  return file;
}

}  // namespace
}  // namespace kl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kl;
  static SilentLog log;
  KeltoLoyaltyLog = &log;
  const std::string& file = SettingsFile();
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) std::abort();
  std::fwrite(data, 1, size, out);
  std::fclose(out);

  ReloadModuleSettings();
  const TModuleSettings& module = ModuleSettings();
  TKeltoLoyaltySettings store;
  const std::string url = store.APIBaseURL();
  store.ClientID();
  if (url != "https://api.keltoloyalty.com/api/json" &&
      (url != module.APIBaseURLOverride || !IsAcceptableServiceAddress(url))) {
    std::abort();
  }
  // Nothing is left behind, however libFuzzer ends the process.
  std::remove(file.c_str());
  return 0;
}
