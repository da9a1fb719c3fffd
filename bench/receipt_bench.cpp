// Figures of a store's program catalogue at shop sizes, against loyalty-sim on loopback: the
// full load beside the same reply's transport alone and a bare JSON parse of the same bytes,
// the lookup per formatted UPC at 1,000 and 50,000 items, the heap the store holds per item once
// its background read is done, and the heap's peak while a refresh reads the list again beside
// the one held. Kept copies go to a work folder of the run, which is removed at its end.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <malloc.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/json_value.h"
#include "api/product_messages.h"
#include "bench_sim.h"
#include "foundation/module_settings.h"
#include "receipt/kept_store_data.h"
#include "receipt/store_loader.h"
#include "receipt/store_manager.h"

// Live heap bytes of this process, as the allocator hands them out, and their highest since the
// last reset.
namespace {
std::atomic<long long> g_live_bytes{0};
std::atomic<long long> g_peak_bytes{0};

void ResetPeak() { g_peak_bytes = g_live_bytes.load(); }
}  // namespace

void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  const long long live = g_live_bytes += static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak_bytes.load(std::memory_order_relaxed);
  while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live)) {
  }
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  g_live_bytes -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using Json = nlohmann::json;

constexpr char kUser[] = "store001";
constexpr char kPassword[] = "Demo001!";

// The run's own folder for fixtures, kept copies and settings, removed when the run ends.
const std::string& WorkFolder() {
  static struct Folder {
    Folder() : path("/tmp/kl_receipt_bench_" + std::to_string(getpid())) {
      std::filesystem::create_directories(path);
    }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
    std::string path;
  } folder;
  return folder.path;
}

// The demo fixture with its items replaced by `count` generated ones: every item counts toward
// FB1, every fifth also earns the OF-REB rebate.
std::string WriteFixture(int count) {
  std::ifstream in(LOYALTY_SIM_FIXTURE);
  Json fixture = Json::parse(in);
  Json items = Json::array();
  Json fb_codes = Json::array();
  Json rebates = Json::object();
  for (int i = 0; i < count; ++i) {
    const std::string code = std::to_string(400000000000LL + static_cast<long long>(i) * 7);
    items.push_back({{"kelto_item_id", "I" + std::to_string(i)},
                     {"item_code", code},
                     {"item_description", "Generated item number " + std::to_string(i)},
                     {"kelto_mfg_id", i % 2 == 0 ? "M100" : "M200"}});
    fb_codes.push_back(code);
    if (i % 5 == 0) rebates[code] = 0.75;
  }
  fixture["items"] = items;
  fixture["seed_punches"] = Json::array();
  for (Json& program : fixture["frequent_buyer_programs"]) {
    if (program["id"] == "FB1") program["purchase_items"] = fb_codes;
  }
  for (Json& program : fixture["offer_programs"]) {
    if (program["id"] == "OF-REB") program["purchase_items"] = rebates;
  }
  std::string path = WorkFolder() + "/fixture_" + std::to_string(count) + ".json";
  std::ofstream(path) << fixture.dump();
  return path;
}

// One store whose account lists `count` eligible items, with its own simulator. Its manager is
// made on first use and its background read waited for, so that no figure races that read.
class Store {
 public:
  explicit Store(int count) : count_(count), sim_(WriteFixture(count)) {
    settings_.StoreEnabled = settings_.FrequentBuyerEnabled = settings_.OffersEnabled = true;
    settings_.Username = kUser;
    settings_.SetPassword(kPassword);
    settings_.RProItemUPCLength = 13;
    settings_.RProItemUPCPrependZeros = true;
  }

  // The store's manager with its catalogue read; returns the heap that took (kept data from an
  // earlier run cannot stand in for the read: each store has a cache folder of its own).
  long long Open() {
    if (manager_ != nullptr) return 0;
    PointTheModuleHere();
    base_ = g_live_bytes.load();
    ResetPeak();
    manager_ = list_.AddStoreMngr("001", settings_);
    manager_->PurchasableItems();  // starts the background read
    manager_->WaitForBackgroundLoad();
    read_peak_ = g_peak_bytes.load() - base_;
    return Held();
  }

  // The store's background refresh: the list read again beside the catalogue held, and taken in
  // at the next use. Returns the heap's highest above what was live before the store was made
  // (the catalogue replaced is let go at the next receipt's start, which follows).
  long long RefreshPeak() {
    Open();
    PointTheModuleHere();
    ResetPeak();
    manager_->ReadAgainInBackground();
    manager_->WaitForBackgroundLoad();
    const long long peak = g_peak_bytes.load() - base_;
    if (manager_->RetiredItems() != count_) throw std::runtime_error("no refresh");
    bool cleared = false;
    manager_->UpdateSettings(settings_, cleared);
    if (cleared || manager_->RetiredItems() != 0) throw std::runtime_error("still retired");
    return peak;
  }

  // What the store holds above what was live before it was made.
  long long Held() const { return g_live_bytes.load() - base_; }

  // A start of the module over what the store kept on disk: a second manager of the store reads
  // the copy (new enough: the service is not asked). Returns the heap's highest during that read
  // above what was live before, and drops the second manager.
  long long RestartPeak() {
    Open();
    PointTheModuleHere();
    const long long before = g_live_bytes.load();
    ResetPeak();
    {
      kl::TKeltoLoyaltyStoreMngrList next_start;
      kl::TKeltoLoyaltyStoreMngr* store = next_start.AddStoreMngr("001", settings_);
      store->WaitForBackgroundLoad();
      if (store->PurchasableItems().Count() != count_) throw std::runtime_error("no kept copy");
    }
    return g_peak_bytes.load() - before;
  }

  kl::TKeltoPurchasableItems& Catalogue() {
    Open();
    return manager_->PurchasableItems();
  }
  int count() const { return count_; }
  long long ReadPeak() const { return read_peak_; }

  // The full item list's reply exactly as the catalogue's request receives it.
  const std::string& ReplyBytes() {
    if (reply_.empty()) reply_ = FetchReply();
    return reply_;
  }

  // The module's settings name this store's simulator and cache folder.
  void PointTheModuleHere() {
    const std::string folder = WorkFolder() + "/" + std::to_string(count_);
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/settings.json";
    std::ofstream(file) << Json{{"APIBaseURL", sim_.BaseURL()},
                                {"ClientID", "KELTO-RPRO9-DEMO"},
                                {"CacheFolder", folder + "/cache"}};
    setenv("KL_MODULE_SETTINGS", file.c_str(), 1);
    kl::ReloadModuleSettings();
  }

  std::string FetchReply() {
    httplib::Client client("127.0.0.1", sim_.port());
    client.set_read_timeout(std::chrono::seconds(120));
    if (token_.empty()) {
      auto res = client.Get("/api/json/token",
                            {{"username", kUser},
                             {"password", kPassword},
                             {"grant_type", "password"},
                             {"client_id", "KELTO-RPRO9-DEMO"}},
                            httplib::Headers{});
      if (!res) throw std::runtime_error("token request failed");
      token_ = Json::parse(res->body).at("access_token").get<std::string>();
    }
    auto res = client.Get(
        "/api/json/eligiblePurchaseItems",
        {{"jsonData", kl::EligiblePurchaseItemsRequest(kl::TEligiblePurchaseItemsParamsRec{})}},
        {{"Authorization", "bearer " + token_}});
    if (!res || res->status != 200) throw std::runtime_error("item list request failed");
    return res->body;
  }

 private:
  int count_;
  bench::Sim sim_;
  kl::TKeltoLoyaltySettings settings_;
  kl::TKeltoLoyaltyStoreMngrList list_;
  kl::TKeltoLoyaltyStoreMngr* manager_ = nullptr;
  long long base_ = 0;
  long long read_peak_ = 0;
  std::string token_;
  std::string reply_;
};

Store& StoreOf(int count) {
  static std::map<int, std::unique_ptr<Store>> stores;
  auto& slot = stores[count];
  if (!slot) slot = std::make_unique<Store>(count);
  return *slot;
}

// First, so that it opens each store itself.
// What the store holds once its background read is done (the catalogue, its index, the offer
// programs, the connection), per item; the heap's peak during that read; the peak while a
// refresh reads the list again beside the catalogue held and takes it in, against the goal of
// what is held plus twice the reply's size; what is held once the next receipt has started; and
// the peak of a start of the module that reads the kept copy.
void BM_StoreMemory(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Store& store = StoreOf(count);
  const double reply = static_cast<double>(store.ReplyBytes().size());
  long long held = 0;
  long long refresh_peak = 0;
  long long held_after_refresh = 0;
  long long restart_peak = 0;
  for (auto _ : state) {
    held = store.Open();
    refresh_peak = store.RefreshPeak();
    held_after_refresh = store.Held();
    restart_peak = store.RestartPeak();
  }
  const double mb = 1e6;
  state.counters["reply_MB"] = reply / mb;
  state.counters["held_bytes_per_item"] = static_cast<double>(held) / count;
  state.counters["held_MB"] = static_cast<double>(held) / mb;
  state.counters["read_peak_MB"] = static_cast<double>(store.ReadPeak()) / mb;
  state.counters["refresh_peak_MB"] = static_cast<double>(refresh_peak) / mb;
  state.counters["goal_MB"] = (static_cast<double>(held) + 2 * reply) / mb;
  state.counters["held_after_refresh_MB"] = static_cast<double>(held_after_refresh) / mb;
  state.counters["restart_peak_MB"] = static_cast<double>(held_after_refresh + restart_peak) / mb;
}
BENCHMARK(BM_StoreMemory)->Arg(1000)->Arg(50000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CatalogueFullLoad(benchmark::State& state) {
  Store& store = StoreOf(static_cast<int>(state.range(0)));
  kl::TKeltoPurchasableItems& items = store.Catalogue();
  store.PointTheModuleHere();
  for (auto _ : state) {
    std::string error;
    if (!items.LoadAllFromKelto(error)) state.SkipWithError(error.c_str());
  }
  state.counters["items"] = items.Count();
  state.counters["reply_MB"] = static_cast<double>(store.ReplyBytes().size()) / 1e6;
}
BENCHMARK(BM_CatalogueFullLoad)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The simulator's answer and the loopback transfer alone: what the full load spends outside
// this module.
void BM_ItemListReplyTransport(benchmark::State& state) {
  Store& store = StoreOf(static_cast<int>(state.range(0)));
  store.ReplyBytes();
  for (auto _ : state) benchmark::DoNotOptimize(store.FetchReply());
}
BENCHMARK(BM_ItemListReplyTransport)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItemListBareJsonParse(benchmark::State& state) {
  const std::string& bytes = StoreOf(static_cast<int>(state.range(0))).ReplyBytes();
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ItemListBareJsonParse)->Arg(50000)->Unit(benchmark::kMillisecond);

// The service client's own reader (keeps number texts and member order) on the same bytes.
void BM_ItemListClientJsonParse(benchmark::State& state) {
  const std::string& bytes = StoreOf(static_cast<int>(state.range(0))).ReplyBytes();
  for (auto _ : state) benchmark::DoNotOptimize(kl::ParseJson(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ItemListClientJsonParse)->Arg(50000)->Unit(benchmark::kMillisecond);

// Lookups of items whose programs are loaded already (as after each item's first scan), in a
// scattered order so that the figure is not a cache-friendly walk.
void BM_LookupByFormattedUPC(benchmark::State& state) {
  Store& store = StoreOf(static_cast<int>(state.range(0)));
  kl::TKeltoPurchasableItems& items = store.Catalogue();
  std::vector<std::string> codes;
  for (kl::TKeltoPurchasableItem* item : items) {
    item->ProgramsLoaded = true;
    codes.push_back(item->FormattedItemCode);
  }
  if (codes.empty()) return state.SkipWithError(items.LastError().c_str());
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(items.GetByFormattedUPC(codes[next]));
    next = (next + 7919) % codes.size();
  }
  state.counters["items"] = static_cast<double>(codes.size());
}
BENCHMARK(BM_LookupByFormattedUPC)->Arg(1000)->Arg(50000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
