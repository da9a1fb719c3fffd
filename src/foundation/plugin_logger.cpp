/*
 * Writes time-stamped lines into a log file named after the calendar month, and opens, switches
 * and prunes those files in the course of writing a line. Add filters by level and takes the lock;
 * AddLocked then gets the month's file open, cuts and escapes the text, checks the line against
 * the month's size and passes it to WriteLine. What happens on the way is gathered in a TEvents,
 * which Tell turns into callbacks after the lock is released. SetFilename has to come before the
 * first line: without a file name nothing is opened and the line is dropped.
 */
#include "foundation/plugin_logger.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "foundation/date_time.h"
#include "foundation/module_settings.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kl {

TKeltoLoyaltyPluginLogger* KeltoLoyaltyLog = nullptr;

namespace {

namespace fs = std::filesystem;

// A path made straight from a std::string is read in the platform's narrow encoding, on Windows
// the ANSI code page. Going through u8string has the bytes taken as UTF-8.
fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string LogFolder() {
#ifdef KL_TEST_HOOKS
  // Test processes of one program run side by side: each keeps its log apart.
  if (const char* folder = std::getenv("KL_LOG_FOLDER"); folder != nullptr && *folder != '\0') {
    return folder;
  }
#endif
  return PathJoin(PathJoin(HostExecutableFolder(), "Plugins"), "Logs");
}

// Counts January as 0, so subtracting two values gives the months between them even across a year
// end: March 2024 is 2024 * 12 + 2 = 24290 and December 2023 is 24287.
int MonthIndex(const std::tm& t) { return (t.tm_year + 1900) * 12 + t.tm_mon; }

// The month index of "<base>_YYYYMM.log"; -1 for any other name.
int MonthOfFile(const std::string& name, const std::string& base) {
  const std::string prefix = base + "_";
  constexpr std::string_view kSuffix = ".log";
  // With the exact length known, the compares and the digit loop stay inside the name. It also
  // keeps a longer base name apart: for base "Till", "Till_Old_202403.log" is not a match.
  if (name.size() != prefix.size() + 6 + kSuffix.size()) return -1;
  if (name.compare(0, prefix.size(), prefix) != 0) return -1;
  if (name.compare(prefix.size() + 6, kSuffix.size(), kSuffix) != 0) return -1;
  int digits = 0;
  for (size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    digits = digits * 10 + (name[i] - '0');
  }
  // "202403" gives month 3 and 2024 * 12 + 3 - 1 = 24290, the number MonthIndex gives for March
  // 2024. The two must keep the same scale, because RemoveOldFiles subtracts one from the other.
  const int month = digits % 100;
  if (month < 1 || month > 12) return -1;
  return (digits / 100) * 12 + month - 1;
}

void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
  }
}

// NEL (U+0085) and the line and paragraph separators (U+2028, U+2029) break lines in some
// viewers; their UTF-8 length at `at`, or 0.
size_t UnicodeBreakAt(std::string_view text, size_t at) {
  // A position past the end reads as 0, which is none of the bytes looked for, so a sequence cut
  // off at the end of the text counts as no break.
  const auto byte = [&](size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  if (byte(at) == 0xC2 && byte(at + 1) == 0x85) return 2;
  if (byte(at) == 0xE2 && byte(at + 1) == 0x80 && (byte(at + 2) == 0xA8 || byte(at + 2) == 0xA9))
    return 3;
  return 0;
}

}  // namespace

std::string LogExcerpt(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // The text is longer than the limit here, so text[end] exists and is the first byte left out.
  // While that byte continues a character, the cut moves back: with limit 4 and "abc" followed by
  // a three-byte character, byte 4 is a continuation and byte 3 a lead byte, so "abc" remains.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  std::string out(text.substr(0, end));
  out += " [... " + std::to_string(text.size()) + " bytes in all]";
  return out;
}

std::string EscapeLogText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) {
      AppendEscaped(out, c);
    } else if (const size_t length = UnicodeBreakAt(text, i); length > 0) {
      out += length == 2 ? "\\u0085" : (text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029");
      // The loop adds the last step itself; without the - 1 the character after the break would be
      // lost.
      i += length - 1;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

TPluginLogger::TPluginLogger(const std::string& NewLogFileName, const std::string& ModuleName) {
  // Virtual calls made during this constructor stay in this class, so a derived class's
  // SetFilename, Add or Now is not used yet.
  SetFilename(NewLogFileName);
  if (!ModuleName.empty()) Add(ModuleName + ": Log started ================", logDEBUG);
}

TPluginLogger::~TPluginLogger() {
  MutexLock lock(FMutex);
  FOutput.Close();
}

std::tm TPluginLogger::Now() const { return LocalCalendarTime(UnixNow()); }

void TPluginLogger::SetFilename(const std::string& base_name) {
  MutexLock lock(FMutex);
  FOutput.Close();
  // No real month is -1, so the next line takes the month-change path of OpenMonthOf even within
  // the same month, and old files of the new base name are pruned then.
  FOpenMonth = -1;
  FBaseName = base_name;
  // Read here, on the thread that sets the log up, and not by the threads that write lines.
  const TModuleSettings& settings = ModuleSettings();
  // Negative means not set yet. A value given earlier through SetRetentionMonths therefore stays,
  // and so does one read by a former SetFilename.
  if (FRetentionMonths < 0) FRetentionMonths = settings.LogRetentionMonths;
  if (FMonthSizeBound < 0) {
    // The 64-bit operand comes first so that the whole product is computed in 64 bits: 4096 MB
    // gives 4294967296, too large for a 32-bit int.
    FMonthSizeBound = std::int64_t{1024} * 1024 * settings.LogMonthSizeMB;
  }
  FFolder = LogFolder();
  NameFileOf(Now());
  ForceDirectories(ExtractFilePath(FFilename));
}

void TPluginLogger::NameFileOf(const std::tm& now) {
  char month[32];
  std::snprintf(month, sizeof month, "%04d%02d", now.tm_year + 1900, now.tm_mon + 1);
  FFilename = PathJoin(FFolder, FBaseName + "_" + month + ".log");
}

void TPluginLogger::SetRetentionMonths(int months) {
  MutexLock lock(FMutex);
  FRetentionMonths = months < 0 ? 0 : months;
}

void TPluginLogger::SetMonthSizeBound(std::uint64_t bytes) {
  MutexLock lock(FMutex);
  FMonthSizeBound = static_cast<std::int64_t>(bytes);
}

int TPluginLogger::RetentionMonths() const { return FRetentionMonths < 0 ? 0 : FRetentionMonths; }

std::uint64_t TPluginLogger::MonthSizeBound() const {
  // A logger never given a file name writes nothing, so never needs the bound.
  return FMonthSizeBound < 0 ? UINT64_MAX : static_cast<std::uint64_t>(FMonthSizeBound);
}

std::string TPluginLogger::Filename() const {
  MutexLock lock(FMutex);
  return FFilename;
}

std::string TPluginLogger::LastLogLine() const {
  MutexLock lock(FMutex);
  return FLastLogLine;
}

int TPluginLogger::LastErrNum() const {
  MutexLock lock(FMutex);
  return FLastErrNum;
}

void TPluginLogger::Tell(const TEvents& events) {
  if (events.Created && OnLogCreate) OnLogCreate(*this);
  if (events.Failed && OnLogError) OnLogError(*this);
  if (events.Logged && OnLogging) OnLogging(*this);
}

void TPluginLogger::StoreResult(int code, TEvents& events) {
  // The latest operation overwrites the error number, also with 0, while Failed stays set once any
  // step under the same lock has failed.
  FLastErrNum = code;
  if (code != 0) events.Failed = true;
}

bool TPluginLogger::OpenLogFile() {
  TEvents events;
  bool open = false;
  {
    MutexLock lock(FMutex);
    open = OpenLocked(events);
  }
  Tell(events);
  return open;
}

bool TPluginLogger::OpenLocked(TEvents& events) {
  if (FOutput.IsOpen()) return true;
  if (FFilename.empty()) return false;
  bool created = false;
  const int code = FOutput.Open(FFilename, &created);
  if (code == 0 && created) events.Created = true;
  StoreResult(code, events);
  if (code != 0) return false;
  std::error_code error;
  const std::uintmax_t size = fs::file_size(PathOf(FFilename), error);
  // Starting from the size on disk lets the count towards the bound go on after a restart or a
  // reopening. A size that cannot be read counts as 0.
  FMonthBytes = error ? 0 : size;
  return true;
}

void TPluginLogger::CloseLogFile() {
  TEvents events;
  {
    MutexLock lock(FMutex);
    // FOpenMonth keeps its value, so the next line reopens this month's file without another
    // pruning.
    StoreResult(FOutput.Close(), events);
  }
  Tell(events);
}

bool TPluginLogger::OpenMonthOf(const std::tm& now, TEvents& events) {
  if (FBaseName.empty()) return OpenLocked(events);
  const int month = MonthIndex(now);
  if (month != FOpenMonth) {
    FOutput.Close();
    NameFileOf(now);
    FDebugDropped = false;
    // Set before the opening is tried: if that fails, the next line tries to open again but does
    // not search the folder for old files again.
    FOpenMonth = month;
    RemoveOldFiles(now);
  }
  // Someone removed the file (to start it afresh, or a clean-up tool): it comes back with the
  // next line rather than the lines going to the removed file.
  if (FOutput.IsOpen() && !FileExists(FFilename)) FOutput.Close();
  return OpenLocked(events);
}

// Only this logger's own monthly files: other files may share the folder (the outbox's).
void TPluginLogger::RemoveOldFiles(const std::tm& now) {
  const int keep = RetentionMonths();
  if (keep <= 0) return;
  std::error_code error;
  // Pruning is best effort: an error in reading the folder ends the loop quietly, and what is left
  // waits for the next month change.
  for (fs::directory_iterator it(PathOf(FFolder), error), end; !error && it != end;
       it.increment(error)) {
    const std::u8string name = it->path().filename().u8string();
    const int month = MonthOfFile(std::string(name.begin(), name.end()), FBaseName);
    // With keep 3 in March 2024 (24290), January (24288) is 2 months back and stays, while
    // December 2023 (24287) is 3 back and goes. The current month differs by 0 and files dated
    // ahead by less, so neither is removed.
    if (month >= 0 && MonthIndex(now) - month >= keep) {
      // Its own error code, so that one file that cannot be deleted does not end the loop through
      // `error`.
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

bool TPluginLogger::FitsTheMonth(TLogLevel level, size_t bytes, const std::string& stamp,
                                 TEvents& events) {
  const std::uint64_t bound = MonthSizeBound();
  // Exactly reaching the bound still fits: with a bound of 1000 and 950 bytes in the file, a debug
  // line of 50 bytes is written and one of 51 is left out.
  if (level != logDEBUG || FMonthBytes + bytes <= bound) return true;
  if (!FDebugDropped) {
    FDebugDropped = true;
    // Goes straight to WriteLine and not through the bound check, so the note itself may take the
    // file past the bound.
    WriteLine(stamp + "This month's log has reached its size bound of " + std::to_string(bound) +
                  " bytes: debug lines are left out until the month ends.",
              events);
  }
  return false;
}

void TPluginLogger::WriteLine(const std::string& line, TEvents& events) {
  const std::string bytes = Utf8ToAnsi(line) + "\r\n";
  StoreResult(FOutput.Write(bytes), events);
  // Counts the bytes after conversion, which can be fewer than the UTF-8 length FitsTheMonth was
  // given. FLastErrNum is the result of the write just above, as the lock is still held.
  if (FLastErrNum == 0) FMonthBytes += bytes.size();
  FLastLogLine = line;
  events.Logged = true;
}

void TPluginLogger::Add(const std::string& toAdd, TLogLevel ThisLogLevel) {
  // LogLevel is atomic, so lines that are filtered out cost no lock.
  if (LogLevel.load() != logDEBUG && ThisLogLevel != logNORMAL) return;
  TEvents events;
  {
    MutexLock lock(FMutex);
    AddLocked(toAdd, ThisLogLevel, events);
  }
  // Must stay outside the block above: a callback that logs or asks for Filename takes FMutex
  // itself.
  Tell(events);
}

void TPluginLogger::AddLocked(const std::string& toAdd, TLogLevel level, TEvents& events) {
  // One reading of the clock serves both the file name and the stamp, so a line written as the
  // month turns lands in the file its stamp belongs to.
  const std::tm now = Now();
  if (!OpenMonthOf(now, events)) return;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d] ", now.tm_year + 1900,
                now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
  // Cut first, then escaped, so the limit counts bytes of the original text. A control character
  // grows from one byte to four, so 16 KiB of them can make a line of about 64 KiB.
  std::string line = stamp + EscapeLogText(LogExcerpt(toAdd, kLongestLogText));
  if (level == logDEBUG) line += " (DEBUG)";
  // The 2 stands for the CR and LF that WriteLine appends.
  if (!FitsTheMonth(level, line.size() + 2, stamp, events)) return;
  WriteLine(line, events);
}

void TKeltoLoyaltyPluginLogger::SetInitStatus(const std::string& value) {
  // Logged as a debug line, so it appears only while LogLevel is logDEBUG.
  Add("Kelto settings initialized in: " + value, logDEBUG);
}

std::string GetPluginsFolder() { return HostExecutableFolder() + "Plugins" + kPathDelimiter; }

}  // namespace kl
