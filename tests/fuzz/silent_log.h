// The module's log for the harnesses: every line goes through the module's formatting at the
// debug level (so that logging code is fuzzed too), and nothing is written.
#pragma once

#include <string>

#include "foundation/plugin_logger.h"

namespace kl::fuzz {

class SilentLog : public TKeltoLoyaltyPluginLogger {
 public:
  SilentLog() { LogLevel = logDEBUG; }
  void Add(const std::string&, TLogLevel) override {}
};

}  // namespace kl::fuzz
