// The customer screen's side button: opens the customer-management window for the host's
// customer and keeps the customer's loyalty id and opt status in the host in step with it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/settings.h"
#include "plugins/plugin_com.h"

namespace kl {

class TfrmKeltoLoyaltyCustMgr;
class TKeltoLoyaltyRetailProCustomerLoad;

// The host attribute a customer field-name setting names: "Address 3" reads "Address3",
// "Phone 2" reads "Phone2"; any other setting names no attribute (empty).
std::string CustomerFieldAttribute(const std::string& FieldNameSetting);

class TKeltoLoyaltyCustSideBtnPlugin final : public TSideButtonPluginCom<TBOPlugin> {
 public:
  TKeltoLoyaltyCustSideBtnPlugin();
  ~TKeltoLoyaltyCustSideBtnPlugin() override;

  bool DoHandleEvent() override;

 protected:
  void PrepareClass() override;
  void CleanUpClass() override;
  bool DoHandleBOUIEvent(int32_t, LPCSTR, const VARIANT&, VARIANT*, VARIANT_BOOL*) override {
    return false;
  }
  Variant DoBOUIEventsSupported() override { return Variant::Null(); }

 private:
  // The shown customer's details from the customer business object (handle 0).
  void FillCustDetails(TfrmKeltoLoyaltyCustMgr& Form);
  void ReloadRProCustomer();
  void NextOrPrevCustomer(TfrmKeltoLoyaltyCustMgr& Form, bool Next);
  void NewKeltoID(TfrmKeltoLoyaltyCustMgr& Form);
  void CustOptOut(TfrmKeltoLoyaltyCustMgr& Form);
  void RefreshHostDisplay();

  int32_t FCustBOHandle = -1;
  int32_t FCurrSBSNo = 0;
  int64_t FCurrCustID = 0;
  std::string FCurrCustSID;
  std::unique_ptr<TKeltoLoyaltySettings> FKeltoDefaultStoreSettings;
  std::unique_ptr<TKeltoLoyaltyRetailProCustomerLoad> FRPCustomerLoad;
};

}  // namespace kl
