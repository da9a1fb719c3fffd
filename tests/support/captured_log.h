// Loggers that become the module's logger while they live and keep the lines written to it.
#pragma once

#include <string>
#include <vector>

#include "foundation/plugin_logger.h"

namespace kl::test {

// Keeps every line with its level, whatever the level the module sees.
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

// Runs at a level and keeps what the module's log would at that level: every line at debug,
// otherwise only the normal ones. Line is made from the text and the level.
template <class Line>
class LeveledLog : public TKeltoLoyaltyPluginLogger {
 public:
  explicit LeveledLog(TLogLevel level = logDEBUG) : previous_(KeltoLoyaltyLog) {
    LogLevel = level;
    KeltoLoyaltyLog = this;
  }
  ~LeveledLog() override { KeltoLoyaltyLog = previous_; }
  void Add(const std::string& text, TLogLevel level) override {
    if (LogLevel != logDEBUG && level != logNORMAL) return;
    lines.push_back(Line{text, level});
  }
  std::vector<Line> lines;

 private:
  TKeltoLoyaltyPluginLogger* previous_;
};

}  // namespace kl::test
