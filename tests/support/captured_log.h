// Loggers that become the module's logger while they live and keep the lines written to it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/plugin_logger.h"

namespace kl::test {

// Keeps every line with its level, whatever the level the module sees. The module's background
// threads may write while the test acts; the test reads once they are idle.
class CapturedLog : public TKeltoLoyaltyPluginLogger {
 public:
  CapturedLog() : previous_(KeltoLoyaltyLog) { KeltoLoyaltyLog = this; }
  ~CapturedLog() override { KeltoLoyaltyLog = previous_; }
  void Add(const std::string& text, TLogLevel level) override {
    std::lock_guard<std::mutex> lock(mutex_);
    lines.push_back(text);
    levels.push_back(level);
  }
  // A copy taken under the log's lock, for tests that look while background work still logs.
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines;
  }
  std::vector<std::string> lines;
  std::vector<TLogLevel> levels;

 private:
  std::mutex mutex_;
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
    std::lock_guard<std::mutex> lock(mutex_);
    lines.push_back(Line{text, level});
  }
  std::vector<Line> lines;

 private:
  std::mutex mutex_;
  TKeltoLoyaltyPluginLogger* previous_;
};

}  // namespace kl::test
