/*
 * Reduces a JSON state dump to flat maps of text keys and compares such maps. AccountOf passes one
 * account through four counting steps, which skip customers outside Watched and put per-record
 * totals in counts and derived text in others. Differences walks the keys of two accounts, while
 * HighWater folds the counts of many into their maxima. The keys tie the steps together: they
 * start with customer and program, or customer and "points", and ProgramOf cuts that second word
 * back out.
 */
#include "service_account.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace plugin_faults {
namespace {

using nlohmann::json;

// The fixture's customers the receipts are played for.
const std::map<std::string, std::string>& Watched() {
  // Names must stay free of spaces, because ProgramOf takes a key up to its first space as the
  // name.
  static const std::map<std::string, std::string> watched = {{"KC100001", "Alice"},
                                                             {"KC100002", "Bob"}};
  return watched;
}

std::string Money(double amount) {
  // Two fixed decimals keep rounding noise in a sum from showing as a difference: 1.1 + 2.2 gives
  // "3.30".
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", amount);
  return text;
}

// Punches per card, in the order the cards were started: which card a punch went on matters to
// the customer (a card filled early gives its reward early).
void CountPunches(const json& state, ServiceAccount& a) {
  std::map<std::string, std::pair<std::string, std::string>> card_owner;  // id -> who, program
  std::map<std::string, long> per_card;
  for (const json& c : state.at("cards")) {
    const auto who = Watched().find(c.at("kelto_customer_id").get<std::string>());
    if (who == Watched().end()) continue;
    card_owner[c.at("id")] = {who->second, c.at("program_id")};
    // Starting at zero keeps a card without punches in the layout, as "0".
    per_card[c.at("id")] = 0;
  }
  for (const json& p : state.at("punches")) {
    const auto card = card_owner.find(p.at("card_id").get<std::string>());
    if (card == card_owner.end()) continue;
    ++a.counts[card->second.first + " " + card->second.second + " punches"];
    ++per_card[card->first];
  }
  // The map walks ids in text order, so the layout follows the start order only while ids sort
  // that way as text. Cards with 10 and then 3 punches give "10,3".
  for (const auto& [id, punches] : per_card) {  // card ids grow with their start
    std::string& layout = a.others[card_owner[id].first + " " + card_owner[id].second + " cards"];
    layout += (layout.empty() ? "" : ",") + std::to_string(punches);
  }
}

void CountRewards(const json& state, ServiceAccount& a) {
  std::map<std::string, long> open;
  std::map<std::string, double> rebate_open;
  for (const json& r : state.at("rewards")) {
    const auto who = Watched().find(r.at("kelto_customer_id").get<std::string>());
    if (who == Watched().end()) continue;
    const std::string key = who->second + " " + r.at("program_id").get<std::string>();
    // A redeemed reward is counted here and kept out of the open totals below.
    if (r.at("redeemed").get<bool>()) {
      ++a.counts[key + " redeemed"];
      continue;
    }
    ++open[key];
    if (r.at("type") == "rebate") rebate_open[key] += r.at("rebate_amount").get<double>();
  }
  // A customer and program without open rewards get no entry, which Differences shows as "none".
  for (const auto& [key, n] : open) a.others[key + " rewards open"] = std::to_string(n);
  for (const auto& [key, amount] : rebate_open) a.others[key + " rebate open"] = Money(amount);
}

void CountOfferUnits(const json& state, ServiceAccount& a) {
  for (const json& u : state.at("offer_units")) {
    const auto who = Watched().find(u.at("kelto_customer_id").get<std::string>());
    if (who == Watched().end()) continue;
    ++a.counts[who->second + " " + u.at("program_id").get<std::string>() + " units"];
  }
}

void CountPoints(const json& state, ServiceAccount& a) {
  for (const json& t : state.at("points_transactions")) {
    const auto who = Watched().find(t.at("kelto_customer_id").get<std::string>());
    if (who == Watched().end()) continue;
    // With the event or reward id in the key, one event recorded twice reads 2 under its own key
    // instead of vanishing into a total.
    ++a.counts[who->second + " points " + t.at("event_or_reward_id").get<std::string>()];
  }
  for (const json& c : state.at("customers")) {
    const auto who = Watched().find(c.at("kelto_customer_id").get<std::string>());
    if (who == Watched().end()) continue;
    a.others[who->second + " points balance"] = Money(c.value("points_balance", 0.0));
  }
}

}  // namespace

ServiceAccount AccountOf(const json& state) {
  // The steps read their sections with at(), so a dump lacking one throws instead of passing as an
  // empty account.
  ServiceAccount a;
  CountPunches(state, a);
  CountRewards(state, a);
  CountOfferUnits(state, a);
  CountPoints(state, a);
  return a;
}

std::map<std::string, long> HighWater(const std::vector<ServiceAccount>& accounts) {
  std::map<std::string, long> high;
  for (const ServiceAccount& a : accounts) {
    for (const auto& [key, n] : a.counts) high[key] = std::max(high[key], n);
  }
  return high;
}

std::vector<Difference> Differences(const ServiceAccount& reference, const ServiceAccount& got) {
  std::vector<Difference> out;
  std::set<std::string> keys;
  for (const auto& [k, v] : reference.counts) keys.insert(k);
  for (const auto& [k, v] : got.counts) keys.insert(k);
  for (const std::string& k : keys) {
    const auto r = reference.counts.find(k);
    const auto g = got.counts.find(k);
    // A count missing on one side equals zero, so only a real gap in numbers is reported.
    const long rv = r == reference.counts.end() ? 0 : r->second;
    const long gv = g == got.counts.end() ? 0 : g->second;
    if (rv != gv) {
      out.push_back({k, k + ": " + std::to_string(rv) + " without the fault, " +
                            std::to_string(gv) + " here"});
    }
  }
  keys.clear();
  for (const auto& [k, v] : reference.others) keys.insert(k);
  for (const auto& [k, v] : got.others) keys.insert(k);
  for (const std::string& k : keys) {
    const auto r = reference.others.find(k);
    const auto g = got.others.find(k);
    // Here a missing entry is not the same as a zero: "none" against "0.00" is a difference.
    const std::string rv = r == reference.others.end() ? "none" : r->second;
    const std::string gv = g == got.others.end() ? "none" : g->second;
    if (rv != gv) out.push_back({k, k + ": " + rv + " without the fault, " + gv + " here"});
  }
  return out;
}

std::string ProgramOf(const std::string& key) {
  // "<who> <program> ..." or "<who> points ..."
  const size_t from = key.find(' ') + 1;
  const std::string program = key.substr(from, key.find(' ', from) - from);
  return program;
}

}  // namespace plugin_faults
