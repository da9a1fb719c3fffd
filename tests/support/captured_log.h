// A logger that becomes the module's logger while it lives and keeps every line with its level.
#pragma once

#include <string>
#include <vector>

#include "foundation/plugin_logger.h"

namespace kl::test {

class CapturedLog : public TKeltoLoyaltyPluginLogger {
 public:
  CapturedLog() : previous_(KeltoLoyaltyLog) { KeltoLoyaltyLog = this; }
  ~CapturedLog() override { KeltoLoyaltyLog = previous_; }
  void Add(const std::string& text, TLogLevel level) override {
    lines.push_back(text);
    levels.push_back(level);
  }
  std::vector<std::string> lines;
  std::vector<TLogLevel> levels;

 private:
  TKeltoLoyaltyPluginLogger* previous_;
};

}  // namespace kl::test
