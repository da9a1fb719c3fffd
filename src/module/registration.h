// Self-registration: the module's type library key and, for each class, the standard class
// entry. The interfaces the classes implement are the host's: their keys belong to the host's
// library, and registration neither writes nor removes them.
#pragma once

#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/registry.h"
#include "platform/type_library.h"

namespace kl {

struct TRegistryValue {
  std::string key;   // below Software\Classes of the chosen root
  std::string name;  // empty for the key's default value
  std::string value;
};

// Every value registration writes for the classes, in writing order.
std::vector<TRegistryValue> ClassRegistrationValues(const std::string& module_path);

// The values of the type library's own key: TypeLib\{libid}\<version> and below, nothing else.
std::vector<TRegistryValue> TypeLibRegistrationValues(const TTypeLibDescription& lib,
                                                      const std::string& module_path);

// Every key registration writes into, each removed with its subkeys by unregistration.
std::vector<std::string> RegistrationRoots();

HRESULT RegisterServer(const std::string& module_path, bool per_user);
HRESULT UnregisterServer(bool per_user);

// DllInstall's command line "user" (in any letter case) installs for the current user only.
bool IsPerUserInstall(const std::string& command_line);

}  // namespace kl
