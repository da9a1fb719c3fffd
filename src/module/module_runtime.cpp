#include "module/module_runtime.h"

#include "foundation/plugin_logger.h"
#include "foundation/settings.h"

namespace kl {

TClassFactoryList& ModuleClassFactories() {
  static TClassFactoryList factories;
  return factories;
}

void ModuleStartup(const TErrorReporter& report) {
  const auto& table = PluginClassTable();
  ModuleClassFactories().RegisterAll({table.begin(), table.end()}, &MakeClassFactory, report);
  KeltoLoyaltyLog = new TKeltoLoyaltyPluginLogger("KeltoLoyalty", "");
}

void ModuleShutdown() {
  FreeKeltoGlobalSettings();
  delete KeltoLoyaltyLog;
  KeltoLoyaltyLog = nullptr;
  ModuleClassFactories().Clear();
}

}  // namespace kl
