// Manufacturer offers: each posted unit counts toward its program's calculation type and may
// earn a rebate or a free good.
#include <algorithm>
#include <set>

#include "fields.h"
#include "resources.h"

namespace loyalty_sim {

namespace {

// Records the units a customer buys under offer programs, turns them into rewards, and undoes or
// redeems them on request. AddOfferTransaction picks the programs and calls PostUnit per unit and
// program; PostUnit checks eligibility, then branches on the calculation type to punch a card,
// grow a receipt's rebate, or let Evaluate count units. The shared state is ctx.world, where a
// unit's reward_id links it to its reward and an empty one means it has not been used up.
// RemoveOfferTransaction checks all units with CanTakeBack before TakeBack changes anything.
bool InList(const std::vector<std::string>& codes, const std::string& code) {
  return std::any_of(codes.begin(), codes.end(),
                     [&](const std::string& c) { return SameItemCode(c, code); });
}

// The first matching purchase item wins. An empty result means the item is not a purchase item at
// all, which differs from a rebate of 0; callers use has_value() as a membership test.
std::optional<double> ItemRebate(const OfferProgram& program, const std::string& code) {
  for (const auto& [item_code, rebate] : program.purchase_items) {
    if (SameItemCode(item_code, code)) return rebate;
  }
  return std::nullopt;
}

// Purchase items count under every calculation type, but second_items matter only to
// BuyXandYGetRebate, the one type that needs two groups of items.
bool TakesItem(const OfferProgram& program, const std::string& code) {
  return ItemRebate(program, code).has_value() ||
         (CalculationType(program) == "BuyXandYGetRebate" && InList(program.second_items, code));
}

// A date that does not parse leaves its side of the period open. The end day counts in full: an
// end parsed as midnight on 5 March keeps the program running until just before midnight on 6
// March.
bool Running(const Context& ctx, const OfferProgram& program) {
  auto start = ParseDateTime(program.start_date);
  auto end = ParseDateTime(program.end_date);
  return (!start || ctx.now >= *start) && (!end || ctx.now < *end + kSecondsPerDay);
}

// Units of one POS receipt share the transaction id up to the line's GUID and unit number.
std::string ReceiptKey(const std::string& transaction_id) {
  // Cuts at the second dash from the right: "A-17-G5-2" gives "A-17". An id with fewer than two
  // dashes is its own key.
  auto last = transaction_id.rfind('-');
  // The test for 0 keeps last - 1 from wrapping round to npos, which would make the second search
  // start from the end again and find the same dash.
  if (last == std::string::npos || last == 0) return transaction_id;
  auto guid = transaction_id.rfind('-', last - 1);
  return guid == std::string::npos ? transaction_id : transaction_id.substr(0, guid);
}

// Failed elements consist of just these two members; successful ones start from them and get more
// added by the caller.
Json StatusElement(int code) {
  return {{"transaction_status", code}, {"transaction_status_message", StatusMessage(code)}};
}

// Collects the customer's units in this program that no reward has used yet, in stored order. The
// pointers lead into world.offer_units, so do not keep them across adding or erasing units.
std::vector<OfferUnit*> OpenUnits(World& world, const Customer& customer,
                                  const OfferProgram& program) {
  std::vector<OfferUnit*> units;
  for (auto& unit : world.offer_units) {
    if (unit.kelto_customer_id == customer.kelto_customer_id && unit.program_id == program.id &&
        unit.reward_id.empty()) {
      units.push_back(&unit);
    }
  }
  return units;
}

// Redeemed and expired rewards count too, so using a reward does not make room under max_rewards.
// A reward withdrawn by TakeBack is erased and no longer counts.
int RewardsIssued(const World& world, const Customer& customer, const OfferProgram& program) {
  return static_cast<int>(
      std::count_if(world.rewards.begin(), world.rewards.end(), [&](const Reward& r) {
        return r.kelto_customer_id == customer.kelto_customer_id && r.program_id == program.id;
      }));
}

// Redeemed rebates are passed over, so a later unit of the same receipt starts a new rebate
// instead of changing one already used.
Reward* OpenRebateOfReceipt(World& world, const Customer& customer, const OfferProgram& program,
                            const std::string& receipt_key) {
  for (auto& r : world.rewards) {
    if (r.kelto_customer_id == customer.kelto_customer_id && r.program_id == program.id &&
        r.receipt_key == receipt_key && !r.redeemed) {
      return &r;
    }
  }
  return nullptr;
}

// Stores a reward with the program's defaults, which callers then adjust through the returned
// reference. That reference leads into world.rewards, so finish with it before rewards are added
// or erased. receipt_key stays unset here; only AddToRebate fills it, and TakeBack tells the two
// kinds of reward apart by it.
Reward& NewReward(Context& ctx, const Customer& customer, const OfferProgram& program,
                  const std::string& type) {
  Reward reward;
  reward.id = ctx.world.NextId("RW");
  reward.source = "offer";
  reward.program_id = program.id;
  reward.kelto_customer_id = customer.kelto_customer_id;
  reward.type = type;
  reward.free_qty = type == "free_good" ? program.free_qty : 1;
  reward.eligible_items = program.reward_items;
  reward.address_required = program.address_required;
  reward.email_required = program.email_required;
  reward.created = ctx.now;
  reward.expires = ctx.now + program.reward_valid_days * kSecondsPerDay;
  ctx.world.rewards.push_back(reward);
  return ctx.world.rewards.back();
}

// Ties the first `count` units matching `pick` to the reward; false when there are too few.
bool Consume(std::vector<OfferUnit*>& units, int count,
             const std::function<bool(const OfferUnit&)>& pick, std::vector<OfferUnit*>& taken) {
  // Gathers the units apart first, so a shortfall adds nothing to taken. Units are picked in
  // stored order, and reward_id is not touched here; Evaluate sets it once the whole condition is
  // met.
  std::vector<OfferUnit*> chosen;
  for (auto* unit : units) {
    if (static_cast<int>(chosen.size()) < count && pick(*unit)) chosen.push_back(unit);
  }
  if (static_cast<int>(chosen.size()) < count) return false;
  taken.insert(taken.end(), chosen.begin(), chosen.end());
  return true;
}

// Decides whether the units collected so far earn a reward; returns it, or null.
Reward* Evaluate(Context& ctx, const Customer& customer, const OfferProgram& program,
                 const OfferUnit& unit) {
  // Includes the unit just posted, because PostUnit stores it before calling. With buy_qty 3, the
  // third open unit therefore earns the reward at once.
  auto units = OpenUnits(ctx.world, customer, program);
  const std::string calc = CalculationType(program);
  std::vector<OfferUnit*> taken;
  auto any = [](const OfferUnit&) { return true; };
  // Restricts the count to the item just posted: two units of one item and one of another do not
  // make three.
  auto same_item = [&](const OfferUnit& u) { return SameItemCode(u.item_code, unit.item_code); };
  bool earned = false;
  if (calc == "BuyXandYGetRebate") {
    auto x_item = [&](const OfferUnit& u) { return ItemRebate(program, u.item_code).has_value(); };
    auto y_item = [&](const OfferUnit& u) { return InList(program.second_items, u.item_code); };
    // If the second group falls short, taken already holds units of the first. That does no harm,
    // since nothing is marked until both groups are complete and those units stay open.
    earned = Consume(units, program.buy_qty, x_item, taken) &&
             Consume(units, program.second_qty, y_item, taken);
  } else if (calc == "BuyXGetYSameProduct" || calc == "BuyXGetY") {
    earned = Consume(units, program.buy_qty, same_item, taken);
  } else if (calc == "BuyXGetYAnyProduct" || calc == "BuyAnyXGetAnyOtherY") {
    earned = Consume(units, program.buy_qty, any, taken);
  }
  // A calculation type that matches no branch also ends here, with the unit stored and still open.
  if (!earned) return nullptr;
  Reward& reward =
      NewReward(ctx, customer, program, calc == "BuyXandYGetRebate" ? "rebate" : "free_good");
  if (calc == "BuyXandYGetRebate") {
    reward.rebate_units = 1;
    reward.rebate_amount = program.rebate_amount;
    // The rebate is an amount of money, so the reward items NewReward copied from the program are
    // dropped.
    reward.eligible_items.clear();
  } else if (calc == "BuyXGetYSameProduct") {
    // The free good must be the item that was bought, so the program's reward_items are replaced
    // altogether.
    reward.eligible_items = {unit.item_code};
  } else if (calc == "BuyAnyXGetAnyOtherY") {
    // The free item has to differ from the bought ones: with reward items A, B and C and units of
    // A and B taken, only C remains. If every reward item was bought, the full list comes back so
    // that the reward can still be used.
    std::erase_if(reward.eligible_items, [&](const std::string& code) {
      return std::any_of(taken.begin(), taken.end(),
                         [&](const OfferUnit* u) { return SameItemCode(u->item_code, code); });
    });
    if (reward.eligible_items.empty()) reward.eligible_items = program.reward_items;
  }
  // Marking the units takes them out of OpenUnits, so none can pay for a second reward. Units
  // beyond the required count stay open for the next one.
  for (auto* u : taken) u->reward_id = reward.id;
  return &reward;
}

// Keeps one open rebate per receipt and lets it grow: three units at 0.50 each end as one reward
// with rebate_units 3 and rebate_amount 1.50. It changes the unit passed in, so the caller must
// store that unit afterwards.
Reward& AddToRebate(Context& ctx, const Customer& customer, const OfferProgram& program,
                    OfferUnit& unit, double item_rebate) {
  std::string key = ReceiptKey(unit.transaction_id);
  Reward* reward = OpenRebateOfReceipt(ctx.world, customer, program, key);
  if (reward == nullptr) {
    reward = &NewReward(ctx, customer, program, "rebate");
    reward->eligible_items.clear();
    // Lets later units of the receipt find this rebate, and makes TakeBack reduce it by one unit's
    // share rather than withdraw it whole.
    reward->receipt_key = key;
  }
  reward->rebate_units += 1;
  reward->rebate_amount += item_rebate;
  unit.reward_id = reward->id;
  return *reward;
}

// Throws before PostUnit has changed anything, so a refused unit leaves no trace. A max_rewards of
// 0 or less means no limit.
void CheckEligibility(Context& ctx, const Customer& customer, const OfferProgram& program,
                      const OfferUnit& unit) {
  if (!Running(ctx, program)) throw ServiceError(status::kProgramUnavailable);
  if (program.max_rewards <= 0 ||
      RewardsIssued(ctx.world, customer, program) < program.max_rewards) {
    return;
  }
  // A unit that joins an open rebate creates no new reward, so the limit must not stop it. With
  // max_rewards 1, a second unit of the same receipt passes, while a unit of another receipt is
  // refused.
  bool joins_rebate =
      CalculationType(program) == "Rebate" &&
      OpenRebateOfReceipt(ctx.world, customer, program, ReceiptKey(unit.transaction_id));
  if (!joins_rebate) throw ServiceError(status::kMaxEligibility);
}

// Both reward types yield the same member names, with 0.0 and empty strings where a free good has
// no rebate. For a rebate the amount is the receipt's running total, while the item code and
// description are those of the unit just posted.
Json RewardMembers(Context& ctx, const Reward& reward, const Item& item) {
  Json members = {
      {"program_type", reward.type},
      {"rebate_amount", reward.type == "rebate" ? reward.rebate_amount : 0.0},
      {"rebate_item_code", reward.type == "rebate" ? item.item_code : ""},
      {"rebate_item_description", reward.type == "rebate" ? item.item_description : ""},
      {"kelto_reward_id", reward.id},
      {"customer_address_required", reward.address_required},
      {"customer_email_required", reward.email_required},
      {"kelto_eligible_reward_items", EligibleItemsJson(ctx.world, reward, "item_upc")}};
  return members;
}

// Works on its own copy of the unit, which is completed here and then stored. The order of storing
// and rewarding differs between the branches, because each reward step needs the unit in a
// different state.
Json PostUnit(Context& ctx, const Customer& customer, const OfferProgram& program, const Item& item,
              OfferUnit unit) {
  CheckEligibility(ctx, customer, program, unit);
  unit.kelto_transaction_id = ctx.world.NextId("OF");
  const Reward* reward = nullptr;
  std::string calc = CalculationType(program);
  if (calc == "FreePunch") {
    // When the linked program is not found, the unit is still recorded, but without a punch.
    if (auto* linked = ctx.world.FrequentBuyerProgramById(program.linked_program)) {
      Punch punch{ctx.world.NextId("FB"),     unit.transaction_id, item.item_code, "",
                  customer.kelto_customer_id, ctx.store_code,      ctx.now};
      PunchCard(ctx, customer, *linked, punch);
      // Keeps the link to the punch, so that removing the unit later can take the punch back as
      // well.
      unit.punch_id = punch.kelto_transaction_id;
    }
    ctx.world.offer_units.push_back(unit);
  } else if (calc == "Rebate") {
    // Must run before the unit is stored: AddToRebate writes reward_id into the local copy, and a
    // copy stored earlier would stay open.
    reward =
        &AddToRebate(ctx, customer, program, unit, ItemRebate(program, item.item_code).value_or(0));
    ctx.world.offer_units.push_back(unit);
  } else {
    // Must be stored first here, because Evaluate counts and marks the units held in
    // world.offer_units.
    ctx.world.offer_units.push_back(unit);
    reward = Evaluate(ctx, customer, program, ctx.world.offer_units.back());
  }
  Json element = StatusElement(status::kSuccess);
  element["kelto_transaction_id"] = unit.kelto_transaction_id;
  element["kelto_program_id"] = program.id;
  element["kelto_program_title"] = OfferDisplayTitle(ctx.world, program);
  // Counted after the reward step, so units just used up are gone: with buy_qty 3 and no open
  // units before, three posts under BuyXGetYAnyProduct report 1, 2 and 0.
  element["transaction_count"] = static_cast<int>(OpenUnits(ctx.world, customer, program).size());
  if (reward != nullptr) {
    Json members = RewardMembers(ctx, *reward, item);
    for (auto& [name, value] : members.items()) element[name] = value;
  } else {
    // Without a reward the reply still names a program type, and "-1" stands in for the reward id.
    element["program_type"] = calc == "FreePunch" ? "free_punch" : "free_good";
    element["kelto_reward_id"] = "-1";
  }
  return element;
}

// A given offer id selects that one program and fails if it is unknown or does not take the item.
// Without one, every program that takes the item is returned. Dates and limits are left to
// CheckEligibility, so one ended program fails its own element and not the whole request.
std::vector<const OfferProgram*> TargetPrograms(Context& ctx, const Item& item,
                                                const std::string& offer_id) {
  std::vector<const OfferProgram*> programs;
  if (!offer_id.empty()) {
    const OfferProgram* program = ctx.world.OfferProgramById(offer_id);
    if (program == nullptr) throw ServiceError(status::kNoProgram);
    if (!TakesItem(*program, item.item_code)) throw ServiceError(status::kNoItem);
    programs.push_back(program);
    return programs;
  }
  for (const auto& program : ctx.world.offer_programs) {
    if (TakesItem(program, item.item_code)) programs.push_back(&program);
  }
  if (programs.empty()) throw ServiceError(status::kNoItem);
  return programs;
}

// Looks across all programs, so a transaction id the customer has used in one program counts as
// known in the others too.
bool UnitKnown(const World& world, const Customer& customer, const std::string& transaction_id) {
  return std::any_of(world.offer_units.begin(), world.offer_units.end(), [&](const OfferUnit& u) {
    return u.kelto_customer_id == customer.kelto_customer_id && u.transaction_id == transaction_id;
  });
}

// A redeemed reward blocks removal, also for units that only helped to earn it. Changes nothing,
// so it can be asked for several units before any is removed.
bool CanTakeBack(const World& world, const OfferUnit& unit) {
  auto it = std::find_if(world.rewards.begin(), world.rewards.end(),
                         [&](const Reward& r) { return r.id == unit.reward_id; });
  if (it != world.rewards.end() && it->redeemed) return false;
  return unit.punch_id.empty() || CanTakePunchBack(world, unit.punch_id);
}

// A rebate gives back the unit's share; any other reward is withdrawn and the units it had
// taken count again toward the next one.
void TakeBack(World& world, const OfferUnit& unit) {
  // The unit must be a copy from outside world.offer_units, since the stored one is erased below
  // while its fields are still being compared.
  if (!unit.punch_id.empty()) TakePunchBack(world, unit.punch_id);
  Reward* reward = world.RewardById(unit.reward_id);
  // An empty receipt_key marks a reward earned by counting. When one request removes several of
  // its units, the first call withdraws the reward and the later ones find none, so they only
  // erase their unit.
  if (reward != nullptr && reward->receipt_key.empty()) {
    for (auto& other : world.offer_units) {
      if (other.reward_id == reward->id) other.reward_id.clear();
    }
    // Copied because reward points into the very container being erased from, where elements may
    // move during the comparison.
    std::string id = reward->id;
    std::erase_if(world.rewards, [&](const Reward& r) { return r.id == id; });
  } else if (reward != nullptr) {
    const OfferProgram* program = world.OfferProgramById(reward->program_id);
    // Reverses AddToRebate: a rebate of 1.50 from three units at 0.50 drops to 1.00 and two units.
    // Once the last unit is gone, the empty rebate is erased too.
    reward->rebate_units -= 1;
    reward->rebate_amount -= program ? ItemRebate(*program, unit.item_code).value_or(0) : 0;
    if (reward->rebate_units <= 0) {
      std::string id = reward->id;
      std::erase_if(world.rewards, [&](const Reward& r) { return r.id == id; });
    }
  }
  // Matches the id given to each unit, not the transaction id, which several units share when the
  // quantity is above 1 or several programs take the item.
  std::erase_if(world.offer_units, [&](const OfferUnit& u) {
    return u.kelto_transaction_id == unit.kelto_transaction_id;
  });
}

}  // namespace

// Settles upper and lower case in one place, so callers can compare with ==: "rebate" becomes
// "Rebate". An unknown type is returned unchanged.
std::string CalculationType(const OfferProgram& program) {
  static const char* const kKnown[] = {"Rebate",
                                       "BuyXandYGetRebate",
                                       "BuyXGetYAnyProduct",
                                       "BuyAnyXGetAnyOtherY",
                                       "BuyXGetYSameProduct",
                                       "BuyXGetY",
                                       "FreePunch"};
  for (const char* known : kKnown) {
    if (EqualsIgnoreCase(program.calculation_type, known)) return known;
  }
  return program.calculation_type;
}

// A sub-program titled "Chips" under the master "Spring" shows as "Spring - Chips". If the master
// cannot be found, its own title stands alone.
std::string OfferDisplayTitle(World& world, const OfferProgram& program) {
  if (program.master_id.empty()) return program.title;
  const OfferProgram* master = world.OfferProgramById(program.master_id);
  return master ? master->title + " - " + program.title : program.title;
}

Json ListOffers(Context& ctx, const Json& request) {
  RequestLocation(ctx, request);
  Json list = Json::array();
  for (const auto& program : ctx.world.offer_programs) {
    // Sub-programs are not listed at the top level; they appear inside their master's entry, so a
    // master outside its dates hides them as well.
    if (!program.master_id.empty() || !Running(ctx, program)) continue;
    const Manufacturer* mfg = ctx.world.ManufacturerById(program.kelto_mfg_id);
    Json subs = Json::array();
    for (const auto& sub : ctx.world.offer_programs) {
      if (sub.master_id == program.id) {
        subs.push_back({{"sub_program_id", sub.id}, {"sub_program_title", sub.title}});
      }
    }
    list.push_back({{"kelto_mfg_id", program.kelto_mfg_id},
                    {"kelto_mfg_name", mfg ? mfg->kelto_mfg_name : ""},
                    {"kelto_program_id", program.id},
                    {"kelto_program_title", program.title},
                    {"kelto_program_long_description", program.long_description},
                    {"kelto_program_image", program.image},
                    {"kelto_program_start_date", program.start_date},
                    {"kelto_program_end_date", program.end_date},
                    {"subProgramArray", subs}});
  }
  return {{"program_list", list}};
}

Json MfgProgramDetails(Context& ctx, const Json& request) {
  std::string id = RequireNonEmpty(request, "kelto_program_id");
  RequestLocation(ctx, request);
  const OfferProgram* program = ctx.world.OfferProgramById(id);
  if (program == nullptr) throw ServiceError(status::kNoProgram);
  // Returns the type as the fixture spells it, not the form settled by CalculationType.
  return {{"kelto_mfg_program_id", program->id},
          {"program_calculation_type", program->calculation_type}};
}

// Problems found before the loop fail the whole request, while those inside it become failed
// elements next to the successful ones.
Json AddOfferTransaction(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  std::string transaction_id = RequireNonEmpty(request, "transactionID");
  std::string item_code = RequireNonEmpty(request, "item_code");
  // A missing, zero or negative quantity all count as 1, so the loop runs at least once.
  int qty =
      static_cast<int>(std::max<std::int64_t>(1, OptionalInt(request, "item_qty").value_or(1)));
  std::string offer_id = OptionalString(request, "kelto_offer_id");
  std::string location = RequestLocation(ctx, request);
  const Item* item = ctx.world.ItemByCode(item_code);
  if (item == nullptr) throw ServiceError(status::kNoItem);
  auto programs = TargetPrograms(ctx, *item, offer_id);
  // Determined once, before anything is stored. Asked inside the loop, it would find the first
  // unit of this same request and refuse the second.
  bool duplicate = UnitKnown(ctx.world, customer, transaction_id);
  Json elements = Json::array();
  // The reply holds one element per unit and program: a quantity of 2 with three programs gives
  // six, grouped by unit.
  for (int i = 0; i < qty; ++i) {
    for (const auto* program : programs) {
      try {
        // Comes before PostUnit, so an element forced to fail stores nothing.
        if (auto forced = ForcedElementFailure(ctx)) throw ServiceError(*forced);
        if (duplicate) throw ServiceError(status::kTransactionExists);
        OfferUnit unit{
            "", transaction_id, item->item_code, program->id, customer.kelto_customer_id, "",
            "", ctx.now};
        elements.push_back(PostUnit(ctx, customer, *program, *item, unit));
      } catch (const ServiceError& e) {
        elements.push_back(StatusElement(e.code()));
      }
    }
  }
  return elements;
}

Json RemoveOfferTransaction(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  std::string transaction_id = RequireNonEmpty(request, "transactionID");
  RequestLocation(ctx, request);
  // Holds copies, because TakeBack erases from world.offer_units while the loop below is still
  // going through this list.
  std::vector<OfferUnit> units;
  for (const auto& u : ctx.world.offer_units) {
    if (u.kelto_customer_id == customer.kelto_customer_id && u.transaction_id == transaction_id) {
      units.push_back(u);
    }
  }
  if (units.empty()) throw ServiceError(status::kTransactionMissing);
  // All units are checked before the first is removed, so one redeemed reward refuses the request
  // without leaving it half done.
  for (const auto& u : units) {
    if (!CanTakeBack(ctx.world, u)) throw ServiceError(status::kCardRedeemed);
  }
  Json elements = Json::array();
  for (const auto& u : units) {
    // Skips TakeBack, so the unit stays recorded and a repeated request can still remove it.
    if (auto forced = ForcedElementFailure(ctx)) {
      elements.push_back(StatusElement(*forced));
      continue;
    }
    TakeBack(ctx.world, u);
    Json element = StatusElement(status::kSuccess);
    element["transactionID"] = u.transaction_id;
    element["kelto_transaction_id"] = u.kelto_transaction_id;
    element["transactionDeleted"] = true;
    elements.push_back(element);
  }
  return elements;
}

Json AddOfferRedemption(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  Reward* reward = ctx.world.RewardById(RequireString(request, "kelto_reward_id"));
  RequestLocation(ctx, request);
  // An unknown reward, another customer's reward and one from a different source all give the same
  // answer.
  if (reward == nullptr || reward->kelto_customer_id != customer.kelto_customer_id ||
      reward->source != "offer") {
    throw ServiceError(status::kNoReward);
  }
  // The reply reads reward->id afterwards, so redeeming must leave the reward in world.rewards.
  RedeemReward(ctx, *reward, request);
  return {{"kelto_reward_id", reward->id}};
}

// Lists the rewards the customer can still use; an empty program_filter means all programs. An
// expires of 0 never runs out, and any other reward is still listed in the exact second it
// expires.
Json OfferRewardsJson(Context& ctx, const Customer& customer, const std::string& program_filter) {
  Json rewards = Json::array();
  for (const auto& r : ctx.world.rewards) {
    if (r.source != "offer" || r.kelto_customer_id != customer.kelto_customer_id || r.redeemed ||
        (r.expires != 0 && ctx.now > r.expires)) {
      continue;
    }
    if (!program_filter.empty() && r.program_id != program_filter) continue;
    const OfferProgram* program = ctx.world.OfferProgramById(r.program_id);
    // Title and message come from the program, so a reward whose program cannot be found is left
    // out.
    if (program == nullptr) continue;
    rewards.push_back({{"offer_title", OfferDisplayTitle(ctx.world, *program)},
                       {"offer_message", program->message},
                       {"offer_type", r.type},
                       {"offer_reward_id", r.id},
                       {"rebate_amount", r.rebate_amount},
                       {"offer_expires", FormatDateTime(r.expires)}});
  }
  return rewards;
}

}  // namespace loyalty_sim
