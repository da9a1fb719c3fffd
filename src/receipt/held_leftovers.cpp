/*
 * Files one receipt's leftovers in a process-wide map keyed by store and receipt together, so
 * equal receipt ids in two stores stay apart.
 */
#include "receipt/held_leftovers.h"

#include <map>
#include <utility>

#include "platform/forever.h"

namespace kl {
namespace {

std::map<std::pair<std::string, std::string>, TReceiptLeftovers>& Held() {
  static auto* held =
      NewForever<std::map<std::pair<std::string, std::string>, TReceiptLeftovers>>();
  return *held;
}

}  // namespace

void KeepHeldLeftovers(const std::string& Store, const std::string& ReceiptSID,
                       TReceiptLeftovers Leftovers) {
  // Empty ignores POSCustomerID, so leftovers with only a customer id also drop the entry.
  if (Leftovers.Empty()) {
    Held().erase({Store, ReceiptSID});
    return;
  }
  Held()[{Store, ReceiptSID}] = std::move(Leftovers);
}

TReceiptLeftovers TakeHeldLeftovers(const std::string& Store, const std::string& ReceiptSID) {
  auto it = Held().find({Store, ReceiptSID});
  if (it == Held().end()) return {};
  // Moved out before the erase, which destroys the entry.
  TReceiptLeftovers leftovers = std::move(it->second);
  Held().erase(it);
  return leftovers;
}

}  // namespace kl
