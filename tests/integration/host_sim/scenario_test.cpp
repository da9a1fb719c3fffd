// The native module loaded through host-sim, as the host loads it: discovery, the eight
// plug-ins, receipts driven end to end, and the module's log beside the running program.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/path.h"
#include "module.h"
#include "scenario.h"
#include "session.h"
#include "sim_harness.h"

namespace hostsim::test {
namespace {

// Loads the native module into simulated host sessions and checks it through three channels: the
// values that session calls return, the transcript written to the out stream, and the lines the
// module adds to its monthly log file. Options() names the module and the seed script, and
// DemoOptions() adds the address of a loyalty service the test has started itself. A LogTail has
// to be made before the session or scenario it watches, since it notes where the log ends at that
// moment and later reads only what follows. The scenario tests replay the demo file, while the
// others drive a Session call by call.
SessionOptions Options() {
  SessionOptions o;
  o.module_path = KL_MODULE_PATH;
  o.seed_path = HOSTSIM_SEED_SQL;
  return o;
}

// The month is taken in local time on each call, so a run in March 2024 reads
// KeltoLoyalty_202403.log. The name has to agree with the file the module writes, or the log
// counts stay at zero.
std::string LogPath() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char month[16];
  std::strftime(month, sizeof month, "%Y%m", &local);
  return kl::HostExecutableFolder() + "Plugins/Logs/KeltoLoyalty_" + month + ".log";
}

// What the module logs from the moment it is made.
class LogTail {
 public:
  // Opening at the end makes tellg() the current size of the file. When there is no log yet the
  // start is 0, so everything in a log created later counts as new.
  LogTail() {
    std::ifstream in(LogPath(), std::ios::binary | std::ios::ate);
    start_ = in ? static_cast<std::streamoff>(in.tellg()) : 0;
  }
  // The file is opened again on each call, so lines written since the last call are seen. Binary
  // mode keeps the offset a plain byte position that matches the one noted at construction.
  std::string Text() const {
    std::ifstream in(LogPath(), std::ios::binary);
    in.seekg(start_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A needle also counts inside longer lines: "Preparing: Kelto Loyalty Receipt" is found in the
  // lines of the receipt item plug-ins too. Tests use such a common prefix to count a whole group
  // at once.
  size_t Count(const std::string& needle) const {
    const std::string text = Text();
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
      ++n;
    return n;
  }

 private:
  std::streamoff start_ = 0;
};

// The demo as scripts/demo plays it: beside a loyalty service of its own.
SessionOptions DemoOptions(const sim_test::SimProcess& sim) {
  SessionOptions o = Options();
  // The port is known only once the process runs, so the sim must be made before these options and
  // must outlive the run that uses them.
  o.service_url = "http://127.0.0.1:" + std::to_string(sim.port()) + "/api/json";
  return o;
}

TEST(ModuleThroughHostSim, DemoScenarioRunsEndToEnd) {
  sim_test::SimProcess sim;
  LogTail log;
  std::ostringstream out;
  const ScenarioResult result = RunScenarioFile(HOSTSIM_DEMO_SCENARIO, DemoOptions(sim), out);
  EXPECT_TRUE(result.Passed()) << out.str();
  EXPECT_EQ(0, result.refused) << out.str();
  // Keeps a scenario that checks nothing from counting as a pass.
  EXPECT_GT(result.expectations, 0);
  EXPECT_NE(std::string::npos, out.str().find("version 1.8.2, plug-in API 1.2.0, 8 plug-ins"));
  // Exactly one of each, so a plug-in prepared twice fails as surely as one never cleaned up.
  // Neither receipt name is contained in the other, so the counts do not mix.
  for (const char* line :
       {"Preparing: Kelto Loyalty Receipt Update", "Preparing: Kelto Loyalty Receipt Item Update",
        "Cleaning up: Kelto Loyalty Receipt Update",
        "Cleaning up: Kelto Loyalty Receipt Item Update"}) {
    EXPECT_EQ(1u, log.Count(line)) << line;
  }
}

// The host that answers money as doubles and identifiers and dates as texts: a receipt
// flow runs the same.
TEST(ModuleThroughHostSim, ReceiptFlowRunsWithPlainValues) {
  std::ifstream in(HOSTSIM_DEMO_SCENARIO);
  nlohmann::json scenario = nlohmann::json::parse(in);
  // The switch is set on the parsed copy, so both tests play the same demo file and differ in this
  // member alone.
  scenario["plain_values"] = true;
  sim_test::SimProcess sim;
  std::ostringstream out;
  const ScenarioResult result = RunScenarioText(scenario.dump(), DemoOptions(sim), out);
  EXPECT_TRUE(result.Passed()) << out.str();
  EXPECT_EQ(0, result.refused) << out.str();
  EXPECT_GT(result.expectations, 0);
  // Shows that the switch took effect; without this the test could pass by repeating the ordinary
  // demo.
  EXPECT_NE(std::string::npos, out.str().find("Values: plain")) << out.str();
}

TEST(ModuleThroughHostSim, EachOpenReceiptHasItsOwnSixPlugins) {
  LogTail log;
  std::ostringstream out;
  {
    // The inner scope ends the session before the last count, so clean-up done while the session
    // closes is included in it.
    Session session(Options(), out);
    ASSERT_EQ(8u, session.Module().Classes().size());
    ASSERT_TRUE(session.OpenReceipt("a", "001", 0));
    ASSERT_TRUE(session.OpenReceipt("b", "1", 0));
    EXPECT_TRUE(session.Scan("a", "012345678905", Value(int64_t{2})));
    EXPECT_TRUE(session.Scan("b", "012345678905", Value()));
    // Two open receipts with six plug-ins each give 12 prepared, and none may be cleaned up while
    // both are open.
    EXPECT_EQ(12u, log.Count("Preparing: Kelto Loyalty Receipt"));
    EXPECT_EQ(0u, log.Count("Cleaning up:"));
    EXPECT_TRUE(session.Save("a"));
    // Saving one receipt releases its own six and leaves those of the other alone.
    EXPECT_EQ(6u, log.Count("Cleaning up: Kelto Loyalty Receipt"));
    EXPECT_TRUE(session.Cancel("b"));
    // The same UPC is a different item in each subsidiary, at its own price.
    EXPECT_EQ("11001", ToText(session.ReceiptLines("a").at(0).values.at("Item_Sid")));
  }
  // The total is 6 for the saved receipt and 6 for the cancelled one. A plug-in cleaned up twice,
  // once with its receipt and again with the session, would push it past 12.
  EXPECT_EQ(12u, log.Count("Cleaning up: Kelto Loyalty Receipt"));
}

TEST(ModuleThroughHostSim, HeldReceiptComesBackWithItsLines) {
  std::ostringstream out;
  Session session(Options(), out);
  ASSERT_TRUE(session.OpenReceipt("r", "001", 0));
  ASSERT_TRUE(session.AssignCustomer("r", 1001));
  ASSERT_TRUE(session.Scan("r", "4006381333931", Value(int64_t{3})));
  ASSERT_TRUE(session.Hold("r"));
  EXPECT_NE(std::string::npos, out.str().find("HandleBOUIEvent(HOLDBUTTONCLICK) -> true"));
  // A held receipt is no longer open under its key. Reopening takes a new key first and then the
  // key it was held under.
  EXPECT_EQ(nullptr, session.FindReceipt("r"));
  ASSERT_TRUE(session.ReopenHeld("r2", "r"));
  ASSERT_NE(nullptr, session.FindReceipt("r2"));
  EXPECT_EQ(1, ToInt(session.FindReceipt("r2")->Get("Held")));
  EXPECT_EQ("5001001", ToText(session.FindReceipt("r2")->Get("Bill To Cust SID")));
  // The scan of quantity 3 is one line, not three, and comes back as one.
  EXPECT_EQ(1u, session.ReceiptLines("r2").size());
  // Removing the only line and saving shows that a reopened receipt can still be edited, and that
  // saving does not bring the line back.
  EXPECT_TRUE(session.DeleteLine("r2", 1));
  EXPECT_TRUE(session.Save("r2"));
  EXPECT_TRUE(session.ReceiptLines("r2").empty());
}

TEST(ModuleThroughHostSim, UnknownUpcLeavesNoLine) {
  std::ostringstream out;
  Session session(Options(), out);
  ASSERT_TRUE(session.OpenReceipt("r", "002", 0));
  EXPECT_FALSE(session.Scan("r", "999999999999", Value()));
  EXPECT_TRUE(session.ReceiptLines("r").empty());
  // The refused scan must also reach the item plug-in as a cancel, so the transcript is checked as
  // well as the empty receipt.
  EXPECT_NE(std::string::npos, out.str().find("Item Update .OnCancel"));
}

}  // namespace
}  // namespace hostsim::test

namespace hostsim {
namespace {

TEST(ModuleThroughHostSim, TheDevelopmentModuleLetsTheHostDriveItsWindows) {
  PluginModule module(KL_MODULE_PATH);
  // Fatal on null, because the next line calls through this pointer.
  ASSERT_NE(module.Automation(), nullptr);
  EXPECT_TRUE(module.Automation()->OpenWindows().empty());
}

}  // namespace
}  // namespace hostsim
