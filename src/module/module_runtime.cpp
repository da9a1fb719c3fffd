#include "module/module_runtime.h"

#include "api/connection_pool.h"
#include "api/service_reachability.h"
#include "api/shared_token.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/settings.h"
#include "plugins/receipt_registry.h"
#include "receipt/outbox_sender.h"
#include "receipt/store_loader.h"
#include "receipt/store_manager.h"
#include "ui/fb_cards_flyout.h"
#include "ui/kelto_dialog.h"
#include "ui/offers_flyout.h"
#include "ui/points_flyout.h"
#include "ui/receipt_customer.h"
#include "ui/reward_prompt_dialogs.h"

namespace kl {

TClassFactoryList& ModuleClassFactories() {
  static TClassFactoryList factories;
  return factories;
}

void ModuleStartup(const TErrorReporter& report) {
  // A host that loads the module again may run it with other settings.
  ReloadModuleSettings();
  const auto& table = PluginClassTable();
  ModuleClassFactories().RegisterAll({table.begin(), table.end()}, &MakeClassFactory, report);
  KeltoLoyaltyLog = new TKeltoLoyaltyPluginLogger("KeltoLoyalty", "");
  // Notices of the lower layers reach the cashier through the module's dialog.
  SetInformationNoticeHandler(
      [](const std::string& text) { ShowInformationDialog(text, mbRetry); });
  InstallRewardPromptDialogs();
  RegisterCustomerFlyout();
  RegisterCardsFlyout();
  RegisterOffersFlyout();
  RegisterPointsFlyout();
  CreateKeltoStoreMngrList();
  CreateReceiptAndCommMngrList();
}

void StopBackgroundWork() {
  TStoreLoader::StopAll();
  TOutboxSender::Instance().Stop();
  TServiceReachability::Instance().Stop();
  // With the threads gone nothing sends: the idle connections close here, before the unload,
  // and the tokens are forgotten. Should the module stay loaded, the next request opens a
  // connection and signs in anew.
  TConnectionPool::Instance().Clear();
  TSharedTokens::Instance().Clear();
}

void ModuleShutdown() {
#ifndef _WIN32
  // Windows unloads a module from inside the loader, where a thread cannot be waited for: there
  // the threads stopped when the module said it could be unloaded, or went with the process.
  StopBackgroundWork();
#endif
  // Receipts still open go first: their managers refer to the stores' managers.
  FreeReceiptAndCommMngrList();
  FreeKeltoStoreMngrList();
#ifndef _WIN32
  // The managers' connections went back to the pool as they were freed. Windows leaves them
  // idle: inside the loader no connection is closed.
  TConnectionPool::Instance().Clear();
#endif
  UnregisterPointsFlyout();
  UnregisterOffersFlyout();
  UnregisterCardsFlyout();
  UnregisterCustomerFlyout();
  RemoveRewardPromptDialogs();
  SetInformationNoticeHandler(nullptr);
  FreeKeltoGlobalSettings();
  delete KeltoLoyaltyLog;
  KeltoLoyaltyLog = nullptr;
  ModuleClassFactories().Clear();
}

}  // namespace kl
