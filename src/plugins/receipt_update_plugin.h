// The receipt's update plug-in: starts, saves, cancels and reverses a receipt's loyalty state.
#pragma once

#include "plugins/logged_receipt_plugin.h"
#include "plugins/plugin_com.h"

namespace kl {

class TKeltoLoyaltyReceiptUpdatePlugin final
    : public TEntityUpdatePluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptUpdatePlugin()
      : TEntityUpdatePluginCom(
            "TKeltoLoyaltyReceiptUpdatePlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptUpdatePlugin", IidOf<KeltoLoyaltyReceiptUpdate>(),
                        "Kelto Loyalty Receipt Update", kBOTypeReceipt}) {}
};

}  // namespace kl
