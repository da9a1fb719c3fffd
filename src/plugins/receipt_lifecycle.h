// What the receipt's lifecycle plug-ins share: whether the module works on this receipt, the
// receipt-wide suspension of punches and claims, and handing the receipt over to the menu.
#pragma once

#include <memory>

#include "foundation/retail_pro_customer.h"
#include "platform/host_adapter.h"
#include "receipt/receipt_comm.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TfrmKeltoReceiptMenu;

// One plug-in's view of the receipt it serves, for the length of one host call.
struct TReceiptScope {
  std::shared_ptr<THostAdapter> Adapter;
  TKeltoLoyaltyReceiptMngr& ReceiptMngr;
  TKeltoLoyaltyReceiptComm& ReceiptComm;
  TfrmKeltoReceiptMenu* Menu;  // nil while the registry has none
  TNotifyOwner Caller;

  THostAdapter* Host() const { return Adapter.get(); }
  bool Suspended() const { return ReceiptComm.SuspendedPunchesAndClaims; }
};

// The receipt was initialised for a store that is enabled with a program.
bool ReceiptIsUsable(const TKeltoLoyaltyReceiptMngr& ReceiptMngr);
bool AnyProgramEnabled(const TKeltoLoyaltyReceiptMngr& ReceiptMngr);
// The receipt's opted-in customer loaded from the service; a customer who cannot be loaded is
// told to the cashier, since nothing of the receipt counts for her until she is.
void LoadLoyaltyCustomer(const TReceiptScope& Scope, TKeltoStatus& Status);
// A recalled receipt's purchases that its hold could not take back are taken back now; false
// when the service still holds some, and the lines must then not be posted again.
bool TakeBackHeldLeftovers(const TReceiptScope& Scope);

// After the receipt's customer was loaded from the service (or failed to load): the lines are
// processed for a live customer; otherwise no claim stands in the service, and reward lines go
// back to full price.
void SettleLinesForLoadedCustomer(const TReceiptScope& Scope);

// The manager cleared and everyone told that the receipt's state is gone.
void ClearReceiptState(const TReceiptScope& Scope);

// Sets the suspension (logged, announced, the return notice shown with or without its Frequent
// Buyer sentence) unless it is already set.
void SuspendPunchesAndClaims(const TReceiptScope& Scope, bool FreqBuyerNote);
// Clears a set suspension and announces it.
void ResumePunchesAndClaims(const TReceiptScope& Scope);

// A regular sale resumes; any other invoice type suspends.
void UpdateSuspensionForInvoiceType(const TReceiptScope& Scope);
// Only an opted-in customer on a receipt that is not a regular sale suspends.
void UpdateSuspensionForCustomer(const TReceiptScope& Scope, TOptStatus OptStatus);

// The menu serves the receipt from its first customer on.
void GiveMenuTheReceipt(const TReceiptScope& Scope);
// Tells everyone the customer changed (also after an error), then lets the menu show itself.
void AnnounceCustomerChange(const TReceiptScope& Scope, TKeltoStatus& Status);

}  // namespace kl
