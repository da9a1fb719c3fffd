// What the Wine tests of the receipt menu share: a start without a saved layout, with the
// module's logger, and a host adapter of the test support.
#pragma once

#include <memory>

#include "foundation/plugin_logger.h"
#include "platform/com.h"
#include "platform/host_adapter.h"
#include "support/test_adapter.h"

namespace kl {

// Comes first in a test's menu: the menu reads its saved layout when it is made. The module's
// logger lives from the module's load to its unload; in a test program, from the first menu on.
struct MenuFreshStart {
  MenuFreshStart() {
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KeltoLoyaltyPlugin");
    static TKeltoLoyaltyPluginLogger log("MenuWineTest", "");
    KeltoLoyaltyLog = &log;
  }
};

// A host adapter that answers as the test support's does; `calls`, when given, sees its calls.
inline std::unique_ptr<THostAdapter> TestHostAdapter(test::TestAdapter** calls = nullptr) {
  auto* adapter = new test::TestAdapter();
  ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(adapter), false);
  if (calls != nullptr) *calls = adapter;
  return MakeDispatchHostAdapter(dispatch.Get());
}

}  // namespace kl
