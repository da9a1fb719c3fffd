// Scenario files: a host session driven by a list of cashier actions, with the expectations the
// runner checks on the way.
#pragma once

#include <ostream>
#include <string>

#include "session.h"

namespace hostsim {

struct ScenarioResult {
  int actions = 0;
  int refused = 0;       // actions the host or a plug-in refused
  int expectations = 0;  // checks made
  int unmet = 0;         // checks that failed
  bool Passed() const { return unmet == 0; }
};

// Runs the scenario file at path. options come from the command line; the scenario may name
// dialog answers and a database account of its own.
ScenarioResult RunScenarioFile(const std::string& path, SessionOptions options, std::ostream& out);
// The same for scenario text (JSON).
ScenarioResult RunScenarioText(const std::string& json, SessionOptions options, std::ostream& out);

}  // namespace hostsim
