/*
 * Compares one expectation object with a dump of the loyalty service's state and returns a list of
 * met and unmet checks. The customer is resolved to the service's own id first, and the records
 * counted afterwards are filtered by that id. Kinds the expectation leaves out add no check, and
 * an unknown customer gives a single failed check. Wrong counts are reported as results, while an
 * expectation that names no customer throws.
 */
#include "service_expectations.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>

namespace hostsim {
namespace {

using nlohmann::json;

// A missing or mistyped member reads as an empty array, so callers can loop without checking. The
// empty array is static because a reference is returned; otherwise the reference points into dump.
const json& Array(const json& dump, const char* member) {
  static const json empty = json::array();
  const auto it = dump.find(member);
  return it != dump.end() && it->is_array() ? *it : empty;
}

std::string Str(const json& object, const char* member) {
  const auto it = object.find(member);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The service's own id of the customer the expectation names.
std::string KeltoCustomer(const json& dump, const json& e) {
  // The service's id wins when both are given and is taken without looking it up in the dump.
  if (e.contains("kelto_customer_id")) return e["kelto_customer_id"].get<std::string>();
  if (!e.contains("customer")) {
    throw std::invalid_argument("expect_service needs \"customer\" or \"kelto_customer_id\"");
  }
  // The store's number may be written as 1001 or "1001"; both compare as the same integer.
  const int64_t number = e["customer"].is_string() ? std::stoll(e["customer"].get<std::string>())
                                                   : e["customer"].get<int64_t>();
  for (const json& c : Array(dump, "customers")) {
    if (c.value("customer_id", int64_t{-1}) == number) return Str(c, "kelto_customer_id");
  }
  // Empty tells CheckServiceState that the customer is unknown.
  return {};
}

// Members of the customer's records of one kind, counted per key.
void CheckCounts(const json& e, const char* member, const std::string& who,
                 const std::function<long(const std::string&)>& count,
                 std::vector<ServiceCheck>& checks) {
  if (!e.contains(member)) return;
  // Counts are per program or event; a bare number would check nothing and pass unseen.
  if (!e[member].is_object()) {
    checks.push_back({false, who + " " + member +
                                 ": expected an object of counts by program "
                                 "or event, got " +
                                 e[member].dump()});
    return;
  }
  // Only the keys named here are checked; records under other programs or events do not make the
  // expectation fail.
  for (const auto& [key, wanted] : e[member].items()) {
    const long happened = count(key);
    checks.push_back({wanted.get<long>() == happened,
                      who + " " + member + " " + key + ": expected " + wanted.dump() +
                          ", the service has " + std::to_string(happened)});
  }
}

std::string List(const std::vector<long>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + std::to_string(v[i]);
  return out + "]";
}

void CheckPunches(const json& dump, const json& e, const std::string& customer,
                  const std::string& who, std::vector<ServiceCheck>& checks) {
  if (!e.contains("punches")) return;
  for (const auto& [program, wanted] : e["punches"].items()) {
    // Holds one count per card in dump order, including 0 for a card without punches.
    std::vector<long> per_card;
    for (const json& card : Array(dump, "cards")) {
      if (Str(card, "kelto_customer_id") != customer || Str(card, "program_id") != program)
        continue;
      long n = 0;
      for (const json& p : Array(dump, "punches")) n += Str(p, "card_id") == Str(card, "id");
      per_card.push_back(n);
    }
    long total = 0;
    for (long n : per_card) total += n;
    // With 10 punches on the first card and 3 on the second, 13 and [10, 3] are met, but [3, 10]
    // is not: an array must match in order and in length.
    const bool met = wanted.is_array() ? wanted.get<std::vector<long>>() == per_card
                                       : wanted.get<long>() == total;
    checks.push_back({met, who + " punches " + program + ": expected " + wanted.dump() +
                               ", the service has " + std::to_string(total) + " on cards " +
                               List(per_card)});
  }
}

}  // namespace

std::vector<ServiceCheck> CheckServiceState(const json& dump, const json& e) {
  std::vector<ServiceCheck> checks;
  const std::string customer = KeltoCustomer(dump, e);
  const std::string who = "customer " + (e.contains("customer") ? e["customer"].dump() : customer);
  if (customer.empty()) {
    checks.push_back({false, who + " is not known to the service"});
    return checks;
  }
  // Counts the customer's records of one kind that keep accepts; the bool is added as 0 or 1.
  const auto mine = [&](const char* member, auto&& keep) {
    long n = 0;
    for (const json& r : Array(dump, member)) {
      n += Str(r, "kelto_customer_id") == customer && keep(r);
    }
    return n;
  };
  CheckPunches(dump, e, customer, who, checks);
  // A reward without a "redeemed" member counts as not redeemed, so it falls under "rewards" and
  // not under "redemptions".
  CheckCounts(
      e, "rewards", who,
      [&](const std::string& program) {
        return mine("rewards", [&](const json& r) {
          return Str(r, "program_id") == program && !r.value("redeemed", false);
        });
      },
      checks);
  CheckCounts(
      e, "redemptions", who,
      [&](const std::string& program) {
        return mine("rewards", [&](const json& r) {
          return Str(r, "program_id") == program && r.value("redeemed", false);
        });
      },
      checks);
  CheckCounts(
      e, "offer_units", who,
      [&](const std::string& program) {
        return mine("offer_units", [&](const json& r) { return Str(r, "program_id") == program; });
      },
      checks);
  CheckCounts(
      e, "points_transactions", who,
      [&](const std::string& id) {
        return mine("points_transactions",
                    [&](const json& r) { return Str(r, "event_or_reward_id") == id; });
      },
      checks);
  if (e.contains("points_balance")) {
    // NaN stays when the customer is not in the dump. Comparisons with NaN are false, so the check
    // below fails even for a wanted balance of 0.
    double balance = NAN;
    for (const json& c : Array(dump, "customers")) {
      if (Str(c, "kelto_customer_id") == customer) balance = c.value("points_balance", 0.0);
    }
    const double wanted = e["points_balance"].get<double>();
    char text[64];
    std::snprintf(text, sizeof text, "%g", balance);
    // The tolerance absorbs floating-point noise: 12.004 meets an expected 12, 12.01 does not.
    checks.push_back({std::fabs(balance - wanted) < 0.005, who + " points balance: expected " +
                                                               e["points_balance"].dump() +
                                                               ", the service has " + text});
  }
  return checks;
}

}  // namespace hostsim
