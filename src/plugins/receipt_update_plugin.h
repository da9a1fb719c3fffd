// The receipt's update plug-in: starts the loyalty state of a new, recalled, copied or reversed
// receipt, hands its activity to the service before the host saves it and finishes it after,
// takes it back when the cashier cancels, and refuses to reverse a receipt with loyalty
// redemptions.
#pragma once

#include <memory>
#include <string>

#include "foundation/retail_pro_lookups.h"
#include "foundation/settings.h"
#include "plugins/logged_receipt_plugin.h"
#include "plugins/plugin_com.h"
#include "plugins/receipt_lifecycle.h"

namespace kl {

class TKeltoLoyaltyReceiptUpdatePlugin final
    : public TEntityUpdatePluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptUpdatePlugin()
      : TEntityUpdatePluginCom(
            "TKeltoLoyaltyReceiptUpdatePlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptUpdatePlugin", IidOf<KeltoLoyaltyReceiptUpdate>(),
                        "Kelto Loyalty Receipt Update", kBOTypeReceipt}) {}

 protected:
  void PrepareClass() override;
  void CleanUpClass() override;

  void DoAfterInsert() override;
  void DoAfterEdit() override;
  void DoAfterCopy() override;
  bool DoBeforeUpdate() override;
  void DoAfterUpdate() override;
  void DoOnCancel() override;
  void DoAfterDelete() override;
  bool DoBeforeReversal(int32_t empl_id, LPSTR* comment, LPSTR* comment2) override;

 private:
  TReceiptScope Scope();
  bool Usable() const;
  void Marker(const char* method) const;

  void InitReceiptFromHost();
  bool CheckDiscountReason(int64_t SubsidiaryNo);
  void InitReceiptCustomer(TKeltoStatus& Status);
  void EditHeldOrCopiedReceipt();
  // After the save or the cancel: the next receipt starts clean.
  void FinishReceipt();

  TFormatSettings FFormatSettings = TFormatSettings::System();
  std::unique_ptr<TKeltoLoyaltySettings> FKeltoSettings;
};

}  // namespace kl
