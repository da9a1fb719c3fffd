/*
 * Holds the checks and state changes that request handlers share: finding the customer and
 * location, applying forced failures, and redeeming rewards or taking that back. Rule violations
 * leave as a ServiceError carrying a status. Redeeming and undoing both finish by recomputing the
 * status of the reward's card, so card and rewards stay in step.
 */
#include "context.h"

#include <algorithm>
#include <cctype>

#include "fields.h"

namespace loyalty_sim {

Customer& LinkedCustomer(Context& ctx, const Json& request) {
  Customer* customer = ctx.world.CustomerByNumber(RequireInt(request, "customerID"));
  if (customer == nullptr) throw ServiceError(status::kNoCustomer);
  return *customer;
}

std::string RequestLocation(Context& ctx, const Json& request) {
  std::string location = OptionalString(request, "internalLocationID");
  // The account's own store is used without a lookup; only a location named in the request is
  // checked.
  if (location.empty()) return ctx.store_code;
  if (!ctx.world.KnowsStore(location)) throw ServiceError(status::kInvalidLocation);
  return location;
}

std::optional<int> ForcedElementFailure(Context& ctx) {
  // The position advances before any early return, so it stays in step with the reply. With
  // statuses {none, 5}, the first call gives nothing and the second gives 5.
  std::size_t index = ctx.next_element++;
  const ElementFaults* faults = ctx.element_faults;
  if (faults == nullptr || faults->after_processing || index >= faults->statuses.size()) {
    return std::nullopt;
  }
  const auto& forced = faults->statuses[index];
  if (!forced || *forced == status::kSuccess) return std::nullopt;
  return forced;
}

bool ValidEmail(const std::string& email) {
  auto at = email.find('@');
  if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
    return false;
  }
  auto dot = email.find('.', at);
  return dot != std::string::npos && dot > at + 1 && dot + 1 < email.size() &&
         email.find(' ') == std::string::npos;
}

std::string Digits(const std::string& text) {
  std::string digits;
  std::copy_if(text.begin(), text.end(), std::back_inserter(digits),
               [](unsigned char c) { return std::isdigit(c); });
  return digits;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The caller chooses the key for the item code through upc_member. Codes the world doesn't know
// are left out.
Json EligibleItemsJson(const World& world, const Reward& reward, const char* upc_member) {
  Json items = Json::array();
  for (const auto& code : reward.eligible_items) {
    const Item* item = world.ItemByCode(code);
    if (item == nullptr) continue;
    items.push_back({{"kelto_item_id", item->kelto_item_id},
                     {upc_member, item->item_code},
                     {"item_description", item->item_description}});
  }
  return items;
}

namespace {

bool IsEligibleItem(const World& world, const Reward& reward, const std::string& kelto_item_id) {
  const Item* item = world.ItemById(kelto_item_id);
  return item != nullptr &&
         std::any_of(reward.eligible_items.begin(), reward.eligible_items.end(),
                     [&](const std::string& code) { return SameItemCode(code, item->item_code); });
}

void CheckRedemptionItem(Context& ctx, const Reward& reward, const std::string& kelto_item_id) {
  // A rebate is taken as money, so it names no item.
  if (kelto_item_id.empty() && reward.type == "rebate") return;
  // A rebate that does name an item is still checked against the list.
  if (!IsEligibleItem(ctx.world, reward, kelto_item_id)) {
    throw ServiceError(status::kIneligibleRewardItem);
  }
}

void CheckContactData(const Reward& reward, const Json& request) {
  if (reward.address_required) {
    for (const char* member :
         {"customer_address", "customer_city", "customer_state", "customer_zip"}) {
      if (OptionalString(request, member).empty()) throw ServiceError(status::kAddressRequired);
    }
  }
  std::string email = OptionalString(request, "customer_email_address");
  if (reward.email_required && email.empty()) throw ServiceError(status::kEmailRequired);
  // An address that is given must be well formed even when the reward doesn't require one.
  if (!email.empty() && !ValidEmail(email)) throw ServiceError(status::kInvalidEmail);
}

void UpdateCardAfterRedemptionChange(World& world, const Reward& reward) {
  Card* card = world.CardById(reward.card_id);
  if (card == nullptr) return;
  // Rewards of other cards count as passed. With two rewards on the card, one redeemed gives
  // "completed" and both give "redeemed".
  bool all_redeemed = std::all_of(world.rewards.begin(), world.rewards.end(), [&](const Reward& r) {
    return r.card_id != card->id || r.redeemed;
  });
  card->status = all_redeemed ? "redeemed" : "completed";
}

}  // namespace

void RedeemReward(Context& ctx, Reward& reward, const Json& request) {
  if (reward.redeemed) throw ServiceError(status::kAlreadyRedeemed);
  // An expiry of 0 means no limit, and the expiry second itself is still accepted.
  if (reward.expires != 0 && ctx.now > reward.expires) throw ServiceError(status::kOfferExpired);
  std::string kelto_item_id = OptionalString(request, "kelto_item_id");
  CheckRedemptionItem(ctx, reward, kelto_item_id);
  CheckContactData(reward, request);
  // Every check that can throw comes before this first write, so a refused redemption leaves the
  // reward untouched.
  reward.redeemed = true;
  reward.redeemed_on = ctx.now;
  reward.redeemed_item_id = kelto_item_id;
  UpdateCardAfterRedemptionChange(ctx.world, reward);
}

void UndoRedemption(Context& ctx, Reward& reward) {
  if (!reward.redeemed) throw ServiceError(status::kNoReward);
  reward.redeemed = false;
  reward.redeemed_on = 0;
  reward.redeemed_item_id.clear();
  // The card status is worked out from the redeemed flags, so this must follow the reset above.
  UpdateCardAfterRedemptionChange(ctx.world, reward);
}

}  // namespace loyalty_sim
