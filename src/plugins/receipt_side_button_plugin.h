// The receipt screen's side button: shows or hides the receipt menu; the host's hold button
// takes the receipt's loyalty activity back.
#pragma once

#include <cstring>

#include "plugins/logged_receipt_plugin.h"
#include "plugins/plugin_com.h"
#include "plugins/receipt_side_button.h"
#include "ui/receipt_menu.h"

namespace kl {

// Connects the host's side button and its user interface events to the receipt's shared manager,
// hub and menu. A press arrives in DoHandleEvent, and a hold arrives in DoHandleBOUIEvent as the
// event name that DoBOUIEventsSupported lists. Both pass the shared objects on to the free
// functions that do the work, and both report true even when those objects are absent and nothing
// was done.
class TKeltoLoyaltyReceiptSideBtnPlugin final
    : public TSideButtonPluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptSideBtnPlugin()
      : TSideButtonPluginCom(
            {"Kelto Loyalty", "KeltoLoyaltyBtn.bmp", "Kelto Loyalty Launcher", ""},
            "TKeltoLoyaltyReceiptSideBtnPlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptSideBtnPlugin", IidOf<KeltoLoyaltyReceiptBtn>(),
                        "Kelto Loyalty Receipt Side-Button", kBOTypeReceipt}) {}

  bool DoPluginCapability(int32_t capability) const override { return capability == 0; }

  bool DoHandleEvent() override {
    KeltoLoyaltyLog->Add("===TKeltoLoyaltyReceiptSideBtnPlugin.HandleEvent===", logDEBUG);
    if (ReceiptMngr() != nullptr && ReceiptMenuForm() != nullptr) {
      ReceiptSideButtonClick(*ReceiptMngr(), *ReceiptMenuForm(), SharedAdapter());
    }
    return true;
  }

 protected:
  void CleanUpClass() override { GiveBackReceiptMenu(ReceiptMenuForm()); }
  // The host's return values and handled flag are never touched.
  bool DoHandleBOUIEvent(int32_t, LPCSTR event_type, const VARIANT&, VARIANT*,
                         VARIANT_BOOL*) override {
    // The null test on event_type has to come before strcmp, which may not be given a null
    // pointer. The comparison is case-sensitive, so the name must match exactly.
    if (ReceiptMngr() != nullptr && ReceiptComm() != nullptr && event_type != nullptr &&
        std::strcmp(event_type, kHoldButtonClick) == 0) {
      ReceiptHoldButtonClick(*ReceiptMngr(), *ReceiptComm(), this);
    }
    return true;
  }
  Variant DoBOUIEventsSupported() override {
    return Variant::FromArray(MakeBStrArray({"HOLDBUTTONCLICK"}, 1), VT_BSTR);
  }
};

}  // namespace kl
