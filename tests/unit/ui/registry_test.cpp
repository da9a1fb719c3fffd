// The registry's integer values and keys, on the file-backed store of the Linux build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/registry.h"
#include "registry_fixture.h"

namespace kl {
namespace {

// Writes through key objects and the free functions, then reads the values back, partly through
// another handle or spelling. Two tests also look at the folder on disk, to see what the store
// leaves there after writing and after failing to open. Each test begins with an empty folder, so
// a key exists only if the test itself created it.
constexpr RegistryRoot kUser = RegistryRoot::CurrentUser;

using RegistryKeyTest = RegistryFileTest;

TEST_F(RegistryKeyTest, IntegersAndStringsKeepTheirTypes) {
  auto key = RegistryKey::OpenOrCreate(kUser, "Software\\Kelto\\Form");
  ASSERT_TRUE(key);
  // The last value, the largest int32_t, stays stored and is the one the read in other letter case
  // expects.
  for (int32_t value : {0, 1, -32000, 2147483647}) {
    ASSERT_TRUE(key->WriteInteger("FormLeft", value));
    EXPECT_EQ(key->ReadInteger("FormLeft"), value);
  }
  ASSERT_TRUE(key->WriteString("Name", "menu"));
  // A value of the other type is not converted; it reads as if it were missing.
  EXPECT_EQ(key->ReadInteger("Name"), std::nullopt);
  EXPECT_EQ(key->ReadString("FormLeft"), std::nullopt);
  EXPECT_EQ(key->ReadInteger("Missing"), std::nullopt);
  // Names of keys and values ignore letter case, as on Windows.
  EXPECT_EQ(RegistryKey::OpenOrCreate(kUser, "software\\KELTO\\form")->ReadInteger("formleft"),
            2147483647);
  EXPECT_EQ(RegistryReadString(kUser, "Software\\Kelto\\Form", "name"), "menu");
}

TEST_F(RegistryKeyTest, OpeningCreatesTheKeyAndItsParents) {
  EXPECT_FALSE(RegistryKeyExists(kUser, "Software\\A\\B"));
  ASSERT_TRUE(RegistryKey::OpenOrCreate(kUser, "Software\\A\\B"));
  EXPECT_TRUE(RegistryKeyExists(kUser, "Software\\A"));
  EXPECT_TRUE(RegistryKeyExists(kUser, "Software\\A\\B"));
}

TEST_F(RegistryKeyTest, WritesReplaceTheFileWholeAndLeaveNoTemporaryFile) {
  ASSERT_TRUE(RegistryWriteString(kUser, "Software\\A", "x", "1"));
  ASSERT_TRUE(RegistryKey::OpenOrCreate(kUser, "Software\\A")->WriteInteger("y", 2));
  size_t files = 0;
  // The folder was empty at the start, so after two writes its single entry must be the registry
  // file.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    ++files;
    EXPECT_EQ(entry.path(), file_);
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(RegistryKeyTest, UnwritableStoreOpensNothingAndCreatesNothing) {
  // A file in the place of the parent folder makes the path impossible to create.
  std::ofstream(folder_ / "not-a-folder") << "x";
  UseFile(folder_ / "not-a-folder" / "registry.json");
  EXPECT_FALSE(RegistryKey::OpenOrCreate(kUser, "Software\\A"));
  EXPECT_FALSE(std::filesystem::exists(file_));
}

}  // namespace
}  // namespace kl
