/*
 * Common ground of the plug-ins: keeps the adapter the host assigns, makes a THostAdapter view of
 * it on first use, and runs preparation and clean-up around the hooks of the derived classes.
 * SetAdapter has to come before anything that calls Adapter, which raises without one.
 */
#include "plugins/plugin.h"

#include "foundation/plugin_logger.h"
#include "platform/text.h"
#include "foundation/outbox.h"
#include "receipt/outbox_stores.h"
#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"
#include "ui/receipt_menu.h"

namespace kl {

// The returned pointer looks into the holder, so it is good only until the holder is next changed
// or destroyed; callers here pass a member.
LPSTR HoldNarrow(std::string* holder, const std::string& utf8, bool null_when_empty) {
  *holder = Utf8ToAnsi(utf8);
  if (holder->empty() && null_when_empty) return nullptr;
  return holder->data();
}

TPlugin::TPlugin(const TPluginInfo& info)
    : FClassName(info.ClassName), FDescription(info.Description), FPluginGUID(info.PluginGUID) {}

LPSTR TPlugin::DescriptionText() { return HoldNarrow(&FDescriptionText, FDescription, true); }

void TPlugin::SetAdapter(IPluginAdapter* adapter) {
  FAdapter = ComPtr<IPluginAdapter>(adapter);
  // The old view wraps the previous adapter; dropping it makes the next Adapter call build one for
  // the new adapter.
  FHostAdapter.reset();
}

THostAdapter& TPlugin::Adapter() {
  if (!FAdapter) throw EProgrammerNotFound("Plugin Adapter not assigned.");
  if (!FHostAdapter) {
    ComPtr<IDispatch> dispatch = FAdapter.As<IDispatch>();
    if (!dispatch) throw EProgrammerNotFound("The plugin adapter does not support IDispatch.");
    FHostAdapter = MakeDispatchHostAdapter(dispatch.Get());
  }
  return *FHostAdapter;
}

std::shared_ptr<THostAdapter> TPlugin::SharedAdapter() {
  // Called for its effect: it creates the view if there is none yet, or raises.
  Adapter();
  return FHostAdapter;
}

void TPlugin::GiveBackReceiptMenu(TfrmKeltoReceiptMenu* Menu) {
  // The menu only ever holds the view this plug-in made of its adapter.
  if (Menu == nullptr || !FHostAdapter || Menu->ReceiptAdapter() != FHostAdapter.get()) return;
  Menu->Hide();
  Menu->SetReceiptAdapter(nullptr);
}

bool TPlugin::DoPrepare() {
  if (LogsLifecycle()) KeltoLoyaltyLog->Add("Preparing: " + FDescription, logNORMAL);
  // Whichever plug-in the host prepares first starts the outbox for every store it waits for.
  if (FAdapter) {
    try {
      LoadOutboxStores(SharedAdapter());
    } catch (const std::exception& e) {
      // A failure here is logged and goes no further, so the plug-in is still prepared.
      OutboxLog(std::string("the stores waiting in the outbox could not be loaded: ") + e.what());
    }
  }
  JoinReceipt();
  PrepareClass();
  return true;
}

void TPlugin::DoCleanUp() {
  if (LogsLifecycle()) KeltoLoyaltyLog->Add("Cleaning up: " + FDescription, logNORMAL);
  // Undoes DoPrepare in reverse order. The view and the adapter go last, so both steps can still
  // reach the host.
  CleanUpClass();
  LeaveReceipt();
  FHostAdapter.reset();
  FAdapter.Reset();
}

LPSTR TAttributePlugin::AttributeNameText() {
  // An empty name is handed out as an empty text, not as null, unlike the description.
  return HoldNarrow(&FAttributeNameText, FAttributeName, false);
}

void TAttributePlugin::SetAttributeName(LPCSTR value) {
  FAttributeName = value != nullptr ? AnsiToUtf8(value) : std::string();
}

void ShowCashierNotice(TKeltoLoyaltyReceiptMngr* ReceiptMngr) {
  if (ReceiptMngr == nullptr || ReceiptMngr->CashierNotice().empty()) return;
  ShowWarningDialog(ReceiptMngr->TakeCashierNotice(), mbOK);
}

int32_t FindReceiptBOID(THostAdapter& adapter, int32_t bo_type) {
  int32_t receipt_handle = 0;
  // A receipt item belongs to a receipt, whose handle is looked up as the root object of handle 0;
  // for other types handle 0 itself is used.
  if (bo_type == kBOTypeReceiptItem) receipt_handle = adapter.GetHandleForRootBO(0);
  return adapter.BOGetUniqueId(receipt_handle);
}

}  // namespace kl
