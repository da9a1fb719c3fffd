/*
 * Decides whether loyalty processing applies to a receipt, switches its shared suspension flag,
 * and brings customer, lines and menu into step. The functions keep no state of their own: they
 * work on the manager, hub and menu in the caller's scope. Loading the customer has to come before
 * taking back leftovers or settling lines, because both ask the manager whether that load
 * succeeded.
 */
#include "plugins/receipt_lifecycle.h"

#include "foundation/plugin_logger.h"
#include "plugins/receipt_invoice_type.h"
#include "receipt/receipt_mngr.h"
#include "receipt/store_manager.h"
#include "ui/receipt_menu.h"
#include "ui/receipt_notices.h"

namespace kl {

bool ReceiptIsUsable(const TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  return ReceiptMngr.ReceiptInitialized() && ReceiptMngr.StoreMngr() != nullptr &&
         ReceiptMngr.StoreMngr()->IsStoreUsable();
}

bool AnyProgramEnabled(const TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  return ReceiptMngr.FreqBuyerEnabled() || ReceiptMngr.OffersEnabled() ||
         ReceiptMngr.PointsEnabled();
}

void ClearReceiptState(const TReceiptScope& Scope) {
  Scope.ReceiptMngr.Clear();
  Scope.ReceiptComm.DoOnReceiptClear(Scope.Caller);
}

void SuspendPunchesAndClaims(const TReceiptScope& Scope, bool FreqBuyerNote) {
  if (Scope.Suspended()) return;
  // The flag changes before the announcement, so handlers that read it see the new state.
  Scope.ReceiptComm.SuspendedPunchesAndClaims = true;
  KeltoLoyaltyLog->Add("Suspended processing of punches and claims.", logNORMAL);
  Scope.ReceiptComm.DoOnSuspendedPunchesAndClaimsChange(Scope.Caller);
  ShowReturnReceiptNotice(Scope.ReceiptMngr, FreqBuyerNote);
}

void ResumePunchesAndClaims(const TReceiptScope& Scope) {
  if (!Scope.Suspended()) return;
  Scope.ReceiptComm.SuspendedPunchesAndClaims = false;
  Scope.ReceiptComm.DoOnSuspendedPunchesAndClaimsChange(Scope.Caller);
}

void UpdateSuspensionForInvoiceType(const TReceiptScope& Scope) {
  if (IsRegularInvoice(Scope.Host(), 0)) {
    ResumePunchesAndClaims(Scope);
  } else {
    SuspendPunchesAndClaims(Scope, true);
  }
}

void UpdateSuspensionForCustomer(const TReceiptScope& Scope, TOptStatus OptStatus) {
  // An opted-out customer on a return therefore resumes, while an opted-in one suspends, here
  // without the Frequent Buyer sentence.
  if (OptStatus != osOptIn || IsRegularInvoice(Scope.Host(), 0)) {
    ResumePunchesAndClaims(Scope);
  } else {
    SuspendPunchesAndClaims(Scope, false);
  }
}

void GiveMenuTheReceipt(const TReceiptScope& Scope) {
  // A menu that is already initialized keeps the adapter it has.
  if (Scope.Menu != nullptr && !Scope.Menu->Initialized()) {
    Scope.Menu->SetReceiptAdapter(Scope.Adapter);
  }
}

void LoadLoyaltyCustomer(const TReceiptScope& Scope, TKeltoStatus& Status) {
  // Remembered because the load may overwrite Status; an error that was there before is not
  // reported again as a failed load.
  const bool was_okay = Status.IsOkay;
  LoadCustomerFromKeltoStatus(Status, Scope.ReceiptMngr);
  if (was_okay && !Status.IsOkay && !Scope.ReceiptMngr.CustomerLoadedFromKelto()) {
    Scope.ReceiptMngr.NoticeCustomerNotLoaded(Status.ErrorMsg);
  }
}

bool TakeBackHeldLeftovers(const TReceiptScope& Scope) {
  TKeltoLoyaltyReceiptMngr& mngr = Scope.ReceiptMngr;
  TReceiptLeftovers leftovers = TakeHeldLeftovers(mngr.Store(), mngr.ReceiptSID());
  if (leftovers.Empty()) return true;
  // Without the customer nothing is posted again either; the next recall tries once more.
  const bool gone = mngr.CustomerLoadedFromKelto() && mngr.TakeBackLeftovers(leftovers);
  // Runs after success and failure alike. Without a loaded customer the take-back is skipped and
  // the leftovers return unchanged.
  KeepHeldLeftovers(mngr.Store(), mngr.ReceiptSID(), std::move(leftovers));
  return gone;
}

void SettleLinesForLoadedCustomer(const TReceiptScope& Scope) {
  // While suspended, lines are neither processed nor cleared.
  if (!Scope.Suspended()) {
    Scope.ReceiptComm.DoOnProcessOrClearReceiptLines(Scope.ReceiptMngr.CustomerLoadedFromKelto());
  }
}

void AnnounceCustomerChange(const TReceiptScope& Scope, TKeltoStatus& Status) {
  Scope.ReceiptComm.DoOnCustomerChange(Scope.Caller, Status);
  if (Scope.Menu != nullptr && Scope.Menu->Initialized()) Scope.Menu->CheckAutoShow();
}

}  // namespace kl
