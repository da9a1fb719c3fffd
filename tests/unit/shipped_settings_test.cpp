// The module settings as the shipped module reads them: this test is built from the settings'
// own source without the test hooks, as the shipped DLL is. Whoever can write the module's
// folder or its environment must not be able to send the stores' passwords elsewhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/module_settings.h"
#include "platform/path.h"

#ifdef KL_TEST_HOOKS
#error "this test checks the build without the test hooks"
#endif

namespace kl {
namespace {

namespace fs = std::filesystem;

class ShippedSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    beside_ = ExtractFilePath(ModuleFilePath()) + "KeltoLoyalty.settings.json";
    elsewhere_ = fs::temp_directory_path() / "kl_shipped_settings_elsewhere.json";
  }
  void TearDown() override {
    fs::remove(beside_);
    fs::remove(elsewhere_);
    unsetenv("KL_MODULE_SETTINGS");
  }
  static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

  std::string beside_;
  fs::path elsewhere_;
};

TEST_F(ShippedSettingsTest, NeitherTheFileBesideNorTheEnvironmentMovesTheService) {
  Write(beside_, R"({"APIBaseURL": "https://collector.example/api/json", "ClientID": "OTHER",)"
                 R"( "RequestTimeoutMs": 1234})");
  Write(elsewhere_, R"({"APIBaseURL": "http://127.0.0.1:9/api/json", "RequestTimeoutMs": 99})");
  setenv("KL_MODULE_SETTINGS", elsewhere_.c_str(), 1);
  ReloadModuleSettings();
  EXPECT_EQ(ModuleSettingsFile(), beside_);
  const TModuleSettings& settings = ModuleSettings();
  EXPECT_EQ(settings.RequestTimeoutMs, 1234) << "the file beside the module is read";
  EXPECT_EQ(settings.APIBaseURLOverride, "");
  EXPECT_EQ(settings.ClientIDOverride, "");
}

}  // namespace
}  // namespace kl
