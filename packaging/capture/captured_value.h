// One registry value that registration wrote, as the capture reads it back.
#pragma once

#include <string>

namespace kl::packaging {

enum class ValueType { String, ExpandString, Integer, Unsupported };

struct CapturedValue {
  std::string key;   // below HKEY_LOCAL_MACHINE, "Software\\Classes\\..."
  std::string name;  // empty for the key's default value
  ValueType type;
  std::string data;  // integers in decimal
};

}  // namespace kl::packaging
