// The module's log: one plain-text file per calendar month in Plugins\Logs below the host
// program's folder, opened, appended to and closed again for every line so that each line is
// on disk at once and other programs can read, copy or delete the file between lines.
#pragma once

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

#include "platform/text_file.h"

namespace kl {

enum TLogLevel { logNORMAL = 0, logDEBUG = 1 };

class TPluginLogger {
 public:
  using TNotifyEvent = std::function<void(TPluginLogger& sender)>;

  TPluginLogger() = default;
  // Sets Filename from a base name; writes ModuleName's start line when a module is named.
  TPluginLogger(const std::string& NewLogFileName, const std::string& ModuleName);
  virtual ~TPluginLogger() = default;

  // Base name to full monthly file name, and creates the folder. See the file comment.
  virtual void SetFilename(const std::string& base_name);
  virtual bool OpenLogFile();
  virtual void CloseLogFile();
  // Writes one line when the level lets it through. Never raises for file problems.
  virtual void Add(const std::string& toAdd, TLogLevel ThisLogLevel);

  const std::string& Filename() const { return FFilename; }
  const std::string& LastLogLine() const { return FLastLogLine; }
  int LastErrNum() const { return FLastErrNum; }
  // Set on the host's thread, read by every thread that logs.
  std::atomic<TLogLevel> LogLevel{logNORMAL};

  TNotifyEvent OnLogCreate;
  TNotifyEvent OnLogError;
  TNotifyEvent OnLogging;

 protected:
  // Local date and time for file names and time stamps; a seam for tests.
  virtual std::tm Now() const;

 private:
  void StoreResult(int code);

  std::recursive_mutex FMutex;
  AppendFile FOutput;
  std::string FFilename;
  std::string FLastLogLine;
  int FLastErrNum = 0;
};

class TKeltoLoyaltyPluginLogger : public TPluginLogger {
 public:
  using TPluginLogger::TPluginLogger;
  // Records which plug-in last loaded store settings.
  void SetInitStatus(const std::string& value);
};

// The folder of the host program followed by "Plugins" and a delimiter.
std::string GetPluginsFolder();

// The one process-wide logger; exists from module load to unload.
extern TKeltoLoyaltyPluginLogger* KeltoLoyaltyLog;

}  // namespace kl
