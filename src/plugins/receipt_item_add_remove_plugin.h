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
  void PrepareClass() override { FInBeginEndChooseProcessItems = false; }

  bool DoBeforeItemRemove(int32_t item) override;
  bool DoBeforeItemAdd(int32_t item) override;
  void DoAfterItemAdd(int32_t item) override;
  bool DoBeforeEmptyItemAdd(int32_t item) override;
  void DoAfterEmptyItemAdd(int32_t item) override;
  bool DoBeforeNewItemCommit(int32_t item) override;
  void DoAfterNewItemCommit(int32_t item) override;
  bool DoBeforeChooseProcessItem(int32_t item, LPCSTR doc_sid, LPSTR* item_data,
                                 VARIANT_BOOL* modified) override;
  void DoAfterChooseProcessItem(int32_t item, LPCSTR doc_sid, LPCSTR item_data) override;
  bool DoBeginChooseProcessItems(const VARIANT& context) override;
  void DoEndChooseProcessItems(const VARIANT& results) override;
  bool DoAfterItemRemove(int32_t item) override;

 private:
  // Logs the method's marker when the receipt is usable; false when it is not.
  bool UsableMarker(const char* method) const;
  bool Suspended() const;
  // Whether the host's item data is the points item, which only this module may add.
  bool RefusePointsItem(const std::string& item_data) const;

  bool FInBeginEndChooseProcessItems = false;
};

}  // namespace kl
