// Points the file-backed registry of the Linux build at a fresh file for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kl {

// Gives each test an empty folder under the temporary directory and names the registry file in it
// through KL_REGISTRY_FILE. A test can call UseFile() to move to another path; TearDown() clears
// the variable and deletes the folder.
class RegistryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        std::filesystem::temp_directory_path() /
        ("kl-ui-registry-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder name can recur in a later run, so leftovers go first.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    UseFile(folder_ / "registry.json");
  }
  void TearDown() override {
    unsetenv("KL_REGISTRY_FILE");
    std::filesystem::remove_all(folder_);
  }
  void UseFile(const std::filesystem::path& file) {
    file_ = file;
    setenv("KL_REGISTRY_FILE", file.c_str(), 1);
  }

  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace kl
