// One loyalty-sim for the suite, reset to the demo fixture before each test, with the module's
// settings pointing store 001 at it the way a test installation does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/settings.h"
#include "sim_harness.h"

namespace kl::receipt_it {

using sim_test::Json;

class ReceiptSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  Json Control(const std::string& method, const std::string& path,
               const Json& body = Json::object());
  void Fault(const Json& rule) { Control("POST", "/faults", rule); }
  void Reset() { Control("POST", "/reset"); }
  long RequestsOf(const std::string& resource);
  // The service's punch ids posted under a POS transaction, in posting order.
  std::vector<std::string> PunchesOn(const std::string& pos_transaction_id);

  // Store 001's settings.
  TKeltoLoyaltySettings settings;

 private:
  static std::unique_ptr<sim_test::SimProcess> sim_;
  static std::string settings_file_;
  std::unique_ptr<httplib::Client> control_;
};

}  // namespace kl::receipt_it
