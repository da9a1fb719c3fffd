/*
 * Exercises the plug-in log through real files on disk. Two logger subclasses replace the clock,
 * so the month in the file name and the time in front of a line are known in advance, and the
 * tests compare the file's bytes with what the logger reports about itself. One fixture follows
 * the single file of March 2024; the other plants files of several months to test retention, the
 * change of month and the size bound. Both fixtures first point the log at the host program's
 * folder and clear leftovers, which must happen before a logger is made, since the logger appends
 * to what it finds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <system_error>
#include <vector>

#include "foundation/plugin_logger.h"
#include "platform/path.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// A logger on a fixed clock: 5 March 2024, 14:07:09.
class FixedClockLogger : public TKeltoLoyaltyPluginLogger {
 public:
  // The name is set in this constructor's body because a virtual call reaches this class's Now()
  // only once the base part is built; a call from a base constructor would get the base clock
  // instead.
  explicit FixedClockLogger(const std::string& base) { SetFilename(base); }

 protected:
  std::tm Now() const override {
    std::tm t{};
    // A tm counts years from 1900 and months from 0, so 124 and 2 mean March 2024: "202403" in a
    // file name and "2024-03-05" in a line.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
  }
};

// Binary mode keeps the "\r\n" of each line as it stands in the file, where Windows text mode
// would turn it into "\n". A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// These tests are of the log's own folder below the host program, not of the private one the
// test program gives the module's log; every log they make has a name of its own.
void UseTheHostProgramsFolder() { unsetenv("KL_LOG_FOLDER"); }

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTheHostProgramsFolder();
    base_ = std::string("LoggerTest_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // LogPath() is built from base_, so the name has to be set first. Removing a file that does
    // not exist is no error, and an empty folder left at that path by a test is removed as well.
    fs::remove(LogPath());
  }
  void TearDown() override { fs::remove(LogPath()); }

  // The month is fixed in the path, so it fits FixedClockLogger but not a logger on another clock.
  std::string LogPath() const {
    return HostExecutableFolder() + "Plugins" + kPathDelimiter + "Logs" + kPathDelimiter + base_ +
           "_202403.log";
  }

  std::string base_;
};

TEST_F(LoggerTest, FileNameFollowsTheMonthBelowTheHostProgram) {
  // With the whole folder gone, its presence further down can come only from making the logger or
  // asking for its name.
  fs::remove_all(HostExecutableFolder() + "Plugins" + kPathDelimiter + "Logs");
  FixedClockLogger log(base_);
  EXPECT_EQ(log.Filename(), LogPath());
  // The folder exists before any line is written; the file does not.
  EXPECT_TRUE(fs::is_directory(ExtractFilePath(LogPath())));
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(LoggerTest, LevelDecidesWhichLinesReachTheFile) {
  // The first two fields are the logger's threshold and the level of the line. A debug line passes
  // a debug threshold and ends in " (DEBUG)"; a normal line passes both thresholds and gets no
  // suffix.
  struct Case {
    TLogLevel threshold;
    TLogLevel line;
    const char* expected;  // null: nothing written
  };
  const Case cases[] = {
      {logNORMAL, logNORMAL, "[2024-03-05 14:07:09] Discount reason found\r\n"},
      {logNORMAL, logDEBUG, nullptr},
      {logDEBUG, logNORMAL, "[2024-03-05 14:07:09] Discount reason found\r\n"},
      {logDEBUG, logDEBUG, "[2024-03-05 14:07:09] Discount reason found (DEBUG)\r\n"},
  };
  for (const Case& c : cases) {
    // Each case needs a new file: the third would otherwise read the line of the first in front of
    // its own.
    fs::remove(LogPath());
    FixedClockLogger log(base_);
    log.LogLevel = c.threshold;
    log.Add("Discount reason found", c.line);
    if (c.expected == nullptr) {
      EXPECT_FALSE(fs::exists(LogPath()));
      EXPECT_EQ(log.LastLogLine(), "");
    } else {
      EXPECT_EQ(ReadFile(LogPath()), c.expected);
      // LastLogLine() holds the line without its line break, while the file holds it with one.
      EXPECT_EQ(log.LastLogLine() + "\r\n", c.expected);
    }
  }
}

TEST_F(LoggerTest, FirstLineCreatesTheFileAndLaterLinesAppend) {
  FixedClockLogger log(base_);
  int created = 0;
  int written = 0;
  log.OnLogCreate = [&](TPluginLogger&) { ++created; };
  log.OnLogging = [&](TPluginLogger&) { ++written; };
  log.Add("one", logNORMAL);
  log.Add("two", logNORMAL);
  EXPECT_EQ(created, 1);
  EXPECT_EQ(written, 2);
  EXPECT_EQ(ReadFile(LogPath()), "[2024-03-05 14:07:09] one\r\n[2024-03-05 14:07:09] two\r\n");
  // A file removed while it is open comes back with the next line.
  fs::remove(LogPath());
  // On Linux, writing on through the open handle would succeed and still leave no file at the
  // path. The second creation and a content of "three" alone show that the logger noticed the
  // removal and opened a new file.
  log.Add("three", logNORMAL);
  EXPECT_EQ(created, 2);
  EXPECT_EQ(ReadFile(LogPath()), "[2024-03-05 14:07:09] three\r\n");
}

// The callbacks run after the log has let its lock go: one that logs, itself or through another
// thread it waits for, neither deadlocks nor loses the line.
TEST_F(LoggerTest, ACallbackMayLogAgainFromAnyThread) {
  FixedClockLogger log(base_);
  int calls = 0;
  log.OnLogging = [&](TPluginLogger& sender) {
    // The lines added in here call the callback again, so without this guard it would recurse
    // without end. "first" makes calls 1 and logs twice; those two lines make it 2 and 3 and
    // return at once. The plain int is enough because this thread waits in join() while the other
    // one counts.
    if (++calls > 1) return;
    sender.Add("from the callback", logNORMAL);
    std::thread other([&sender] { sender.Add("from another thread", logNORMAL); });
    other.join();
  };
  log.Add("first", logNORMAL);
  EXPECT_EQ(ReadFile(LogPath()),
            "[2024-03-05 14:07:09] first\r\n[2024-03-05 14:07:09] from the callback\r\n"
            "[2024-03-05 14:07:09] from another thread\r\n");
}

TEST_F(LoggerTest, EmptyFilenameWritesNothingAndKeepsTheLastError) {
  // No file name was given, which counts as having nowhere to log and not as a failure: the line
  // is dropped, the error number stays 0 and OnLogError is not called.
  TPluginLogger log;
  int errors = 0;
  log.OnLogError = [&](TPluginLogger&) { ++errors; };
  log.Add("lost", logNORMAL);
  EXPECT_EQ(log.Filename(), "");
  EXPECT_EQ(log.LastErrNum(), 0);
  EXPECT_EQ(log.LastLogLine(), "");
  EXPECT_EQ(errors, 0);
}

TEST_F(LoggerTest, FileThatCannotBeOpenedDropsTheLineWithoutRaising) {
  FixedClockLogger log(base_);
  log.Add("kept", logNORMAL);
  fs::remove(LogPath());
  fs::create_directory(LogPath());  // a folder in the file's place cannot be appended to
  int errors = 0;
  log.OnLogError = [&](TPluginLogger&) { ++errors; };
  EXPECT_NO_THROW(log.Add("dropped", logNORMAL));
  // A failed write shows in the error number and in one OnLogError call, never as an exception.
  // LastLogLine() stays at "kept" because it reports the last line that was written, not the last
  // one offered.
  EXPECT_NE(log.LastErrNum(), 0);
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(log.LastLogLine(), "[2024-03-05 14:07:09] kept");
  // Once the path is free again the same logger recovers without being reset, and the successful
  // write sets the error number back to 0.
  fs::remove(LogPath());
  log.Add("again", logNORMAL);
  EXPECT_EQ(log.LastErrNum(), 0);
}

TEST_F(LoggerTest, LinesAreWrittenInTheSystemCodePage) {
  FixedClockLogger log(base_);
  // The text is given in UTF-8, where the last letter takes the two bytes C3 A9. The file gets the
  // single byte E9 of the code page, while LastLogLine() keeps the UTF-8 form.
  log.Add("Caf\xC3\xA9", logNORMAL);
  EXPECT_EQ(ReadFile(LogPath()), "[2024-03-05 14:07:09] Caf\xE9\r\n");
  EXPECT_EQ(log.LastLogLine(), "[2024-03-05 14:07:09] Caf\xC3\xA9");
}

TEST_F(LoggerTest, InitStatusNamesThePluginAtDebugLevelOnly) {
  FixedClockLogger log(base_);
  log.SetInitStatus("TKeltoLoyaltyReceiptUpdatePlugin");
  // A new logger starts with a threshold that drops debug lines, so the first status leaves no
  // file. The same call writes once the threshold is lowered.
  EXPECT_FALSE(fs::exists(LogPath()));
  log.LogLevel = logDEBUG;
  log.SetInitStatus("TKeltoLoyaltyReceiptUpdatePlugin");
  EXPECT_EQ(ReadFile(LogPath()),
            "[2024-03-05 14:07:09] Kelto settings initialized in: "
            "TKeltoLoyaltyReceiptUpdatePlugin (DEBUG)\r\n");
}

TEST_F(LoggerTest, NamedModuleStartLineIsDroppedAtTheStartingLevel) {
  // A caller can set LogLevel only after the constructor has returned, so a debug line logged
  // during construction cannot pass. This logger has no test clock, so its file name is checked
  // just for not being empty.
  TPluginLogger log(base_, "SomeModule");
  EXPECT_EQ(log.LastLogLine(), "");
  EXPECT_FALSE(log.Filename().empty());
}

// A logger whose clock the test sets.
class SettableClockLogger : public TKeltoLoyaltyPluginLogger {
 public:
  SettableClockLogger(const std::string& base, int year, int month) { SetMonth(year, month, base); }
  // The clock is set before the name, so that the name is made for the right month. Without a base
  // just the clock moves, and the logger has to find out about the new month by itself.
  void SetMonth(int year, int month, const std::string& base = std::string()) {
    now_ = std::tm{};
    now_.tm_year = year - 1900;
    now_.tm_mon = month - 1;
    // A zeroed tm has day 0, which is no date; the first of the month makes it a valid one.
    now_.tm_mday = 1;
    if (!base.empty()) SetFilename(base);
  }

 protected:
  std::tm Now() const override { return now_; }

 private:
  std::tm now_{};
};

std::string LogFolder() {
  return HostExecutableFolder() + "Plugins" + kPathDelimiter + "Logs" + kPathDelimiter;
}

// Splits at "\r\n" and returns the lines without it: "a\r\nb\r\n" gives "a" and "b", with start
// ending at 6, the text's size. A lone "\r" or "\n" does not split. Text after the last break
// fails the test and is not returned; an empty text gives no lines.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last line break";
  return lines;
}

TEST_F(LoggerTest, OutsideTextsStayOnTheirOwnLine) {
  struct Case {
    const char* text;
    const char* written;
  };
  // Control characters and the Unicode line breaks come out as visible escapes, while other
  // characters beyond ASCII stay as they are. Some literals are split after a hex escape because
  // the escape takes in every hex digit that follows: "\x07esc" would swallow the "e".
  const Case cases[] = {
      {"Token Expired\r\n[2024-03-05 14:07:10] Points sent",
       "Token Expired\\r\\n[2024-03-05 14:07:10] Points sent"},
      {"a\nb\rc", "a\\nb\\rc"},
      {"tab\tbell\x07"
       "esc\x1b"
       "del\x7f",
       "tab\\tbell\\x07esc\\x1bdel\\x7f"},
      {"next line\xC2\x85"
       "line\xE2\x80\xA8"
       "paragraph\xE2\x80\xA9",
       "next line\\u0085line\\u2028paragraph\\u2029"},
      {"Caf\xC3\xA9 \xE2\x80\xA6 kept", "Caf\xC3\xA9 \xE2\x80\xA6 kept"},
  };
  for (const Case& c : cases) {
    fs::remove(LogPath());
    FixedClockLogger log(base_);
    log.Add(c.text, logNORMAL);
    EXPECT_EQ(log.LastLogLine(), std::string("[2024-03-05 14:07:09] ") + c.written);
    // The first text holds a line break and a made-up time, so written as it is it would look like
    // two entries in the file.
    EXPECT_EQ(LinesOf(ReadFile(LogPath())).size(), 1u) << c.text;
  }
}

TEST_F(LoggerTest, ALineHoldsABoundedPartOfAHugeText) {
  FixedClockLogger log(base_);
  // Two-byte characters, so that a cut in the middle of one would show.
  std::string huge;
  // 14 Mi characters of two bytes make 29,360,128 bytes. The note counts the whole text, so the 7
  // bytes of "reply: " are added further down, giving 29,360,135.
  for (size_t i = 0; i < size_t{14} * 1024 * 1024; ++i) huge += "\xC3\xA9";
  log.Add("reply: " + huge, logNORMAL);
  const std::vector<std::string> lines = LinesOf(ReadFile(LogPath()));
  ASSERT_EQ(lines.size(), 1u);
  // The 100 bytes of slack cover what surrounds the text: 22 for the time in brackets with its
  // space and 28 for the note.
  EXPECT_LE(lines[0].size(), kLongestLogText + 100);
  const std::string note = " [... " + std::to_string(huge.size() + 7) + " bytes in all]";
  ASSERT_GT(log.LastLogLine().size(), note.size());
  EXPECT_EQ(log.LastLogLine().substr(log.LastLogLine().size() - note.size()), note);
  // Whole characters only before the note.
  const std::string kept = log.LastLogLine().substr(0, log.LastLogLine().size() - note.size());
  EXPECT_EQ(kept.substr(kept.size() - 2), "\xC3\xA9");
}

TEST_F(LoggerTest, LogExcerptKeepsShortTextsAndCutsLongOnesAtACharacter) {
  struct Case {
    std::string text;
    size_t limit;
    std::string expected;
  };
  // The limit counts bytes, and a text of just that length stays whole. In the third case a cut at
  // 3 would fall between C3 and A9, so it moves back to 2 and leaves "ab"; the note still gives
  // the full 4 bytes.
  const Case cases[] = {
      {"short", 5, "short"},
      {"longer", 4, "long [... 6 bytes in all]"},
      {"ab\xC3\xA9", 3, "ab [... 4 bytes in all]"},
      {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LogExcerpt(c.text, c.limit), c.expected) << c.text;
}

#ifdef __linux__
// Whether this process holds a descriptor of `path`.
bool HoldsOpen(const std::string& path) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code ignored;
    // The entries of /proc/self/fd are links to the open files. The comparison is by spelling, so
    // the path has to be absolute and written as the kernel reports it. A link that cannot be read
    // gives an empty path and does not match.
    if (fs::read_symlink(fd.path(), ignored) == fs::path(path)) return true;
  }
  return false;
}

TEST_F(LoggerTest, TheMonthsFileStaysOpenUntilTheLoggerGoes) {
  {
    // The inner block ends the logger's life before the file is looked for again. Making the
    // logger opens nothing yet; the first line does.
    FixedClockLogger log(base_);
    EXPECT_FALSE(HoldsOpen(LogPath()));
    log.Add("one", logNORMAL);
    log.Add("two", logNORMAL);
    EXPECT_TRUE(HoldsOpen(LogPath()));
  }
  EXPECT_FALSE(HoldsOpen(LogPath()));
  EXPECT_EQ(LinesOf(ReadFile(LogPath())).size(), 2u);
}
#endif

class LoggerMonthsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTheHostProgramsFolder();
    base_ = std::string("LoggerMonths_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Touch() writes files before any logger exists to create the folder, so the fixture has to
    // create it.
    ForceDirectories(LogFolder());
    Clean();
  }
  void TearDown() override { Clean(); }
  void Clean() {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(LogFolder(), error)) {
      // Looking backwards from position 0 can match only at the start of the name, so this is a
      // prefix test. It also catches files such as base_ + "Other_202201.log", which the retention
      // test plants.
      if (entry.path().filename().string().rfind(base_, 0) == 0) fs::remove(entry.path());
    }
  }
  std::string File(const std::string& name) const { return LogFolder() + name; }
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // when the method returns.
  void Touch(const std::string& name) const { std::ofstream(File(name)) << "old\r\n"; }

  std::string base_;
};

TEST_F(LoggerMonthsTest, RetentionRemovesOldMonthsOnlyOfThisLog) {
  struct Case {
    std::string name;
    bool kept;
  };
  // The current month counts as one of the twelve, so 202304 to 202403 stay and 202303 is the
  // first to go. The names at the end each miss the pattern in one way: a seventh digit, a month
  // 13, another extension, a longer base name.
  const std::vector<Case> cases = {
      {base_ + "_202203.log", false},                                     // two years before
      {base_ + "_202303.log", false},                                     // twelve months before
      {base_ + "_202304.log", true},                                      // eleven months before
      {base_ + "_202402.log", true},      {base_ + "_202403.log", true},  // the current month
      {base_ + "_202404.log", true},   // a later month: a clock set back, not old
      {base_ + "_2022031.log", true},  // not a month's file of this log
      {base_ + "_202213.log", true},      {base_ + "_202201.txt", true},
      {base_ + "Other_202201.log", true},
  };
  for (const Case& c : cases) Touch(c.name);
  SettableClockLogger log(base_, 2024, 3);
  log.SetRetentionMonths(12);
  log.Add("first line of the run", logNORMAL);
  for (const Case& c : cases) EXPECT_EQ(fs::exists(File(c.name)), c.kept) << c.name;
}

TEST_F(LoggerMonthsTest, ANewMonthMovesToItsFileAndRemovesTheMonthThatFellOut) {
  // Seen from February 2024 this file is eleven months old and stays; in March it is twelve months
  // old and falls out.
  Touch(base_ + "_202303.log");
  SettableClockLogger log(base_, 2024, 2);
  log.SetRetentionMonths(12);
  log.Add("february", logNORMAL);
  EXPECT_TRUE(fs::exists(File(base_ + "_202303.log")));
  // No name is passed, so the next Add() alone must lead to the new file and to the removal of the
  // old one.
  log.SetMonth(2024, 3);
  log.Add("march", logNORMAL);
  EXPECT_FALSE(fs::exists(File(base_ + "_202303.log")));
  EXPECT_EQ(log.Filename(), File(base_ + "_202403.log"));
  EXPECT_EQ(LinesOf(ReadFile(File(base_ + "_202402.log"))).size(), 1u);
  EXPECT_EQ(LinesOf(ReadFile(File(base_ + "_202403.log"))).size(), 1u);
}

TEST_F(LoggerMonthsTest, RetentionOfZeroKeepsEveryFile) {
  Touch(base_ + "_201001.log");
  SettableClockLogger log(base_, 2024, 3);
  // Zero switches retention off instead of keeping nothing: a file more than fourteen years old
  // stays.
  log.SetRetentionMonths(0);
  log.Add("line", logNORMAL);
  EXPECT_TRUE(fs::exists(File(base_ + "_201001.log")));
}

TEST_F(LoggerMonthsTest, PastTheSizeBoundDebugLinesAreDroppedWithOneNote) {
  // A debug line here takes 132 bytes: 22 for the time, 100 of text, 8 for " (DEBUG)" and 2 for
  // the break. The bound is therefore reached after about fifteen of the hundred debug lines, well
  // inside the loop.
  constexpr std::uint64_t kBound = 2000;
  SettableClockLogger log(base_, 2024, 3);
  log.LogLevel = logDEBUG;
  log.SetMonthSizeBound(kBound);
  const std::string debug(100, 'd');
  for (int i = 0; i < 100; ++i) {
    log.Add(debug, logDEBUG);
    if (i % 10 == 0) log.Add("normal " + std::to_string(i), logNORMAL);
  }
  const std::string text = ReadFile(File(base_ + "_202403.log"));
  const std::vector<std::string> lines = LinesOf(text);
  size_t notes = 0;
  size_t normal = 0;
  size_t debug_lines = 0;
  for (const std::string& line : lines) {
    notes += line.find("size bound") != std::string::npos;
    // The bracket ties the match to the start of the message, so a note that mentioned normal
    // lines would not be counted as one.
    normal += line.find("] normal ") != std::string::npos;
    debug_lines += line.find("(DEBUG)") != std::string::npos;
  }
  EXPECT_EQ(notes, 1u);
  EXPECT_EQ(normal, 10u);  // normal lines are never dropped
  EXPECT_GT(debug_lines, 0u);
  EXPECT_LT(debug_lines, 100u);
  // Debug lines stop at the bound; the note and normal lines may pass it.
  size_t until_note = text.find("size bound");
  // The slack of 200 leaves room for a line that crosses the bound and for the beginning of the
  // note's own line.
  EXPECT_LE(until_note, kBound + 200);
  EXPECT_EQ(text.find("(DEBUG)", until_note), std::string::npos);
  // The bound counts what the file held already: a second run adds no more debug lines.
  SettableClockLogger again(base_, 2024, 3);
  again.LogLevel = logDEBUG;
  again.SetMonthSizeBound(kBound);
  again.Add(debug, logDEBUG);
  const std::string after = ReadFile(File(base_ + "_202403.log"));
  // The logger appends, so a search from the old length sees just what the second run added.
  EXPECT_EQ(after.find("(DEBUG)", text.size()), std::string::npos);
}

TEST(PluginsFolder, IsBelowTheHostProgramWithATrailingDelimiter) {
  EXPECT_EQ(GetPluginsFolder(), HostExecutableFolder() + "Plugins" + kPathDelimiter);
}

}  // namespace
}  // namespace kl
