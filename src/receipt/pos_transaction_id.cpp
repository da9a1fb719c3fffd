/*
 * Checks both receipt parts first, then joins them with the bare digits of a newly drawn GUID.
 */
#include "receipt/pos_transaction_id.h"

#include "platform/exception.h"
#include "platform/guid.h"

namespace kl {

std::string NewGUIDHexDigits() {
  std::string digits = GuidToString(NewGuid());
  std::erase_if(digits, [](char c) { return c == '{' || c == '-' || c == '}'; });
  return digits;
}

std::string MakePOSTransactionID(const std::string& Store, const std::string& ReceiptSID) {
  if (ReceiptSID.empty()) {
    throw Exception("Cannot create Kelto Transaction ID: current receipt SID not set");
  }
  if (Store.empty()) {
    throw Exception("Cannot create Kelto Transaction ID: current receipt store not set");
  }
  // Calling again for the same receipt gives a different identifier, so a caller needing the same
  // one must keep it.
  return Store + "-" + ReceiptSID + "-" + NewGUIDHexDigits();
}

}  // namespace kl
