/*
 * Cross-checks a receipt's offers model and its ledger of posted units against a JSON state dump,
 * collecting disagreements as lines of text in one shared stream. OffersModelMatchesService runs
 * four passes: rewards against the dump, ledger units against the dump, model purchases against
 * the ledger, and finally the model's own lists against each other. A pass goes on after a
 * mismatch, so one failed assertion can show several differences, and a stream still empty at the
 * end means success. The passes only read their inputs, so their order affects nothing but the
 * order of the messages.
 */
#include "offers_model_vs_service.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

namespace kl::receipt_it {
namespace {

using sim_test::Json;
using Codes = std::set<std::string>;
using Unit = std::pair<std::string, std::string>;  // POS identifier, service identifier

// The service matches item codes ignoring leading zeros (12- and 13-digit forms).
std::string CodeKey(const std::string& code) {
  // "0020000000015" and "020000000015" both become "20000000015" and so compare equal. A code that
  // is empty or all zeros has no first non-zero digit and gives an empty key.
  const auto first = code.find_first_not_of('0');
  return first == std::string::npos ? std::string() : code.substr(first);
}

std::string Join(const Codes& codes) {
  std::string text;
  for (const std::string& c : codes) text += (text.empty() ? "" : ",") + c;
  return "{" + text + "}";
}

std::string Join(const std::vector<Unit>& units) {
  std::string text;
  for (const Unit& u : units) text += (text.empty() ? "" : ",") + u.first + "=" + u.second;
  return "{" + text + "}";
}

// A service unit's POS identifier, or a rebate's receipt key, belongs to the receipt.
bool OfReceipt(const std::string& id, const std::string& receipt) {
  // An empty `receipt` accepts every id. Otherwise the dash is part of the prefix, so "001-4321"
  // accepts "001-4321-0A" but not "001-43210-0A"; rfind from position 0 can match only at the
  // start of the id.
  return receipt.empty() || id == receipt || id.rfind(receipt + "-", 0) == 0;
}

const char* ServiceType(TOffersRewardType type) {
  switch (type) {
    case ort_FreeGood:
      return "free_good";
    case ort_Rebate:
      return "rebate";
    // A model reward of another type is reported as a type mismatch unless the service uses this
    // same word.
    default:
      return "unknown";
  }
}

void CompareReward(const TKeltoReceiptOffersReward& reward, const Json& service,
                   std::ostringstream& diff) {
  const std::string& id = reward.RewardID;
  if (service["type"] != ServiceType(reward.OffersRewardType)) {
    diff << "reward " << id << ": type " << ServiceType(reward.OffersRewardType) << ", service "
         << service["type"] << "\n";
  }
  // The program is compared only when the reward leads to one with an id. Broken links between
  // reward, card and program are left to CheckOwnLists.
  const TKeltoReceiptOffersProgram* program =
      reward.Card != nullptr ? reward.Card->OffersProgram : nullptr;
  if (program != nullptr && !program->ProgramID.empty() &&
      service["program_id"] != program->ProgramID) {
    diff << "reward " << id << ": program " << program->ProgramID << ", service "
         << service["program_id"] << "\n";
  }
  // The item taken is compared only when both sides call the reward redeemed; if they disagree on
  // that, a second message about the item would add nothing. A redeemed reward without a claimed
  // item skips the item check.
  if (service["redeemed"].get<bool>() != reward.IsRedeemed) {
    diff << "reward " << id << ": redeemed " << reward.IsRedeemed << ", service "
         << service["redeemed"] << "\n";
  } else if (reward.IsRedeemed && reward.ClaimedRewardItem != nullptr &&
             service["redeemed_item_id"] != reward.ClaimedRewardItem->KeltoItemID) {
    diff << "reward " << id << ": taken as item " << reward.ClaimedRewardItem->KeltoItemID
         << ", service " << service["redeemed_item_id"] << "\n";
  }
  // The branch follows the model's type, even when the type was already reported as different
  // above.
  if (reward.OffersRewardType == ort_Rebate) {
    const int units = service["rebate_units"].get<int>();
    const double amount = service["rebate_amount"].get<double>();
    // Units must match exactly, while the amounts are doubles and may differ by rounding: 0.1 +
    // 0.2 against 0.3 passes.
    if (reward.RebateQty_Claimable != units ||
        std::fabs(reward.RebateAmount_Aggregate - amount) > 1e-9) {
      diff << "reward " << id << ": " << reward.RebateQty_Claimable << " units for "
           << reward.RebateAmount_Aggregate << ", service " << units << " for " << amount << "\n";
    }
  } else if (reward.OffersRewardType == ort_FreeGood) {
    // Sets of normalised codes make the order of the items, repeated items and leading zeros
    // irrelevant.
    Codes mine, theirs;
    for (const TKeltoReceiptOffersRewardItem* item : reward.RewardItems) {
      mine.insert(CodeKey(item->ItemUPC));
    }
    for (const Json& code : service["eligible_items"]) {
      theirs.insert(CodeKey(code.get<std::string>()));
    }
    if (mine != theirs) {
      diff << "reward " << id << ": items " << Join(mine) << ", service " << Join(theirs) << "\n";
    }
  }
}

void CompareRewards(const TKeltoReceiptOffers& model, const Json& state,
                    const std::string& kelto_customer_id, const std::string& receipt,
                    std::ostringstream& diff) {
  // Ids found on both sides, kept so that the second loop can report what the service holds and
  // the model lacks.
  Codes matched;
  for (const TKeltoReceiptOffersReward* reward : model.Rewards()) {
    const Json* service = nullptr;
    for (const Json& sr : state["rewards"]) {
      // The id alone is not enough, because the dump also lists rewards of other sources and
      // customers. The pointer stays valid because `state` is not changed here.
      if (sr["id"] == reward->RewardID && sr["source"] == "offer" &&
          sr["kelto_customer_id"] == kelto_customer_id) {
        service = &sr;
      }
    }
    if (service == nullptr) {
      diff << "reward " << reward->RewardID << " is not held by the service\n";
      continue;
    }
    matched.insert(reward->RewardID);
    CompareReward(*reward, *service, diff);
  }
  for (const Json& sr : state["rewards"]) {
    if (sr["source"] != "offer" || sr["kelto_customer_id"] != kelto_customer_id) continue;
    const std::string id = sr["id"].get<std::string>();
    // A reward redeemed before this receipt is no longer offered to it, and a rebate another
    // receipt's units collected is not shown to it.
    const std::string key = sr["receipt_key"].get<std::string>();
    // For receipt "001-4321", an unmatched, unredeemed reward is reported if its key is empty or
    // "001-4321", but passed over if its key is "001-9999". With no receipt given, the key
    // excludes nothing.
    if (matched.count(id) == 0 && !sr["redeemed"].get<bool>() &&
        (key.empty() || OfReceipt(key, receipt))) {
      diff << "service reward " << id << " (" << sr["type"] << ", " << sr["program_id"]
           << ") is missing from the model\n";
    }
  }
}

void CompareUnits(const TKeltoOffersPurchases& ledger, const Json& state,
                  const std::string& kelto_customer_id, const std::string& receipt,
                  std::ostringstream& diff) {
  std::vector<Unit> mine, theirs;
  // The ledger side is not filtered by customer or receipt, so a ledger unit from elsewhere shows
  // up as a difference.
  for (const TKeltoOffersPOSPurchase* unit : ledger.POSPurchases()) {
    mine.emplace_back(unit->POSTransactionID, unit->KeltoPurchase->KeltoTransactionID);
  }
  for (const Json& u : state["offer_units"]) {
    if (u["kelto_customer_id"] == kelto_customer_id &&
        OfReceipt(u["transaction_id"].get<std::string>(), receipt)) {
      theirs.emplace_back(u["transaction_id"].get<std::string>(),
                          u["kelto_transaction_id"].get<std::string>());
    }
  }
  // Both sides are sorted because their order carries no meaning. Vectors rather than sets keep
  // duplicates, so a unit held twice on one side and once on the other is still reported.
  std::sort(mine.begin(), mine.end());
  std::sort(theirs.begin(), theirs.end());
  if (mine != theirs) diff << "units " << Join(mine) << ", service " << Join(theirs) << "\n";
}

// The model records the ledger's posted units, except a unit whose reply reported no reward
// where the calculation type records units only by their rewards.
void CompareModelWithLedger(const TKeltoReceiptOffers& model, const TKeltoOffersPurchases& ledger,
                            std::ostringstream& diff) {
  for (const TKeltoReceiptOffersPurchase* purchase : model.Purchases()) {
    const auto& units = ledger.POSPurchases();
    // Both identifiers must belong to the same ledger unit; a purchase that pairs one unit's
    // service id with another's POS id does not count as posted.
    const bool posted = std::any_of(units.begin(), units.end(), [&](const auto* unit) {
      return unit->KeltoPurchase->KeltoTransactionID == purchase->KeltoTransactionID &&
             unit->POSTransactionID == purchase->RetailProTransactionID;
    });
    if (!posted) {
      diff << "purchase " << purchase->RetailProTransactionID << "=" << purchase->KeltoTransactionID
           << " is not a posted unit\n";
    }
  }
  for (const TKeltoOffersPOSPurchase* unit : ledger.POSPurchases()) {
    const TKeltoOffersKeltoPurchase& posted = *unit->KeltoPurchase;
    // Only units with rewards are required in the model, so a posted unit with an empty reward
    // list may be absent without a message.
    if (posted.RewardList.Count() > 0 &&
        model.Purchases().GetByKeltoTransID(posted.KeltoTransactionID) == nullptr) {
      diff << "unit " << unit->POSTransactionID << " earned a reward but is not in the model\n";
    }
  }
}

void CheckRewardLinks(const TKeltoReceiptOffers& model, const TKeltoReceiptOffersReward& reward,
                      std::ostringstream& diff) {
  for (const TKeltoReceiptOffersRewardItem* item : reward.RewardItems) {
    // The link is checked from both ends: the model must own the item, and the item must name this
    // reward among its own.
    if (model.RewardItems().IndexOf(item) < 0 || item->Rewards.IndexOf(&reward) < 0) {
      diff << "reward " << reward.RewardID << ": item " << item->ItemUPC << " is not linked back\n";
    }
  }
  if (reward.ClaimedRewardItem != nullptr &&
      reward.RewardItems.IndexOf(reward.ClaimedRewardItem) < 0) {
    diff << "reward " << reward.RewardID << " is claimed as an item it does not offer\n";
  }
  if (reward.RebateQty_Claimed > reward.RebateQty_Claimable) {
    diff << "reward " << reward.RewardID << ": " << reward.RebateQty_Claimed << " of "
         << reward.RebateQty_Claimable << " units claimed\n";
  }
}

void CheckOwnLists(const TKeltoReceiptOffers& model, std::ostringstream& diff) {
  // The loops below find entries on a card that point elsewhere, but can't see an entry that is on
  // no card. The totals do: with three purchases in the model and two on cards, only the count
  // tells.
  int on_cards = 0, rewards_on_cards = 0;
  for (const TKeltoReceiptOffersCard* card : model.Cards()) {
    on_cards += card->PurchasesCount();
    rewards_on_cards += card->Rewards.Count();
    const TKeltoReceiptOffersProgram* program = card->OffersProgram;
    // Card and program must name each other, and the program must be one the model holds.
    if (program == nullptr || model.Programs().IndexOf(program) < 0 ||
        std::find(program->Cards.begin(), program->Cards.end(), card) == program->Cards.end()) {
      diff << "a card of " << card->ProgramTitle() << " is not listed under its program\n";
    }
    for (const TKeltoReceiptOffersPurchase* p : card->Purchases) {
      if (p->Card != card || model.Purchases().IndexOf(p) < 0) {
        diff << "purchase " << p->KeltoTransactionID << " points elsewhere\n";
      }
    }
    for (const TKeltoReceiptOffersReward* r : card->Rewards) {
      if (r->Card != card || model.Rewards().IndexOf(r) < 0) {
        diff << "reward " << r->RewardID << " points elsewhere\n";
      }
    }
  }
  for (const TKeltoReceiptOffersProgram* program : model.Programs()) {
    if (program->Cards.Count() == 0) diff << "program " << program->ProgramID << " has no card\n";
  }
  if (on_cards != model.Purchases().Count()) {
    diff << model.Purchases().Count() << " purchases, " << on_cards << " on cards\n";
  }
  if (rewards_on_cards != model.Rewards().Count()) {
    diff << model.Rewards().Count() << " rewards, " << rewards_on_cards << " on cards\n";
  }
  for (const TKeltoReceiptOffersReward* reward : model.Rewards()) {
    CheckRewardLinks(model, *reward, diff);
  }
  for (const TKeltoReceiptOffersRewardItem* item : model.RewardItems()) {
    for (const TKeltoReceiptOffersReward* r : item->Rewards) {
      // Finds links left behind when a reward is dropped from the model but not from its items.
      // The message names the item rather than the reward, which may no longer exist.
      if (model.Rewards().IndexOf(r) < 0) {
        diff << "item " << item->ItemUPC << " names a reward the model no longer holds\n";
      }
    }
  }
}

}  // namespace

::testing::AssertionResult OffersModelMatchesService(const TKeltoReceiptOffers& model,
                                                     const TKeltoOffersPurchases& ledger,
                                                     const Json& state,
                                                     const std::string& kelto_customer_id,
                                                     const std::string& receipt) {
  std::ostringstream diff;
  CompareRewards(model, state, kelto_customer_id, receipt, diff);
  CompareUnits(ledger, state, kelto_customer_id, receipt, diff);
  CompareModelWithLedger(model, ledger, diff);
  CheckOwnLists(model, diff);
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "model and service differ:\n" << diff.str();
}

}  // namespace kl::receipt_it
