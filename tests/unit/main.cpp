// Unit tests run with the module-wide objects up, as inside a host process.
#include <gtest/gtest.h>

#include <cstdlib>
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
  ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);
  return RUN_ALL_TESTS();
}
