#include "plugins/receipt_assign_plugins.h"

#include "foundation/plugin_logger.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/retail_pro_lookups.h"
#include "plugins/receipt_invoice_type.h"
#include "plugins/receipt_lifecycle.h"
#include "receipt/receipt_mngr.h"
#include "ui/receipt_notices.h"

namespace kl {
namespace {

template <class Plugin>
bool Prepared(const Plugin& plugin) {
  return plugin.ReceiptMngr() != nullptr && plugin.ReceiptComm() != nullptr;
}

// The receipt's customer as the host holds it now, with the store's field choices.
void LoadAssignedCustomer(const TReceiptScope& Scope, TKeltoStatus& Status,
                          TKeltoLoyaltyRetailProCustomerLoad& Customer) {
  const TKeltoLoyaltySettings& settings = Scope.ReceiptMngr.Settings();
  LoadReceiptCustomer(Scope.Host(), settings.RProCustCityFieldName, settings.RProCustStateFieldName,
                      Status, Customer, settings.RProCustPhoneFieldName);
}

// A customer other than the receipt's loyalty customer takes the receipt over.
void TakeOverReceipt(const TReceiptScope& Scope, TKeltoStatus& Status,
                     const TKeltoLoyaltyRetailProCustomerLoad& Customer) {
  TKeltoLoyaltyReceiptMngr& mngr = Scope.ReceiptMngr;
  if (mngr.CustomerLoadedFromKelto() && !Scope.Suspended()) mngr.RevertActivity();
  UpdateSuspensionForCustomer(Scope, Customer.OptStatus);
  mngr.InitRPCustomer(Customer);
  if (mngr.RPCustomer().OptStatus == osOptIn) {
    LoadLoyaltyCustomer(Scope, Status);
    SettleLinesForLoadedCustomer(Scope);
  } else if (!Scope.Suspended()) {
    Scope.ReceiptComm.DoOnClearClaimsFromReceipt();
  }
}

// The host's customer field emptied: the receipt goes on without a loyalty customer. What the
// removed customer's purchases, claims and redemptions put in the service is taken back, and
// reward lines return to full price, as for a customer outside loyalty; nothing is posted at save.
void DropReceiptCustomer(const TReceiptScope& Scope, TKeltoStatus& Status) {
  TKeltoLoyaltyReceiptMngr& mngr = Scope.ReceiptMngr;
  if (mngr.CustomerLoadedFromKelto() && !Scope.Suspended()) {
    KeltoLoyaltyLog->Add("Customer removed from the receipt: [" + mngr.Customer().KeltoCustomerID +
                             "] " + mngr.RPCustomer().FullName(),
                         logNORMAL);
    mngr.CancelKeltoCustomer();
    Scope.ReceiptComm.DoOnClearClaimsFromReceipt();
  } else {
    mngr.CancelKeltoCustomer();
  }
  Status.SetErrorValues("Customer Selection", "The receipt has no customer.");
}

bool NoCustomerAssigned(const TReceiptScope& Scope) {
  return ReadAttrText(Scope.Host(), 0, "Bill To Cust SID").empty();
}

}  // namespace

bool TKeltoLoyaltyReceiptCustAssignedPlugin::DoHandleEvent() {
  if (!Prepared(*this) || !ReceiptIsUsable(*ReceiptMngr())) return true;
  KeltoLoyaltyLog->Add("===TKeltoLoyaltyReceiptCustAssignedPlugin.HandleEvent===", logDEBUG);
  const TReceiptScope scope{SharedAdapter(), *ReceiptMngr(), *ReceiptComm(), ReceiptMenuForm(),
                            this};
  GiveMenuTheReceipt(scope);
  TKeltoStatus status;
  status.ReportedBy = "Customer Selection";
  TKeltoLoyaltyRetailProCustomerLoad customer;
  if (!scope.ReceiptMngr.ReceiptInitialized()) {
    status.SetErrorValues("Receipt Development Form", "Store and receipt SID not initialized.");
    return true;
  }
  if (NoCustomerAssigned(scope)) {
    DropReceiptCustomer(scope, status);
    AnnounceCustomerChange(scope, status);
    return true;
  }
  LoadAssignedCustomer(scope, status, customer);
  if (status.IsOkay) {
    TKeltoLoyaltyReceiptMngr& mngr = scope.ReceiptMngr;
    if (mngr.CustomerLoadedFromKelto() && customer.ID == mngr.RPCustomer().ID) {
      mngr.UpdateRPCustomerContactInfo(customer);
    } else {
      TakeOverReceipt(scope, status, customer);
    }
  }
  AnnounceCustomerChange(scope, status);
  return true;
}

bool TKeltoLoyaltyReceiptInvTypeAssignPlugin::DoHandleEvent() {
  if (!Prepared(*this)) return true;
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  if (!ReceiptIsUsable(mngr) || !AnyProgramEnabled(mngr) || !mngr.CustomerLoadedFromKelto()) {
    return true;
  }
  const TReceiptScope scope{SharedAdapter(), mngr, *ReceiptComm(), ReceiptMenuForm(), this};
  KeltoLoyaltyLog->Add("===TKeltoLoyaltyReceiptInvTypeAssignPlugin.HandleEvent===", logDEBUG);
  KeltoLoyaltyLog->Add("Invoice Type changed to " + InvoiceTypeName(scope.Host(), 0) + ".",
                       logNORMAL);
  if (scope.Suspended()) return true;
  ShowReturnReceiptNotice(mngr, true);
  mngr.RevertActivity();
  mngr.RevertPointsActivity();
  // The service has just taken the rewards back; lines left at their reward prices would give
  // them away unrecorded if the receipt is switched back and saved.
  scope.ReceiptComm.DoOnClearClaimsFromReceipt();
  FKeltoStatus.IsOkay = true;
  scope.ReceiptComm.DoOnCustomerInfoChange(this, FKeltoStatus);
  scope.ReceiptComm.SuspendedPunchesAndClaims = true;
  KeltoLoyaltyLog->Add("Suspended processing of punches and claims.", logNORMAL);
  scope.ReceiptComm.DoOnSuspendedPunchesAndClaimsChange(this);
  return true;
}

}  // namespace kl
