/*
 * Each check appends a line to one shared text stream for every difference it finds, and the
 * receipt passes only if that stream is still empty at the end. The customer's service cards are
 * filtered out first, then each model card is paired with one of them and compared by status,
 * punches and rewards. A second pass goes the other way and looks for service cards that no model
 * card was paired with. The model's own lists are checked last, without the service.
 */
#include "fb_model_vs_service.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace kl::receipt_it {
namespace {

using sim_test::Json;
using Ids = std::set<std::string>;

// The ids come out in set order, so the same ids give the same text: 7 and 9 become "{7,9}", and
// no ids become "{}".
std::string Join(const Ids& ids) {
  std::string text;
  for (const std::string& id : ids) text += (text.empty() ? "" : ",") + id;
  return "{" + text + "}";
}

Ids ModelPunches(const TKeltoReceiptFreqBuyerCard& card) {
  Ids ids;
  for (const auto* p : card.Purchases) ids.insert(p->KeltoTransactionID);
  return ids;
}

Ids ServicePunches(const Json& state, const std::string& card_id) {
  Ids ids;
  for (const Json& p : state["punches"]) {
    if (p["card_id"] == card_id) ids.insert(p["kelto_transaction_id"].get<std::string>());
  }
  return ids;
}

// The service card a model card stands for: the same id, or for a placeholder the card that
// holds its first punch.
const Json* ServiceCardOf(const TKeltoReceiptFreqBuyerCard& card, const Json& cards,
                          const Json& state) {
  // A placeholder without punches keeps its own id here, as there is no transaction to look it up
  // by. Punches of every customer are searched, but `cards` holds one customer's cards, so a punch
  // on somebody else's card ends in nullptr. The result points into `cards`, which must outlive it
  // unchanged.
  std::string id = card.ID;
  if (card.ID == FreqBuyerPlaceholderCardID(card.FreqBuyerProgram->ProgramID) &&
      card.Purchases.Count() > 0) {
    const std::string& first = card.Purchases.GetByIndex(0)->KeltoTransactionID;
    for (const Json& p : state["punches"]) {
      if (p["kelto_transaction_id"] == first) id = p["card_id"].get<std::string>();
    }
  }
  for (const Json& c : cards) {
    if (c["id"] == id) return &c;
  }
  return nullptr;
}

void CompareCard(const TKeltoReceiptFreqBuyerCard& card, const Json& service_card,
                 const Json& state, std::ostringstream& diff) {
  const std::string sid = service_card["id"].get<std::string>();
  if (service_card["program_id"] != card.FreqBuyerProgram->ProgramID) {
    diff << "card " << card.ID << ": program " << card.FreqBuyerProgram->ProgramID << ", service "
         << service_card["program_id"] << "\n";
  }
  // The status text of a card is the service's word at load time; whether the card is full is
  // what the receipt shows and must agree with the service now.
  if (card.IsFull() != (service_card["status"] != "open")) {
    diff << "card " << card.ID << ": " << card.PurchasesOutOfRequired() << ", service "
         << service_card["status"] << "\n";
  }
  const Ids mine = ModelPunches(card), theirs = ServicePunches(state, sid);
  if (mine != theirs) {
    diff << "card " << card.ID << ": punches " << Join(mine) << ", service " << Join(theirs)
         << "\n";
  }
  Ids my_rewards, their_rewards;
  for (const auto* r : card.Rewards) {
    my_rewards.insert(r->RewardID);
    // A reward id the service does not know passes this loop silently; the comparison of the two
    // sets below reports it.
    for (const Json& sr : state["rewards"]) {
      if (sr["id"] == r->RewardID && sr["redeemed"].get<bool>() != r->IsRedeemed) {
        diff << "reward " << r->RewardID << ": redeemed " << r->IsRedeemed << ", service "
             << sr["redeemed"] << "\n";
      }
    }
  }
  // This needs `my_rewards` complete. If the service has R1 redeemed and R2 not, a model with only
  // R2 matches, and so does one with both, provided its R1 is marked redeemed.
  for (const Json& sr : state["rewards"]) {
    if (sr["card_id"] != sid || sr["source"] != "frequent_buyer") continue;
    const std::string id = sr["id"].get<std::string>();
    // A reward redeemed before this receipt is no longer offered to it.
    if (!sr["redeemed"].get<bool>() || my_rewards.count(id) > 0) their_rewards.insert(id);
  }
  if (my_rewards != their_rewards) {
    diff << "card " << card.ID << ": rewards " << Join(my_rewards) << ", service "
         << Join(their_rewards) << "\n";
  }
}

void CheckOwnLists(const TKeltoReceiptFreqBuyer& model, std::ostringstream& diff) {
  int on_cards = 0, rewards_on_cards = 0;
  for (const auto* card : model.Cards) {
    on_cards += card->PurchasesCount();
    rewards_on_cards += card->Rewards.Count();
    // The link must hold both ways: the model lists the card's program, and that program lists the
    // card.
    if (model.Programs.IndexOf(card->FreqBuyerProgram) < 0 ||
        card->FreqBuyerProgram->Cards.IndexOf(card) < 0) {
      diff << "card " << card->ID << " is not listed under its program\n";
    }
    for (const auto* p : card->Purchases) {
      if (p->Card != card) diff << "purchase " << p->KeltoTransactionID << " points elsewhere\n";
    }
  }
  // A purchase in the model's list that sits on no card shows up as a difference between the
  // totals.
  if (on_cards != model.Purchases.Count()) {
    diff << model.Purchases.Count() << " purchases, " << on_cards << " on cards\n";
  }
  if (rewards_on_cards != model.Rewards.Count()) {
    diff << model.Rewards.Count() << " rewards, " << rewards_on_cards << " on cards\n";
  }
}

}  // namespace

::testing::AssertionResult FreqBuyerModelMatchesService(const TKeltoReceiptFreqBuyer& model,
                                                        const Json& state,
                                                        const std::string& kelto_customer_id) {
  // `cards` is filled completely before the loop below takes pointers into it; adding to it later
  // could leave them dangling.
  Json cards = Json::array();
  for (const Json& c : state["cards"]) {
    if (c["kelto_customer_id"] == kelto_customer_id) cards.push_back(c);
  }
  std::ostringstream diff;
  std::set<std::string> matched;
  for (const auto* card : model.Cards) {
    const Json* service_card = ServiceCardOf(*card, cards, state);
    if (service_card == nullptr) {
      diff << "card " << card->ID << " (" << card->PurchasesCount()
           << " punches) is not held by the service\n";
      continue;
    }
    matched.insert((*service_card)["id"].get<std::string>());
    CompareCard(*card, *service_card, state, diff);
  }
  for (const Json& c : cards) {
    const std::string id = c["id"].get<std::string>();
    // A fully redeemed card may be absent from the model, but an open or full one may not.
    if (matched.count(id) == 0 && c["status"] != "redeemed") {
      diff << "service card " << id << " (" << c["status"] << ", "
           << ServicePunches(state, id).size() << " punches) is missing from the model\n";
    }
  }
  CheckOwnLists(model, diff);
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "model and service differ:\n" << diff.str();
}

}  // namespace kl::receipt_it
