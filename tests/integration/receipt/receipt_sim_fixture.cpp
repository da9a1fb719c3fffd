/*
 * Runs one simulator process for the whole suite and points the module at it through a settings
 * file named in an environment variable. Each test then starts from a reset service, an empty
 * store cache and no outage. Reachability, outbox and retry delays are process-wide, so the suite
 * shortens their times once and clears their state between tests. Tests steer the simulator
 * through its control paths, which lie apart from the API the module calls.
 */
#include "receipt_sim_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <stdexcept>

#include <chrono>
#include <filesystem>

#include "api/service_reachability.h"
#include "foundation/module_settings.h"
#include "foundation/outbox.h"
#include "receipt/outbox_sender.h"

namespace kl::receipt_it {

std::unique_ptr<sim_test::SimProcess> ReceiptSimTest::sim_;
std::string ReceiptSimTest::settings_file_;
std::string ReceiptSimTest::outbox_folder_;
std::string ReceiptSimTest::cache_folder_;

// The simulator comes first because its port goes into the address and into each file and folder
// name, which keeps suites running side by side apart.
void ReceiptSimTest::SetUpTestSuite() {
  sim_ = std::make_unique<sim_test::SimProcess>();
  settings_file_ = ::testing::TempDir() + "receipt_it_" + std::to_string(sim_->port()) + ".json";
  cache_folder_ = ::testing::TempDir() + "receipt_it_cache_" + std::to_string(sim_->port());
  const Json module_settings = {
      {"APIBaseURL", "http://127.0.0.1:" + std::to_string(sim_->port()) + "/api/json"},
      {"ClientID", sim_test::kClientId},
      {"CacheFolder", cache_folder_}};
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // settings are reloaded.
  std::ofstream(settings_file_) << module_settings.dump();
  setenv("KL_MODULE_SETTINGS", settings_file_.c_str(), 1);
  ReloadModuleSettings();
  // The suite's own outbox, and an outage over in a moment: the tests wait for the sender.
  outbox_folder_ = ::testing::TempDir() + "receipt_it_outbox_" + std::to_string(sim_->port());
  SetWorkstationOutboxFolder(outbox_folder_);
  TServiceReachability::Instance().SetTimes(
      {std::chrono::milliseconds(100), std::chrono::milliseconds(400)});
  TOutboxSender::Instance().SetRetryDelays(std::chrono::milliseconds(100),
                                           std::chrono::milliseconds(400));
}

void ReceiptSimTest::TearDownTestSuite() {
  // The sender stops before its outbox folder is switched and removed and before the simulator
  // ends.
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  TServiceReachability::Instance().Reset();
  SetWorkstationOutboxFolder("");
  std::error_code ignored;
  std::filesystem::remove_all(outbox_folder_, ignored);
  std::filesystem::remove_all(cache_folder_, ignored);
  sim_.reset();
  std::remove(settings_file_.c_str());
}

void ReceiptSimTest::ForgetKeptStoreData() {
  std::error_code ignored;
  std::filesystem::remove_all(cache_folder_, ignored);
}

void ReceiptSimTest::SetUp() {
  // What an earlier test's stores kept on disk is another store's day.
  ForgetKeptStoreData();
  // Reset posts through this client, so it must exist first.
  control_ = sim_test::MakeClient(*sim_);
  Reset();
  ForgetOutages();
  settings.Username = "store001";
  settings.SetPassword("Demo001!");
}

void ReceiptSimTest::Unreachable() {
  // The fault is set before the report, so a check that follows the report already meets the
  // stall.
  Fault({{"kind", "stall"}});
  TServiceReachability::Instance().ReportUnreachable(APISettingsFrom(settings), "test outage");
}

void ReceiptSimTest::ForgetOutages() {
  // The sender stops before the journal is deleted, so it is not at work on that file.
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + std::chrono::seconds(1));
  TServiceReachability::Instance().Reset();
  std::error_code ignored;
  std::filesystem::remove(WorkstationOutbox().JournalPath(), ignored);
}

bool ReceiptSimTest::WaitForOutbox(std::chrono::milliseconds within) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    // The outbox is read before the clock, so even a wait of zero gets one look.
    if (WorkstationOutbox().Read().Waiting.empty()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

Json ReceiptSimTest::Control(const std::string& method, const std::string& path, const Json& body) {
  std::string full = "/_sim" + path;
  auto res =
      method == "GET" ? control_->Get(full) : control_->Post(full, body.dump(), "application/json");
  // A failed control call ends the test here instead of handing on an empty answer.
  if (!res || res->status != 200) throw std::runtime_error("control " + path + " failed");
  return Json::parse(res->body);
}

long ReceiptSimTest::RequestsOf(const std::string& resource) {
  Json requests = Control("GET", "/counters")["requests"];
  // A resource not yet asked for has no counter, which counts as 0.
  return requests.contains(resource) ? requests[resource].get<long>() : 0;
}

Json ReceiptSimTest::CountersOverOneConnection() {
  if (!counters_) {
    counters_ = sim_test::MakeClient(*sim_);
    counters_->set_keep_alive(true);
  }
  auto res = counters_->Get("/_sim/counters");
  if (!res || res->status != 200) throw std::runtime_error("control /counters failed");
  return Json::parse(res->body);
}

TKeltoLoyaltySettings ReceiptSimTest::StoreSettings(const std::string& user,
                                                    const std::string& password) {
  TKeltoLoyaltySettings s;
  s.StoreEnabled = true;
  s.FrequentBuyerEnabled = true;
  s.OffersEnabled = true;
  s.Username = user;
  s.SetPassword(password);
  // Item codes are brought to 13 digits: 012345678905 is looked up as 0012345678905.
  s.RProItemUPCLength = 13;
  s.RProItemUPCPrependZeros = true;
  s.RProItemUPCCutLeadingZero = false;
  return s;
}

std::pair<TKeltoLoyaltyStoreMngr*, bool> ReceiptSimTest::StartReceipt(
    const std::string& store, const TKeltoLoyaltySettings& settings) {
  if (TKeltoLoyaltyStoreMngr* known = stores.GetByStore(store)) {
    bool cleared = false;
    known->UpdateSettings(settings, cleared);
    // New settings can set off another read of the catalogue, so a known store is waited for too.
    known->WaitForBackgroundLoad();
    return {known, cleared};
  }
  TKeltoLoyaltyStoreMngr* added = stores.AddStoreMngr(store, settings);
  added->WaitForBackgroundLoad();
  return {added, true};
}

std::vector<std::string> ReceiptSimTest::PunchesOn(const std::string& pos_transaction_id) {
  std::vector<std::string> ids;
  const Json state = Control("GET", "/state");
  for (const Json& punch : state["punches"]) {
    if (punch["transaction_id"] == pos_transaction_id) {
      ids.push_back(punch["kelto_transaction_id"].get<std::string>());
    }
  }
  return ids;
}

}  // namespace kl::receipt_it
