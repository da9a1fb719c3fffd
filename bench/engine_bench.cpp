// One receipt of 50 lines for a live customer, through the receipt manager against loyalty-sim
// on loopback: service requests and TCP connections per receipt, the module's own CPU time per
// line (everything the thread does apart from waiting for the service), and, in the same run,
// the wall time of one bare loopback round trip on a kept-alive connection to compare with.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_sim.h"
#include "foundation/module_settings.h"
#include "platform/http_client.h"
#include "receipt/receipt_mngr.h"

namespace {

using Json = nlohmann::json;

// The lines of the receipt cycle through items of every kind the store sells.
const char* const kItems[] = {
    "0012345678905",  // frequent buyer
    "4006381333931",  // offers rebate
    "0071234567898",  // offers punch on a frequent buyer card
    "0725272730706",  // frequent buyer and offers
    "5012345678900",  // offers, any other
    "0041234567891",  // offers, buy x get y
    "0036000291452",  // offers, two items for a rebate
    "0000000000017",  // in no program: no request
};
constexpr int kLines = 50;

double ThreadCPUSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class Environment {
 public:
  Environment() : control_("127.0.0.1", sim_.port()) {
    const std::string file = "/tmp/kl_engine_bench_settings.json";
    std::ofstream(file) << Json{{"APIBaseURL", sim_.BaseURL()}, {"ClientID", "KELTO-RPRO9-DEMO"}};
    setenv("KL_MODULE_SETTINGS", file.c_str(), 1);
    kl::ReloadModuleSettings();
    kl::CreateKeltoStoreMngrList();
    settings_.StoreEnabled = true;
    settings_.FrequentBuyerEnabled = settings_.OffersEnabled = settings_.PointsEnabled = true;
    settings_.Username = "store001";
    settings_.SetPassword("Demo001!");
    settings_.RProItemUPCLength = 13;
    settings_.RProItemUPCPrependZeros = true;
    settings_.RProDiscountReasonID = "KLR";
    // Each control request on a connection of its own would count as a connection of the receipt
    // being measured.
    control_.set_keep_alive(true);
  }
  ~Environment() { kl::FreeKeltoStoreMngrList(); }

  const kl::TKeltoLoyaltySettings& settings() const { return settings_; }
  std::string BaseURL() const { return sim_.BaseURL(); }

  void Reset() { Post("/_sim/reset"); }
  Json Counters() { return Get("/_sim/counters"); }

 private:
  Json Get(const std::string& path) {
    auto res = control_.Get(path);
    if (!res || res->status != 200) throw std::runtime_error("control " + path + " failed");
    return Json::parse(res->body);
  }
  void Post(const std::string& path) {
    auto res = control_.Post(path, "{}", "application/json");
    if (!res || res->status != 200) throw std::runtime_error("control " + path + " failed");
  }

  bench::Sim sim_;
  httplib::Client control_;
  kl::TKeltoLoyaltySettings settings_;
};

Environment& Env() {
  static Environment env;
  return env;
}

long Requests(const Json& counters) {
  long total = 0;
  for (const auto& [resource, count] : counters["requests"].items()) total += count.get<long>();
  return total;
}

// Requests per resource between two counter readings.
std::map<std::string, long> RequestsBetween(const Json& before, const Json& after) {
  std::map<std::string, long> delta;
  for (const auto& [resource, count] : after["requests"].items()) {
    const long earlier = before["requests"].value(resource, 0L);
    if (count.get<long>() > earlier) delta[resource] = count.get<long>() - earlier;
  }
  return delta;
}

void BM_FiftyLineReceipt(benchmark::State& state) {
  Environment& env = Env();
  double module_cpu = 0;
  double line_wall = 0;
  long line_requests = 0;
  long receipt_requests = 0;
  long connections = 0;
  std::map<std::string, long> by_resource;
  int receipts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    env.Reset();
    const Json at_start = env.Counters();
    state.ResumeTiming();

    kl::TKeltoLoyaltyReceiptMngr mngr;
    mngr.InitReceipt("001", "510000" + std::to_string(receipts), env.settings());
    kl::TKeltoLoyaltyRetailProCustomer customer;
    customer.ID = 1001;
    mngr.InitRPCustomer(customer);
    if (mngr.LoadCustomerFromKelto().Status != kl::TKeltoLoyaltyReceiptMngr::lcfas_Success) {
      state.SkipWithError("customer not loaded");
      break;
    }
    state.PauseTiming();
    const Json before_lines = env.Counters();
    state.ResumeTiming();

    const double cpu0 = ThreadCPUSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (int line = 0; line < kLines; ++line) {
      mngr.AddPurchaseItems(kItems[line % std::size(kItems)], "", "", 1);
    }
    module_cpu += ThreadCPUSeconds() - cpu0;
    line_wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

    state.PauseTiming();
    const Json at_end = env.Counters();
    line_requests += Requests(at_end) - Requests(before_lines);
    receipt_requests += Requests(at_end) - Requests(at_start);
    connections +=
        at_end["connections_accepted"].get<long>() - at_start["connections_accepted"].get<long>();
    for (const auto& [resource, n] : RequestsBetween(before_lines, at_end)) {
      by_resource[resource] += n;
    }
    ++receipts;
    state.ResumeTiming();
  }
  if (receipts == 0) return;
  const double lines = static_cast<double>(receipts) * kLines;
  state.counters["module_cpu_us_per_line"] = module_cpu / lines * 1e6;
  state.counters["wall_ms_per_line"] = line_wall / lines * 1e3;
  state.counters["requests_per_line"] = static_cast<double>(line_requests) / lines;
  state.counters["requests_per_receipt"] = static_cast<double>(receipt_requests) / receipts;
  state.counters["connections_per_receipt"] = static_cast<double>(connections) / receipts;
  for (const auto& [resource, n] : by_resource) {
    state.counters["line_req_" + resource] = static_cast<double>(n) / lines;
  }
}
BENCHMARK(BM_FiftyLineReceipt)->Unit(benchmark::kMillisecond)->Iterations(5);

// One request and its reply on a kept-alive loopback connection, with no work on either side
// worth the name: the yardstick for the module's own time per line.
void BM_LoopbackRoundTrip(benchmark::State& state) {
  Environment& env = Env();
  kl::HttpClientOptions options;
  options.base_url = env.BaseURL();
  kl::HttpClient client(options);
  // Without a token the service answers at once with a short error envelope.
  for (auto _ : state) {
    benchmark::DoNotOptimize(client.Get(kl::HttpRequest{"listOffers", {}, {}}));
  }
}
BENCHMARK(BM_LoopbackRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
