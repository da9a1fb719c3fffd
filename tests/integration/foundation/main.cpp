// The tests run with the module's logger and their own workstation key and module settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "foundation/plugin_logger.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const auto dir =
      std::filesystem::temp_directory_path() / ("kl-foundation-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  setenv("KL_SECRET_KEY_FILE", (dir / "settings.key").c_str(), 1);
  setenv("KL_MODULE_SETTINGS", (dir / "none.json").c_str(), 1);
  setenv("KL_LOG_FOLDER", (dir / "Logs").c_str(), 1);  // not the folder other tests share
  kl::KeltoLoyaltyLog = new kl::TKeltoLoyaltyPluginLogger("FoundationStoreTest", "");
  const int result = RUN_ALL_TESTS();
  delete kl::KeltoLoyaltyLog;
  std::filesystem::remove_all(dir);
  return result;
}
