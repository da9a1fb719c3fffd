// Expectations on the loyalty service's state between scenario steps, checked against
// loyalty-sim's state dump (GET /_sim/state).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace hostsim {

struct ServiceCheck {
  bool met = false;
  std::string what;  // what was expected and what the service holds
};

// expectation: "customer" (the store's customer number) or "kelto_customer_id", and any of
//   "punches": {"<program>": N | [N, ...]}  punches on the customer's cards of the program, in
//                                          all, or per card in the order the cards were started
//   "rewards": {"<program>": N}             rewards not redeemed
//   "redemptions": {"<program>": N}         rewards redeemed
//   "offer_units": {"<program>": N}         offer purchases (units posted)
//   "points_transactions": {"<event or reward id>": N}
//   "points_balance": N
std::vector<ServiceCheck> CheckServiceState(const nlohmann::json& dump,
                                            const nlohmann::json& expectation);

}  // namespace hostsim
