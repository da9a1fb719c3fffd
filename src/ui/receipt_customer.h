// The receipt's customer fly-out: the host customer beside the matching loyalty-service customer,
// with the cashier's ways of bringing them together: add the host customer to the service, link
// it to an existing service customer, opt in or out, and push the host's contact details to the
// service. The receipt menu creates it, gives it the receipt's adapter, manager and hub, and
// drops it down beside its customer button.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/api_settings.h"
#include "api/connection.h"
#include "api/customer_api.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/settings.h"
#include "platform/host_adapter.h"
#include "platform/ui/window.h"
#include "ui/contact_columns.h"
#include "ui/customer_search.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TKeltoLoyaltyReceiptComm;

class TfrmKeltoReceiptCustomer : public ui::Window, public TContactColumns {
 public:
  using TCustomerDetailsRec = TKeltoLoyaltyAPICustomer::TCustomerDetailsRec;

  TfrmKeltoReceiptCustomer();
  ~TfrmKeltoReceiptCustomer() override;

  // The host customer's details; the menu writes them before each drop-down.
  TCustomerDetailsRec RProCustDetails;

  THostAdapter* ReceiptAdapter() const { return FReceiptAdapter.get(); }
  // Loads the settings of the receipt's store and starts the fly-out's own service connection
  // and customer search on them.
  void SetReceiptAdapter(std::shared_ptr<THostAdapter> Value);
  TKeltoLoyaltyReceiptMngr* ReceiptMngr() const { return FReceiptMngr; }
  void SetReceiptMngr(TKeltoLoyaltyReceiptMngr* Value) { FReceiptMngr = Value; }
  TKeltoLoyaltyReceiptComm* ReceiptComm() const { return FReceiptComm; }
  void SetReceiptComm(TKeltoLoyaltyReceiptComm* Value) { FReceiptComm = Value; }

  // What the menu's customer button does: takes the host customer's details and drops the
  // fly-out down beside the button.
  void DropDownFrom(const ui::Control& Anchor, const TCustomerDetailsRec& Details);

  // The actions the buttons carry. actAdd and actOptIn run the same steps.
  void actAddExecute();
  void actOptInExecute() { actAddExecute(); }
  void actOptOutExecute();
  // True when the service customer was updated.
  bool actUpdateCustExecute();

  const TKeltoLoyaltySettings& KeltoSettings() const { return FKeltoSettings; }
  int32_t CustBOHandle() const { return FCustBOHandle; }

  ui::Control& pnlTop;
  ui::Control& lblCustName;  // link label: the service customer's page while opted in
  ui::Control& lblKeltoID;
  ui::Control& StatusBar;
  ui::Control& btnOptOut;
  ui::Control& btnLink;
  ui::Control& bbnClose;
  ui::Timer& tmrTempMessage;

 private:
  enum class TLinkAction { actAdd, actOptIn, actUpdateCust };

  void FormShow();
  void LoadRProFields();
  void GetKeltoCustFields();
  void LoadKeltoFields();
  void ClearKeltoFields();
  void SetLinkAction(TLinkAction Action);
  void SetOptOutVisible(bool Visible);
  void LinkClicked();
  void ShowTempMessage(const std::string& Msg);

  // The steps of Add / Opt In; each returns false with Reason set when it failed.
  bool LinkToKeltoID(const std::string& KeltoCustID, std::string& Reason);
  bool AddNewCustomer(std::string& Reason);
  bool SaveOptIn(const std::string& KeltoCustID);
  void UpdatePunchSuspension(TOptStatus OptStatus);
  bool ServiceCustomerMatchesHost() const;

  std::shared_ptr<THostAdapter> FReceiptAdapter;
  TKeltoLoyaltySettings FKeltoSettings;
  TKeltoAPISettings FAPISettings;
  TKeltoLoyaltyAPI FKeltoLoyaltyAPI;
  std::unique_ptr<TKeltoLoyaltyAPICustomer> FKeltoCustomer;
  TKeltoLoyaltyCustomerSearch FCustSearch;
  int32_t FCustBOHandle = -1;
  TKeltoLoyaltyReceiptMngr* FReceiptMngr = nullptr;
  TKeltoLoyaltyReceiptComm* FReceiptComm = nullptr;
  std::string FTrace;
};

// Makes the receipt menu's customer button drop this fly-out down (when the module loads), and
// takes it away again.
void RegisterCustomerFlyout();
void UnregisterCustomerFlyout();

}  // namespace kl
