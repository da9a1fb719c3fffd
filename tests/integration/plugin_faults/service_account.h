// What a receipt left in the loyalty service, read from loyalty-sim's state dump: the activity of
// the fixture's two loyalty customers, counted by program. The fault matrix compares a faulted
// receipt's account with the one the same receipt leaves without the fault.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace plugin_faults {

// "Bob FB1 punches" -> 10. Counts are what a request reaching the service twice would raise;
// the rest (cards, open rewards, rebate totals, balances) must also match but are not counts of
// requests.
struct ServiceAccount {
  std::map<std::string, long> counts;
  std::map<std::string, std::string> others;

  bool operator==(const ServiceAccount& o) const {
    return counts == o.counts && others == o.others;
  }
};

ServiceAccount AccountOf(const nlohmann::json& state);

// The highest value each count reached in any of the accounts.
std::map<std::string, long> HighWater(const std::vector<ServiceAccount>& accounts);

// One line per member that differs: "Alice OF-REB redeemed: 1 without the fault, 0 here".
struct Difference {
  std::string key;
  std::string text;
};
std::vector<Difference> Differences(const ServiceAccount& reference, const ServiceAccount& got);

// The program a member of the account belongs to: "FB1", "OF-REB", "points".
std::string ProgramOf(const std::string& key);

}  // namespace plugin_faults
