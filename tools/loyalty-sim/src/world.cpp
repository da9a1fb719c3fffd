/*
 * Converts the whole service state to and from JSON and provides the lookups and id generation
 * that work on it. The macro lines tie struct members to JSON keys, and WorldFromJson and
 * WorldToJson run the entire tree through them. Lookups scan the vectors in order and return a
 * pointer to the first match, or null. Those pointers lead into the vectors themselves, so adding
 * or removing elements, or replacing the world, can leave them dangling.
 */
#include "world.h"

#include <algorithm>
#include <cstdio>

namespace loyalty_sim {

// Each macro line generates both directions of the conversion, with the member name as the key. A
// key missing from the input takes the struct's default, so a customer without customer_id becomes
// kUnlinked, and an unknown key is ignored. Renaming a member therefore makes old fixtures
// silently load its default, and a new member is neither loaded nor dumped until it is listed
// here. World comes last because its conversion uses those of the element types above.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(StoreAccount, store_code, username, password)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Token, access_token, username, created, expires_at)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Customer, kelto_customer_id, customer_id,
                                                first_name, last_name, email_address, phone,
                                                address, city, state, zip, email_status, sms_status,
                                                points_balance)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Manufacturer, kelto_mfg_id, kelto_mfg_name)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Item, kelto_item_id, item_code, item_description,
                                                kelto_mfg_id)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(FrequentBuyerProgram, id, custom, kelto_mfg_id,
                                                title, card_text, description, long_description,
                                                image, required_purchases, reward_count,
                                                new_card_cutoff_date, purchase_items, reward_items,
                                                address_required, email_required)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(OfferProgram, id, master_id, kelto_mfg_id, title,
                                                long_description, image, start_date, end_date,
                                                calculation_type, message, purchase_items,
                                                second_items, reward_items, buy_qty, second_qty,
                                                free_qty, rebate_amount, max_rewards,
                                                reward_valid_days, linked_program, address_required,
                                                email_required)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Card, id, program_id, kelto_customer_id, status,
                                                created)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Punch, kelto_transaction_id, transaction_id,
                                                item_code, card_id, kelto_customer_id, location,
                                                date)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Reward, id, source, program_id, card_id,
                                                kelto_customer_id, type, free_qty, rebate_units,
                                                rebate_amount, eligible_items, address_required,
                                                email_required, redeemed, redeemed_on,
                                                redeemed_item_id, created, expires, receipt_key)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(OfferUnit, kelto_transaction_id, transaction_id,
                                                item_code, program_id, kelto_customer_id, reward_id,
                                                punch_id, date)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PointsEvent, kelto_points_event_id, title, basis,
                                                basis_amount, points)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PointsReward, kelto_points_reward_id, title,
                                                points_required, reward_type, reward_value)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(PointsTransaction, kelto_points_transaction_id,
                                                kelto_customer_id, description, event_or_reward_id,
                                                date, qty, total)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(SeedPunches, customer_id, item_code, count)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(World, client_id, customer_url_base,
                                                dollar_event_id, manual_event_id, stores, customers,
                                                manufacturers, items, frequent_buyer_programs,
                                                offer_programs, points_events, points_rewards,
                                                seed_punches, tokens, cards, punches, rewards,
                                                offer_units, points_transactions, id_counters)

namespace {

// Only zeros at the front go: "00120" becomes "120". A code made up entirely of zeros becomes
// empty.
std::string WithoutLeadingZeros(const std::string& code) {
  auto first = code.find_first_not_of('0');
  return first == std::string::npos ? std::string() : code.substr(first);
}

// Needs a non-const vector because it returns a mutable pointer, so the const lookups below use
// their own loops.
template <typename T, typename Pred>
T* FindIf(std::vector<T>& items, Pred pred) {
  auto it = std::find_if(items.begin(), items.end(), pred);
  return it == items.end() ? nullptr : &*it;
}

}  // namespace

// Lets codes be grouped or used as map keys under the leading-zero rule: "012345678905" and
// "0012345678905" both give "12345678905".
std::string ItemCodeKey(const std::string& code) { return WithoutLeadingZeros(code); }

// Identical codes match at once; otherwise both are compared without leading zeros, so "0123"
// matches "123" but not "1230".
bool SameItemCode(const std::string& a, const std::string& b) {
  return a == b || (!a.empty() && WithoutLeadingZeros(a) == WithoutLeadingZeros(b));
}

std::string World::NextId(const std::string& prefix) {
  // A prefix seen for the first time starts at 0 in the map, so its first id ends in 000001. Each
  // prefix counts on its own, and the counters are part of World, so they are dumped and rolled
  // back with it.
  int n = ++id_counters[prefix];
  char digits[16];
  // Six digits is a minimum width, so number 1000000 prints in full with seven. The buffer has
  // room for the longest int with its sign and terminator.
  std::snprintf(digits, sizeof digits, "%06d", n);
  return prefix + digits;
}

Customer* World::CustomerByNumber(std::int64_t customer_id) {
  // Every unlinked customer carries this same number, so without the check a search for it would
  // return whichever unlinked customer comes first.
  if (customer_id == kUnlinked) return nullptr;
  return FindIf(customers, [&](const Customer& c) { return c.customer_id == customer_id; });
}

Customer* World::CustomerByKeltoId(const std::string& id) {
  return FindIf(customers, [&](const Customer& c) { return c.kelto_customer_id == id; });
}

const Item* World::ItemByCode(const std::string& item_code) const {
  // The exact pass must finish before the loose one starts. With items "0123" and "123" in that
  // order, looking up "123" finds the second item here, whereas a single loose pass would return
  // the first. Looking up "00123" matches neither exactly and falls through to the first.
  for (const auto& item : items) {
    if (item.item_code == item_code) return &item;
  }
  for (const auto& item : items) {
    if (SameItemCode(item.item_code, item_code)) return &item;
  }
  return nullptr;
}

// Ids are compared exactly; the leading-zero rule applies to item codes only.
const Item* World::ItemById(const std::string& id) const {
  for (const auto& item : items) {
    if (item.kelto_item_id == id) return &item;
  }
  return nullptr;
}

const Manufacturer* World::ManufacturerById(const std::string& id) const {
  for (const auto& m : manufacturers) {
    if (m.kelto_mfg_id == id) return &m;
  }
  return nullptr;
}

FrequentBuyerProgram* World::FrequentBuyerProgramById(const std::string& id) {
  return FindIf(frequent_buyer_programs, [&](const auto& p) { return p.id == id; });
}

OfferProgram* World::OfferProgramById(const std::string& id) {
  return FindIf(offer_programs, [&](const auto& p) { return p.id == id; });
}

// Redeemed and expired rewards are found too, so the caller has to check `redeemed` and `expires`.
Reward* World::RewardById(const std::string& id) {
  return FindIf(rewards, [&](const Reward& r) { return r.id == id; });
}

// Finds a card whatever its status, open or not.
Card* World::CardById(const std::string& id) {
  return FindIf(cards, [&](const Card& c) { return c.id == id; });
}

bool World::KnowsStore(const std::string& store_code) const {
  return std::any_of(stores.begin(), stores.end(),
                     [&](const StoreAccount& s) { return s.store_code == store_code; });
}

// Throws a JSON library exception when a value has the wrong type. Seed punches are only loaded as
// data here; Service::Reset applies them afterwards.
World WorldFromJson(const nlohmann::json& fixture) { return fixture.get<World>(); }

nlohmann::json WorldToJson(const World& world) { return world; }

}  // namespace loyalty_sim
