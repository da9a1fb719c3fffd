// What the module writes (its log, its outbox journal, its kept store data) and the folders it
// makes for them are its account's alone: customers' contact data and activity are in them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/locked_file.h"
#include "platform/path.h"
#include "platform/text_file.h"
#include "platform/whole_file.h"

namespace kl {
namespace {

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A permissive umask shows the module's own modes, not the test process's.
    old_mask_ = umask(0);
    char pattern[] = "/tmp/kl-private-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override {
    umask(old_mask_);
    std::filesystem::remove_all(root_);
  }
  std::string root_;
  mode_t old_mask_ = 0;
};

TEST_F(PrivateFilesTest, EveryWriterCreatesFilesAndFoldersForItsAccountAlone) {
  const std::string folder = root_ + "/Logs/Cache";
  ASSERT_TRUE(ForceDirectories(folder));
  EXPECT_EQ(ModeOf(root_ + "/Logs"), 0700u);
  EXPECT_EQ(ModeOf(folder), 0700u);

  const std::string kept = root_ + "/Kept/deeper/catalogue.json";
  ASSERT_TRUE(ReplaceWholeFile(kept, "{}"));
  EXPECT_EQ(ModeOf(root_ + "/Kept"), 0700u);
  EXPECT_EQ(ModeOf(root_ + "/Kept/deeper"), 0700u);
  EXPECT_EQ(ModeOf(kept), 0600u);

  AppendFile log;
  bool created = false;
  ASSERT_EQ(log.Open(folder + "/2027-01.log", &created), 0);
  EXPECT_TRUE(created);
  EXPECT_EQ(ModeOf(folder + "/2027-01.log"), 0600u);

  LockedFile journal;
  ASSERT_EQ(journal.Open(folder + "/outbox.journal"), 0);
  EXPECT_EQ(ModeOf(folder + "/outbox.journal"), 0600u);
}

// A folder that was there before is the administrator's choice and stays as it is.
TEST_F(PrivateFilesTest, AFolderThatExistedKeepsItsMode) {
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  ASSERT_TRUE(ForceDirectories(root_ + "/Cache"));
  EXPECT_EQ(ModeOf(root_), 0755u);
  EXPECT_EQ(ModeOf(root_ + "/Cache"), 0700u);
}

}  // namespace
}  // namespace kl
