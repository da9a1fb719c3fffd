/*
 * Carries out the two buttons that act on an open receipt. A press on the side button warns about
 * an unusable store or fills the global settings on first need, and toggles the menu in either
 * case. A hold reverts posted activity, keeps what could not be reverted, tells the cashier, and
 * only then clears the manager and raises the hub's events.
 */
#include "plugins/receipt_side_button.h"

#include "foundation/kelto_data_store.h"
#include "foundation/settings.h"
#include "plugins/plugin.h"
#include "receipt/held_leftovers.h"
#include "receipt/receipt_mngr.h"
#include "receipt/store_manager.h"
#include "ui/kelto_dialog.h"
#include "ui/receipt_menu.h"

namespace kl {
namespace {

bool StoreUsable(const TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  return ReceiptMngr.StoreMngr() != nullptr && ReceiptMngr.StoreMngr()->IsStoreUsable();
}

}  // namespace

void ReceiptSideButtonClick(TKeltoLoyaltyReceiptMngr& ReceiptMngr, TfrmKeltoReceiptMenu& Menu,
                            const std::shared_ptr<THostAdapter>& Adapter) {
  if (ReceiptMngr.ReceiptInitialized()) {
    if (!StoreUsable(ReceiptMngr)) {
      ShowStoreNotConfiguredNotice();
    } else if (KeltoGlobalSettings == nullptr) {
      // The local pointer owns the settings until QuickLoad returns, so a load that throws leaves
      // the global null and the next press tries again.
      auto settings = std::make_unique<TKeltoLoyaltyGlobalSettings>();
      TKeltoDataStore::QuickLoad(*settings, Adapter, "");
      KeltoGlobalSettings = settings.release();
    }
  }
  if (!Menu.Initialized()) Menu.SetReceiptAdapter(Adapter);
  Menu.ToggleVisibile();
}

void ReceiptHoldButtonClick(TKeltoLoyaltyReceiptMngr& ReceiptMngr,
                            TKeltoLoyaltyReceiptComm& ReceiptComm, TNotifyOwner Caller) {
  if (!ReceiptMngr.ReceiptInitialized() || !StoreUsable(ReceiptMngr)) return;
  if (!ReceiptComm.SuspendedPunchesAndClaims) {
    if (ReceiptMngr.FreqBuyer().ClaimedRewardCount() > 0) {
      ShowInformationDialog(
          "Any pending rewards claimed on this receipt will be canceled. You will have the option "
          "to claim any available rewards again when the receipt is re-edited.",
          mbOK);
    }
    ReceiptMngr.RevertActivity();
    // The recall must not post again what the service still holds.
    KeepHeldLeftovers(ReceiptMngr.Store(), ReceiptMngr.ReceiptSID(), ReceiptMngr.Leftovers());
  }
  // The hold closes the receipt: what the cashier must hear is told now or never.
  ShowCashierNotice(&ReceiptMngr);
  // Clearing comes after the revert, the leftovers and the notice, which all read the manager's
  // state.
  ReceiptMngr.Clear();
  ReceiptComm.DoOnReceiptClear(Caller);
  if (ReceiptComm.SuspendedPunchesAndClaims) {
    // Reset before the event is raised, so its handlers already read the lifted suspension.
    ReceiptComm.SuspendedPunchesAndClaims = false;
    ReceiptComm.DoOnSuspendedPunchesAndClaimsChange(Caller);
  }
}

}  // namespace kl
