/*
 * Checks the plugin log by writing real files below the host program's folder and reading them
 * back. FixedClockLogger replaces the clock, which makes the month in the file name and the time
 * stamp of each line constants that can be compared exactly. The LoggerTest fixture derives a log
 * name from the running test and removes that file before and after it, because lines are appended
 * to a file that already exists. The tests then follow a line from the level filter through file
 * creation and code page conversion to the callbacks, the last line and the last error number.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/plugin_logger.h"
#include "platform/path.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

// A logger on a fixed clock: 5 March 2024, 14:07:09.
class FixedClockLogger : public TKeltoLoyaltyPluginLogger {
 public:
  // A virtual call to Now() made from this body reaches the fixed clock below; one made while the
  // base class is still being constructed would not.
  explicit FixedClockLogger(const std::string& base) { SetFilename(base); }

 protected:
  std::tm Now() const override {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    // tm_mon counts from 0, so 2 is March, just as tm_year counts from 1900.
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 14;
    t.tm_min = 7;
    t.tm_sec = 9;
    return t;
  }
};

std::string ReadFile(const std::string& path) {
  // Binary mode keeps the \r\n line ends as they are in the file, so the comparisons see them on
  // every platform.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::string("LoggerTest_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Removing a file that does not exist is no error, so this also works on the first run.
    fs::remove(LogPath());
  }
  void TearDown() override { fs::remove(LogPath()); }

  std::string LogPath() const {
    return HostExecutableFolder() + "Plugins" + kPathDelimiter + "Logs" + kPathDelimiter + base_ +
           "_202403.log";
  }

  std::string base_;
};

TEST_F(LoggerTest, FileNameFollowsTheMonthBelowTheHostProgram) {
  // Clears the whole folder, so that finding it below proves that setting up the logger created
  // it.
  fs::remove_all(HostExecutableFolder() + "Plugins" + kPathDelimiter + "Logs");
  FixedClockLogger log(base_);
  EXPECT_EQ(log.Filename(), LogPath());
  // The folder exists before any line is written; the file does not.
  EXPECT_TRUE(fs::is_directory(ExtractFilePath(LogPath())));
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST_F(LoggerTest, LevelDecidesWhichLinesReachTheFile) {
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
    // Each row starts without a file. Otherwise the line of an earlier row would break both the
    // exact comparison and the check that nothing was written.
    fs::remove(LogPath());
    FixedClockLogger log(base_);
    log.LogLevel = c.threshold;
    log.Add("Discount reason found", c.line);
    if (c.expected == nullptr) {
      EXPECT_FALSE(fs::exists(LogPath()));
      EXPECT_EQ(log.LastLogLine(), "");
    } else {
      EXPECT_EQ(ReadFile(LogPath()), c.expected);
      // LastLogLine holds the formatted line without its line end.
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
  // No handle is held between lines: a deleted file comes back with the next line.
  fs::remove(LogPath());
  log.Add("three", logNORMAL);
  EXPECT_EQ(created, 2);
  EXPECT_EQ(ReadFile(LogPath()), "[2024-03-05 14:07:09] three\r\n");
}

TEST_F(LoggerTest, EmptyFilenameWritesNothingAndKeepsTheLastError) {
  // No file name was set, so the line is dropped quietly: no error number, no callback and no last
  // line.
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
  EXPECT_NE(log.LastErrNum(), 0);
  EXPECT_EQ(errors, 1);
  // The dropped line does not replace the last one that was written.
  EXPECT_EQ(log.LastLogLine(), "[2024-03-05 14:07:09] kept");
  fs::remove(LogPath());
  log.Add("again", logNORMAL);
  // A successful write sets the error number back to 0.
  EXPECT_EQ(log.LastErrNum(), 0);
}

TEST_F(LoggerTest, LinesAreWrittenInTheSystemCodePage) {
  FixedClockLogger log(base_);
  log.Add("Caf\xC3\xA9", logNORMAL);
  // C3 A9 is the UTF-8 form of é and E9 its single byte in the Windows Western code page. Only the
  // file is converted; LastLogLine stays UTF-8.
  EXPECT_EQ(ReadFile(LogPath()), "[2024-03-05 14:07:09] Caf\xE9\r\n");
  EXPECT_EQ(log.LastLogLine(), "[2024-03-05 14:07:09] Caf\xC3\xA9");
}

TEST_F(LoggerTest, InitStatusNamesThePluginAtDebugLevelOnly) {
  FixedClockLogger log(base_);
  log.SetInitStatus("TKeltoLoyaltyReceiptUpdatePlugin");
  // The level has not been raised yet, so the first call leaves no file.
  EXPECT_FALSE(fs::exists(LogPath()));
  log.LogLevel = logDEBUG;
  log.SetInitStatus("TKeltoLoyaltyReceiptUpdatePlugin");
  EXPECT_EQ(ReadFile(LogPath()),
            "[2024-03-05 14:07:09] Kelto settings initialized in: "
            "TKeltoLoyaltyReceiptUpdatePlugin (DEBUG)\r\n");
}

TEST_F(LoggerTest, NamedModuleStartLineIsDroppedAtTheStartingLevel) {
  TPluginLogger log(base_, "SomeModule");
  EXPECT_EQ(log.LastLogLine(), "");
  EXPECT_FALSE(log.Filename().empty());
}

TEST(PluginsFolder, IsBelowTheHostProgramWithATrailingDelimiter) {
  EXPECT_EQ(GetPluginsFolder(), HostExecutableFolder() + "Plugins" + kPathDelimiter);
}

}  // namespace
}  // namespace kl
