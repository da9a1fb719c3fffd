// Starts a loyalty-sim process for a test suite and talks to it over HTTP(S).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "child_process.h"

namespace sim_test {

using Json = nlohmann::json;

inline constexpr const char* kClientId = "KELTO-RPRO9-DEMO";

class SimProcess : public loyalty_sim::ChildProcess {
 public:
  // Runs the simulator on a free loopback port with the demo fixture plus `extra_args`.
  explicit SimProcess(const std::vector<std::string>& extra_args = {});
};

// A client of one simulator; trusts the test CA when the simulator speaks HTTPS.
std::unique_ptr<httplib::Client> MakeClient(const SimProcess& sim);

std::string CertDir();

// Base of the suites: one simulator per suite, reset to the fixture and signed in before each test.
class SimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  // The token reply for the given credentials.
  Json Token(const std::string& user, const std::string& password,
             const std::string& grant_type = "password", const std::string& client_id = kClientId);
  // The whole envelope of one call, signed with `authorization` (the test's token by default).
  Json Call(const std::string& resource, const Json& request);
  Json CallWith(const std::string& resource, const std::string& json_data,
                const std::string& authorization);
  // The control endpoint's answer.
  Json Control(const std::string& method, const std::string& path,
               const Json& body = Json::object());
  // Adds a fault rule.
  void Fault(const Json& rule) { Control("POST", "/faults", rule); }
  httplib::Result RawGet(const std::string& resource, const Json& request);
  std::string authorization() const { return authorization_; }

  static std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<httplib::Client> client_;
  std::string authorization_;
};

// "kelto_status" of an envelope.
int StatusOf(const Json& envelope);

}  // namespace sim_test
