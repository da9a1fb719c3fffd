// What the receipt side button does for its receipt: the cashier's button shows or hides the
// receipt menu, and the host's hold button takes the receipt's loyalty activity back.
#pragma once

#include <memory>

#include "platform/host_adapter.h"
#include "receipt/receipt_comm.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TfrmKeltoReceiptMenu;

inline constexpr char kHoldButtonClick[] = "HOLDBUTTONCLICK";

// The side button was pressed: warns when the store has no programs, gives an uninitialised
// menu the receipt's adapter, then shows or hides it.
void ReceiptSideButtonClick(TKeltoLoyaltyReceiptMngr& ReceiptMngr, TfrmKeltoReceiptMenu& Menu,
                            const std::shared_ptr<THostAdapter>& Adapter);

// The receipt goes on hold: pending service activity is reverted (unless the receipt is
// suspended), the receipt's loyalty state cleared and any suspension lifted. Does nothing for a
// receipt without usable loyalty. Caller is the plug-in raising the hub's events.
void ReceiptHoldButtonClick(TKeltoLoyaltyReceiptMngr& ReceiptMngr,
                            TKeltoLoyaltyReceiptComm& ReceiptComm, TNotifyOwner Caller);

}  // namespace kl
