// The receipt's attribute-assignment plug-ins: customer assigned and invoice type changed.
#pragma once

#include "foundation/retail_pro_lookups.h"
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

  // Loads the loyalty customer of the host customer just assigned.
  bool DoHandleEvent() override;

 protected:
  void CleanUpClass() override { GiveBackReceiptMenu(ReceiptMenuForm()); }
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

  // A loyalty customer's receipt that changes its invoice type gives back its activity.
  bool DoHandleEvent() override;

 protected:
  void PrepareClass() override { FKeltoStatus = TKeltoStatus(); }
  void CleanUpClass() override { FKeltoStatus = TKeltoStatus(); }

 private:
  TKeltoStatus FKeltoStatus;
};

}  // namespace kl
