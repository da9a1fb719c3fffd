// Notices about the receipt as a whole, shown through the module's dialog.
#pragma once

namespace kl {

class TKeltoLoyaltyReceiptMngr;

// The warning a receipt switched to a return receipt shows; only the cashier closes it. With
// FreqBuyerNote it also says that the receipt's punches will not count.
void ShowReturnReceiptNotice(const TKeltoLoyaltyReceiptMngr& ReceiptMngr, bool FreqBuyerNote);

}  // namespace kl
