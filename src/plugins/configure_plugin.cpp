#include "plugins/configure_plugin.h"

#include <cstdio>

#include "plugins/plugin_classes.h"

namespace kl {

std::string ConfigureDescription() {
  char text[64];
  std::snprintf(text, sizeof text, "%s, Version %d.%d.%d", "Kelto Loyalty", kModuleVersionMajor,
                kModuleVersionMinor, kModuleVersionRelease);
  return text;
}

HRESULT TConfigureInterface::QueryInterface(REFIID riid, void** ppv) {
  if (ppv != nullptr && (riid == IidOf<IConfigure>() || riid == IidOf<IDispatch>())) {
    *ppv = static_cast<IConfigure*>(this);
    AddRef();
    return S_OK;
  }
  return outer_->QueryInterface(riid, ppv);
}
ULONG TConfigureInterface::AddRef() { return outer_->AddRef(); }
ULONG TConfigureInterface::Release() { return outer_->Release(); }

HRESULT TConfigureInterface::ConfigureAll() {
  return Guarded(IidOf<IConfigure>(), outer_->ClassName(), [&] { outer_->DoConfigureAll(); });
}
HRESULT TConfigureInterface::ConfigurePlugin(GUID* PluginGUID) {
  if (PluginGUID == nullptr) return E_POINTER;
  return Guarded(IidOf<IConfigure>(), outer_->ClassName(), [&] { outer_->DoConfigureAll(); });
}
HRESULT TConfigureInterface::PluginCapability(LONG ACapability, VARIANT_BOOL* Value) {
  return Guarded(
      IidOf<IConfigure>(), outer_->ClassName(),
      [&] { *Value = ToVariantBool(outer_->DoPluginCapability(ACapability)); }, Value);
}

}  // namespace kl
