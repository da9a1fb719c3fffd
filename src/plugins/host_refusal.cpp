/*
 * Asks the host to add a receipt line and turns both kinds of refusal, a raised error and a
 * failing result, into false with "code: message".
 */
#include "plugins/host_refusal.h"

namespace kl {

bool AddLineItem(THostAdapter& Host, int32_t Receipt, const Variant& Names, const Variant& Values,
                 std::string& Why) {
  int32_t result = 0;
  if (!HostAccepts([&] { result = Host.BOExecuteMethod(Receipt, "ADDLINEITEM", Names, Values); },
                   Why)) {
    return false;
  }
  if (result == kHostSuccess) return true;
  Why = std::to_string(Host.Get_LastErrorCode()) + ": " + Host.Get_LastErrorMessage();
  return false;
}

}  // namespace kl
