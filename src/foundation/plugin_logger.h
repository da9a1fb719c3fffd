// The module's log: one plain-text file per calendar month in Plugins\Logs below the host
// program's folder. The month's file stays open from its first line until the month ends or the
// logger goes (the module's unload); every line is one write, so it is on disk at once and other
// programs can read or copy the file meanwhile; one removed meanwhile comes back with the next
// line. Every line is one line: the breaks and control characters of texts from outside (the
// service, the host) are escaped, and a line is bounded.
// Builds that are not shipped take the folder from KL_LOG_FOLDER when it is set (tests).
// Files of months older than the retention period are removed, and a month's file that has grown
// past its size bound takes normal lines only.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "platform/mutex.h"
#include "platform/text_file.h"
#include "platform/thread_annotations.h"

namespace kl {

enum TLogLevel { logNORMAL = 0, logDEBUG = 1 };

// The longest text a line holds; the rest is left out with the whole size noted.
inline constexpr size_t kLongestLogText = size_t{16} * 1024;
// The part of a service reply a line holds.
inline constexpr size_t kLoggedReplyBytes = size_t{4} * 1024;

// The first `limit` bytes of `text` (never cutting a UTF-8 character), followed by a note of the
// whole size when anything was left out.
std::string LogExcerpt(std::string_view text, size_t limit);
// CR, LF, tab and the other control characters (also DEL, NEL and the Unicode line and paragraph
// separators) as visible escapes, so that no outside text can start a line of its own.
std::string EscapeLogText(std::string_view text);

class TPluginLogger {
 public:
  using TNotifyEvent = std::function<void(TPluginLogger& sender)>;

  TPluginLogger() = default;
  // Sets Filename from a base name; writes ModuleName's start line when a module is named.
  TPluginLogger(const std::string& NewLogFileName, const std::string& ModuleName);
  virtual ~TPluginLogger();
  TPluginLogger(const TPluginLogger&) = delete;
  TPluginLogger& operator=(const TPluginLogger&) = delete;

  // Base name to full monthly file name, and creates the folder. See the file comment.
  virtual void SetFilename(const std::string& base_name);
  virtual bool OpenLogFile();
  virtual void CloseLogFile();
  // Writes one line when the level lets it through. Never raises for file problems.
  virtual void Add(const std::string& toAdd, TLogLevel ThisLogLevel);

  // Months a file is kept, the current one included; 0 keeps every file. Unless set, the module
  // setting read when the file name is first set decides.
  void SetRetentionMonths(int months);
  // The size past which a month's file takes no more debug lines; unless set, as above.
  void SetMonthSizeBound(std::uint64_t bytes);

  std::string Filename() const;
  std::string LastLogLine() const;
  int LastErrNum() const;
  // Read by every thread that logs, written by the receipt menu when the store's setting changes.
  std::atomic<TLogLevel> LogLevel{logNORMAL};

  TNotifyEvent OnLogCreate;
  TNotifyEvent OnLogError;
  TNotifyEvent OnLogging;

 protected:
  // Local date and time for file names and time stamps; a seam for tests.
  virtual std::tm Now() const;

 private:
  // What happened under the lock, told to the callbacks once the lock is let go: a callback may
  // log again, from any thread.
  struct TEvents {
    bool Created = false;
    bool Failed = false;
    bool Logged = false;
  };
  void Tell(const TEvents& events);

  void StoreResult(int code, TEvents& events) KL_REQUIRES(FMutex);
  bool OpenLocked(TEvents& events) KL_REQUIRES(FMutex);
  void AddLocked(const std::string& toAdd, TLogLevel level, TEvents& events) KL_REQUIRES(FMutex);
  void NameFileOf(const std::tm& now) KL_REQUIRES(FMutex);
  // The file of `now`'s month is open (or was just opened); false when it cannot be.
  bool OpenMonthOf(const std::tm& now, TEvents& events) KL_REQUIRES(FMutex);
  void RemoveOldFiles(const std::tm& now) KL_REQUIRES(FMutex);
  // False for a debug line past the month's bound; writes the note of that once.
  bool FitsTheMonth(TLogLevel level, size_t bytes, const std::string& stamp, TEvents& events)
      KL_REQUIRES(FMutex);
  void WriteLine(const std::string& line, TEvents& events) KL_REQUIRES(FMutex);
  int RetentionMonths() const KL_REQUIRES(FMutex);
  std::uint64_t MonthSizeBound() const KL_REQUIRES(FMutex);

  // The sender, the service check and the store loader log from their own threads.
  mutable Mutex FMutex;
  AppendFile FOutput KL_GUARDED_BY(FMutex);
  std::string FBaseName KL_GUARDED_BY(FMutex);
  std::string FFolder KL_GUARDED_BY(FMutex);
  std::string FFilename KL_GUARDED_BY(FMutex);
  std::string FLastLogLine KL_GUARDED_BY(FMutex);
  int FLastErrNum KL_GUARDED_BY(FMutex) = 0;
  int FOpenMonth KL_GUARDED_BY(FMutex) = -1;  // year * 12 + month of the open file
  std::uint64_t FMonthBytes KL_GUARDED_BY(FMutex) = 0;
  bool FDebugDropped KL_GUARDED_BY(FMutex) = false;
  int FRetentionMonths KL_GUARDED_BY(FMutex) = -1;          // -1: the module setting
  std::int64_t FMonthSizeBound KL_GUARDED_BY(FMutex) = -1;  // -1: the module setting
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
