// Everything the service knows: accounts, customers, programs and what customers did with them.
// The fixture file and the state dump share these member names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "clock.h"

namespace loyalty_sim {

constexpr std::int64_t kUnlinked = -1;

struct StoreAccount {
  std::string store_code;
  std::string username;
  std::string password;
};

struct Token {
  std::string access_token;
  std::string username;
  UnixTime created = 0;
  UnixTime expires_at = 0;
};

struct Customer {
  std::string kelto_customer_id;
  std::int64_t customer_id = kUnlinked;  // the store's customer number, when linked
  std::string first_name, last_name, email_address, phone, address, city, state, zip;
  std::string email_status = "not_sent";
  std::string sms_status = "not_sent";  // "disabled" refuses text messages
  double points_balance = 0;
};

struct Manufacturer {
  std::string kelto_mfg_id;
  std::string kelto_mfg_name;
};

struct Item {
  std::string kelto_item_id;
  std::string item_code;
  std::string item_description;
  std::string kelto_mfg_id;
};

struct FrequentBuyerProgram {
  std::string id;
  bool custom = false;
  std::string kelto_mfg_id;
  std::string title;
  std::string card_text;
  std::string description;
  std::string long_description;
  std::string image;
  int required_purchases = 10;
  int reward_count = 1;
  std::string new_card_cutoff_date;  // yyyy-mm-dd; no card is started after it
  std::vector<std::string> purchase_items;
  std::vector<std::string> reward_items;
  bool address_required = false;
  bool email_required = false;
};

struct OfferProgram {
  std::string id;
  std::string master_id;  // set on a sub-program
  std::string kelto_mfg_id;
  std::string title;
  std::string long_description;
  std::string image;
  std::string start_date;  // yyyy-mm-dd
  std::string end_date;
  std::string calculation_type;
  std::string message;
  std::map<std::string, double> purchase_items;  // item code -> rebate per unit
  std::vector<std::string> second_items;         // the "Y" items of BuyXandYGetRebate
  std::vector<std::string> reward_items;
  int buy_qty = 1;
  int second_qty = 1;
  int free_qty = 1;
  double rebate_amount = 0;  // the fixed rebate of BuyXandYGetRebate
  int max_rewards = 0;       // per customer; 0 for no limit
  int reward_valid_days = 30;
  std::string linked_program;  // FreePunch: the Frequent Buyer program that gets the punch
  bool address_required = false;
  bool email_required = false;
};

struct Card {
  std::string id;
  std::string program_id;
  std::string kelto_customer_id;
  std::string status;  // "open", "completed", "redeemed"
  UnixTime created = 0;
};

struct Punch {
  std::string kelto_transaction_id;
  std::string transaction_id;  // the POS transaction it was posted under
  std::string item_code;
  std::string card_id;
  std::string kelto_customer_id;
  std::string location;
  UnixTime date = 0;
};

struct Reward {
  std::string id;
  std::string source;  // "frequent_buyer" or "offer"
  std::string program_id;
  std::string card_id;
  std::string kelto_customer_id;
  std::string type;  // "free_good" or "rebate"
  int free_qty = 1;
  int rebate_units = 0;
  double rebate_amount = 0;
  std::vector<std::string> eligible_items;
  bool address_required = false;
  bool email_required = false;
  bool redeemed = false;
  UnixTime redeemed_on = 0;
  std::string redeemed_item_id;
  UnixTime created = 0;
  UnixTime expires = 0;     // 0 for never
  std::string receipt_key;  // the POS receipt a rebate collects units of
};

// One posted unit of an offer item.
struct OfferUnit {
  std::string kelto_transaction_id;
  std::string transaction_id;
  std::string item_code;
  std::string program_id;
  std::string kelto_customer_id;
  std::string reward_id;  // the reward this unit went into, once it counted toward one
  std::string punch_id;   // FreePunch: the punch it put on a card
  UnixTime date = 0;
};

struct PointsEvent {
  std::string kelto_points_event_id;
  std::string title;
  std::string basis;  // "per_dollar" or "fixed"
  double basis_amount = 1;
  double points = 1;
};

struct PointsReward {
  std::string kelto_points_reward_id;
  std::string title;
  double points_required = 0;
  std::string reward_type;  // "free_good", "rebate", "percentage_discount"
  std::string reward_value;
};

struct PointsTransaction {
  std::string kelto_points_transaction_id;
  std::string kelto_customer_id;
  std::string description;
  std::string event_or_reward_id;
  UnixTime date = 0;
  double qty = 0;
  double total = 0;
};

// Seeds punches on a customer's cards when the fixture is loaded.
struct SeedPunches {
  std::int64_t customer_id = kUnlinked;
  std::string item_code;
  int count = 0;
};

struct World {
  std::string client_id;
  std::string customer_url_base;
  std::string dollar_event_id;
  std::string manual_event_id;
  std::vector<StoreAccount> stores;
  std::vector<Customer> customers;
  std::vector<Manufacturer> manufacturers;
  std::vector<Item> items;
  std::vector<FrequentBuyerProgram> frequent_buyer_programs;
  std::vector<OfferProgram> offer_programs;
  std::vector<PointsEvent> points_events;
  std::vector<PointsReward> points_rewards;
  std::vector<SeedPunches> seed_punches;

  std::vector<Token> tokens;
  std::vector<Card> cards;
  std::vector<Punch> punches;
  std::vector<Reward> rewards;
  std::vector<OfferUnit> offer_units;
  std::vector<PointsTransaction> points_transactions;
  std::map<std::string, int> id_counters;

  // Deterministic identifiers: prefix plus a per-prefix counter, e.g. "RW000003".
  std::string NextId(const std::string& prefix);

  Customer* CustomerByNumber(std::int64_t customer_id);
  Customer* CustomerByKeltoId(const std::string& kelto_customer_id);
  // Item codes match exactly first, then ignoring leading zeros (12- versus 13-digit UPCs).
  const Item* ItemByCode(const std::string& item_code) const;
  const Item* ItemById(const std::string& kelto_item_id) const;
  const Manufacturer* ManufacturerById(const std::string& id) const;
  FrequentBuyerProgram* FrequentBuyerProgramById(const std::string& id);
  OfferProgram* OfferProgramById(const std::string& id);
  Reward* RewardById(const std::string& id);
  Card* CardById(const std::string& id);
  bool KnowsStore(const std::string& store_code) const;
};

bool SameItemCode(const std::string& a, const std::string& b);
// Two codes with the same non-empty key are the same item code.
std::string ItemCodeKey(const std::string& code);

World WorldFromJson(const nlohmann::json& fixture);
nlohmann::json WorldToJson(const World& world);

}  // namespace loyalty_sim
