// The customer screen's side button.
#pragma once

#include "plugins/plugin_com.h"

namespace kl {

class TKeltoLoyaltyCustSideBtnPlugin final : public TSideButtonPluginCom<TBOPlugin> {
 public:
  TKeltoLoyaltyCustSideBtnPlugin()
      : TSideButtonPluginCom(
            {"Kelto Loyalty", "KeltoLoyaltyBtn.bmp", "Kelto Loyalty Customer Management", ""},
            TPluginInfo{"TKeltoLoyaltyCustSideBtnPlugin", IidOf<KeltoLoyaltyCustSideBtn>(),
                        "Kelto Loyalty Customer Side-Button", kBOTypeCustomer}) {}

 protected:
  bool DoHandleBOUIEvent(int32_t, LPCSTR, const VARIANT&, VARIANT*, VARIANT_BOOL*) override {
    return false;
  }
  Variant DoBOUIEventsSupported() override { return Variant::Null(); }
};

}  // namespace kl
