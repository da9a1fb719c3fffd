// The module's creatable classes, in registration order: the discovery object, then the eight
// plug-ins whose identifiers discovery hands to the host.
#pragma once

#include <array>

#include "plugins/plugin_interfaces.h"

namespace kl {

struct TPluginClass {
  const char* ClassName;    // the implementing class, as messages name it
  const char* CoclassName;  // the coclass of the type library
  const CLSID& ClassID;
  const char* HelpString;  // the coclass's help string; empty when it has none
  // A new object of the class holding one reference, answered as interface riid.
  HRESULT (*Create)(REFIID riid, void** object);
};

inline constexpr size_t kPluginClassCount = 9;
const std::array<TPluginClass, kPluginClassCount>& PluginClassTable();

// The module's version, which discovery reports.
inline constexpr int kModuleVersionMajor = 1;
inline constexpr int kModuleVersionMinor = 8;
inline constexpr int kModuleVersionRelease = 2;
inline constexpr char kPluginModuleVersion[] = "1.8.2";

}  // namespace kl
