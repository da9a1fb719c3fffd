// The receipt item's update plug-in: keeps the loyalty state in step with the receipt's lines.
#pragma once

#include "plugins/logged_receipt_plugin.h"
#include "plugins/plugin_com.h"

namespace kl {

class TKeltoLoyaltyReceiptItemUpdatePlugin final
    : public TEntityUpdatePluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptItemUpdatePlugin()
      : TEntityUpdatePluginCom(
            "TKeltoLoyaltyReceiptItemUpdatePlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptItemUpdatePlugin",
                        IidOf<KeltoLoyaltyReceiptItemUpdate>(), "Kelto Loyalty Receipt Item Update",
                        kBOTypeReceiptItem}) {}
};

}  // namespace kl
