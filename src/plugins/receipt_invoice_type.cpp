/*
 * Reads the host's "Invoice Type" through one accessor and compares the number: 0 counts as a
 * regular invoice and 2 as a return, while the name lookup also knows 3, 4, 6 and 7, so a value
 * such as 1 gives "Unknown".
 */
#include "plugins/receipt_invoice_type.h"

#include "foundation/retail_pro_lookups.h"

namespace kl {

int32_t ReceiptInvoiceType(THostAdapter* Adapter, int32_t BOHandle) {
  return ReadAttrInteger(Adapter, BOHandle, "Invoice Type");
}

bool IsRegularInvoice(THostAdapter* Adapter, int32_t BOHandle) {
  return ReceiptInvoiceType(Adapter, BOHandle) == 0;
}

bool IsReturnInvoice(THostAdapter* Adapter, int32_t BOHandle) {
  return ReceiptInvoiceType(Adapter, BOHandle) == 2;
}

std::string InvoiceTypeName(THostAdapter* Adapter, int32_t BOHandle) {
  switch (ReceiptInvoiceType(Adapter, BOHandle)) {
    case 0:
      return "Regular";
    case 2:
      return "Return";
    case 3:
      return "Check In";
    case 4:
      return "Check Out";
    case 6:
      return "Lost Sale";
    case 7:
      return "High Security";
    default:
      return "Unknown";
  }
}

}  // namespace kl
