// The identifier a receipt posts its loyalty units under: store code, receipt id and a fresh
// GUID, so that every posting of every receipt is told apart by the service.
#pragma once

#include <string>

namespace kl {

// 32 upper-case hexadecimal digits of a new random GUID, without braces or hyphens.
std::string NewGUIDHexDigits();

// "<store>-<receipt SID>-<GUID digits>". Raises kl::Exception when the receipt SID or (tested
// second) the store is not set.
std::string MakePOSTransactionID(const std::string& Store, const std::string& ReceiptSID);

}  // namespace kl
