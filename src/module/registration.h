// Self-registration: the embedded type library and, for each class, the standard class entry.
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/registry.h"

namespace kl {

struct TRegistryValue {
  std::string key;   // below Software\Classes of the chosen root
  std::string name;  // empty for the key's default value
  std::string value;
};

// Every value registration writes, in writing order.
std::vector<TRegistryValue> ClassRegistrationValues(const std::string& module_path);

HRESULT RegisterServer(const std::string& module_path, bool per_user);
HRESULT UnregisterServer(bool per_user);

// DllInstall's command line "user" (in any letter case) installs for the current user only.
bool IsPerUserInstall(const std::string& command_line);

}  // namespace kl
