// The cashier's wait per action at a store far from the service: the demo's receipt through a
// host-sim session against loyalty-sim, every request delayed by the same latency. For each
// action it reports the requests the service received meanwhile, the wall time, and the wall
// time in round trips, where a round trip is measured on the same service under the same
// latency. Before an action the service is let go quiet, so that what the module does in the
// background is not counted against the cashier; that wait and its requests are reported too.
//
// Two cells: "demo", the demo fixture; "large-store", the same receipt against a store whose
// account lists 50,000 more eligible items. There the module is started twice over the same
// folders and host database: the first start opens a receipt and lets the module settle, the
// second plays the receipt at once, without waiting before its first actions, as a cashier does
// when the first customer of the day is already at the till.
//
// What is asserted is the outcome, never the time: the dialogs the demo expects, its receipt
// lines and the service's state at the end. Exit code 0 when they all matched.
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_sim.h"
#include "service_control.h"
#include "service_expectations.h"
#include "session.h"
#include "value.h"
#include "work_folder.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- The demo's receipt ----------------------------------------------------------------------

// One cashier action of the demo, with the dialogs it is expected to bring up.
struct Action {
  std::string name;
  json step;
  std::vector<json> dialogs;
};

struct Demo {
  json stores;
  std::vector<std::string> dialog_answers;
  std::string store;
  std::vector<Action> actions;
  json receipt_check;  // the receipt's lines once saved
  json service_check;  // the service after the receipt
};

std::string ActionName(const json& step) {
  const std::string kind = step.at("action");
  if (kind == "open_receipt") return "open";
  if (kind == "assign_customer") {
    return "assign " + std::to_string(step.at("customer_id").get<long>());
  }
  if (kind == "scan") {
    return "scan " + step.at("upc").get<std::string>() + " x" +
           std::to_string(step.value("qty", 1));
  }
  return kind;
}

// The receipt as the demo scenario plays it: its cashier actions in order, and what it expects
// of the receipt and of the service once it is saved (the last of its service checks).
Demo ReadDemo(const std::string& path) {
  std::ifstream in(path);
  const json scenario = json::parse(in);
  Demo demo;
  demo.stores = scenario.at("stores");
  demo.dialog_answers = scenario.value("dialog_answers", std::vector<std::string>{});
  std::vector<json> dialogs;
  for (const json& step : scenario.at("steps")) {
    const std::string kind = step.at("action");
    if (kind == "expect_dialog") {
      dialogs.push_back(step);
    } else if (kind == "expect_receipt") {
      demo.receipt_check = step;
    } else if (kind == "expect_service") {
      demo.service_check = step;
    } else if (kind == "open_receipt" || kind == "assign_customer" || kind == "scan" ||
               kind == "save") {
      if (kind == "open_receipt") demo.store = step.at("store");
      demo.actions.push_back({ActionName(step), step, std::move(dialogs)});
      dialogs.clear();
    }
  }
  return demo;
}

bool Perform(hostsim::Session& session, const json& step) {
  const std::string kind = step.at("action");
  const std::string receipt = step.at("receipt");
  if (kind == "open_receipt") {
    return session.OpenReceipt(receipt, step.at("store").get<std::string>(),
                               step.value("invoice_type", 0));
  }
  if (kind == "assign_customer") {
    return session.AssignCustomer(receipt, step.at("customer_id").get<int64_t>());
  }
  if (kind == "scan") {
    return session.Scan(receipt, step.at("upc").get<std::string>(),
                        hostsim::Value(step.value("qty", int64_t{1})));
  }
  if (kind == "cancel") return session.Cancel(receipt);
  return session.Save(receipt);
}

// ---- The service's request counts --------------------------------------------------------------

using Requests = std::map<std::string, long>;

struct Counts {
  Requests requests;
  long in_progress = 0;
};

Counts ReadCounts(const hostsim::ServiceControl& service) {
  const json c = service.Get("/counters");
  return {c.at("requests").get<Requests>(), c.at("requests_in_progress").get<long>()};
}

Requests Added(const Requests& before, const Requests& after) {
  Requests added;
  for (const auto& [resource, n] : after) {
    const auto was = before.find(resource);
    const long delta = n - (was == before.end() ? 0 : was->second);
    if (delta != 0) added[resource] = delta;
  }
  return added;
}

std::string Describe(const Requests& requests) {
  std::string text;
  for (const auto& [resource, n] : requests) {
    text += (text.empty() ? "" : ", ") + resource + " " + std::to_string(n);
  }
  return text.empty() ? "-" : text;
}

// ---- Waiting for the module's background work -------------------------------------------------

// Quiet: no request being answered and the counts unchanged for this long. The module's
// background requests follow each other closely, so a pause this long means it is done.
constexpr auto kQuietFor = std::chrono::milliseconds(300);
constexpr auto kQuietCap = std::chrono::seconds(60);
constexpr auto kPoll = std::chrono::milliseconds(20);

struct Quiet {
  bool waited = false;
  bool reached = false;
  double busy_ms = 0;    // from the start of the wait to the last sign of activity
  double waited_ms = 0;  // the same and the quiet that followed
  Requests requests;     // received meanwhile
};

// The host's message loop runs meanwhile, as it does while the cashier is idle, so that work the
// module's windows posted to themselves goes on too.
Quiet WaitForQuiet(const hostsim::ServiceControl& service, hostsim::Session& session) {
  const auto start = Clock::now();
  const Counts first = ReadCounts(service);
  Counts last = first;
  auto active = start;
  for (;;) {
    if (session.Automation() != nullptr) session.Automation()->ProcessPosted();
    std::this_thread::sleep_for(kPoll);
    const Counts now = ReadCounts(service);
    const auto at = Clock::now();
    if (now.in_progress != 0 || now.requests != last.requests) active = at;
    last = now;
    const bool reached = at - active >= kQuietFor;
    if (reached || at - start >= kQuietCap) {
      return {true, reached, Ms(active - start), Ms(at - start),
              Added(first.requests, now.requests)};
    }
  }
}

json QuietJson(const Quiet& q) {
  if (!q.waited) return nullptr;
  return {{"quiet", q.reached},
          {"busy_ms", q.busy_ms},
          {"waited_ms", q.waited_ms},
          {"requests", q.requests}};
}

// ---- One start of the module -------------------------------------------------------------------

// What a start of the module plays: a warm-up opens a receipt, lets the module settle and
// cancels it; otherwise the demo's receipt, its first `at_once` actions without the wait.
struct Run {
  std::string label;  // prefixed to its action names
  std::string service_url;
  std::string folder;  // the module's folders and the host's database, shared by every start
  bool warm_up = false;
  size_t at_once = 0;
};

hostsim::SessionOptions OptionsFor(const Run& run, const Demo& demo) {
  hostsim::SessionOptions o;
  o.module_path = KL_MODULE_PATH;
  o.seed_path = HOSTSIM_SEED;
  // A store's database outlives a restart of the POS; it is seeded only when new.
  o.database_path = run.folder + "/host.db";
  o.service_url = run.service_url;
  o.module_settings = {{"CacheFolder", run.folder + "/cache"},
                       {"OutboxFolder", run.folder + "/outbox"}};
  o.store_settings = {demo.stores.dump()};
  o.dialog_answers = demo.dialog_answers;
  o.trace_plugin_calls = false;
  return o;
}

class Player {
 public:
  Player(const Run& run, const Demo& demo, std::ostream& transcript)
      : run_(run), service_(run.service_url), session_(OptionsFor(run, demo), transcript) {}

  json Play(const Demo& demo) {
    if (run_.warm_up) {
      Act({"open", {{"action", "open_receipt"}, {"receipt", "warm-up"}, {"store", demo.store}}, {}},
          true);
      Act({"cancel", {{"action", "cancel"}, {"receipt", "warm-up"}}, {}}, true);
    } else {
      for (size_t i = 0; i < demo.actions.size(); ++i) Act(demo.actions[i], i >= run_.at_once);
    }
    const Quiet after = WaitForQuiet(service_, session_);
    if (!run_.warm_up) Check(demo);
    json quiet = QuietJson(after);
    quiet["after"] = run_.warm_up ? "the first start" : "the receipt";
    return {{"actions", actions_}, {"quiet_after", quiet}, {"failures", failures_}};
  }

 private:
  void Act(const Action& action, bool wait) {
    const Quiet quiet = wait ? WaitForQuiet(service_, session_) : Quiet{};
    for (const json& d : action.dialogs) {
      session_.Dialogs().Expect(d.at("text").get<std::string>(), d.at("answer").get<std::string>());
    }
    const Counts before = ReadCounts(service_);
    const auto start = Clock::now();
    const bool done = Perform(session_, action.step);
    const double wall_ms = Ms(Clock::now() - start);
    const Counts after = ReadCounts(service_);
    if (session_.Automation() != nullptr) session_.Automation()->ProcessPosted();
    const std::string name = run_.label + action.name;
    for (const std::string& f : session_.Dialogs().EndStep(name)) failures_.push_back(f);
    if (!done) failures_.push_back(name + " was refused");
    actions_.push_back({{"name", name},
                        {"requests", Added(before.requests, after.requests)},
                        {"wall_ms", wall_ms},
                        {"quiet_before", QuietJson(quiet)}});
  }

  void Check(const Demo& demo) {
    CheckLines(demo.receipt_check);
    const json dump = service_.Get("/state");
    for (const hostsim::ServiceCheck& c : hostsim::CheckServiceState(dump, demo.service_check)) {
      if (!c.met) failures_.push_back("service: " + c.what);
    }
  }

  // The saved receipt's lines against the demo's: item, quantity, price, discount and reason.
  void CheckLines(const json& want) {
    const std::string receipt = want.at("receipt");
    const std::vector<hostsim::Record> lines = session_.ReceiptLines(receipt);
    const json& wanted = want.at("lines");
    if (lines.size() != wanted.size()) {
      failures_.push_back("receipt " + receipt + " has " + std::to_string(lines.size()) +
                          " lines, the demo's " + std::to_string(wanted.size()));
      return;
    }
    double subtotal = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      CheckLine("receipt " + receipt + " line " + std::to_string(i + 1), wanted[i], lines[i]);
      subtotal += Number(lines[i], "Qty") * Number(lines[i], "Price");
    }
    if (want.contains("subtotal") &&
        std::fabs(subtotal - want["subtotal"].get<double>()) >= 0.005) {
      failures_.push_back("receipt " + receipt + " subtotal " + std::to_string(subtotal) +
                          ", the demo's " + want["subtotal"].dump());
    }
  }

  static double Number(const hostsim::Record& line, const char* attribute) {
    const auto it = line.values.find(attribute);
    return it == line.values.end() ? 0 : hostsim::ToDouble(it->second);
  }
  static std::string Text(const hostsim::Record& line, const char* attribute) {
    const auto it = line.values.find(attribute);
    return it == line.values.end() ? "" : hostsim::ToText(it->second);
  }

  void CheckLine(const std::string& where, const json& want, const hostsim::Record& line) {
    const auto differs = [&](const char* what, const std::string& held, const std::string& wanted) {
      failures_.push_back(where + " " + what + " " + held + ", the demo's " + wanted);
    };
    if (want.contains("upc") && Text(line, "UPC") != want["upc"].get<std::string>()) {
      differs("UPC", Text(line, "UPC"), want["upc"].get<std::string>());
    }
    for (const auto& [key, attribute] :
         {std::pair{"qty", "Qty"}, {"price", "Price"}, {"disc_amt", "Disc Amt"}}) {
      if (want.contains(key) &&
          std::fabs(Number(line, attribute) - want[key].get<double>()) >= 0.005) {
        differs(attribute, Text(line, attribute), want[key].dump());
      }
    }
    const std::string reason = want.contains("reason") && want["reason"].is_string()
                                   ? want["reason"].get<std::string>()
                                   : want.value("reason", json()).dump();
    if (want.contains("reason") && Text(line, "Discount Reason Id") != reason) {
      differs("discount reason", Text(line, "Discount Reason Id"), reason);
    }
  }

  const Run& run_;
  hostsim::ServiceControl service_;
  hostsim::Session session_;
  json actions_ = json::array();
  std::vector<std::string> failures_;
};

// A start of the module in a process of its own: a module loaded earlier in this process might
// keep what it learnt in its statics, and a restart is what is measured. This process never
// loads the module, so a fork of it starts clean. The result comes back as a JSON file.
json InFreshProcess(const Run& run, const Demo& demo) {
  const std::string result = run.folder + "/result.json";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    std::stringstream transcript;
    json r;
    try {
      Player player(run, demo, transcript);
      r = player.Play(demo);
    } catch (const std::exception& e) {
      r = {{"failures", {std::string("the run stopped: ") + e.what()}}};
    }
    if (!r["failures"].empty()) std::cerr << "---- what the host saw ----\n" << transcript.str();
    std::ofstream(result) << r.dump();
    std::fflush(nullptr);
    // A normal exit, as a host's: the module's shutdown at exit lets its background work
    // finish (the store's kept copies). The simulator is a local of the parent's and stays.
    std::exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  json r = json::parse(std::ifstream(result), nullptr, false);
  std::filesystem::remove(result);
  if (!WIFEXITED(status) || r.is_discarded()) {
    return {{"failures", {run.label + "the module's process ended without a result"}}};
  }
  return r;
}

// ---- The cells -------------------------------------------------------------------------------

constexpr int kLargeStoreItems = 50'000;
// After a restart the receipt's first actions (open, assign, the first scan) come at once.
constexpr size_t kActionsAtOnce = 3;
// The round trip is the median of this many.
constexpr int kRttSamples = 7;

// The demo fixture and `extra` generated items beside its own, every one counting toward FB1,
// every fifth also earning the OF-REB rebate; the demo's items, programs and customers stay as
// they are, so the receipt plays the same.
std::string WriteLargeFixture(const std::string& folder, int extra) {
  std::ifstream in(LOYALTY_SIM_FIXTURE);
  json fixture = json::parse(in);
  json& fb1 = *std::find_if(fixture["frequent_buyer_programs"].begin(),
                            fixture["frequent_buyer_programs"].end(),
                            [](const json& p) { return p["id"] == "FB1"; });
  json& rebate = *std::find_if(fixture["offer_programs"].begin(), fixture["offer_programs"].end(),
                               [](const json& p) { return p["id"] == "OF-REB"; });
  for (int i = 0; i < extra; ++i) {
    const std::string code = std::to_string(400000000000LL + i * 7LL);
    fixture["items"].push_back({{"kelto_item_id", "G" + std::to_string(i)},
                                {"item_code", code},
                                {"item_description", "Generated item number " + std::to_string(i)},
                                {"kelto_mfg_id", i % 2 == 0 ? "M100" : "M200"}});
    fb1["purchase_items"].push_back(code);
    if (i % 5 == 0) rebate["purchase_items"][code] = 0.75;
  }
  const std::string path = folder + "/fixture.json";
  std::ofstream(path) << fixture.dump();
  return path;
}

// The round trip of a request the service turns down at once: a token asked for with a password
// no store has. It meets the same latency as every API request and changes nothing.
double MeasureRtt(int port) {
  httplib::Client client("127.0.0.1", port);
  const httplib::Params params = {{"username", "rtt-probe"},
                                  {"password", "not-a-password"},
                                  {"grant_type", "password"},
                                  {"client_id", hostsim::kSimClientId}};
  std::vector<double> ms;
  for (int i = 0; i < kRttSamples; ++i) {
    const auto start = Clock::now();
    const auto res = client.Get("/api/json/token", params, httplib::Headers{});
    if (!res) throw std::runtime_error("loyalty-sim did not answer the round-trip probe");
    ms.push_back(Ms(Clock::now() - start));
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

std::string MakeFolder() {
  std::string folder = "/tmp/kl_cashier_wait.XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot make " + folder);
  std::filesystem::create_directory(folder + "/cache");
  std::filesystem::create_directory(folder + "/outbox");
  return folder;
}

struct Options {
  std::string cell = "all";
  int latency_ms = 80;
  std::string json_path;
};

// One cell: its own loyalty-sim, the latency in force, the round trip, the starts of the module.
json PlayCell(const std::string& cell, const Options& o, const Demo& demo) {
  const std::string folder = MakeFolder();
  const bool large = cell == "large-store";
  bench::Sim sim(large ? WriteLargeFixture(folder, kLargeStoreItems) : LOYALTY_SIM_FIXTURE);
  const hostsim::ServiceControl control(sim.BaseURL());
  if (o.latency_ms > 0) {
    control.Post("/faults", {{"resource", "*"}, {"kind", "latency"}, {"latency_ms", o.latency_ms}});
  }
  const double rtt = MeasureRtt(sim.port());
  std::vector<json> runs;
  if (large) {
    runs.push_back(InFreshProcess({"first start: ", sim.BaseURL(), folder, true, 0}, demo));
    runs.push_back(InFreshProcess({"", sim.BaseURL(), folder, false, kActionsAtOnce}, demo));
  } else {
    runs.push_back(InFreshProcess({"", sim.BaseURL(), folder, false, 0}, demo));
  }
  std::filesystem::remove_all(folder);
  json result = {{"cell", cell},
                 {"latency_ms", o.latency_ms},
                 {"rtt_ms", rtt},
                 {"items", control.Get("/state").at("items").size()},
                 {"actions", json::array()},
                 {"quiet_after", json::array()},
                 {"failures", json::array()}};
  for (json& run : runs) {
    for (json& a : run.value("actions", json::array())) {
      a["rtt_ms"] = rtt;
      a["wall_over_rtt"] = rtt > 0 ? a["wall_ms"].get<double>() / rtt : 0.0;
      result["actions"].push_back(a);
    }
    result["quiet_after"].push_back(run.value("quiet_after", json()));
    for (const json& f : run["failures"]) result["failures"].push_back(f);
  }
  return result;
}

std::string QuietText(const json& q) {
  if (q.is_null()) return "not waited";
  char text[48];
  std::snprintf(text, sizeof text, "%s%.0f ms: ", q["quiet"].get<bool>() ? "" : "NOT QUIET ",
                q["busy_ms"].get<double>());
  return text + Describe(q["requests"].get<Requests>());
}

void PrintHeader(size_t width) {
  // "÷" takes two bytes and one column.
  std::printf("  %-12s %-26s %-*s %8s %7s   %s\n", "cell", "action", static_cast<int>(width),
              "requests", "wall ms", "÷RTT", "quiet before: busy ms, background requests");
}

void PrintRows(const json& cell, size_t width) {
  const std::string name = cell["cell"];
  for (const json& a : cell["actions"]) {
    std::printf("  %-12s %-26s %-*s %8.0f %6.1f   %s\n", name.c_str(),
                a["name"].get<std::string>().c_str(), static_cast<int>(width),
                Describe(a["requests"].get<Requests>()).c_str(), a["wall_ms"].get<double>(),
                a["wall_over_rtt"].get<double>(), QuietText(a["quiet_before"]).c_str());
  }
}

void PrintNotes(const json& cell) {
  std::printf("%s: %zu items in the service, latency %d ms, RTT %.1f ms\n",
              cell["cell"].get<std::string>().c_str(), cell["items"].get<size_t>(),
              cell["latency_ms"].get<int>(), cell["rtt_ms"].get<double>());
  for (const json& q : cell["quiet_after"]) {
    std::printf("  quiet after %s: %s\n", q.value("after", "").c_str(), QuietText(q).c_str());
  }
  for (const json& f : cell["failures"]) std::printf("  FAIL %s\n", f.get<std::string>().c_str());
}

int Usage(const char* why) {
  if (why != nullptr) std::cerr << why << "\n";
  std::cerr
      << "usage: kl_cashier_wait [--cell demo|large-store|all] [--latency-ms N] [--json FILE]\n"
         "  the demo's receipt against loyalty-sim with every request delayed N ms (80);\n"
         "  per cashier action the service's requests, the wall time and the wall time in\n"
         "  round trips; --json writes the figures to FILE\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // The module's log, outbox and kept copies go below the program's folder: a fresh one per run.
  if (const int code = bench::RunFromWorkFolder(argc, argv, "kl_cashier_wait"); code >= 0)
    return code;
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") return Usage(nullptr), 0;
    if (i + 1 >= argc) return Usage(("missing value for " + a).c_str());
    const std::string v = argv[++i];
    if (a == "--cell") {
      o.cell = v;
    } else if (a == "--latency-ms") {
      o.latency_ms = std::atoi(v.c_str());
    } else if (a == "--json") {
      o.json_path = v;
    } else {
      return Usage(("unknown option " + a).c_str());
    }
  }
  if (o.cell != "demo" && o.cell != "large-store" && o.cell != "all") {
    return Usage("--cell is demo, large-store or all");
  }
  if (o.latency_ms < 0) return Usage("--latency-ms is 0 or more");

  const Demo demo = ReadDemo(HOSTSIM_DEMO_SCENARIO);
  json results = {{"latency_ms", o.latency_ms}, {"cells", json::array()}};
  int failures = 0;
  for (const std::string cell : {"demo", "large-store"}) {
    if (o.cell != "all" && o.cell != cell) continue;
    std::fprintf(stderr, "playing the cell %s\n", cell.c_str());
    results["cells"].push_back(PlayCell(cell, o, demo));
    failures += static_cast<int>(results["cells"].back()["failures"].size());
  }
  size_t width = 8;
  for (const json& cell : results["cells"]) {
    for (const json& a : cell["actions"]) {
      width = std::max(width, Describe(a["requests"].get<Requests>()).size());
    }
  }
  PrintHeader(width);
  for (const json& cell : results["cells"]) PrintRows(cell, width);
  for (const json& cell : results["cells"]) PrintNotes(cell);
  if (!o.json_path.empty()) std::ofstream(o.json_path) << results.dump(2) << "\n";
  std::printf("%d differences from the demo\n", failures);
  return failures == 0 ? 0 : 1;
}
