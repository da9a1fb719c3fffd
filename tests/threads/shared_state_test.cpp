// What the host's thread and background work share, used from both at once: each caller gets
// its own result, and the logger's level is read while the menu sets it. ThreadSanitizer runs
// these; without a sound guard it reports, and the callers could see each other's errors.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "foundation/outbox.h"
#include "foundation/plugin_logger.h"
#include "platform/path.h"

namespace kl {
namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 200;

// The outbox's folder is a plain file: every read and write fails, each with its own sentence.
TEST(SharedStateTest, TheOutboxTellsEachCallerItsOwnFailure) {
  const std::string folder = ::testing::TempDir() + "kl_outbox_is_a_file";
  { std::ofstream(folder) << "not a folder"; }
  TOutbox outbox(folder);
  std::atomic<int> wrong{0};
  std::thread sender([&] {
    for (int i = 0; i < kRounds; ++i) {
      if (outbox.Read().ReadError.find("cannot be read") == std::string::npos) ++wrong;
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    std::vector<TOutboxEntry> entries(1);
    std::string why;
    EXPECT_NE(outbox.Add(entries, &why), 0);
    if (why.find("cannot be written") == std::string::npos) ++wrong;
  }
  sender.join();
  fs::remove(folder);
  EXPECT_EQ(wrong.load(), 0);
}

// The receipt menu switches debug logging while background work logs.
TEST(SharedStateTest, TheLogLevelChangesWhileOtherThreadsLog) {
  TKeltoLoyaltyPluginLogger log("SharedStateTest", "");
  fs::remove(log.Filename());
  std::thread menu([&] {
    for (int i = 0; i < kRounds; ++i) log.LogLevel = i % 2 == 0 ? logDEBUG : logNORMAL;
  });
  for (int i = 0; i < kRounds; ++i) log.Add("normal line", logNORMAL);
  menu.join();
  std::ifstream in(log.Filename());
  int normal = 0;
  for (std::string line; std::getline(in, line);)
    normal += line.find("normal line") != std::string::npos;
  fs::remove(log.Filename());
  // A normal line goes through whatever the level is at the moment.
  EXPECT_EQ(normal, kRounds);
}

}  // namespace
}  // namespace kl
