// Runs the service client against one loyalty-sim per transport (HTTP and HTTPS with the test
// CA), reset to the demo fixture before each test.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api_wrapper.h"
#include "foundation/plugin_logger.h"
#include "sim_harness.h"
#include "../../support/captured_log.h"

namespace kl::api_it {

using sim_test::Json;

// Keeps what the module's log would keep at its level.
using CapturedLog = test::LeveledLog<std::pair<std::string, TLogLevel>>;

class ApiClientTest : public ::testing::TestWithParam<bool> {
 protected:
  static void TearDownTestSuite();
  void SetUp() override;

  bool tls() const { return GetParam(); }
  const sim_test::SimProcess& sim() const;
  Json Control(const std::string& method, const std::string& path,
               const Json& body = Json::object());
  void Fault(const Json& rule) { Control("POST", "/faults", rule); }
  Json Counters() { return Control("GET", "/counters"); }
  long RequestsOf(const std::string& resource);
  std::string BaseURL() const;

  TKeltoAPISettings settings;
  TKeltoLoyaltyAPIWrapper wrapper;

 private:
  static std::map<bool, std::unique_ptr<sim_test::SimProcess>> sims_;
  std::unique_ptr<httplib::Client> control_;
};

std::string TransportName(const ::testing::TestParamInfo<bool>& info);

}  // namespace kl::api_it
