// The receipt's item add/remove plug-in: lines removed, the points item guarded, and the
// host's choose-and-process sequence.
#pragma once

#include "plugins/logged_receipt_plugin.h"
#include "plugins/plugin_com.h"

namespace kl {

class TKeltoLoyaltyReceiptItemAddRemovePlugin final
    : public TItemAddRemovePluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptItemAddRemovePlugin()
      : TItemAddRemovePluginCom(
            "TKeltoLoyaltyReceiptItemAddRemovePlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptItemAddRemovePlugin",
                        IidOf<KeltoLoyaltyReceiptItemAddRemove>(),
                        "Kelto Loyalty Receipt Item Add/Remove", kBOTypeReceipt}) {}

 protected:
  // The reward marker must travel with every line the host hands to this plug-in.
  void BeforeFindReceipt() override { Adapter().BOIncludeAttrForced(1, "RewardID", true); }
};

}  // namespace kl
