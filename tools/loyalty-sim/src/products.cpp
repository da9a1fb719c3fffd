// Which items take part in which programs, and which items a reward can be taken as.
#include <algorithm>

#include "fields.h"
#include "resources.h"

namespace loyalty_sim {

namespace {

// Codes are compared with SameItemCode rather than ==, so this agrees with the other item lookups
// in this file.
bool Contains(const std::vector<std::string>& codes, const std::string& code) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](const std::string& c) { return SameItemCode(c, code); });
}

// There are three results: the item's rebate when it is a purchase item, 0.0 when it is only a
// second item, and nullopt when the offer doesn't include it. Callers must test for presence, not
// for a value above zero. Purchase items are searched first, so an item in both lists gets its
// rebate.
std::optional<double> OfferRebateFor(const OfferProgram& program, const std::string& code) {
  for (const auto& [item_code, rebate] : program.purchase_items) {
    if (SameItemCode(item_code, code)) return rebate;
  }
  if (Contains(program.second_items, code)) return 0.0;
  return std::nullopt;
}

// Types other than the three named here, unknown ones included, are reported as free_good.
std::string OfferRewardType(const OfferProgram& program) {
  std::string calc = CalculationType(program);
  if (calc == "Rebate" || calc == "BuyXandYGetRebate") return "rebate";
  return calc == "FreePunch" ? "free_punch" : "free_good";
}

// The kind becomes part of the member names: a custom program's id goes out as
// kelto_custom_program_id, any other's as kelto_mfg_program_id. The description, cutoff date and
// reward members keep the same names for both.
Json FrequentBuyerEntry(const FrequentBuyerProgram& program) {
  std::string kind = program.custom ? "custom" : "mfg";
  Json entry = {
      {"kelto_" + kind + "_program_id", program.id},
      {"kelto_" + kind + "_program_title", program.title},
      {"kelto_" + kind + "_program_card", program.card_text},
      {"kelto_" + kind + "_program_type", "frequent_buyer"},
      {"kelto_program_description", program.description},
      {"kelto_new_card_cutoff_date", program.new_card_cutoff_date},
      {"kelto_reward_type", "free_good"},
      {"rebate_amount", 0},
  };
  return entry;
}

Json OfferEntry(World& world, const OfferProgram& program, double rebate) {
  // For this type the program's own amount is sent, so a second item, which arrives with a rebate
  // of 0.0, still shows what the pair earns.
  double amount = CalculationType(program) == "BuyXandYGetRebate" ? program.rebate_amount : rebate;
  return {
      {"kelto_mfg_program_id", program.id},
      {"kelto_mfg_program_title", OfferDisplayTitle(world, program)},
      {"kelto_mfg_program_card", OfferDisplayTitle(world, program)},
      {"kelto_mfg_program_type", "offer"},
      {"kelto_program_description", program.long_description},
      {"kelto_new_card_cutoff_date", ""},
      {"kelto_reward_type", OfferRewardType(program)},
      {"program_start_date", program.start_date},
      {"program_end_date", program.end_date},
      {"rebate_amount", amount},
  };
}

// A whole day is added to make the end date inclusive: an end that parses to midnight on March 5
// holds through that day and is over from midnight on March 6. A date that doesn't parse never
// ends the offer.
bool OfferEnded(const Context& ctx, const OfferProgram& program) {
  auto end = ParseDateTime(program.end_date);
  return end && ctx.now >= *end + kSecondsPerDay;
}

// Frequent buyer programs come before offers. An empty array means the item takes part in nothing,
// which EligiblePurchaseItems uses to leave it out.
Json ProgramsOf(Context& ctx, const Item& item) {
  Json programs = Json::array();
  for (const auto& program : ctx.world.frequent_buyer_programs) {
    if (Contains(program.purchase_items, item.item_code)) {
      programs.push_back(FrequentBuyerEntry(program));
    }
  }
  for (const auto& program : ctx.world.offer_programs) {
    auto rebate = OfferRebateFor(program, item.item_code);
    if (rebate && !OfferEnded(ctx, program)) {
      programs.push_back(OfferEntry(ctx.world, program, *rebate));
    }
  }
  return programs;
}

// The programs are taken by value so that the caller can move them in. An item whose manufacturer
// isn't found gets an empty name rather than an error.
Json ProductJson(Context& ctx, const Item& item, Json programs) {
  const Manufacturer* mfg = ctx.world.ManufacturerById(item.kelto_mfg_id);
  return {{"kelto_mfg_id", item.kelto_mfg_id},
          {"kelto_mfg_name", mfg ? mfg->kelto_mfg_name : ""},
          {"kelto_item_id", item.kelto_item_id},
          {"item_code", item.item_code},
          {"item_description", item.item_description},
          {"available_programs", std::move(programs)}};
}

}  // namespace

Json EligiblePurchaseItems(Context& ctx, const Json& request) {
  std::string item_code = OptionalString(request, "item_code");
  RequestLocation(ctx, request);
  Json products = Json::array();
  for (const auto& item : ctx.world.items) {
    // Without an item code the filter is off and all items are considered.
    if (!item_code.empty() && !SameItemCode(item.item_code, item_code)) continue;
    Json programs = ProgramsOf(ctx, item);
    if (!programs.empty()) products.push_back(ProductJson(ctx, item, std::move(programs)));
  }
  // Only a request for a particular item can fail. An item that exists but takes part in no
  // program gets the same status as an unknown one, while a full listing with no results returns
  // an empty array.
  if (!item_code.empty() && products.empty()) throw ServiceError(status::kNoItem);
  return products;
}

Json EligibleRewardItems(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  std::string reward_id = RequireString(request, "kelto_reward_id");
  RequestLocation(ctx, request);
  Reward* reward = ctx.world.RewardById(reward_id);
  // A reward of another customer is answered just like one that doesn't exist.
  if (reward == nullptr || reward->kelto_customer_id != customer.kelto_customer_id) {
    throw ServiceError(status::kNoReward);
  }
  if (reward->redeemed) throw ServiceError(status::kAlreadyRedeemed);
  // An expiry of 0 means the reward has none. Otherwise it still counts in the very second it
  // expires.
  if (reward->expires != 0 && ctx.now > reward->expires) throw ServiceError(status::kOfferExpired);
  return {{"customerID", customer.customer_id},
          {"kelto_reward_id", reward->id},
          {"kelto_reward_source", reward->source},
          {"customer_address_required", reward->address_required},
          {"customer_email_required", reward->email_required},
          {"eligibleItemArray", EligibleItemsJson(ctx.world, *reward, "item_upc")}};
}

}  // namespace loyalty_sim
