// host-sim: the POS host simulator. Loads the plug-in module like the host does and plays a
// scenario of cashier actions against it.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "scenario.h"

namespace {

constexpr const char* kUsage =
    "usage: host-sim --scenario FILE --module PATH [--database FILE] [--seed FILE]\n"
    "                [--db-user NAME] [--db-password WORD] [--service URL] [--stores FILE]\n"
    "                [--plain-values] [--quiet] [--wine-host EXE] [--screenshots DIR]\n"
    "\n"
    "Plays a scenario of cashier actions against the plug-in module, as the POS host does.\n"
    "  --scenario FILE     the scenario (JSON) to play\n"
    "  --module PATH       the module's shared library; a .dll is played under Wine\n"
    "  --database FILE     a SQLite file to use (one without tables is seeded)\n"
    "  --seed FILE         the seed script\n"
    "  --db-user NAME, --db-password WORD\n"
    "                      the plug-in database account the host accepts\n"
    "  --service URL       the loyalty service (e.g. loyalty-sim's "
    "http://127.0.0.1:PORT/api/json)\n"
    "                      the module uses, through a module settings file made for the run\n"
    "  --stores FILE       stores' loyalty settings (JSON, as a scenario's \"stores\")\n"
    "  --plain-values      answer money as doubles, large numbers and dates as texts\n"
    "  --quiet             print the actions and receipts, not every plug-in call\n"
    "  --wine-host EXE     host-sim-wine.exe, which loads a .dll module under Wine\n"
    "                      (default: the win64 build's, beside the DLL's build folder)\n"
    "  --screenshots DIR   save a screenshot (BMP) of each window a .dll module opens\n"
    "  --help              show this text\n"
    "\n"
    "Exit code: 0 every expectation met, 1 one was not, 2 host-sim could not run.\n";

// The same text goes to standard output for --help, which exits with 0; here it goes to standard
// error, as the callers then return 2.
void Usage() { std::cerr << kUsage; }

}  // namespace

int main(int argc, char** argv) {
  hostsim::SessionOptions options;
  // Set before the arguments are read, so that --seed replaces it.
  options.seed_path = HOSTSIM_DEFAULT_SEED;
  std::string scenario;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the value after the current option and moves the shared index past it, so the loop
    // does not read the value as an option. With "--seed a.sql --quiet", i goes from 1 to 2 here
    // and the loop goes on at 3. The next argument is taken as it stands, even if it begins with
    // dashes.
    const auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    try {
      // Arguments are handled from left to right, so help ends the run at once, but an unknown
      // option before it is reported first.
      if (arg == "--help" || arg == "-h") {
        std::cout << kUsage;
        return 0;
      }
      // An option given twice keeps its last value, except --stores, which adds one more settings
      // text each time. That file is read right here, so an exception from reading it ends in the
      // handler below like a wrong option.
      if (arg == "--scenario")
        scenario = next();
      else if (arg == "--module")
        options.module_path = next();
      else if (arg == "--database")
        options.database_path = next();
      else if (arg == "--seed")
        options.seed_path = next();
      else if (arg == "--db-user")
        options.account.user = next();
      else if (arg == "--db-password")
        options.account.password = next();
      else if (arg == "--service")
        options.service_url = next();
      else if (arg == "--stores")
        options.store_settings.push_back(hostsim::ReadTextFile(next()));
      else if (arg == "--plain-values")
        options.typing = hostsim::ValueTyping::kPlain;
      else if (arg == "--wine-host")
        options.module_options.wine_host = next();
      else if (arg == "--screenshots")
        options.module_options.screenshots = next();
      else if (arg == "--quiet")
        options.trace_plugin_calls = false;
      else
        throw std::invalid_argument("unknown option " + arg);
    } catch (const std::exception& e) {
      std::cerr << "host-sim: " << e.what() << "\n";
      Usage();
      return 2;
    }
  }
  // An empty value counts as a missing one, so --module "" also ends here.
  if (scenario.empty() || options.module_path.empty()) {
    Usage();
    return 2;
  }
  try {
    const hostsim::ScenarioResult result = hostsim::RunScenarioFile(scenario, options, std::cout);
    // A scenario that ran but missed an expectation gives 1. An exception means that it could not
    // be played to a result and gives 2, so a calling script can tell the two apart.
    return result.Passed() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "host-sim: " << e.what() << "\n";
    return 2;
  }
}
