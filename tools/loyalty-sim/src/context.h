// What a resource handler works with: the service state, the moment of the request and the
// store account whose token signed it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "status.h"
#include "world.h"

namespace loyalty_sim {

// Statuses a test forces on the elements of a per-element reply (none = the element's own).
struct ElementFaults {
  std::vector<std::optional<int>> statuses;
  bool after_processing = false;  // a forced failure still lets its element take effect
};

struct Context {
  World& world;
  UnixTime now;
  std::string store_code;
  const ElementFaults* element_faults = nullptr;
  std::size_t next_element = 0;
};

// Asked once for each element of a per-element reply, in reply order, before the element takes
// effect. Gives the status the element must fail with instead; a failing element of a real
// batch changes nothing, so the caller then leaves the state alone.
std::optional<int> ForcedElementFailure(Context& ctx);

// Answers "No Customer Found" unless the request's "customerID" is linked to an account.
Customer& LinkedCustomer(Context& ctx, const Json& request);

// Validates the optional "internalLocationID" and returns the location the request acts for.
std::string RequestLocation(Context& ctx, const Json& request);

bool ValidEmail(const std::string& email);
std::string Digits(const std::string& text);
bool EqualsIgnoreCase(const std::string& a, const std::string& b);

// The reward's eligible items as the service lists them in its replies.
Json EligibleItemsJson(const World& world, const Reward& reward, const char* upc_member);

// Checks the redemption rules shared by Frequent Buyer and Offers rewards and marks it redeemed.
void RedeemReward(Context& ctx, Reward& reward, const Json& request);
// Takes a redemption back; the reward becomes claimable again.
void UndoRedemption(Context& ctx, Reward& reward);

}  // namespace loyalty_sim
