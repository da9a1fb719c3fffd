/*
 * Puts the return-receipt warning on screen with OK as its only button.
 */
#include "ui/receipt_notices.h"

#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"

namespace kl {

// ReturnReceiptNoticeText does the wording; FreqBuyerNote only passes through here.
void ShowReturnReceiptNotice(const TKeltoLoyaltyReceiptMngr& ReceiptMngr, bool FreqBuyerNote) {
  ShowWarningDialog(ReturnReceiptNoticeText(ReceiptMngr, FreqBuyerNote), mbOK);
}

}  // namespace kl
