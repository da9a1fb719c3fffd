// The fault matrix through the plug-ins: each cashier path (scan, quantity up and down, delete,
// customer assigned, changed and removed, hold, recall, cancel, save, Refresh Receipt,
// choose-and-process, sale to return and back, configuration closed mid-receipt) is played
// through host-sim's session, the module loaded once, beside a loyalty-sim over loopback, with
// one loyalty-sim fault on one kind of request the path's action makes. Each path is first
// played without a fault: the service's state then, and the receipt's saved lines, are the
// receipt's account. In every cell
//   - nothing reaches the service twice: no count of activity (punches, offer units,
//     redemptions, points transactions) goes above the highest the fault-free receipt reached;
//   - the service and the receipt end equal to the receipt's account ("exact"), or every
//     difference was named in a message the cashier saw ("shown");
//   - no cashier action waits much past the request time-out (one second here).
// The table of cells is printed for the README.
#include <gtest/gtest.h>

#include "foundation/outbox.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "cashier.h"
#include "service_account.h"
#include "service_control.h"
#include "session.h"
#include "sim_harness.h"

namespace plugin_faults {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kTimeoutMs = 1000;
// Well past the time-out: the client notices a silent connection within about two seconds of a
// one-second time-out.
constexpr int kStallMs = 3500;
constexpr double kLongestStepSeconds = kTimeoutMs / 1000.0 + 2.5;

constexpr int64_t kAlice = 1001;  // 250 points, no card
constexpr int64_t kBob = 1002;    // 7 of 10 punches on the dog food card, 40 points

// The store's items as the paths use them.
constexpr char kDogFood15[] = "012345678912";  // FB1 purchase (item 11002)
constexpr char kDogFood5[] = "012345678905";   // FB1 reward
constexpr char kTowels[] = "4006381333931";    // OF-REB rebate, claimed on its line (item 11005)
constexpr char kTissues[] = "0036000291452";   // OF-SPRING-A unit, no reward alone

// ---- The faults ---------------------------------------------------------------------------

struct Fault {
  const char* name;
  json rule;
  // The fault lasts for the whole action, so the module's own second try fails too; otherwise
  // it spoils one reply.
  bool lasting = false;
};

const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"drop before", {{"kind", "drop"}}},
      {"drop after", {{"kind", "drop"}, {"after_processing", true}}},
      {"HTTP 500", {{"kind", "http_status"}, {"status", 500}}},
      {"HTTP 500 after", {{"kind", "http_status"}, {"status", 500}, {"after_processing", true}}},
      {"not JSON", {{"kind", "not_json"}}},
      {"cut-off JSON after", {{"kind", "malformed_json"}, {"after_processing", true}}},
      {"token expired", {{"kind", "status"}, {"status", 300}}},
      {"stall", {{"kind", "latency"}, {"latency_ms", kStallMs}}},
      {"503 for the action", {{"kind", "http_status"}, {"status", 503}}, true},
  };
  return faults;
}

bool IsStall(const Fault& f) { return f.rule["kind"] == "latency"; }

// ---- The cashier's actions ------------------------------------------------------------------

Step Open(int64_t customer) {
  return {"open the receipt for customer " + std::to_string(customer), [customer](Cashier& c) {
            return c.Host().OpenReceipt(c.Receipt(), "001", 0) &&
                   c.Host().AssignCustomer(c.Receipt(), customer);
          }};
}
Step OpenWalkIn() {
  return {"open a receipt without a customer",
          [](Cashier& c) { return c.Host().OpenReceipt(c.Receipt(), "001", 0); }};
}
Step Assign(int64_t customer) {
  return {"assign customer " + std::to_string(customer),
          [customer](Cashier& c) { return c.Host().AssignCustomer(c.Receipt(), customer); }};
}
Step RemoveCustomer() {
  return {"remove the customer", [](Cashier& c) { return c.Host().RemoveCustomer(c.Receipt()); }};
}
Step Scan(const char* upc, int64_t qty) {
  return {std::string("scan ") + upc + " x" + std::to_string(qty),
          [upc, qty](Cashier& c) { return c.Host().Scan(c.Receipt(), upc, hostsim::Value(qty)); }};
}
Step Qty(size_t line, int64_t qty) {
  return {"line " + std::to_string(line) + " to quantity " + std::to_string(qty),
          [line, qty](Cashier& c) {
            return c.Host().ChangeLine(c.Receipt(), line, "Qty", hostsim::Value(qty));
          }};
}
Step Delete(size_t line) {
  return {"delete line " + std::to_string(line),
          [line](Cashier& c) { return c.Host().DeleteLine(c.Receipt(), line); }};
}
Step Hold() {
  return {"hold", [](Cashier& c) { return c.Host().Hold(c.Receipt()); }};
}
Step Recall() {
  return {"recall", [](Cashier& c) {
            const std::string held = c.Receipt();
            c.SetReceipt(held + "-recalled");
            return c.Host().ReopenHeld(c.Receipt(), held);
          }};
}
Step Save() {
  return {"save", [](Cashier& c) { return c.Host().Save(c.Receipt()); }};
}
// A save the module refuses, after which the cashier cancels the receipt (the next step).
Step RefusedSave() {
  return {"save (refused)", [](Cashier& c) { return !c.Host().Save(c.Receipt()); }};
}
// A fault the path itself needs, before its action.
Step ServiceFault(json rule) {
  return {"fault " + rule.dump(), [rule](Cashier& c) {
            hostsim::ServiceControl(c.Host().ServiceUrl()).Post("/faults", rule);
            return true;
          }};
}
Step Cancel() {
  return {"cancel", [](Cashier& c) { return c.Host().Cancel(c.Receipt()); }};
}
Step InvoiceType(int64_t type) {
  return {"invoice type " + std::to_string(type),
          [type](Cashier& c) { return c.Host().ChangeInvoiceType(c.Receipt(), type); }};
}
Step Configure() {
  return {"open and close the configuration", [](Cashier& c) { return c.Host().Configure(); }};
}
Step RefreshReceipt() {
  return {"Refresh Receipt", [](Cashier& c) {
            return c.Window("click",
                            {{"window", "frmKeltoReceiptMenu"}, {"control", "btnRefreshReceipt"}});
          }};
}
Step ChooseAndProcess(std::vector<std::pair<const char*, int>> items) {
  return {"choose and process", [items](Cashier& c) {
            std::vector<hostsim::ChosenItem> chosen;
            for (const auto& [sid, qty] : items) {
              chosen.push_back({"", std::string("<ITEM ITEM_SID=\"") + sid +
                                        "\" ITEM_POS=\"-999\" QTY=\"" + std::to_string(qty) +
                                        ".000000\"/>"});
            }
            return c.Host().ChooseAndProcess(c.Receipt(), chosen);
          }};
}
Step ClaimPointsReward(const char* title) {
  return {std::string("claim points reward ") + title, [title](Cashier& c) {
            return c.Window("click",
                            {{"window", "frmKeltoReceiptMenu"}, {"control", "btnPointsFlyout"}}) &&
                   c.Window("pick", {{"window", "frmReceiptPoints"},
                                     {"control", "grdPointsRewards"},
                                     {"item", title}}) &&
                   c.Window("click", {{"window", "frmReceiptPoints"}, {"control", "btnClaim"}}) &&
                   c.Window("click", {{"window", "frmReceiptPoints"}, {"control", "bbnClose"}});
          }};
}

// ---- The paths ------------------------------------------------------------------------------

struct Path {
  const char* name;
  std::vector<Step> setup;   // played without a fault
  std::vector<Step> action;  // the cashier's action under test: the fault is armed before it
  std::vector<Step> finish;  // played without a fault
  std::vector<std::string> requests;  // the kinds of request faulted, each made by the action
  std::set<std::string> stalls = {};  // those where a stall differs from a lost reply
};

// Alice's receipt with two dog food bags (punches) and paper towels (a rebate on the line).
std::vector<Step> AlicesReceipt() { return {Open(kAlice), Scan(kDogFood15, 2), Scan(kTowels, 1)}; }
// Bob's receipt completing his card, its free good taken, and paper towels with their rebate.
std::vector<Step> BobsRewards() {
  return {Open(kBob), Scan(kDogFood15, 3), Scan(kDogFood5, 1), Scan(kTowels, 1)};
}

const std::vector<Path>& Paths() {
  static const std::vector<Path> paths = {
      {"scan",
       {Open(kAlice)},
       {Scan(kDogFood15, 2), Scan(kTowels, 1)},
       {Save()},
       {"token", "addTransaction", "addOfferTransaction"},
       {"addTransaction"}},
      // A posting that is late may arrive after its line was taken back again.
      {"scan, then the lines deleted",
       {Open(kAlice)},
       {Scan(kDogFood15, 2), Scan(kTowels, 1), Delete(2), Delete(1)},
       {Save()},
       {"addTransaction", "addOfferTransaction"},
       {"addTransaction", "addOfferTransaction"}},
      {"quantity up",
       {Open(kAlice), Scan(kDogFood15, 1), Scan(kTissues, 1)},
       {Qty(1, 3), Qty(2, 2)},
       {Save()},
       {"addTransaction", "addOfferTransaction"}},
      {"quantity down",
       {Open(kAlice), Scan(kDogFood15, 3), Scan(kTissues, 2)},
       {Qty(1, 1), Qty(2, 1)},
       {Save()},
       {"removeTransaction", "removeOfferTransaction", "customerStatus"}},
      {"delete",
       {Open(kAlice), Scan(kDogFood15, 2), Scan(kTowels, 1), Scan(kTissues, 1)},
       {Delete(2), Delete(1)},
       {Save()},
       {"removeTransaction", "removeOfferTransaction"}},
      {"customer assigned",
       {OpenWalkIn(), Scan(kDogFood15, 2), Scan(kTowels, 1)},
       {Assign(kAlice)},
       {Save()},
       {"token", "customerStatus", "addTransaction", "addOfferTransaction"}},
      {"customer changed",
       AlicesReceipt(),
       {Assign(kBob)},
       {Save()},
       {"removeTransaction", "removeOfferTransaction", "customerStatus", "addTransaction",
        "addOfferTransaction"}},
      {"customer removed",
       AlicesReceipt(),
       {RemoveCustomer()},
       {Save()},
       {"removeTransaction", "removeOfferTransaction"}},
      {"hold",
       AlicesReceipt(),
       {Hold()},
       {Recall(), Save()},
       {"removeTransaction", "removeOfferTransaction"}},
      {"recall",
       {Open(kAlice), Scan(kDogFood15, 2), Scan(kTowels, 1), Hold()},
       {Recall()},
       {Save()},
       {"token", "customerStatus", "addTransaction", "addOfferTransaction"}},
      {"cancel", AlicesReceipt(), {Cancel()}, {}, {"removeTransaction", "removeOfferTransaction"}},
      {"save",
       BobsRewards(),
       {Save()},
       {},
       {"addRedemption", "addOfferRedemption", "addPointsByDollar"},
       {"addRedemption", "addPointsByDollar"}},
      {"save with a points reward",
       {Open(kAlice), Scan(kDogFood15, 1), ClaimPointsReward("Free gift mug")},
       {Save()},
       {},
       {"redeemPoints"},
       {"redeemPoints"}},
      {"cancel after a refused save",
       [] {
         // The rebate's redemption refused as expired: the save stops after the free good's.
         std::vector<Step> s = BobsRewards();
         s.push_back(ServiceFault({{"resource", "addOfferRedemption"},
                                   {"kind", "status"},
                                   {"status", 745},
                                   {"times", 1}}));
         s.push_back(RefusedSave());
         return s;
       }(),
       {Cancel()},
       {},
       {"removeRedemption", "removeTransaction", "removeOfferTransaction"}},
      {"Refresh Receipt",
       AlicesReceipt(),
       {RefreshReceipt()},
       {Save()},
       {"removeTransaction", "removeOfferTransaction", "addTransaction", "addOfferTransaction"},
       {"removeTransaction", "removeOfferTransaction"}},
      {"choose-and-process",
       {Open(kAlice), Scan(kDogFood15, 1)},
       {ChooseAndProcess({{"11002", 2}, {"11005", 1}})},
       {Save()},
       {"removeTransaction", "addTransaction", "addOfferTransaction"},
       {"removeTransaction"}},
      {"sale to return and back",
       AlicesReceipt(),
       {InvoiceType(2), InvoiceType(0)},
       {Save()},
       {"removeTransaction", "removeOfferTransaction"}},
      {"configuration closed",
       AlicesReceipt(),
       {Configure()},
       {Save()},
       {"removeTransaction", "removeOfferTransaction"}},
  };
  return paths;
}

// ---- What the cashier was told --------------------------------------------------------------

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whether a message names a difference in this program: the program's kind, its items, or
// the receipt's loyalty activity as a whole.
bool Names(const std::string& message, const std::string& program) {
  const std::string m = Lower(message);
  if (m.find("this receipt's loyalty activity") != std::string::npos) return true;
  std::vector<const char*> words;
  if (program.rfind("FB", 0) == 0) words = {"frequent buyer", "punch", "dog food"};
  if (program.rfind("OF", 0) == 0) words = {"offer", "rebate", "paper towels", "tissues"};
  if (program == "points") words = {"point"};
  for (const char* w : words) {
    if (m.find(w) != std::string::npos) return true;
  }
  return false;
}

// ---- Playing ----------------------------------------------------------------------------------

// A line of a saved receipt.
struct SavedLine {
  std::string upc;
  double qty = 0;
  double price = 0;
  std::string Text() const {
    char text[64];
    std::snprintf(text, sizeof text, "%s %g x %.2f", upc.c_str(), qty, price);
    return text;
  }
  bool operator==(const SavedLine&) const = default;
};

// The points per dollar the receipt's total earns: whole points, toward zero.
long PointsOfTotal(const std::vector<SavedLine>& lines) {
  double total = 0;
  for (const SavedLine& l : lines) total += l.qty * l.price;
  return static_cast<long>(total + 1e-6);
}

// The program whose reward a line of this item can carry.
const char* ProgramOfItem(const std::string& upc) {
  if (upc == kDogFood15 || upc == kDogFood5) return "FB1";
  if (upc == kTowels) return "OF-REB";
  if (upc == kTissues) return "OF-SPRING-A";
  return "points";  // the gift mug, the points reward item
}

std::vector<Difference> LineDifferences(const std::vector<SavedLine>& reference,
                                        const std::vector<SavedLine>& got) {
  std::vector<Difference> out;
  for (size_t i = 0; i < std::max(reference.size(), got.size()); ++i) {
    const SavedLine* r = i < reference.size() ? &reference[i] : nullptr;
    const SavedLine* g = i < got.size() ? &got[i] : nullptr;
    if (r != nullptr && g != nullptr && *r == *g) continue;
    const std::string key = std::string("receipt ") + ProgramOfItem((r != nullptr ? r : g)->upc) +
                            " line " + std::to_string(i + 1);
    out.push_back({key, key + ": " + (r != nullptr ? r->Text() : "none") + " without the fault, " +
                            (g != nullptr ? g->Text() : "none") + " here"});
  }
  return out;
}

struct Reference {
  ServiceAccount account;                // at the end
  std::vector<SavedLine> lines;          // of the receipt as saved; none when cancelled
  std::map<std::string, long> highest;   // every count's highest on the way
  std::set<std::string> dialogs;         // what the cashier sees without a fault
  std::map<std::string, long> requests;  // made by the action
};

struct Cell {
  std::string verdict;  // exact, shown, FAIL
  std::vector<std::string> why;
};

// What the service and the receipt ended with after a cell.
struct Ended {
  ServiceAccount account;
  std::vector<SavedLine> lines;
};

// Never twice; equal to the receipt's account, or every difference named in a message the
// cashier saw (told: the dialogs the fault-free receipt does not show).
void Judge(const Reference& ref, const Ended& got, const std::vector<std::string>& told,
           Cell& cell) {
  for (const auto& [key, n] : got.account.counts) {
    const auto high = ref.highest.find(key);
    const long most = high == ref.highest.end() ? 0 : high->second;
    if (n > most) {
      cell.why.push_back("twice: " + key + " " + std::to_string(n) + ", never above " +
                         std::to_string(most) + " without the fault");
    }
  }
  std::vector<Difference> differences = Differences(ref.account, got.account);
  // A reward line that left at full price earns the points of its price: the balance follows
  // the receipt as it was saved, the reward's own difference is what must be told.
  std::erase_if(differences, [&](const Difference& d) {
    if (!d.key.ends_with("points balance")) return false;
    const double moved =
        std::stod(got.account.others.at(d.key)) - std::stod(ref.account.others.at(d.key));
    return std::lround(moved) == PointsOfTotal(got.lines) - PointsOfTotal(ref.lines);
  });
  // A line at another price than without the fault is a reward given or taken away at the
  // register: it must be the service's difference too, and told.
  for (const Difference& d : LineDifferences(ref.lines, got.lines)) differences.push_back(d);
  for (const Difference& d : differences) {
    const bool named = std::any_of(
        told.begin(), told.end(), [&](const std::string& t) { return Names(t, ProgramOf(d.key)); });
    if (!named) cell.why.push_back("not told: " + d.text);
  }
  cell.verdict = !cell.why.empty() ? "FAIL" : differences.empty() ? "exact" : "shown";
}

class PluginFaultMatrixTest : public ::testing::TestWithParam<size_t> {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();

  static json Control(const std::string& method, const std::string& path, const json& body = {}) {
    hostsim::ServiceControl control(url_);
    return method == "GET" ? control.Get(path) : control.Post(path, body);
  }
  static ServiceAccount Account() { return AccountOf(Control("GET", "/state")); }
  long FaultsMet() { return Control("GET", "/counters")["faults_applied"].get<long>(); }

  Reference PlayReference(const Path& p);
  Cell PlayCell(const Path& p, const std::string& request, const Fault& f, const Reference& ref);
  // Plays steps; a step the host refused (a plug-in vetoed it) or one that kept the host too long
  // goes into why, a refusal into refused instead when given.
  static void Play(const std::vector<Step>& steps, std::vector<std::string>* why,
                   std::vector<std::string>* refused = nullptr,
                   std::vector<ServiceAccount>* snapshots = nullptr);
  // A receipt whose save was refused under the fault is saved again once the service is back,
  // as the cashier is asked to; when that is refused too, the cashier gives up and cancels it.
  static void SaveIfStillOpen(std::vector<std::string>* why);
  void StartReceipt();
  // Waits until the module's outbox has nothing waiting; false when time ran out.
  static bool OutboxSent();
  static void PrintTable();
  // The lines of the receipt as it was saved; none when it is still open or was cancelled.
  static std::vector<SavedLine> SavedLines();

  static std::unique_ptr<sim_test::SimProcess> sim_;
  static std::string url_;
  static std::string settings_path_;
  static std::stringstream transcript_;
  static std::unique_ptr<hostsim::Session> session_;
  static std::unique_ptr<Cashier> cashier_;
  static int receipts_;
  // path -> request -> fault -> verdict
  static std::map<std::string, std::map<std::string, std::map<std::string, std::string>>> table_;
  static Clock::time_point started_;
};

std::unique_ptr<sim_test::SimProcess> PluginFaultMatrixTest::sim_;
std::string PluginFaultMatrixTest::url_;
std::string PluginFaultMatrixTest::settings_path_;
std::stringstream PluginFaultMatrixTest::transcript_;
std::unique_ptr<hostsim::Session> PluginFaultMatrixTest::session_;
std::unique_ptr<Cashier> PluginFaultMatrixTest::cashier_;
int PluginFaultMatrixTest::receipts_ = 0;
std::map<std::string, std::map<std::string, std::map<std::string, std::string>>>
    PluginFaultMatrixTest::table_;
Clock::time_point PluginFaultMatrixTest::started_;

const char kStore[] = R"({"001": {
  "StoreEnabled": true, "Username": "store001", "Password": "Demo001!",
  "FrequentBuyerEnabled": true, "OffersEnabled": true, "PointsEnabled": true,
  "RProRewardItemDiscountType": "Kelto Loyalty", "PointsItemSID": "17999",
  "RProItemUPCLength": 13, "RProItemUPCPrependZeros": true,
  "RProCustCityFieldName": "Address 2", "RProCustStateFieldName": "Address 2",
  "RProCustPhoneFieldName": "Phone 1", "DebugLogging": true, "Default": true,
  "AutoReceiptMenu": true, "AutoLinkCustomers": true}})";

void PluginFaultMatrixTest::SetUpTestSuite() {
  started_ = Clock::now();
  sim_ = std::make_unique<sim_test::SimProcess>();
  url_ = "http://127.0.0.1:" + std::to_string(sim_->port()) + "/api/json";
  // The module reads its settings once per process: the shorter time-out goes in before it
  // loads. host-sim's own settings file for the run keeps this member.
  settings_path_ =
      ::testing::TempDir() + "plugin_faults_settings_" + std::to_string(getpid()) + ".json";
  // An unreachable service is checked again soon, so that a stalled cell's outage is over
  // before the next cell; points whose request stalled are settled once it has arrived.
  std::ofstream(settings_path_) << json{
      {"RequestTimeoutMs", kTimeoutMs},
      {"OutageFirstCheckMs", 100},
      {"OutageLastCheckMs", 400},
      {"LateRequestGraceMs",
       kStallMs + 500}}.dump();
  setenv("KL_MODULE_SETTINGS", settings_path_.c_str(), 1);
  hostsim::SessionOptions options;
  options.module_path = KL_MODULE_PATH;
  options.seed_path = HOSTSIM_SEED_SQL;
  options.service_url = url_;
  options.store_settings = {kStore};
  options.trace_plugin_calls = false;
  session_ = std::make_unique<hostsim::Session>(options, transcript_);
  ASSERT_NE(session_->Automation(), nullptr);
  cashier_ = std::make_unique<Cashier>(*session_);
  // The store's first receipt also reads the store's item and offers lists, which later
  // receipts share: that is not any path's to make.
  cashier_->SetReceipt("first");
  std::vector<std::string> why;
  Play(AlicesReceipt(), &why);
  Play({Save()}, &why);
  for (const std::string& w : why) ADD_FAILURE() << "the store's first receipt: " << w;
}

void PluginFaultMatrixTest::TearDownTestSuite() {
  PrintTable();
  cashier_.reset();
  session_.reset();
  sim_.reset();
  std::remove(settings_path_.c_str());
}

bool PluginFaultMatrixTest::OutboxSent() {
  const auto deadline = Clock::now() + std::chrono::seconds(15);
  while (!kl::TOutbox(session_->OutboxFolder()).Read().Waiting.empty()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return true;
}

void PluginFaultMatrixTest::StartReceipt() {
  Control("POST", "/reset");
  cashier_->SetReceipt("r" + std::to_string(++receipts_));
  cashier_->TakeDialogs();
  cashier_->TakeStrangeWindows();
  transcript_.str("");
}

void PluginFaultMatrixTest::Play(const std::vector<Step>& steps, std::vector<std::string>* why,
                                 std::vector<std::string>* refused,
                                 std::vector<ServiceAccount>* snapshots) {
  for (const Step& s : steps) {
    const auto start = Clock::now();
    bool done = false;
    try {
      done = s.run(*cashier_);
    } catch (const std::exception& e) {
      why->push_back(s.what + ": " + e.what());
    }
    // The host's message loop runs between the cashier's actions.
    session_->Automation()->ProcessPosted();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!done) (refused != nullptr ? refused : why)->push_back(s.what + " was refused");
    if (seconds > kLongestStepSeconds) {
      why->push_back(s.what + " kept the host " + std::to_string(seconds) + " s");
    }
    if (snapshots != nullptr) snapshots->push_back(Account());
  }
}

void PluginFaultMatrixTest::SaveIfStillOpen(std::vector<std::string>* why) {
  if (session_->OpenReceiptObject(cashier_->Receipt()) == nullptr) return;
  std::vector<std::string> refused;
  Play({Save()}, why, &refused);
  if (!refused.empty()) Play({Cancel()}, why);
}

std::map<std::string, long> RequestsBetween(const json& before, const json& after) {
  std::map<std::string, long> made;
  for (const auto& [resource, n] : after["requests"].items()) {
    const long earlier = before["requests"].value(resource, 0L);
    if (n.get<long>() > earlier) made[resource] = n.get<long>() - earlier;
  }
  return made;
}

Reference PluginFaultMatrixTest::PlayReference(const Path& p) {
  StartReceipt();
  Reference ref;
  std::vector<ServiceAccount> snapshots = {Account()};
  std::vector<std::string> why;
  Play(p.setup, &why, nullptr, &snapshots);
  const json before = Control("GET", "/counters");
  Play(p.action, &why, nullptr, &snapshots);
  ref.requests = RequestsBetween(before, Control("GET", "/counters"));
  Play(p.finish, &why, nullptr, &snapshots);
  ref.account = snapshots.back();
  ref.lines = SavedLines();
  ref.highest = HighWater(snapshots);
  for (const std::string& d : cashier_->TakeDialogs()) ref.dialogs.insert(d);
  for (const std::string& w : cashier_->TakeStrangeWindows()) why.push_back("window " + w);
  for (const std::string& w : why) ADD_FAILURE() << p.name << " without a fault: " << w;
  return ref;
}

// Wrong setup steps before the action are the harness's; they are not the module's to answer.
Cell PluginFaultMatrixTest::PlayCell(const Path& p, const std::string& request, const Fault& f,
                                     const Reference& ref) {
  StartReceipt();
  Cell cell;
  std::vector<std::string> setup_why;
  Play(p.setup, &setup_why);
  const long met_before = FaultsMet();
  json rule = f.rule;
  rule["resource"] = request;
  rule["times"] = f.lasting ? -1 : 1;
  Control("POST", "/faults", rule);
  // An action that makes no token request of its own meets one when its token expires.
  if (request == "token" && ref.requests.count("token") == 0) Control("POST", "/tokens/expire");
  const auto armed = Clock::now();
  std::vector<std::string> refused;  // the module's own answer to the fault, not a failure
  Play(p.action, &cell.why, &refused);
  const long met = FaultsMet() - met_before;
  Control("POST", "/faults/clear");
  Play(p.finish, &cell.why, &refused);
  SaveIfStillOpen(&cell.why);
  // A stalled request is carried out after the module gave up on it: its effect belongs to
  // this cell, and must not land in the next.
  if (IsStall(f)) std::this_thread::sleep_until(armed + std::chrono::milliseconds(kStallMs + 300));
  // What the saved receipt left in the outbox counts once it is sent.
  if (!OutboxSent()) cell.why.push_back("the outbox was not sent within 15 s");
  const ServiceAccount got = Account();
  const std::vector<SavedLine> lines = SavedLines();

  for (const std::string& w : setup_why) cell.why.push_back("setup: " + w);
  if (met < 1 || (met > 1 && !f.lasting)) {
    cell.why.push_back("the action met the fault " + std::to_string(met) + " times");
  }
  for (const std::string& w : cashier_->TakeStrangeWindows()) cell.why.push_back("window " + w);
  std::vector<std::string> told;
  for (const std::string& d : cashier_->TakeDialogs()) {
    if (ref.dialogs.count(d) == 0) told.push_back(d);
  }
  Judge(ref, {got, lines}, told, cell);
  for (const std::string& r : refused) cell.why.push_back("note: " + r);
  for (const std::string& t : told) cell.why.push_back("told: " + t);
  return cell;
}

TEST_P(PluginFaultMatrixTest, EveryRequestOfTheActionUnderEveryFault) {
  const Path& p = Paths()[GetParam()];
  const Reference ref = PlayReference(p);
  for (const std::string& request : p.requests) {
    // A token is asked for again after the old one expired (see PlayCell).
    EXPECT_TRUE(ref.requests.count(request) != 0 || request == "token")
        << p.name << ": the action makes no " << request << " request";
  }
  std::string made;
  for (const auto& [resource, n] : ref.requests) made += " " + resource + "=" + std::to_string(n);
  std::cout << p.name << ": the action makes" << made << "\n";
  for (const std::string& request : p.requests) {
    for (const Fault& f : Faults()) {
      if (IsStall(f) && p.stalls.count(request) == 0) continue;
      if (request == "token" && f.rule["kind"] == "status") continue;
      SCOPED_TRACE(std::string(p.name) + ", " + f.name + " on " + request);
      const Cell cell = PlayCell(p, request, f, ref);
      table_[p.name][request][f.name] = cell.verdict;
      if (cell.verdict == "FAIL") {
        std::string text;
        for (const std::string& w : cell.why) text += "\n  " + w;
        ADD_FAILURE() << p.name << ", " << f.name << " on " << request << ":" << text
                      << "\n---- what the host saw ----\n"
                      << transcript_.str();
      }
    }
  }
}

std::string PathName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name;
  for (char c : std::string(Paths()[info.param].name)) {
    if (std::isalnum(static_cast<unsigned char>(c))) name += c;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Paths, PluginFaultMatrixTest, ::testing::Range<size_t>(0, Paths().size()),
                         PathName);

std::vector<SavedLine> PluginFaultMatrixTest::SavedLines() {
  // Every path ends its receipt saved as a sale or cancelled (gone from the host).
  if (session_->OpenReceiptObject(cashier_->Receipt()) != nullptr) return {};
  std::vector<hostsim::Record> records;
  try {
    records = session_->ReceiptLines(cashier_->Receipt());
  } catch (const std::exception&) {
    return {};
  }
  std::vector<SavedLine> lines;
  for (const hostsim::Record& r : records) {
    lines.push_back({hostsim::ToText(r.values.at("UPC")), hostsim::ToDouble(r.values.at("Qty")),
                     hostsim::ToDouble(r.values.at("Price"))});
  }
  return lines;
}

void PluginFaultMatrixTest::PrintTable() {
  std::ostringstream out;
  out << "| path | request |";
  for (const Fault& f : Faults()) out << ' ' << f.name << " |";
  out << "\n|---|---|";
  for (size_t i = 0; i < Faults().size(); ++i) out << "---|";
  out << '\n';
  int cells = 0, passing = 0;
  for (const Path& p : Paths()) {
    for (const std::string& request : p.requests) {
      out << "| " << p.name << " | " << request << " |";
      for (const Fault& f : Faults()) {
        const auto& row = table_[p.name][request];
        const auto it = row.find(f.name);
        out << ' ' << (it == row.end() ? "–" : it->second) << " |";
        if (it == row.end()) continue;
        ++cells;
        if (it->second != "FAIL") ++passing;
      }
      out << '\n';
    }
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
  out << "\ncells passing: " << passing << " / " << cells << " (" << static_cast<int>(seconds)
      << " s)\n";
  std::cout << out.str();
}

}  // namespace
}  // namespace plugin_faults
