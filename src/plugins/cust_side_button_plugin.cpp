/*
 * Handles the customer side button: it loads the default store's settings, copies the host's
 * current customer into a management window and answers that window's callbacks while it is open.
 * PrepareClass sets the starting state, and DoHandleEvent then builds the window and a customer
 * loader that the callbacks share. Moving to another customer changes the host's own record first
 * and then reads everything again from it. Opting in or out is saved through the loader, after
 * which the host's display is refreshed.
 */
#include "plugins/cust_side_button_plugin.h"

#include <algorithm>
#include <cctype>

#include "foundation/kelto_data_store.h"
#include "foundation/plugin_logger.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/text_values.h"
#include "ui/customer_mgmt.h"
#include "ui/kelto_dialog.h"

namespace kl {
namespace {

// The length test comes first, so a text shorter than the prefix never matches.
bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         SameTextIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// Turns a field name from the settings into a host attribute name by dropping its spaces: "Address
// 2" becomes "Address2". A name that begins with neither Address nor Phone, in whatever case,
// gives an empty result, which FillCustDetails shows as a blank field without asking the host.
std::string CustomerFieldAttribute(const std::string& FieldNameSetting) {
  if (!StartsWithIgnoringCase(FieldNameSetting, "Address") &&
      !StartsWithIgnoringCase(FieldNameSetting, "Phone")) {
    return {};
  }
  std::string name = FieldNameSetting;
  name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
  return name;
}

TKeltoLoyaltyCustSideBtnPlugin::TKeltoLoyaltyCustSideBtnPlugin()
    : TSideButtonPluginCom(
          {"Kelto Loyalty", "KeltoLoyaltyBtn.bmp", "Kelto Loyalty Customer Management", ""},
          TPluginInfo{"TKeltoLoyaltyCustSideBtnPlugin", IidOf<KeltoLoyaltyCustSideBtn>(),
                      "Kelto Loyalty Customer Side-Button", kBOTypeCustomer}) {}

TKeltoLoyaltyCustSideBtnPlugin::~TKeltoLoyaltyCustSideBtnPlugin() = default;

void TKeltoLoyaltyCustSideBtnPlugin::PrepareClass() {
  // While this is negative, RefreshHostDisplay refreshes handle 0 alone.
  FCustBOHandle = -1;
  FKeltoDefaultStoreSettings = std::make_unique<TKeltoLoyaltySettings>();
  // The global settings are shared with the configure plug-in, so an existing object is kept and
  // loaded again in place, not replaced.
  if (KeltoGlobalSettings == nullptr) {
    KeltoGlobalSettings = new TKeltoLoyaltyGlobalSettings();
  }
  TKeltoDataStore::QuickLoad(*KeltoGlobalSettings, SharedAdapter(), "");
}

void TKeltoLoyaltyCustSideBtnPlugin::CleanUpClass() { FKeltoDefaultStoreSettings.reset(); }

// Returns true on both paths, also when no default store is set and only a notice is shown.
bool TKeltoLoyaltyCustSideBtnPlugin::DoHandleEvent() {
  KeltoLoyaltyLog->Add("===TKeltoLoyaltyCustSideBtnPlugin.HandleEvent===", logDEBUG);
  if (KeltoGlobalSettings == nullptr || KeltoGlobalSettings->DefaultStoreCode.empty()) {
    ShowNoDefaultStoreNotice();
    return true;
  }
  // CleanUpClass drops the settings object, so it may have to be created again here.
  if (!FKeltoDefaultStoreSettings)
    FKeltoDefaultStoreSettings = std::make_unique<TKeltoLoyaltySettings>();
  TKeltoLoyaltySettings& settings = *FKeltoDefaultStoreSettings;
  // The same object serves one event after another, so it is emptied before each load.
  settings.Clear();
  TKeltoDataStore::QuickLoad(settings, SharedAdapter(), KeltoGlobalSettings->DefaultStoreCode);
  KeltoLoyaltyLog->LogLevel = settings.DebugLogging() ? logDEBUG : logNORMAL;
  KeltoLoyaltyLog->SetInitStatus("TKeltoLoyaltyCustSideBtnPlugin");

  FCurrSBSNo = ReadAttrInteger(&Adapter(), 0, "Sbs No");
  auto form = std::make_unique<TfrmKeltoLoyaltyCustMgr>();
  // Must exist before ReloadRProCustomer and the window's callbacks run, as they use it without a
  // null check.
  FRPCustomerLoad = std::make_unique<TKeltoLoyaltyRetailProCustomerLoad>();
  // The loader lives only while the window is open, also when an error ends it.
  struct DropLoader {
    // A reference to the member itself, so the reset empties FRPCustomerLoad and not a copy. Being
    // declared after the form, the guard runs before the form is destroyed.
    std::unique_ptr<TKeltoLoyaltyRetailProCustomerLoad>& loader;
    ~DropLoader() { loader.reset(); }
  } drop{FRPCustomerLoad};
  FillCustDetails(*form);
  FCurrCustID = form->RProCustDetails.ID;
  FCurrCustSID = ReadAttrText(&Adapter(), 0, "Cust SID");
  ReloadRProCustomer();
  form->CustOptStatus = FRPCustomerLoad->OptStatus;
  // The callbacks capture this plug-in and work on its current loader, so they are usable only
  // until this method returns.
  form->OnNextCustomer = [this](TfrmKeltoLoyaltyCustMgr& f) { NextOrPrevCustomer(f, true); };
  form->OnPrevCustomer = [this](TfrmKeltoLoyaltyCustMgr& f) { NextOrPrevCustomer(f, false); };
  form->OnNewKeltoID = [this](TfrmKeltoLoyaltyCustMgr& f) { NewKeltoID(f); };
  form->OnCustOptOut = [this](TfrmKeltoLoyaltyCustMgr& f) { CustOptOut(f); };
  form->Execute(settings);
  return true;
}

// Reads from handle 0, the record that NextOrPrevCustomer moves. The store settings must be loaded
// by then, because they name the attributes for city, state and phone.
void TKeltoLoyaltyCustSideBtnPlugin::FillCustDetails(TfrmKeltoLoyaltyCustMgr& Form) {
  THostAdapter* adapter = &Adapter();
  const TKeltoLoyaltySettings& s = *FKeltoDefaultStoreSettings;
  const auto attr = [&](const std::string& name) {
    return name.empty() ? std::string() : ReadAttrText(adapter, 0, name);
  };
  TfrmKeltoLoyaltyCustMgr::TCustomerDetailsRec& d = Form.RProCustDetails;
  // Clears what the previous customer left in the window's record.
  d = {};
  d.ID = ReadAttrInteger(adapter, 0, "Cust Id");
  d.LastName = attr("Last Name");
  d.FirstName = attr("First Name");
  d.Address = attr("Address1");
  d.City = CityFromAddressLine(attr(CustomerFieldAttribute(s.RProCustCityFieldName)));
  d.State = StateFromAddressLine(attr(CustomerFieldAttribute(s.RProCustStateFieldName)));
  d.Zip = attr("Zip");
  d.EmailAddr = attr("Email");
  d.Phone = attr(CustomerFieldAttribute(s.RProCustPhoneFieldName));
}

void TKeltoLoyaltyCustSideBtnPlugin::ReloadRProCustomer() {
  const TKeltoLoyaltySettings& s = *FKeltoDefaultStoreSettings;
  FRPCustomerLoad->GetRProCustDetails(&Adapter(), s.RProCustCityFieldName, s.RProCustStateFieldName,
                                      s.RProCustPhoneFieldName, FCurrCustSID, FCurrSBSNo);
}

// Moves the host's record first, then repeats the reads made when the window opened, so that the
// window, the current ids and the loader all describe the same customer.
void TKeltoLoyaltyCustSideBtnPlugin::NextOrPrevCustomer(TfrmKeltoLoyaltyCustMgr& Form, bool Next) {
  if (Next) {
    Adapter().BONext(0);
  } else {
    Adapter().BOPrior(0);
  }
  FillCustDetails(Form);
  FCurrCustID = Form.RProCustDetails.ID;
  FCurrCustSID = ReadAttrText(&Adapter(), 0, "Cust SID");
  ReloadRProCustomer();
  Form.CustOptStatus = FRPCustomerLoad->OptStatus;
}

void TKeltoLoyaltyCustSideBtnPlugin::NewKeltoID(TfrmKeltoLoyaltyCustMgr& Form) {
  ReloadRProCustomer();
  bool saved = false;
  try {
    saved = FRPCustomerLoad->SaveKeltoOptIn(&Adapter(), FCustBOHandle, Form.KeltoID());
  } catch (const EHostAdapterError& e) {
    KeltoLoyaltyLog->Add("ERROR SaveKeltoOptIn: " + std::string(e.what()), logNORMAL);
  }
  if (!saved) {
    ShowErrorDialog(
        "The customer was linked in Kelto Loyalty, but the choice to opt in could not "
        "be saved to the Retail Pro customer.",
        mbOK);
    // Leaves before the status is copied, so the window keeps the opt-in status it had.
    return;
  }
  Form.CustOptStatus = FRPCustomerLoad->OptStatus;
  RefreshHostDisplay();
}

void TKeltoLoyaltyCustSideBtnPlugin::CustOptOut(TfrmKeltoLoyaltyCustMgr& Form) {
  bool saved = false;
  try {
    saved = FRPCustomerLoad->SaveKeltoOptOut(&Adapter(), FCustBOHandle);
  } catch (const EHostAdapterError& e) {
    KeltoLoyaltyLog->Add("ERROR SaveKeltoOptOut: " + std::string(e.what()), logNORMAL);
  }
  if (!saved) {
    // The service no longer links the customer; the window says so rather than keep an opt-in
    // the host still holds.
    ShowErrorDialog(
        "The customer was opted out in Kelto Loyalty, but the choice could not be "
        "saved to the Retail Pro customer.",
        mbOK);
  }
  // Reached whether or not the save worked, unlike in NewKeltoID, which stops after a failed save.
  Form.CustOptStatus = FRPCustomerLoad->OptStatus;
  RefreshHostDisplay();
}

void TKeltoLoyaltyCustSideBtnPlugin::RefreshHostDisplay() {
  if (FCustBOHandle >= 0) Adapter().BORefreshRecord(FCustBOHandle, true, true);
  Adapter().BORefreshRecord(0, true, true);
}

}  // namespace kl
