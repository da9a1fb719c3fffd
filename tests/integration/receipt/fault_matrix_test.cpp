// The fault matrix: every kind of request the receipt engine makes, under every fault loyalty-sim
// can inject, in a whole receipt (saved; cancelled for the requests that take purchases back;
// redeemed and then cancelled for the redemptions taken back). In every cell the receipt ends with
// its activity in the service once or not at all, whatever is missing is reported with a message,
// and no step waits much past the request time-out, which the module settings shorten to one second
// here. What a saved receipt kept in the outbox counts once the outbox has sent it ("exact after
// recovery"). The table of cells is printed for the README.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/module_settings.h"
#include "receipt_play.h"

namespace kl::receipt_it {
namespace {

constexpr int kTimeoutMs = 1000;
// Well past the time-out: the client notices a silent connection within about two seconds of a
// one-second time-out (it measures the transfer rate once a second).
constexpr int kStallMs = 3500;
constexpr double kLongestWaitSeconds = kTimeoutMs / 1000.0 + 2.5;

struct Kind {
  const char* name;
  Json fault;
};

const std::vector<Kind>& Kinds() {
  static const std::vector<Kind> kinds = {
      {"stall", {{"kind", "latency"}, {"latency_ms", kStallMs}}},
      {"drop before", {{"kind", "drop"}}},
      {"drop after", {{"kind", "drop"}, {"after_processing", true}}},
      {"HTTP 500", {{"kind", "http_status"}, {"status", 500}}},
      {"HTTP 500 after", {{"kind", "http_status"}, {"status", 500}, {"after_processing", true}}},
      {"not JSON", {{"kind", "not_json"}}},
      {"malformed JSON", {{"kind", "malformed_json"}}},
      {"no returnData", {{"kind", "no_return_data"}}},
      {"error after", {{"kind", "status"}, {"status", 900}, {"after_processing", true}}},
      {"token expired", {{"kind", "status"}, {"status", 300}}},
  };
  return kinds;
}

struct Request {
  const char* what;
  const char* resource;
  End end;
};

const std::vector<Request>& Requests() {
  static const std::vector<Request> requests = {
      {"token", "token", End::Save},
      {"customer status", "customerStatus", End::Save},
      {"catalogue", "eligiblePurchaseItems", End::Save},
      {"punches", "addTransaction", End::Save},
      {"offer units", "addOfferTransaction", End::Save},
      {"frequent buyer redemption", "addRedemption", End::Save},
      {"offers redemption", "addOfferRedemption", End::Save},
      {"points redemption", "redeemPoints", End::Save},
      {"points of the total", "addPointsByDollar", End::Save},
      {"punches taken back", "removeTransaction", End::Cancel},
      {"offer units taken back", "removeOfferTransaction", End::Cancel},
      {"redemptions taken back", "removeRedemption", End::RedeemThenCancel},
  };
  return requests;
}

// The failed expectations of the running test so far.
int FailedParts() {
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++failed;
  }
  return failed;
}

class FaultMatrixTest : public ReceiptPlayTest {
 protected:
  void SetUp() override {
    ReceiptPlayTest::SetUp();
    settings_file_ = std::getenv("KL_MODULE_SETTINGS");
    std::ifstream in(settings_file_);
    saved_settings_ = Json::parse(in);
    Json shorter = saved_settings_;
    shorter["RequestTimeoutMs"] = kTimeoutMs;
    // Points whose request stalled are settled once the stalled request has arrived.
    shorter["LateRequestGraceMs"] = kStallMs + 500;
    std::ofstream(settings_file_) << shorter.dump();
    ReloadModuleSettings();
  }
  // Points the module at a loopback port where nothing listens.
  void UnreachableService() {
    Json dead = saved_settings_;
    dead["RequestTimeoutMs"] = kTimeoutMs;
    dead["APIBaseURL"] = "http://127.0.0.1:9/api/json";
    std::ofstream(settings_file_) << dead.dump();
    ReloadModuleSettings();
  }
  void TearDown() override {
    std::ofstream(settings_file_) << saved_settings_.dump();
    ReloadModuleSettings();
    ReceiptPlayTest::TearDown();
  }

  // Plays one cell on a fresh store runtime (so the catalogue is fetched again) and returns the
  // longest single step in seconds.
  double PlayCell(const Request& r, const Kind& k, ReceiptInService& before, bool& kept) {
    ForgetOutages();
    FreeKeltoStoreMngrList();
    // Each cell is a new install: the store reads its catalogue and offers from the service.
    ForgetKeptStoreData();
    CreateKeltoStoreMngrList();
    mngr = std::make_unique<TKeltoLoyaltyReceiptMngr>();
    Reset();
    Json rule = k.fault;
    rule["resource"] = r.resource;
    rule["times"] = 1;
    Fault(rule);
    const auto start = std::chrono::steady_clock::now();
    before = Play(r.end);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The service carries out a stalled request after the module gave up on it: its effect
    // belongs to this cell.
    if (k.fault["kind"] == "latency") {
      std::this_thread::sleep_until(start + std::chrono::milliseconds(kStallMs + 300));
    }
    kept = mngr->CashierNotice().find("will be sent") != std::string::npos;
    EXPECT_TRUE(WaitForOutbox()) << "the outbox was not sent";
    return seconds;
  }

 private:
  std::string settings_file_;
  Json saved_settings_;
};

TEST_F(FaultMatrixTest, EveryRequestUnderEveryFault) {
  std::map<std::string, std::map<std::string, std::string>> table;
  int passed = 0;
  int cells = 0;
  for (const Request& r : Requests()) {
    for (const Kind& k : Kinds()) {
      const std::string cell = std::string(k.name) + " on " + r.what;
      SCOPED_TRACE(cell);
      const int failed_before = FailedParts();
      ReceiptInService before;
      bool kept = false;
      const double seconds = PlayCell(r, k, before, kept);
      const ReceiptInService after = InService(kAlice);
      const long met = Control("GET", "/counters")["faults_applied"].get<long>();
      EXPECT_EQ(met, 1) << "the receipt never met the fault";
      ExpectInvariantUnderFault(before, after, r.end == End::Save, played);
      // What waited in the outbox has arrived: the service holds exactly the receipt, told or
      // not.
      if (kept) ExpectExactly(before, after, r.end == End::Save, played);
      // The whole receipt makes about sixteen quick requests; only the stalled one may wait.
      EXPECT_LT(seconds, kLongestWaitSeconds) << "the host waited " << seconds << " s";
      const bool ok = FailedParts() == failed_before;
      ++cells;
      if (ok) ++passed;
      const char* outcome = kept                      ? "exact after recovery"
                            : played.failure_reported ? "shown"
                                                      : "exact";
      table[r.what][k.name] = ok ? outcome : "FAIL";
    }
  }
  std::ostringstream out;
  out << "| request |";
  for (const Kind& k : Kinds()) out << ' ' << k.name << " |";
  out << "\n|---|";
  for (size_t i = 0; i < Kinds().size(); ++i) out << "---|";
  out << '\n';
  for (const Request& r : Requests()) {
    out << "| " << r.what << " |";
    for (const Kind& k : Kinds()) out << ' ' << table[r.what][k.name] << " |";
    out << '\n';
  }
  out << "\ncells passing: " << passed << " / " << cells << '\n';
  std::cout << out.str();
}

TEST_F(FaultMatrixTest, AServiceThatRefusesConnectionsEndsTheReceiptsLoyaltyAtTheCustomer) {
  UnreachableService();
  const auto start = std::chrono::steady_clock::now();
  const ReceiptInService before = Play(End::Save);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_TRUE(played.failure_reported);
  ASSERT_FALSE(played.errors.empty());
  EXPECT_EQ(played.errors[0].rfind("load customer: ", 0), 0u) << played.errors[0];
  EXPECT_FALSE(mngr->CustomerLoadedFromKelto());
  ExpectInvariantUnderFault(before, InService(kAlice), true, played);
  EXPECT_LT(seconds, kLongestWaitSeconds);
}

}  // namespace
}  // namespace kl::receipt_it
