// The receipt's attribute-assignment plug-ins: customer assigned and invoice type changed.
#pragma once

#include "plugins/logged_receipt_plugin.h"
#include "plugins/plugin_com.h"

namespace kl {

class TKeltoLoyaltyReceiptCustAssignedPlugin final
    : public TAttributeAssignmentPluginCom<TLoggedReceiptPlugin<TAttributePlugin>> {
 public:
  TKeltoLoyaltyReceiptCustAssignedPlugin()
      : TAttributeAssignmentPluginCom(
            "TTKeltoLoyaltyReceiptCustAssignedPlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptCustAssignedPlugin",
                        IidOf<KeltoLoyaltyReceiptCustAssigned>(),
                        "Kelto Loyalty Receipt Customer Assignment", kBOTypeReceipt},
            "Bill To Cust SID") {}
};

class TKeltoLoyaltyReceiptInvTypeAssignPlugin final
    : public TAttributeAssignmentPluginCom<TLoggedReceiptPlugin<TAttributePlugin>> {
 public:
  TKeltoLoyaltyReceiptInvTypeAssignPlugin()
      : TAttributeAssignmentPluginCom(
            "TTKeltoLoyaltyReceiptInvTypeAssignPlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptInvTypeAssignPlugin",
                        IidOf<KeltoLoyaltyReceiptInvTypeAssign>(),
                        "Kelto Loyalty Receipt Invoice Type Assignment", kBOTypeReceipt},
            "Invoice Type") {}
};

}  // namespace kl
