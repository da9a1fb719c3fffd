// The receipt's "Invoice Type" as the loyalty engine reads it: only a regular sale earns
// punches and takes claims.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host_adapter.h"

namespace kl {

// Unset or not an integer reads as 0, a regular sale.
int32_t ReceiptInvoiceType(THostAdapter* Adapter, int32_t BOHandle);
bool IsRegularInvoice(THostAdapter* Adapter, int32_t BOHandle);
bool IsReturnInvoice(THostAdapter* Adapter, int32_t BOHandle);
// "Regular", "Return", "Check In", ...; "Unknown" for any other value.
std::string InvoiceTypeName(THostAdapter* Adapter, int32_t BOHandle);

}  // namespace kl
