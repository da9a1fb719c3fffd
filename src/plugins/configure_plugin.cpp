#include "plugins/configure_plugin.h"

#include <cstdio>

#include "foundation/kelto_data_store.h"
#include "foundation/settings.h"
#include "plugins/plugin_classes.h"
#include "plugins/receipt_registry.h"
#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"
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
    if (entry->ReceiptMngr() != nullptr) ForgetReceiptLoyalty(*entry);
  }
}

// The new settings start the open receipts again without loyalty. What a receipt put in the
// service is taken back first, and its reward lines go back to full price: a receipt cleared
// with its activity still there would leave it there for ever, and its rebate lines unredeemed.
void TKeltoLoyaltyConfigurePlugin::ForgetReceiptLoyalty(TReceiptAndCommMngr& Entry) {
  TKeltoLoyaltyReceiptMngr& mngr = *Entry.ReceiptMngr();
  TKeltoLoyaltyReceiptComm* comm = Entry.ReceiptComm();
  const bool suspended = comm != nullptr && comm->SuspendedPunchesAndClaims;
  if (mngr.CustomerLoadedFromKelto() && !suspended) {
    mngr.CancelKeltoCustomer();
    if (comm != nullptr) comm->DoOnClearClaimsFromReceipt();
  }
  const std::string notice = mngr.TakeCashierNotice();
  mngr.Clear();
  if (!notice.empty()) ShowWarningDialog(notice, mbOK);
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
