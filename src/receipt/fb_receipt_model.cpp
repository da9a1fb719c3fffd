/*
 * Keeps the cards, programs, purchases and rewards of one receipt linked in memory and in step
 * with the service's status. AssignFrom rebuilds everything from a status, UpdateFrom merges a
 * later one, and AddPurchasesToCard and RemovePurchases follow local postings in between. New
 * objects go into the model's owning lists and into the referring lists of their neighbours, so a
 * removal has to undo both sides, the referring entries first. Rewards are attached to cards
 * afterwards through AssignRewardToCard, and claims and rejections are pointers to the shared
 * reward items. Identifiers are compared without regard to case throughout.
 */
#include "receipt/fb_receipt_model.h"

#include <algorithm>
#include <unordered_set>

#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"
#include "foundation/text_values.h"
#include "receipt/hashed_list.h"

namespace kl {
namespace {

constexpr char kOpenCardStatus[] = "open";

void LogNormal(const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(line, logNORMAL);
}

// One common purchase is enough. A record without purchases shares nothing, so it never binds a
// placeholder.
bool RecordSharesPurchaseWith(const TCustomerKeltoCardData& Record,
                              const TKeltoReceiptFreqBuyerCard& Card) {
  return std::any_of(Record.CardPurchases.begin(), Record.CardPurchases.end(),
                     [&](const TCustomerStatusCardPurchase& p) {
                       return Card.Purchases.GetByKeltoTransID(p.KeltoTransID) != nullptr;
                     });
}

}  // namespace

// Both the creation of a placeholder and the later search for it build the text here, and they
// must agree. Program "P1" gives "New Card for Program P1", and two placeholders of one program
// carry the same identifier.
std::string FreqBuyerPlaceholderCardID(const std::string& ProgramID) {
  return "New Card for Program " + ProgramID;
}

// ---- purchases ----

void TKeltoReceiptFreqBuyerPurchase::AssignFrom(const TKeltoFreqBuyerKeltoPurchase& Purchase) {
  // Card is not set by either overload; AddPurchase fills it when the purchase is linked.
  RetailProTransactionID = Purchase.POSTransactionID;
  KeltoTransactionID = Purchase.KeltoTransactionID;
  ItemCode = Purchase.ItemCode;
  ItemDesc = Purchase.ItemDesc;
  PurchaseDate = Purchase.PurchaseDate;
}

void TKeltoReceiptFreqBuyerPurchase::AssignFrom(const TCustomerStatusCardPurchase& Purchase) {
  RetailProTransactionID = Purchase.TransactionID;
  KeltoTransactionID = Purchase.KeltoTransID;
  ItemCode = Purchase.ItemCode;
  ItemDesc = Purchase.ItemDescription;
  PurchaseDate = Purchase.PurchaseDate;
}

TKeltoReceiptFreqBuyerPurchase* TKeltoReceiptFreqBuyerPurchases::GetByKeltoTransID(
    const std::string& KeltoTransID) const {
  return FindFirst([&](const TKeltoReceiptFreqBuyerPurchase& p) {
    return SameTextIgnoringCase(p.KeltoTransactionID, KeltoTransID);
  });
}

// Starts from 0, so an empty list yields 0 and not an error.
TDateTime TKeltoReceiptFreqBuyerPurchases::LastPurchaseDate() const {
  TDateTime last = 0;
  for (const TKeltoReceiptFreqBuyerPurchase* p : *this) last = std::max(last, p->PurchaseDate);
  return last;
}

// ---- cards ----

std::string TKeltoReceiptFreqBuyerCard::PurchasesOutOfRequired() const {
  // Reads through FreqBuyerProgram, so the card must already be linked to its program, as NewCard
  // does.
  return std::to_string(PurchasesCount()) + " / " +
         std::to_string(FreqBuyerProgram->PurchasesRequired);
}

TKeltoReceiptFreqBuyerCard* TKeltoReceiptFreqBuyerCards::GetByID(const std::string& ID) const {
  return FindFirst(
      [&](const TKeltoReceiptFreqBuyerCard& c) { return SameTextIgnoringCase(c.ID, ID); });
}

TKeltoReceiptFreqBuyerCard* TKeltoReceiptFreqBuyerCards::GetCardWithMinPunch() const {
  TKeltoReceiptFreqBuyerCard* best = nullptr;
  for (TKeltoReceiptFreqBuyerCard* c : *this) {
    // The strict comparison keeps the earlier card on a tie: counts 4, 2, 2 select the second
    // card. After AssignFrom the cards stand in reverse record order, so a tie there goes to the
    // later record.
    if (best == nullptr || c->PurchasesCount() < best->PurchasesCount()) best = c;
  }
  return best;
}

TKeltoReceiptFreqBuyerCard* TKeltoReceiptFreqBuyerCards::GetAndSetByPlaceholder(
    const TCustomerKeltoCardData& Record) const {
  const std::string placeholder = FreqBuyerPlaceholderCardID(Record.KeltoProgramID);
  TKeltoReceiptFreqBuyerCard* card = FindFirst([&](const TKeltoReceiptFreqBuyerCard& c) {
    // The identifier alone cannot tell two placeholders of one program apart, so a shared purchase
    // decides which of them the record stands for.
    return SameTextIgnoringCase(c.ID, placeholder) && RecordSharesPurchaseWith(Record, c);
  });
  if (card != nullptr) {
    // Replacing the identifier also ends the card's time as a placeholder: the next record of the
    // same program can no longer match it, while GetByID now finds it by the service's id. The
    // method is const only for the list; the card itself changes.
    card->ID = Record.KeltoCardID;
    card->Status = Record.KeltoCardStatus;
  }
  return card;
}

// ---- programs ----

void TKeltoReceiptFreqBuyerProgram::AddCard(TKeltoReceiptFreqBuyerCard* Card) {
  Cards.Add(Card);
  LogNormal("Frequent Buyer: Add Card for Program: \"" + ProgramTitle + "\"");
}

// Cards is left alone, so the fields can be filled before any card is attached. They should be,
// since AddCard logs the title.
void TKeltoReceiptFreqBuyerProgram::AssignFrom(const TCustomerKeltoCardData& Record) {
  ProgramID = Record.KeltoProgramID;
  ProgramSource = Record.KeltoProgramSource;
  ProgramTitle = Record.KeltoProgramTitle;
  ProgramLongDesc = Record.KeltoProgramLongDescription;
  ProgramImage = Record.KeltoProgramImage;
  MfgName = Record.KeltoMfgName;
  PurchasesRequired = Record.CardPurchaseRequiredCount;
  RewardCount = Record.CardRewardCount;
}

// The source's cards are not copied: they point back to the source program, and the copy starts
// with its own empty list.
void TKeltoReceiptFreqBuyerProgram::AssignFrom(const TKeltoReceiptFreqBuyerProgram& Program) {
  ProgramID = Program.ProgramID;
  ProgramSource = Program.ProgramSource;
  ProgramTitle = Program.ProgramTitle;
  ProgramLongDesc = Program.ProgramLongDesc;
  ProgramImage = Program.ProgramImage;
  MfgName = Program.MfgName;
  PurchasesRequired = Program.PurchasesRequired;
  RewardCount = Program.RewardCount;
}

void TKeltoReceiptFreqBuyerPrograms::AddFrom(const TCustomerStatusResultRec& CustomerStatus) {
  const auto& records = CustomerStatus.CardData;
  // Going backwards lets the last record of a program supply its fields. Records for P1, P2, P1
  // give the list P1, P2, with P1 described by the third record.
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (GetByProgramID(r->KeltoProgramID) != nullptr) continue;
    auto* program = new TKeltoReceiptFreqBuyerProgram;
    program->AssignFrom(*r);
    Add(program);
  }
}

TKeltoReceiptFreqBuyerProgram* TKeltoReceiptFreqBuyerPrograms::GetByProgramID(
    const std::string& ProgramID) const {
  return FindFirst([&](const TKeltoReceiptFreqBuyerProgram& p) {
    return SameTextIgnoringCase(p.ProgramID, ProgramID);
  });
}

// ---- rewards and reward items ----

TKeltoReceiptFreqBuyerReward* TKeltoReceiptFreqBuyerRewards::GetByRewardID(
    const std::string& RewardID) const {
  return FindFirst([&](const TKeltoReceiptFreqBuyerReward& r) {
    return SameTextIgnoringCase(r.RewardID, RewardID);
  });
}

// Both checks cover the whole list, claimed or not, and an empty list requires nothing.
bool TKeltoReceiptFreqBuyerRewards::EmailRequired() const {
  return std::any_of(begin(), end(), [](const auto* r) { return r->EmailRequired; });
}

bool TKeltoReceiptFreqBuyerRewards::AddressRequired() const {
  return std::any_of(begin(), end(), [](const auto* r) { return r->AddressRequired; });
}

TKeltoReceiptFreqBuyerRewardItem* TKeltoReceiptFreqBuyerRewardItems::Add(
    TKeltoReceiptFreqBuyerRewardItem* Item) {
  // Keeps the list free of repeats when the same item is rejected twice or a reward names one UPC
  // twice.
  if (IndexOf(Item) >= 0) return Item;
  return TKeltoList::Add(Item);
}

TKeltoReceiptFreqBuyerRewardItem* TKeltoReceiptFreqBuyerRewardItems::GetByFormattedUPC(
    const std::string& FormattedUPC) const {
  return FindFirst([&](const TKeltoReceiptFreqBuyerRewardItem& i) {
    return SameTextIgnoringCase(i.FormattedItemUPC, FormattedUPC);
  });
}

TKeltoReceiptFreqBuyerRewardItem* TKeltoReceiptFreqBuyerRewardItems::GetByUPC(
    const std::string& UPC) const {
  return FindFirst([&](const TKeltoReceiptFreqBuyerRewardItem& i) {
    return SameTextIgnoringCase(i.ItemUPC, UPC);
  });
}

// ---- the model ----

void TKeltoReceiptFreqBuyer::Clear() {
  // Objects go before the ones they point back to: rewards and purchases before cards, cards
  // before programs. Pointers obtained from the model earlier are invalid after this.
  Refused.Clear();
  Rewards.Clear();
  RewardItems.Clear();
  Purchases.Clear();
  Cards.Clear();
  Programs.Clear();
  FailureAggregates.Clear();
}

TKeltoReceiptFreqBuyerProgram* TKeltoReceiptFreqBuyer::ProgramFor(
    const TCustomerKeltoCardData& Record) {
  // A known program is returned as it stands; the record does not refresh its title or required
  // count.
  if (auto* known = Programs.GetByProgramID(Record.KeltoProgramID)) return known;
  auto* program = new TKeltoReceiptFreqBuyerProgram;
  program->AssignFrom(Record);
  return Programs.Add(program);
}

TKeltoReceiptFreqBuyerCard* TKeltoReceiptFreqBuyer::NewCard(
    const std::string& ID, const std::string& Status, TKeltoReceiptFreqBuyerProgram* Program) {
  auto* card = Cards.Add(new TKeltoReceiptFreqBuyerCard(ID, Status));
  // The program link must be in place before the card is used, because the title, the fullness
  // test and the punch text read through it without a null check.
  card->FreqBuyerProgram = Program;
  Program->AddCard(card);
  return card;
}

void TKeltoReceiptFreqBuyer::AddPurchase(TKeltoReceiptFreqBuyerCard* Card,
                                         TKeltoReceiptFreqBuyerPurchase* Purchase) {
  // Three links belong together: the back pointer, the owning list and the card's own list.
  // RemovePurchases relies on the back pointer to find the card.
  Purchase->Card = Card;
  Purchases.Add(Purchase);
  Card->Purchases.Add(Purchase);
}

bool TKeltoReceiptFreqBuyer::Sound(const TCustomerKeltoCardData& Record) {
  // An empty reason means the card is usable; otherwise the reason is kept under a text naming the
  // card and its program.
  const std::string why = RefusedCard(Record);
  if (why.empty()) return true;
  Refused.Add("The card " + Record.KeltoCardID + " of \"" + Record.KeltoProgramTitle + "\"", why);
  return false;
}

void TKeltoReceiptFreqBuyer::AssignFrom(const TCustomerStatusResultRec& CustomerStatus) {
  Clear();
  const auto& records = CustomerStatus.CardData;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    // The check comes before ProgramFor, otherwise a refused card could leave behind a program
    // with no cards.
    if (!Sound(*r)) continue;
    TKeltoReceiptFreqBuyerCard* card = NewCard(r->KeltoCardID, r->KeltoCardStatus, ProgramFor(*r));
    for (const TCustomerStatusCardPurchase& p : r->CardPurchases) {
      auto* purchase = new TKeltoReceiptFreqBuyerPurchase;
      purchase->AssignFrom(p);
      AddPurchase(card, purchase);
    }
  }
}

void TKeltoReceiptFreqBuyer::UpdateFrom(const TCustomerStatusResultRec& CustomerStatus) {
  const auto& records = CustomerStatus.CardData;
  // A status can list many purchases: each is looked up in an index, not the whole list.
  std::unordered_set<std::string, CaseInsensitiveHash, CaseInsensitiveEqual> known;
  // The index ignores case like GetByKeltoTransID, so both agree on which purchases are the same.
  known.reserve(static_cast<size_t>(Purchases.Count()));
  for (const TKeltoReceiptFreqBuyerPurchase* p : Purchases) known.insert(p->KeltoTransactionID);
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (!Sound(*r)) continue;
    // The order of attempts matters: first the service's id, then a placeholder holding one of the
    // record's purchases, and only then a new card. Skipping the middle step would leave the local
    // placeholder beside a second card for the same punches.
    TKeltoReceiptFreqBuyerCard* card = Cards.GetByID(r->KeltoCardID);
    if (card == nullptr) {
      TKeltoReceiptFreqBuyerProgram* program = ProgramFor(*r);
      card = program->Cards.GetAndSetByPlaceholder(*r);
      if (card == nullptr) card = NewCard(r->KeltoCardID, r->KeltoCardStatus, program);
    }
    for (const TCustomerStatusCardPurchase& p : r->CardPurchases) {
      // The insert tests and records in one step, so an id repeated within this status is also
      // added just once. For a bound placeholder with purchases T1 and T2, a record listing T1,
      // T2, T3 adds only T3.
      if (!known.insert(p.KeltoTransID).second) continue;
      auto* purchase = new TKeltoReceiptFreqBuyerPurchase;
      purchase->AssignFrom(p);
      AddPurchase(card, purchase);
    }
  }
}

void TKeltoReceiptFreqBuyer::AddPurchasesToCard(
    const TKeltoFreqBuyerProgramTransaction& ProgramTransaction,
    const TKeltoReceiptFreqBuyerProgram* ProgramNewToCustomer, TKeltoReceiptFreqBuyerCard* ACard) {
  if (ACard == nullptr) {
    // The model's own program is preferred; the one passed in is copied only when the lookup
    // fails, which keeps a program from being listed twice.
    TKeltoReceiptFreqBuyerProgram* program = Programs.GetByProgramID(ProgramTransaction.ProgramID);
    if (program == nullptr && ProgramNewToCustomer != nullptr) {
      program = Programs.Add(new TKeltoReceiptFreqBuyerProgram);
      program->AssignFrom(*ProgramNewToCustomer);
    }
    if (program == nullptr) return;  // nothing to hang a card on; callers never get here
    // A new placeholder is made on each call without a card, even if the program already has one.
    ACard = NewCard(FreqBuyerPlaceholderCardID(program->ProgramID), kOpenCardStatus, program);
  }
  for (const TKeltoFreqBuyerTransaction* t : ProgramTransaction.Transactions) {
    auto* purchase = new TKeltoReceiptFreqBuyerPurchase;
    purchase->AssignFrom(*t->KeltoPurchase);
    AddPurchase(ACard, purchase);
  }
}

void TKeltoReceiptFreqBuyer::DropRewardsOf(TKeltoReceiptFreqBuyerCard* Card) {
  // The loops walk the card's and the reward's own lists while removing from other lists, so the
  // lists being walked stay unchanged.
  for (TKeltoReceiptFreqBuyerReward* reward : Card->Rewards) {
    for (TKeltoReceiptFreqBuyerRewardItem* item : reward->RewardItems) {
      // The item must forget the reward before its count is tested. An item shared by R1 and R2
      // still counts one after R1 is dropped and stays; it leaves the model with R2.
      item->Rewards.Remove(reward);
      if (item->Rewards.Count() == 0) {
        // No other reward lists it, so no claim or rejection can refer to it either.
        RewardItems.Remove(item);
      }
    }
    Rewards.Remove(reward);
  }
  // The entries refer to rewards the model has just let go, so they are cleared before anyone can
  // follow them.
  Card->Rewards.Clear();
}

void TKeltoReceiptFreqBuyer::RemovePurchases(
    const TKeltoFreqBuyerBatchTransaction& BatchTransaction) {
  for (const TKeltoFreqBuyerTransaction* t : BatchTransaction.Transactions) {
    TKeltoReceiptFreqBuyerPurchase* purchase =
        Purchases.GetByKeltoTransID(t->KeltoPurchase->KeltoTransactionID);
    // A purchase the model does not hold is skipped, which also covers an id appearing twice in
    // the batch.
    if (purchase == nullptr) continue;
    TKeltoReceiptFreqBuyerCard* card = purchase->Card;
    // The card is read and unlinked first, and the owning list gives up the purchase last. A card
    // at 10 of 10 with a reward drops to 9 and loses the reward; a card with a single purchase
    // disappears.
    card->Purchases.Remove(purchase);
    if (card->Rewards.Count() > 0) DropRewardsOf(card);
    if (card->Purchases.Count() == 0) {
      TKeltoReceiptFreqBuyerProgram* program = card->FreqBuyerProgram;
      // Rewards are already gone here, so none still points to the card. The program has to drop
      // the card before its count can show whether it was the last one.
      program->Cards.Remove(card);
      if (program->Cards.Count() == 0) Programs.Remove(program);
      Cards.Remove(card);
    }
    Purchases.Remove(purchase);
  }
}

TKeltoReceiptFreqBuyerReward* TKeltoReceiptFreqBuyer::AssignRewardToCard(
    TKeltoReceiptFreqBuyerCard* ACard, const TKeltoLoyaltyRewardItems& KeltoReward,
    int RProItemUPCLength, bool RProItemUPCPrependZeros, bool RProItemUPCCutLeadZero) {
  auto* reward = new TKeltoReceiptFreqBuyerReward;
  reward->RewardID = KeltoReward.KeltoRewardID;
  reward->AddressRequired = KeltoReward.CustomerAddressRequired;
  reward->EmailRequired = KeltoReward.CustomerEmailRequired;
  for (const TKeltoLoyaltyRewardItem& eligible : KeltoReward.EligibleItemArray) {
    // Rewards offering the same UPC share one item object, which is what lets DropRewardsOf count
    // the rewards behind it. The first reward to name the UPC sets the description and the
    // formatted UPC; later format settings do not change them.
    TKeltoReceiptFreqBuyerRewardItem* item = RewardItems.GetByUPC(eligible.ItemUPC);
    if (item == nullptr) {
      item = RewardItems.Add(new TKeltoReceiptFreqBuyerRewardItem);
      item->KeltoItemID = eligible.KeltoItemID;
      item->ItemUPC = eligible.ItemUPC;
      item->ItemDescription = eligible.ItemDescription;
      item->FormattedItemUPC = TKeltoPluginUtils::FormatUPC(
          eligible.ItemUPC, RProItemUPCLength, RProItemUPCPrependZeros, RProItemUPCCutLeadZero);
    }
    item->Rewards.Add(reward);
    reward->RewardItems.Add(item);
  }
  reward->Card = ACard;
  ACard->Rewards.Add(reward);
  return Rewards.Add(reward);
}

// ---- claims ----

void TKeltoReceiptFreqBuyer::ClaimReward(TKeltoReceiptFreqBuyerReward* Reward,
                                         TKeltoReceiptFreqBuyerRewardItem* RewardItem) {
  // Taking the item off the rejected list first keeps it from being claimed and rejected at once.
  // An earlier claim on another item is replaced without being rejected.
  Reward->RejectedRewardItems.Remove(RewardItem);
  Reward->ClaimedRewardItem = RewardItem;
}

void TKeltoReceiptFreqBuyer::RejectRewardAndItem(TKeltoReceiptFreqBuyerReward* Reward,
                                                 TKeltoReceiptFreqBuyerRewardItem* RewardItem) {
  // Drops whatever claim the reward has, even if it was for a different item.
  Reward->ClaimedRewardItem = nullptr;
  Reward->RejectedRewardItems.Add(RewardItem);
}

void TKeltoReceiptFreqBuyer::UnclaimReward(TKeltoReceiptFreqBuyerReward* Reward) {
  if (Reward->ClaimedRewardItem == nullptr) return;
  // Only the item just given up stays rejected: with A rejected and B claimed, the result is B
  // rejected and no claim. Without a claim the method returns earlier and the rejections remain.
  Reward->RejectedRewardItems.Clear();
  RejectRewardAndItem(Reward, Reward->ClaimedRewardItem);
  LogNormal("Frequent Buyer: Unclaim Reward: " + Reward->RewardID);
}

void TKeltoReceiptFreqBuyer::RemoveClaims() {
  for (TKeltoReceiptFreqBuyerReward* reward : Rewards) {
    // Rejections go too, so items turned down earlier are open again. The redemption flags are not
    // touched.
    reward->ClaimedRewardItem = nullptr;
    reward->RejectedRewardItems.Clear();
  }
}

int TKeltoReceiptFreqBuyer::ClaimedRewardCount() const {
  return static_cast<int>(std::count_if(Rewards.begin(), Rewards.end(), [](const auto* r) {
    return r->ClaimedRewardItem != nullptr;
  }));
}

}  // namespace kl
