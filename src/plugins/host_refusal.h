// The host may refuse a change the module asks of it (an item gone from the inventory, a line it
// keeps locked): it either answers that it failed or raises. Either way the module must not go
// on to shape "the current line", which is then some other line of the receipt.
#pragma once

#include <string>

#include "platform/host_adapter.h"
#include "platform/variant.h"

namespace kl {

// Runs host calls; false, with the host's code and reason, when the host raised one of them.
template <class Body>
bool HostAccepts(Body&& body, std::string& Why) {
  try {
    body();
    return true;
  } catch (const EHostAdapterError& e) {
    Why = std::to_string(e.LastErrorCode()) + ": " + e.what();
    return false;
  }
}

// The host's "ADDLINEITEM" on the receipt: true when the host added the line.
bool AddLineItem(THostAdapter& Host, int32_t Receipt, const Variant& Names, const Variant& Values,
                 std::string& Why);

}  // namespace kl
