// Unit tests run with the module-wide objects up, as inside a host process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "module/module_runtime.h"

namespace {

class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    kl::ModuleStartup([](const std::string& caption, const std::string& text) {
      ADD_FAILURE() << caption << ": " << text;
    });
  }
  void TearDown() override { kl::ModuleShutdown(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Each test runs in a process of its own, side by side with the others: a log they shared
  // would lose lines to another test's clean start.
  const auto logs =
      std::filesystem::temp_directory_path() / ("kl-unit-logs-" + std::to_string(::getpid()));
  setenv("KL_LOG_FOLDER", logs.c_str(), 1);
  ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);
  const int result = RUN_ALL_TESTS();
  std::error_code ignored;
  std::filesystem::remove_all(logs, ignored);
  return result;
}
