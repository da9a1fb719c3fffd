// Frequent Buyer punch cards: one punch per purchased unit, a full card yields free goods.
#include <algorithm>

#include "fields.h"
#include "resources.h"

namespace loyalty_sim {

namespace {

// The count is derived from the punches each time and stored nowhere, so adding or removing a
// punch leaves no counter to correct.
int PunchCount(const World& world, const std::string& card_id) {
  return static_cast<int>(std::count_if(world.punches.begin(), world.punches.end(),
                                        [&](const Punch& p) { return p.card_id == card_id; }));
}

bool CutOffPassed(const Context& ctx, const FrequentBuyerProgram& program) {
  auto cutoff = ParseDateTime(program.new_card_cutoff_date);
  // The cut-off day itself still counts: if the date parses to midnight on the 30th, new cards are
  // possible until midnight at the start of the following day. A date that does not parse never
  // blocks a card.
  return cutoff && ctx.now >= *cutoff + kSecondsPerDay;
}

// The oldest open card takes the punch, so a card that lost a punch is filled again first.
std::string OpenCardFor(Context& ctx, const Customer& customer,
                        const FrequentBuyerProgram& program) {
  // New cards are appended at the end, so the first open one found is the oldest.
  for (const auto& card : ctx.world.cards) {
    if (card.kelto_customer_id == customer.kelto_customer_id && card.program_id == program.id &&
        card.status == "open") {
      return card.id;
    }
  }
  // The cut-off stops new cards only. A card that is already open was returned above and can still
  // be filled afterwards.
  if (CutOffPassed(ctx, program)) throw ServiceError(status::kProgramUnavailable);
  Card card{ctx.world.NextId("CARD"), program.id, customer.kelto_customer_id, "open", ctx.now};
  ctx.world.cards.push_back(card);
  return card.id;
}

void IssueFreeGoods(Context& ctx, const Customer& customer, const FrequentBuyerProgram& program,
                    const std::string& card_id) {
  // Each free good is a reward of its own: a reward_count of 2 creates two rewards with separate
  // ids that can be redeemed at different times.
  for (int i = 0; i < program.reward_count; ++i) {
    Reward reward;
    reward.id = ctx.world.NextId("RW");
    reward.source = "frequent_buyer";
    reward.program_id = program.id;
    reward.card_id = card_id;
    reward.kelto_customer_id = customer.kelto_customer_id;
    reward.type = "free_good";
    reward.eligible_items = program.reward_items;
    reward.address_required = program.address_required;
    reward.email_required = program.email_required;
    reward.created = ctx.now;
    ctx.world.rewards.push_back(reward);
  }
}

// One item may count towards several programs, and each of them is returned. The pointers lead
// into world.frequent_buyer_programs and hold only as long as that list is not changed.
std::vector<const FrequentBuyerProgram*> ProgramsBuying(World& world, const std::string& code) {
  std::vector<const FrequentBuyerProgram*> programs;
  for (const auto& program : world.frequent_buyer_programs) {
    if (std::any_of(program.purchase_items.begin(), program.purchase_items.end(),
                    [&](const std::string& c) { return SameItemCode(c, code); })) {
      programs.push_back(&program);
    }
  }
  return programs;
}

// Transaction ids are compared within one customer, so two customers may use the same id.
bool TransactionKnown(const World& world, const Customer& customer, const std::string& id) {
  return std::any_of(world.punches.begin(), world.punches.end(), [&](const Punch& p) {
    return p.kelto_customer_id == customer.kelto_customer_id && p.transaction_id == id;
  });
}

Json StatusElement(int code) {
  return {{"transaction_status", code}, {"transaction_status_message", StatusMessage(code)}};
}

struct PostedUnit {
  std::string transaction_id;
  std::string item_code;
  int qty = 1;
  UnixTime date = 0;
};

// One element per punch; a punch the service refuses keeps only its status and message.
Json PostUnits(Context& ctx, const Customer& customer, const PostedUnit& unit,
               const std::string& location, bool echo_transaction_id) {
  const Item* item = ctx.world.ItemByCode(unit.item_code);
  // An unknown item gives an empty list and so ends in the same failure as an item that no program
  // buys.
  auto programs = item ? ProgramsBuying(ctx.world, item->item_code)
                       : std::vector<const FrequentBuyerProgram*>{};
  Json elements = Json::array();
  if (programs.empty()) {
    ForcedElementFailure(ctx);  // the element fails anyway; it still holds its place
    elements.push_back(StatusElement(status::kNoItem));
    return elements;
  }
  // Looked up once, before any punch of this posting is stored. Inside the loop, the first punch
  // would make the second unit of the same purchase look like a duplicate. A later batch entry
  // with the same transaction id does count as one, if the earlier entry stored a punch.
  bool duplicate = TransactionKnown(ctx.world, customer, unit.transaction_id);
  // Units are the outer loop and programs the inner one: a quantity of 2 in programs A and B gives
  // four elements in the order A, B, A, B.
  for (int i = 0; i < unit.qty; ++i) {
    for (const auto* program : programs) {
      Json element;
      // Errors are caught for each punch, so one that is refused, for example because a program
      // takes no new cards, does not stop the others.
      try {
        // Tested before PunchCard runs, so an element made to fail leaves no punch behind.
        if (auto forced = ForcedElementFailure(ctx)) throw ServiceError(*forced);
        if (duplicate) throw ServiceError(status::kTransactionExists);
        Punch punch{ctx.world.NextId("FB"),
                    unit.transaction_id,
                    item->item_code,
                    "",
                    customer.kelto_customer_id,
                    location,
                    unit.date};
        // PunchCard fills in the card id on its own copy of the punch, so the id has to come back
        // as the return value.
        std::string card_id = PunchCard(ctx, customer, *program, punch);
        element = StatusElement(status::kSuccess);
        if (echo_transaction_id) element["transactionID"] = unit.transaction_id;
        element["kelto_transaction_id"] = punch.kelto_transaction_id;
        element["kelto_program_id"] = program->id;
        element["kelto_program_title"] = program->title;
        // Counted after the punch was stored, so it includes this one: the first punch on a new
        // card reports 1.
        element["transaction_count"] = PunchCount(ctx.world, card_id);
      } catch (const ServiceError& e) {
        element = StatusElement(e.code());
      }
      elements.push_back(element);
    }
  }
  return elements;
}

PostedUnit ReadUnit(Context& ctx, const Json& request) {
  PostedUnit unit;
  unit.transaction_id = RequireNonEmpty(request, "transactionID");
  unit.item_code = RequireNonEmpty(request, "item_code");
  // Quantities below 1 are raised to 1, so each posting makes at least one punch per program.
  unit.qty =
      static_cast<int>(std::max<std::int64_t>(1, OptionalInt(request, "item_qty").value_or(1)));
  std::string date = OptionalString(request, "item_transaction_date");
  auto parsed = ParseDateTime(date);
  // An absent date means now, but a date that cannot be read ends the request instead of being
  // replaced silently.
  if (!date.empty() && !parsed) throw ServiceError(status::kIncompleteRequest);
  unit.date = parsed.value_or(ctx.now);
  return unit;
}

bool CardHasRedeemedReward(const World& world, const std::string& card_id) {
  return std::any_of(world.rewards.begin(), world.rewards.end(),
                     [&](const Reward& r) { return r.card_id == card_id && r.redeemed; });
}

// A card that is no longer full loses the rewards it has not paid out yet.
void TakePunchOff(World& world, const Punch& punch) {
  // Kept for the steps below, which need the card after its punch is gone.
  std::string card_id = punch.card_id;
  std::erase_if(world.punches, [&](const Punch& p) {
    return p.kelto_transaction_id == punch.kelto_transaction_id;
  });
  Card* card = world.CardById(card_id);
  if (card == nullptr) return;
  std::erase_if(world.rewards,
                [&](const Reward& r) { return r.card_id == card_id && !r.redeemed; });
  // The card collects again. If 10 punches are needed and one of 10 is taken off, the open rewards
  // are dropped and 9 punches remain; the next punch completes the card once more and issues
  // rewards with new ids.
  card->status = "open";
  // A card without punches is removed altogether, so the customer's next punch needs another open
  // card or a new one.
  if (PunchCount(world, card_id) == 0) {
    std::erase_if(world.cards, [&](const Card& c) { return c.id == card_id; });
  }
}

// Returns copies, so the caller can remove punches from the world while it walks through the
// selection.
std::vector<Punch> SelectPunches(World& world, const Customer& customer, const Json& request) {
  std::string transaction_id = RequireNonEmpty(request, "transactionID");
  std::string kelto_id = OptionalString(request, "kelto_transaction_id");
  auto qty = OptionalInt(request, "item_qty");
  std::vector<Punch> selected;
  for (const auto& p : world.punches) {
    if (p.kelto_customer_id != customer.kelto_customer_id || p.transaction_id != transaction_id) {
      continue;
    }
    if (kelto_id.empty() || p.kelto_transaction_id == kelto_id) selected.push_back(p);
  }
  if (selected.empty()) throw ServiceError(status::kTransactionMissing);
  // A quantity takes back the punches posted last.
  if (kelto_id.empty() && qty && *qty > 0 && *qty < static_cast<std::int64_t>(selected.size())) {
    // Punches are stored in posting order, so the last ones are at the end. With 5 selected and a
    // quantity of 2, the first 3 are dropped. A quantity of zero or less, or one that covers the
    // whole selection, keeps everything, and a given kelto_transaction_id makes the quantity
    // irrelevant.
    selected.erase(selected.begin(), selected.end() - *qty);
  }
  return selected;
}

Json FreeGoodJson(const World& world, const Reward& reward) {
  std::string item_id = reward.redeemed_item_id;
  const Item* item = item_id.empty() && !reward.eligible_items.empty()
                         ? world.ItemByCode(reward.eligible_items.front())
                         : world.ItemById(item_id);
  Json free_good = {{"kelto_reward_id", reward.id},
                    {"kelto_item_id", item ? item->kelto_item_id : item_id},
                    {"item_description", item ? item->item_description : ""},
                    {"free_qty", reward.free_qty}};
  if (reward.redeemed) free_good["redeemed_on"] = FormatDateTime(reward.redeemed_on);
  return free_good;
}

Json CardJson(Context& ctx, const Card& card) {
  // The program is used without a null check, so a card's program must stay in the world as long
  // as the card does. The manufacturer may be missing and then gives an empty name.
  const FrequentBuyerProgram* program = ctx.world.FrequentBuyerProgramById(card.program_id);
  const Manufacturer* mfg = ctx.world.ManufacturerById(program->kelto_mfg_id);
  Json purchases = Json::array();
  for (const auto& p : ctx.world.punches) {
    if (p.card_id != card.id) continue;
    const Item* item = ctx.world.ItemByCode(p.item_code);
    purchases.push_back({{"imported_transaction_id", p.transaction_id},
                         {"kelto_transaction_id", p.kelto_transaction_id},
                         {"item_code", p.item_code},
                         {"item_description", item ? item->item_description : ""},
                         {"purchase_date", FormatDateTime(p.date)}});
  }
  // An open or completed card lists only the rewards still to be taken, a redeemed card all.
  bool history = card.status == "redeemed";
  Json free_goods = Json::array();
  for (const auto& r : ctx.world.rewards) {
    if (r.card_id == card.id && (history || !r.redeemed)) {
      free_goods.push_back(FreeGoodJson(ctx.world, r));
    }
  }
  return {{"kelto_program_id", program->id},
          {"kelto_program_source", program->custom ? "custom" : "manufacturer"},
          {"kelto_program_title", program->title},
          {"kelto_program_long_description", program->long_description},
          {"kelto_program_image", program->image},
          {"kelto_mfg_name", mfg ? mfg->kelto_mfg_name : ""},
          {"kelto_card_id", card.id},
          {"kelto_card_status", card.status},
          {"card_purchase_required_count", program->required_purchases},
          {"card_reward_count", program->reward_count},
          {"cardPurchases", purchases},
          {"cardFreeGoods", free_goods}};
}

Reward& CustomersReward(Context& ctx, const Customer& customer, const Json& request,
                        const char* source) {
  Reward* reward = ctx.world.RewardById(RequireString(request, "kelto_reward_id"));
  // A reward of another customer gives the same error as an unknown id. A null source accepts
  // rewards of any origin.
  if (reward == nullptr || reward->kelto_customer_id != customer.kelto_customer_id ||
      (source != nullptr && reward->source != source)) {
    throw ServiceError(status::kNoReward);
  }
  return *reward;
}

}  // namespace

// Stores one punch on the customer's open card and completes the card when it is full. The punch
// is taken by value because the card id is filled in here. If no card can be opened, the error
// leaves before anything is stored.
std::string PunchCard(Context& ctx, const Customer& customer, const FrequentBuyerProgram& program,
                      Punch punch) {
  std::string card_id = OpenCardFor(ctx, customer, program);
  punch.card_id = card_id;
  ctx.world.punches.push_back(punch);
  // The new punch must already be in the list when this is tested: with 5 required, the fifth
  // punch completes the card. Completed cards are passed over by OpenCardFor, so the sixth goes to
  // another one.
  if (PunchCount(ctx.world, card_id) >= program.required_purchases) {
    ctx.world.CardById(card_id)->status = "completed";
    IssueFreeGoods(ctx, customer, program, card_id);
  }
  return card_id;
}

// An unknown id gives true, in line with TakePunchBack, which then has nothing to do.
bool CanTakePunchBack(const World& world, const std::string& kelto_transaction_id) {
  for (const auto& p : world.punches) {
    if (p.kelto_transaction_id == kelto_transaction_id) {
      return !CardHasRedeemedReward(world, p.card_id);
    }
  }
  return true;
}

// Does not check for redeemed rewards itself; CanTakePunchBack answers that and has to be asked
// beforehand.
void TakePunchBack(World& world, const std::string& kelto_transaction_id) {
  for (const auto& p : world.punches) {
    if (p.kelto_transaction_id == kelto_transaction_id) {
      // A copy is passed because TakePunchOff erases from the list that p refers into, and the
      // loop ends at once because its iterators are no longer valid.
      TakePunchOff(world, Punch(p));
      return;
    }
  }
}

Json AddTransaction(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  PostedUnit unit = ReadUnit(ctx, request);
  std::string location = RequestLocation(ctx, request);
  const Item* item = ctx.world.ItemByCode(unit.item_code);
  // PostUnits would report the same problem as an element of a successful reply; for a single
  // transaction the whole request fails instead.
  if (item == nullptr || ProgramsBuying(ctx.world, item->item_code).empty()) {
    throw ServiceError(status::kNoItem);
  }
  return PostUnits(ctx, customer, unit, location, false);
}

Json AddTransactionBatch(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  std::string location = RequestLocation(ctx, request);
  if (!request.contains("transactions") || !request["transactions"].is_array()) {
    throw ServiceError(status::kIncompleteRequest);
  }
  Json elements = Json::array();
  for (const auto& entry : request["transactions"]) {
    PostedUnit unit = ReadUnit(ctx, entry);
    // The elements of all entries form one flat list: quantities of 2 and 1 in a single program
    // give three elements. Echoing the transaction id lets the caller tell which entry a
    // successful one belongs to.
    for (auto& element : PostUnits(ctx, customer, unit, location, true)) {
      elements.push_back(element);
    }
  }
  return elements;
}

Json RemoveTransaction(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  std::vector<Punch> selected = SelectPunches(ctx.world, customer, request);
  RequestLocation(ctx, request);
  // All selected punches are checked before the first is removed, so one card with a redeemed
  // reward refuses the request and leaves every punch in place.
  for (const auto& p : selected) {
    if (CardHasRedeemedReward(ctx.world, p.card_id)) throw ServiceError(status::kCardRedeemed);
  }
  Json elements = Json::array();
  for (const auto& p : selected) {
    // A forced failure skips the removal, so this punch stays on its card while the others are
    // still taken off.
    if (auto forced = ForcedElementFailure(ctx)) {
      elements.push_back(StatusElement(*forced));
      continue;
    }
    TakePunchOff(ctx.world, p);
    Json element = StatusElement(status::kSuccess);
    element["transactionID"] = p.transaction_id;
    element["kelto_transaction_id"] = p.kelto_transaction_id;
    element["transactionDeleted"] = true;
    elements.push_back(element);
  }
  return elements;
}

Json CheckRedemptionEligibility(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  std::string item_code = RequireNonEmpty(request, "item_code");
  RequestLocation(ctx, request);
  const Item* item = ctx.world.ItemByCode(item_code);
  // Rewards are tried in the order they are stored, and the first that is open and takes the item
  // is the one reported.
  for (const auto& r : ctx.world.rewards) {
    // An expiry of 0 means the reward does not expire; otherwise the moment of expiry itself still
    // counts as valid.
    bool open = r.kelto_customer_id == customer.kelto_customer_id && !r.redeemed &&
                (r.expires == 0 || ctx.now <= r.expires);
    // The item must be known, since its id goes into the reply.
    bool takes_item = item != nullptr &&
                      std::any_of(r.eligible_items.begin(), r.eligible_items.end(),
                                  [&](const std::string& c) { return SameItemCode(c, item_code); });
    if (open && takes_item) {
      return {
          {"isEligible", true},
          {"kelto_reward_id", r.id},
          {"kelto_item_id", item->kelto_item_id},
          {"program_type", r.source},
          {"redemption_endpoint", r.source == "offer" ? "addOfferRedemption" : "addRedemption"}};
    }
  }
  return {{"isEligible", false}};
}

Json AddRedemption(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  // Called only for its check: the member must be a string, and the value is not needed here
  // because RedeemReward gets the whole request.
  RequireString(request, "kelto_item_id");
  // Restricted to punch card rewards, so an offer reward is answered as if it did not exist.
  Reward& reward = CustomersReward(ctx, customer, request, "frequent_buyer");
  RequestLocation(ctx, request);
  RedeemReward(ctx, reward, request);
  return {{"kelto_reward_id", reward.id}};
}

Json RemoveRedemption(Context& ctx, const Json& request) {
  Customer& customer = LinkedCustomer(ctx, request);
  // No source is given, so a redemption can be undone here whichever kind of program issued the
  // reward.
  Reward& reward = CustomersReward(ctx, customer, request, nullptr);
  RequestLocation(ctx, request);
  UndoRedemption(ctx, reward);
  return {{"kelto_reward_id", reward.id}};
}

Json CardDataJson(Context& ctx, const Customer& customer, const std::string& program_filter,
                  int completed_cards) {
  // Both lists point into world.cards, so no card may be added or removed until the JSON has been
  // built.
  std::vector<const Card*> shown;
  std::vector<const Card*> redeemed;
  for (const auto& card : ctx.world.cards) {
    if (card.kelto_customer_id != customer.kelto_customer_id) continue;
    if (!program_filter.empty() && card.program_id != program_filter) continue;
    (card.status == "redeemed" ? redeemed : shown).push_back(&card);
  }
  // "completed_cards" adds that many of the most recently created fully redeemed cards.
  auto keep = std::min<std::size_t>(redeemed.size(), std::max(0, completed_cards));
  // Cards are stored in order of creation, so the newest are at the end. With 5 redeemed cards and
  // completed_cards 2, the last 2 are added; a negative number adds none, and one above 5 adds all
  // 5.
  shown.insert(shown.end(), redeemed.end() - static_cast<std::ptrdiff_t>(keep), redeemed.end());
  // The redeemed cards were appended as a block; sorting by id mixes them in with the rest.
  std::sort(shown.begin(), shown.end(), [](const Card* a, const Card* b) { return a->id < b->id; });
  Json cards = Json::array();
  for (const Card* card : shown) cards.push_back(CardJson(ctx, *card));
  return cards;
}

}  // namespace loyalty_sim
