// host-sim: the POS host simulator. Loads the plug-in module like the host does and plays a
// scenario of cashier actions against it.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "scenario.h"

namespace {

void Usage() {
  std::cerr << "usage: host-sim --scenario FILE --module PATH [--database FILE] [--seed FILE]\n"
               "                [--db-user NAME] [--db-password WORD] [--plain-values] [--quiet]\n";
}

}  // namespace

int main(int argc, char** argv) {
  hostsim::SessionOptions options;
  options.seed_path = HOSTSIM_DEFAULT_SEED;
  std::string scenario;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument(arg + " needs a value");
      return argv[++i];
    };
    try {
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
      else if (arg == "--plain-values")
        options.typing = hostsim::ValueTyping::kPlain;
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
  if (scenario.empty() || options.module_path.empty()) {
    Usage();
    return 2;
  }
  try {
    const hostsim::ScenarioResult result = hostsim::RunScenarioFile(scenario, options, std::cout);
    return result.Passed() ? 0 : 1;
  } catch (const std::exception& e) {
    std::cerr << "host-sim: " << e.what() << "\n";
    return 2;
  }
}
