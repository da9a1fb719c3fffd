// Small pieces the receipt-item update plug-in's two halves share: its log lines, the scope of
// its own line changes, and the walk to a line.
#pragma once

#include <exception>
#include <string>

#include "foundation/plugin_logger.h"
#include "platform/host_adapter.h"

namespace kl {

inline void ItemUpdateLog(const std::string& line, TLogLevel level) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(line, level);
}

// Marks the plug-in's own line changes for as long as it lives, also when an error ends them.
class TInternalUpdateScope {
 public:
  explicit TInternalUpdateScope(bool& flag) : FFlag(flag), FWas(flag) { FFlag = true; }
  ~TInternalUpdateScope() { FFlag = FWas; }
  TInternalUpdateScope(const TInternalUpdateScope&) = delete;
  TInternalUpdateScope& operator=(const TInternalUpdateScope&) = delete;

 private:
  bool& FFlag;
  bool FWas;
};

// Runs the body, then the clean-up, also when the body raises. A clean-up that fails while an
// error is already on its way is only logged: the first error is the one the host hears of.
template <class Body, class CleanUp>
void RunThenCleanUp(Body&& body, CleanUp&& clean_up) {
  try {
    body();
  } catch (...) {
    try {
      clean_up();
    } catch (const std::exception& e) {
      ItemUpdateLog(std::string("Clean-up after an error failed: ") + e.what(), logNORMAL);
    } catch (...) {
      ItemUpdateLog("Clean-up after an error failed.", logNORMAL);
    }
    throw;
  }
  clean_up();
}

// Walks from the first line to the first one the test accepts and stays there; false, past the
// last line, when there is none.
template <class Test>
bool LocateFirstLine(THostAdapter* host, int32_t handle, Test&& test) {
  host->BOFirst(handle);
  while (!host->Eof(handle)) {
    if (test()) return true;
    host->BONext(handle);
  }
  return false;
}

}  // namespace kl
