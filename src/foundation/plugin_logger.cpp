#include "foundation/plugin_logger.h"

#include <cstdio>

#include "platform/path.h"
#include "platform/text.h"

namespace kl {

TKeltoLoyaltyPluginLogger* KeltoLoyaltyLog = nullptr;

TPluginLogger::TPluginLogger(const std::string& NewLogFileName, const std::string& ModuleName) {
  SetFilename(NewLogFileName);
  if (!ModuleName.empty()) Add(ModuleName + ": Log started ================", logDEBUG);
}

std::tm TPluginLogger::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

void TPluginLogger::SetFilename(const std::string& base_name) {
  const std::tm now = Now();
  char month[32];
  std::snprintf(month, sizeof month, "%04d%02d", now.tm_year + 1900, now.tm_mon + 1);
  const std::string folder = PathJoin(PathJoin(HostExecutableFolder(), "Plugins"), "Logs");
  FFilename = PathJoin(folder, base_name + "_" + month + ".log");
  ForceDirectories(ExtractFilePath(FFilename));
}

void TPluginLogger::StoreResult(int code) {
  FLastErrNum = code;
  if (code != 0 && OnLogError) OnLogError(*this);
}

bool TPluginLogger::OpenLogFile() {
  if (FFilename.empty()) return false;
  bool created = false;
  const int code = FOutput.Open(FFilename, &created);
  if (code == 0 && created && OnLogCreate) OnLogCreate(*this);
  StoreResult(code);
  return code == 0;
}

void TPluginLogger::CloseLogFile() { StoreResult(FOutput.Close()); }

void TPluginLogger::Add(const std::string& toAdd, TLogLevel ThisLogLevel) {
  if (LogLevel != logDEBUG && ThisLogLevel != logNORMAL) return;
  // The outbox's sender and the service check log from their own threads.
  std::lock_guard<std::recursive_mutex> lock(FMutex);
  if (!OpenLogFile()) return;
  const std::tm now = Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d] ", now.tm_year + 1900,
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  FLastLogLine = stamp + toAdd;
  if (ThisLogLevel == logDEBUG) FLastLogLine += " (DEBUG)";
  StoreResult(FOutput.Write(Utf8ToAnsi(FLastLogLine) + "\r\n"));
  if (OnLogging) OnLogging(*this);
  CloseLogFile();
}

void TKeltoLoyaltyPluginLogger::SetInitStatus(const std::string& value) {
  Add("Kelto settings initialized in: " + value, logDEBUG);
}

std::string GetPluginsFolder() { return HostExecutableFolder() + "Plugins" + kPathDelimiter; }

}  // namespace kl
