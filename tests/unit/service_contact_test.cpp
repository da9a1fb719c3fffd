// When each store last had an answer from the service, as the configuration window reads it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "foundation/service_contact.h"
#include "platform/whole_file.h"

namespace kl {
namespace {

class ServiceContactTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("kl_contact_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    SetServiceContactFolder(folder_.string());
  }
  void TearDown() override {
    SetServiceContactFolder("");
    std::filesystem::remove_all(folder_);
  }
  std::filesystem::path folder_;
};

TEST_F(ServiceContactTest, KeepsEachStoresLastAnswerOnTheDiskAtMostOnceAMinute) {
  EXPECT_FALSE(LastServiceContact("001"));
  RecordServiceContact("001", 1000);
  RecordServiceContact("002", 1500);
  EXPECT_EQ(LastServiceContact("001"), 1000);
  EXPECT_EQ(LastServiceContact("002"), 1500);
  // Within the minute the disk is not written again; after it, it is.
  RecordServiceContact("001", 1030);
  EXPECT_EQ(LastServiceContact("001"), 1000);
  RecordServiceContact("001", 1061);
  EXPECT_EQ(LastServiceContact("001"), 1061);

  // A process started afresh reads what the one before it recorded.
  SetServiceContactFolder(folder_.string());
  EXPECT_EQ(LastServiceContact("001"), 1061);
  // An older contact recorded by another process never replaces a newer one.
  RecordServiceContact("001", 900);
  EXPECT_EQ(LastServiceContact("001"), 1061);
}

TEST_F(ServiceContactTest, ADamagedFileReadsAsNoContactAndIsRewritten) {
  ASSERT_TRUE(ReplaceWholeFile((folder_ / "KeltoLoyalty.contact.json").string(), "{\"001\": "));
  EXPECT_FALSE(LastServiceContact("001"));
  RecordServiceContact("001", 2000);
  EXPECT_EQ(LastServiceContact("001"), 2000);
}

}  // namespace
}  // namespace kl
