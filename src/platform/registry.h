// The Windows registry, as the module uses it: string values under keys of the current user or
// the machine. Key paths use backslashes ("Software\Classes\CLSID\{...}"); an empty value name
// is the key's default value. Failures answer false and never raise.
#pragma once

#include <optional>
#include <string>

namespace kl {

enum class RegistryRoot { CurrentUser, LocalMachine };

bool RegistryWriteString(RegistryRoot root, const std::string& key, const std::string& name,
                         const std::string& value);
std::optional<std::string> RegistryReadString(RegistryRoot root, const std::string& key,
                                              const std::string& name);
bool RegistryKeyExists(RegistryRoot root, const std::string& key);
// Deletes the key with all its subkeys; true when it is gone afterwards.
bool RegistryDeleteTree(RegistryRoot root, const std::string& key);

}  // namespace kl
