#include "module/module_runtime.h"

#include "api/connection_pool.h"
#include "api/service_reachability.h"
#include "api/shared_token.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/settings.h"
#include "platform/background_sequence.h"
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
namespace {

// How long the module's unload may wait for its background work, a request in flight
// included: the work is told to stop at once, and its requests are given up.
constexpr std::chrono::milliseconds kShutdownBound{1000};

}  // namespace

TClassFactoryList& ModuleClassFactories() {
  // Created on first use, which happens while the static object in exports.cpp is still being
  // constructed. The list is therefore complete before that object, and is destroyed after it, so
  // ModuleShutdown can still use it.
  static TClassFactoryList factories;
  return factories;
}

void ModuleStartup(const TErrorReporter& report) {
  SetModuleEnding(false);
  // A host that loads the module again may run it with other settings.
  ReloadModuleSettings();
  // Whatever leaves background work is logged; the work goes on at its next turn.
  SetBackgroundFailureHandler([](const std::string& sequence, const std::string& what) {
    if (KeltoLoyaltyLog != nullptr) {
      KeltoLoyaltyLog->Add("Background work (" + sequence + ") stopped by an error: " + what +
                               "; it is tried again at its next turn.",
                           logNORMAL);
    }
  });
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

bool StopBackgroundWork() {
  const bool stopped = StopAllBackgroundWork(kShutdownBound);
  // With the threads gone nothing sends: the idle connections close here, before the unload,
  // and the tokens are forgotten. Should the module stay loaded, the next request opens a
  // connection and signs in anew.
  if (stopped) TConnectionPool::Instance().Clear();
  TSharedTokens::Instance().Clear();
  return stopped;
}

void ModuleShutdown() {
  SetModuleEnding(true);
  // On Windows this runs inside the loader: the stop then never waits (see background work),
  // and the threads have stopped already when the module said it could be unloaded, or go
  // with the process.
  StopBackgroundWork();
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
  // A thread a stop could not wait for may still log: it finds no logger rather than a freed
  // one only when none is left running.
  if (BackgroundThreadCount() == 0) {
    SetBackgroundFailureHandler(nullptr);
    delete KeltoLoyaltyLog;
    KeltoLoyaltyLog = nullptr;
  }
  ModuleClassFactories().Clear();
}

}  // namespace kl
