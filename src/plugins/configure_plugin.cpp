#include "plugins/configure_plugin.h"

#include <cstdio>

#include "foundation/kelto_data_store.h"
#include "foundation/settings.h"
#include "plugins/plugin_classes.h"
#include "plugins/receipt_registry.h"
#include "receipt/receipt_mngr.h"
#include "ui/plugin_config.h"

namespace kl {

std::string ConfigureDescription() {
  char text[64];
  std::snprintf(text, sizeof text, "%s, Version %d.%d.%d", "Kelto Loyalty", kModuleVersionMajor,
                kModuleVersionMinor, kModuleVersionRelease);
  return text;
}

void TKeltoLoyaltyConfigurePlugin::DoConfigureAll() {
  std::shared_ptr<THostAdapter> adapter = SharedAdapter();
  if (KeltoGlobalSettings == nullptr) {
    auto settings = std::make_unique<TKeltoLoyaltyGlobalSettings>();
    TKeltoDataStore::QuickLoad(*settings, adapter, "");
    KeltoGlobalSettings = settings.release();
  }
  if (!TfrmKeltoLoyaltyPluginConfig::Execute(adapter)) return;
  if (ReceiptAndCommMngrList == nullptr) return;
  for (TReceiptAndCommMngr* entry : *ReceiptAndCommMngrList) {
    if (entry->ReceiptMngr() != nullptr) entry->ReceiptMngr()->Clear();
  }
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
  // The module has one configuration for all its plug-ins, opened by ConfigureAll.
  return PluginGUID == nullptr ? E_POINTER : S_OK;
}
HRESULT TConfigureInterface::PluginCapability(LONG ACapability, VARIANT_BOOL* Value) {
  return Guarded(
      IidOf<IConfigure>(), outer_->ClassName(),
      [&] { *Value = ToVariantBool(outer_->DoPluginCapability(ACapability)); }, Value);
}

}  // namespace kl
