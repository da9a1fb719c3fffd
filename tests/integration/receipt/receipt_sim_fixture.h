// The receipt engine's store runtime against one loyalty-sim on loopback HTTP, reset to the demo
// fixture before each test. Store settings reach the simulator the way they reach the service
// in a shop: through the module's address override.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/plugin_logger.h"
#include "foundation/settings.h"
#include "receipt/store_manager.h"
#include "sim_harness.h"
#include "../../support/captured_log.h"
#include "../../support/fresh_connections.h"

namespace kl::receipt_it {

using sim_test::Json;

// Keeps every line, at the debug level.
using CapturedLog = test::LeveledLog<std::pair<std::string, TLogLevel>>;

class ReceiptSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  Json Control(const std::string& method, const std::string& path,
               const Json& body = Json::object());
  void Fault(const Json& rule) { Control("POST", "/faults", rule); }
  // The service back to its fixture; its tokens are gone, so the connections sign in anew.
  void Reset() {
    Control("POST", "/reset");
    test::ForgetServiceConnections();
  }
  // No service counts as unreachable and the outbox is empty, as on a fresh workstation.
  static void ForgetOutages();
  // The service counts as unreachable, and stays so: the network swallows every request, the
  // checks that would find it back included, until ForgetOutages. No request goes out meanwhile.
  void Unreachable();
  // Waits until the outbox's sender has sent everything waiting; false when time ran out.
  static bool WaitForOutbox(std::chrono::milliseconds within = std::chrono::seconds(15));
  // Requests the simulator received for the resource since the last reset.
  long RequestsOf(const std::string& resource);
  // The simulator's counters, read over a kept-alive connection of their own: unlike Control,
  // reading them twice adds no accepted connection between the two readings.
  Json CountersOverOneConnection();
  // The service's punch ids posted under a POS transaction, in posting order.
  std::vector<std::string> PunchesOn(const std::string& pos_transaction_id);

  // A demo store's settings as the store's configuration holds them.
  static TKeltoLoyaltySettings StoreSettings(const std::string& user = "store001",
                                             const std::string& password = "Demo001!");

  // What a receipt's start does with the process-wide list: the store's manager, refreshed
  // with the settings, and whether its cached objects were (or started) empty. Waits for what
  // the store reads in the background, as a receipt some time after the first would find it.
  std::pair<TKeltoLoyaltyStoreMngr*, bool> StartReceipt(const std::string& store,
                                                        const TKeltoLoyaltySettings& settings);

  // Drops what the stores kept on disk: the next store manager starts as on a new install.
  static void ForgetKeptStoreData();

  TKeltoLoyaltyStoreMngrList stores;
  // Store 001's login, for tests that talk to the service without a store manager.
  TKeltoLoyaltySettings settings;

 private:
  static std::unique_ptr<sim_test::SimProcess> sim_;
  static std::string settings_file_;
  static std::string outbox_folder_;
  static std::string cache_folder_;
  std::unique_ptr<httplib::Client> control_;
  std::unique_ptr<httplib::Client> counters_;
};

}  // namespace kl::receipt_it
