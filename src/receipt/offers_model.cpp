/*
 * Builds and maintains the in-memory graph of programs, cards, purchases, rewards and reward items
 * behind one receipt's offers. A customer's status seeds previous cards; each posted unit then
 * lands on a current card together with the rewards its reply reported, and a removal batch walks
 * the same links backwards. The model's own lists hold the objects while cards, rewards and items
 * point at each other through views, so an object must leave the views before its owning list
 * drops it. Claims change only the state of a reward, never the graph.
 */
#include "receipt/offers_model.h"

#include <algorithm>
#include <memory>

#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"
#include "receipt/hashed_list.h"

namespace kl {
namespace {

// Does nothing while no logger is set, so the model also works without one.
void Log(const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(line, logNORMAL);
}

bool SameText(const std::string& a, const std::string& b) { return CaseInsensitiveEqual()(a, b); }

// An empty id list matches nothing, which DropsReward turns into dropping the reward.
bool Listed(const std::vector<std::string>& ids, const std::string& id) {
  return std::any_of(ids.begin(), ids.end(), [&](const std::string& i) { return SameText(i, id); });
}

}  // namespace

// ---- lists ----

TKeltoReceiptOffersReward* TKeltoReceiptOffersRewards::GetByRewardID(
    const std::string& RewardID) const {
  return FindFirst(
      [&](const TKeltoReceiptOffersReward& r) { return SameText(r.RewardID, RewardID); });
}

bool TKeltoReceiptOffersRewards::EmailRequired() const {
  return FindFirst([](const TKeltoReceiptOffersReward& r) { return r.EmailRequired; }) != nullptr;
}

bool TKeltoReceiptOffersRewards::AddressRequired() const {
  return FindFirst([](const TKeltoReceiptOffersReward& r) { return r.AddressRequired; }) != nullptr;
}

TKeltoReceiptOffersRewardItem* TKeltoReceiptOffersRewardItems::Add(
    TKeltoReceiptOffersRewardItem* item) {
  // Keeps each view free of duplicates, so rejecting the same item twice, or a reward naming one
  // UPC twice, still leaves a single entry.
  if (IndexOf(item) < 0) TKeltoList::Add(item);
  return item;
}

TKeltoReceiptOffersRewardItem* TKeltoReceiptOffersRewardItems::GetByUPC(
    const std::string& UPC) const {
  return FindFirst(
      [&](const TKeltoReceiptOffersRewardItem& i) { return SameText(i.ItemUPC, UPC); });
}

TKeltoReceiptOffersRewardItem* TKeltoReceiptOffersRewardItems::GetByFormattedUPC(
    const std::string& FormattedUPC) const {
  return FindFirst([&](const TKeltoReceiptOffersRewardItem& i) {
    return SameText(i.FormattedItemUPC, FormattedUPC);
  });
}

void TKeltoReceiptOffersPurchase::AssignFrom(const TKeltoOffersKeltoPurchase& purchase) {
  RetailProTransactionID = purchase.POSTransactionID;
  // RemovePurchases finds the purchase again by this id.
  KeltoTransactionID = purchase.KeltoTransactionID;
  ItemCode = purchase.ItemCode;
  ItemDesc = purchase.ItemDesc;
  PurchaseDate = purchase.PurchaseDate;
}

void TKeltoReceiptOffersPurchase::AssignFrom(const TCustomerStatusCardPurchase& purchase) {
  RetailProTransactionID = purchase.TransactionID;
  KeltoTransactionID = purchase.KeltoTransID;
  ItemCode = purchase.ItemCode;
  ItemDesc = purchase.ItemDescription;
  PurchaseDate = purchase.PurchaseDate;
}

TKeltoReceiptOffersPurchase* TKeltoReceiptOffersPurchases::GetByKeltoTransID(
    const std::string& KeltoTransID) const {
  return FindFirst([&](const TKeltoReceiptOffersPurchase& p) {
    return SameText(p.KeltoTransactionID, KeltoTransID);
  });
}

TDateTime TKeltoReceiptOffersPurchases::LastPurchaseDate() const {
  TDateTime last = 0;
  // Takes the maximum rather than the last entry, so the result does not depend on the order in
  // which purchases were added.
  for (const TKeltoReceiptOffersPurchase* p : *this) last = std::max(last, p->PurchaseDate);
  return last;
}

// ---- building ----

void TKeltoReceiptOffers::Clear() {
  // The model owns these objects, so pointers to cards, rewards, items or purchases obtained
  // earlier must not be used after this.
  FCards.Clear();
  FPrograms.Clear();
  FPurchases.Clear();
  FRewards.Clear();
  FRewardItems.Clear();
  FFailureAggregates.Clear();
  FRefused.Clear();
}

// Program must not be null. The card is linked in both directions: DestroyCard reaches the program
// through the card and uses the program's card list to see whether the program is still needed.
TKeltoReceiptOffersCard* TKeltoReceiptOffers::NewCard(TKeltoReceiptOffersProgram* Program,
                                                      TKeltoReceiptOffersCard::TCardType CardType) {
  auto* card = FCards.Add(new TKeltoReceiptOffersCard);
  card->CardType = CardType;
  card->OffersProgram = Program;
  Program->AddCard(card);
  return card;
}

void TKeltoReceiptOffers::AssignFrom(const TCustomerStatusResultRec& CustomerStatus,
                                     const TKeltoReceiptOffersPrograms& StorePrograms) {
  Clear();
  for (const TCustomerStatusOfferReward& record : CustomerStatus.OfferRewards) {
    // Other reward types in the status create neither a program nor a card.
    if (!SameText(record.RewardType, "free_good")) continue;
    // Programs are told apart by title here. Two free goods titled "A" give one program with one
    // previous card, because the program added for the first makes the second record skip.
    if (FPrograms.GetByProgramTitle(record.OfferRewardTitle) != nullptr) continue;
    auto* program = FPrograms.Add(new TKeltoReceiptOffersProgram);
    // The store's own entry is preferred; the status record fills the program only when the store
    // lists no offer with that title.
    if (const auto* store = StorePrograms.GetByProgramTitle(record.OfferRewardTitle)) {
      program->AssignFrom(*store);
    } else {
      program->AssignFrom(record);
    }
    NewCard(program, TKeltoReceiptOffersCard::ct_Previous);
  }
}

TKeltoReceiptOffersReward* TKeltoReceiptOffers::NewReward(TKeltoReceiptOffersCard* Card,
                                                          const std::string& RewardID,
                                                          bool AddressRequired,
                                                          bool EmailRequired) {
  // The returned reward has no owner yet, so a caller must add it to FRewards at once. Type,
  // amounts and quantities keep their defaults for the caller to fill in.
  auto reward = std::make_unique<TKeltoReceiptOffersReward>();
  reward->RewardID = RewardID;
  reward->AddressRequired = AddressRequired;
  reward->EmailRequired = EmailRequired;
  reward->Card = Card;
  return reward.release();
}

void TKeltoReceiptOffers::AttachRewardItem(TKeltoReceiptOffersReward* Reward,
                                           const std::string& KeltoItemID, const std::string& UPC,
                                           const std::string& Description,
                                           const TUPCFormat& Format) {
  // Items are shared by UPC across the whole model. If two rewards offer the same UPC, both point
  // at one item, and the id and description from the first one stay.
  TKeltoReceiptOffersRewardItem* item = FRewardItems.GetByUPC(UPC);
  if (item == nullptr) {
    item = FRewardItems.Add(new TKeltoReceiptOffersRewardItem);
    item->KeltoItemID = KeltoItemID;
    item->ItemUPC = UPC;
    item->FormattedItemUPC =
        TKeltoPluginUtils::FormatUPC(UPC, Format.Length, Format.PrependZeros, Format.CutLeadZero);
    item->ItemDescription = Description;
  }
  // Both directions are needed: DestroyReward goes from the reward to its items, then checks each
  // item's reward list to see whether the item is still in use.
  Reward->RewardItems.Add(item);
  item->Rewards.Add(Reward);
}

void TKeltoReceiptOffers::AddReportedReward(TKeltoReceiptOffersCard* Card,
                                            const TKeltoOffersReward& Reported,
                                            double ItemRebateAmount, const TUPCFormat& Format) {
  if (Reported.RewardType == TKeltoOffersReward::rt_Rebate) {
    // Both amounts are checked before anything is changed, so a refused rebate neither creates a
    // reward nor raises the count of a known one. The purchase itself is already on the card by
    // then and stays there.
    std::string why = RefusedRebate(ItemRebateAmount);
    if (why.empty()) why = RefusedRebate(Reported.AggregateRebateAmount);
    if (!why.empty()) {
      FRefused.Add("The offer reward " + Reported.RewardID, why);
      return;
    }
    // Units of one receipt collect in one rebate: the service reports its id again.
    if (TKeltoReceiptOffersReward* known = FRewards.GetByRewardID(Reported.RewardID)) {
      // With 5.00 per unit, the third unit reporting the same id makes the claimable quantity 3
      // and the aggregate 15.00. The per-unit amount stays the one stored with the first unit.
      known->RebateQty_Claimable += 1;
      known->RebateAmount_Aggregate = known->RebateQty_Claimable * known->RebateAmount_Item;
      return;
    }
  }
  TKeltoReceiptOffersReward* reward =
      NewReward(Card, Reported.RewardID, Reported.AddressRequired, Reported.EmailRequired);
  FRewards.Add(reward);
  Card->Rewards.Add(reward);
  for (const TKeltoOffersRewardItem* item : Reported.RewardItems) {
    AttachRewardItem(reward, item->KeltoItemID, item->ItemUPC, item->ItemDescription, Format);
  }
  switch (Reported.RewardType) {
    case TKeltoOffersReward::rt_FreeGood:
      reward->OffersRewardType = ort_FreeGood;
      break;
    case TKeltoOffersReward::rt_Rebate: {
      reward->OffersRewardType = ort_Rebate;
      reward->RebateQty_Claimable = 1;
      reward->RebateQty_Claimed = 0;
      reward->RebateClaimBeingUnclaimed = false;
      // A BuyXandYGetRebate rebate is one sum for the whole combination, so the reported aggregate
      // also becomes the item amount. For other programs the caller's amount per unit is used,
      // which later additions and removals multiply or subtract.
      const bool fixed = Card->OffersProgram != nullptr &&
                         Card->OffersProgram->ProgramCalculationType == opct_BuyXandYGetRebate;
      reward->RebateAmount_Item = fixed ? Reported.AggregateRebateAmount : ItemRebateAmount;
      reward->RebateAmount_Aggregate = Reported.AggregateRebateAmount;
      reward->RebateAmount_IsFixed = fixed;
      break;
    }
    default:
      // The reward is still listed, but claiming it counts no units and UnclaimReward leaves it
      // unchanged.
      reward->OffersRewardType = ort_Unknown;
      break;
  }
}

TKeltoReceiptOffersCard* TKeltoReceiptOffers::AddPurchasesToCard(
    const TKeltoOffersProgramTransaction& ProgramTransaction,
    const TKeltoOffersTransaction& ATransaction, TKeltoReceiptOffersCard* ACard,
    const TKeltoReceiptOffersPrograms& StorePrograms, double ItemRebateAmount,
    int RProItemUPCLength, bool RProItemUPCPrependZeros, bool RProItemUPCCutLeadZero) {
  // Without a card, a new current card is opened even if the program already has one, so a program
  // can hold several. To collect more units on the same card, the caller passes the returned card
  // in again.
  if (ACard == nullptr) {
    TKeltoReceiptOffersProgram* program = FPrograms.GetByProgramID(ProgramTransaction.ProgramID);
    if (program == nullptr) {
      program = FPrograms.Add(new TKeltoReceiptOffersProgram);
      if (const auto* store = StorePrograms.GetByProgramID(ProgramTransaction.ProgramID)) {
        program->AssignFrom(*store);
      } else {
        program->AssignFrom(ProgramTransaction);
      }
    }
    ACard = NewCard(program, TKeltoReceiptOffersCard::ct_Current);
  }
  // The entry must carry a KeltoPurchase; it is dereferenced without a check.
  const TKeltoOffersKeltoPurchase& posted = *ATransaction.KeltoPurchase;
  auto* purchase = FPurchases.Add(new TKeltoReceiptOffersPurchase);
  purchase->AssignFrom(posted);
  // RemovePurchases gets from the purchase to its card through this pointer.
  purchase->Card = ACard;
  ACard->Purchases.Add(purchase);

  const TUPCFormat format{RProItemUPCLength, RProItemUPCPrependZeros, RProItemUPCCutLeadZero};
  for (const TKeltoOffersReward* reported : posted.RewardList) {
    AddReportedReward(ACard, *reported, ItemRebateAmount, format);
  }
  return ACard;
}

void TKeltoReceiptOffers::AssignRewardToCard(TKeltoReceiptOffersCard* ACard,
                                             const TKeltoLoyaltyRewardItems& KeltoReward,
                                             TOffersRewardType OffersRewardType,
                                             double RebateAmount, int RProItemUPCLength,
                                             bool RProItemUPCPrependZeros,
                                             bool RProItemUPCCutLeadZero) {
  // The amount is checked for every reward type, before anything is created, so a refusal leaves
  // the card as it was.
  if (const std::string why = RefusedRebate(RebateAmount); !why.empty()) {
    FRefused.Add("The offer reward " + KeltoReward.KeltoRewardID, why);
    return;
  }
  TKeltoReceiptOffersReward* reward =
      NewReward(ACard, KeltoReward.KeltoRewardID, KeltoReward.CustomerAddressRequired,
                KeltoReward.CustomerEmailRequired);
  FRewards.Add(reward);
  ACard->Rewards.Add(reward);
  reward->OffersRewardType = OffersRewardType;
  reward->RebateAmount_Item = RebateAmount;
  reward->RebateAmount_Aggregate = RebateAmount;
  const TUPCFormat format{RProItemUPCLength, RProItemUPCPrependZeros, RProItemUPCCutLeadZero};
  for (const TKeltoLoyaltyRewardItem& item : KeltoReward.EligibleItemArray) {
    AttachRewardItem(reward, item.KeltoItemID, item.ItemUPC, item.ItemDescription, format);
  }
}

// ---- removing ----

bool TKeltoReceiptOffers::DropsReward(const TKeltoReceiptOffersCard& Card,
                                      const TKeltoReceiptOffersReward& Reward,
                                      const std::vector<std::string>& RewardIDList) const {
  // Expects the removed purchase to be off the card already, since the per-unit case looks at what
  // is left. BuyXandYGetRebate rewards depend only on the reported ids, per-unit rebates last
  // until the card has no purchase, and anything else goes with the first unit removed.
  if (Card.OffersProgram != nullptr &&
      Card.OffersProgram->ProgramCalculationType == opct_BuyXandYGetRebate) {
    return !Listed(RewardIDList, Reward.RewardID);
  }
  if (Reward.OffersRewardType == ort_Rebate && !Reward.RebateAmount_IsFixed) {
    return Card.Purchases.Count() == 0;
  }
  return true;
}

// The caller must have taken the reward off its card first. An item goes only with its last
// reward: if two rewards share a UPC, destroying one leaves the item for the other. The reward
// leaves FRewards last because its item list is needed until then.
void TKeltoReceiptOffers::DestroyReward(TKeltoReceiptOffersReward* Reward) {
  for (TKeltoReceiptOffersRewardItem* item : std::vector<TKeltoReceiptOffersRewardItem*>(
           Reward->RewardItems.begin(), Reward->RewardItems.end())) {
    item->Rewards.Remove(Reward);
    if (item->Rewards.Count() == 0) {
      // Another reward may still name it among its rejected items.
      for (TKeltoReceiptOffersReward* other : FRewards) other->RejectedRewardItems.Remove(item);
      FRewardItems.Remove(item);
    }
  }
  FRewards.Remove(Reward);
}

// A program lives as long as it has a card, so one that still has a previous card survives the
// loss of its current one. The card must be empty of purchases and rewards, and leaves the
// program's view before FCards lets go of it.
void TKeltoReceiptOffers::DestroyCard(TKeltoReceiptOffersCard* Card) {
  TKeltoReceiptOffersProgram* program = Card->OffersProgram;
  if (program != nullptr) {
    program->Cards.Remove(Card);
    if (program->Cards.Count() == 0) FPrograms.Remove(program);
  }
  FCards.Remove(Card);
}

void TKeltoReceiptOffers::RemovePurchases(const TKeltoOffersBatchTransaction& BatchTransaction,
                                          const std::vector<std::string>& RewardIDList) {
  for (const TKeltoOffersTransaction* entry : BatchTransaction.Transactions) {
    // Entries without a posted purchase, or whose id this model does not hold, are skipped, so the
    // rest of the batch is still processed.
    if (entry->KeltoPurchase == nullptr) continue;
    TKeltoReceiptOffersPurchase* purchase =
        FPurchases.GetByKeltoTransID(entry->KeltoPurchase->KeltoTransactionID);
    if (purchase == nullptr) continue;
    TKeltoReceiptOffersCard* card = purchase->Card;
    // Must come before DropsReward, which would otherwise still count this purchase and keep a
    // per-unit rebate after its last unit.
    card->Purchases.Remove(purchase);

    // Collected first and destroyed afterwards, because removing from card->Rewards inside the
    // loop would change the list being walked.
    std::vector<TKeltoReceiptOffersReward*> dropped;
    for (TKeltoReceiptOffersReward* reward : card->Rewards) {
      if (DropsReward(*card, *reward, RewardIDList)) {
        dropped.push_back(reward);
      } else if (reward->OffersRewardType == ort_Rebate && !reward->RebateAmount_IsFixed) {
        // Reverses one unit of AddReportedReward: 3 units at 5.00 go from 15.00 to 2 units and
        // 10.00. The claimed quantity is not touched here; UnclaimReward lowers it.
        reward->RebateQty_Claimable -= 1;
        reward->RebateAmount_Aggregate -= reward->RebateAmount_Item;
      }
    }
    for (TKeltoReceiptOffersReward* reward : dropped) {
      card->Rewards.Remove(reward);
      DestroyReward(reward);
    }
    // A card still holding a reward the service reports keeps it claimable: destroying the
    // card would leave that reward without one.
    if (card->Purchases.Count() == 0 && card->Rewards.Count() == 0) DestroyCard(card);
    FPurchases.Remove(purchase);
  }
}

// ---- claims ----

void TKeltoReceiptOffers::ClaimReward(TKeltoReceiptOffersReward* Reward,
                                      TKeltoReceiptOffersRewardItem* RewardItem) {
  if (Reward->OffersRewardType == ort_Rebate) {
    // Each call claims one unit, capped at the claimable quantity: with 2 claimable, a third call
    // leaves the count at 2.
    if (Reward->RebateQty_Claimed < Reward->RebateQty_Claimable) Reward->RebateQty_Claimed += 1;
    Reward->RebateClaimBeingUnclaimed = false;
  }
  // Keeps an item from being both claimed and rejected on the same reward.
  Reward->RejectedRewardItems.Remove(RewardItem);
  Reward->ClaimedRewardItem = RewardItem;
}

void TKeltoReceiptOffers::RejectRewardAndItem(TKeltoReceiptOffersReward* Reward,
                                              TKeltoReceiptOffersRewardItem* RewardItem) {
  // Only the chosen item is cleared; claimed quantities stay as they are. A null item just
  // withdraws the claim.
  Reward->ClaimedRewardItem = nullptr;
  if (RewardItem != nullptr) Reward->RejectedRewardItems.Add(RewardItem);
}

void TKeltoReceiptOffers::UnclaimFully(TKeltoReceiptOffersReward* Reward) {
  Reward->RebateClaimBeingUnclaimed = false;
  // Cleared before the claimed item is added, so that item ends up as the only rejected one. Its
  // pointer is passed by value, so it survives the reset of ClaimedRewardItem inside the call.
  Reward->RejectedRewardItems.Clear();
  RejectRewardAndItem(Reward, Reward->ClaimedRewardItem);
  Log("Offers: Unclaim Reward - Fulling unclaimed reward: RewardID [" + Reward->RewardID + "]");
}

void TKeltoReceiptOffers::UnclaimReward(TKeltoReceiptOffersReward* Reward,
                                        bool ARebateClaimBeingUnclaimed) {
  switch (Reward->OffersRewardType) {
    case ort_FreeGood:
      if (Reward->ClaimedRewardItem != nullptr) UnclaimFully(Reward);
      break;
    case ort_Rebate:
      // Takes back one unit per call. From 2 claimed to 1, the item stays claimed and the flag
      // keeps the caller's value; from 1 to 0, UnclaimFully drops the item and resets the flag.
      if (Reward->RebateQty_Claimed > 0) {
        Reward->RebateQty_Claimed -= 1;
        Reward->RebateClaimBeingUnclaimed = ARebateClaimBeingUnclaimed;
        Log("Offers: Unclaim Reward - Decremented claimed qty: RewardID [" + Reward->RewardID +
            "]");
        if (Reward->RebateQty_Claimed == 0) UnclaimFully(Reward);
      } else if (Reward->ClaimedRewardItem != nullptr) {
        // Reached when an item is set but no unit is counted, as ClaimReward leaves it when
        // nothing is claimable.
        UnclaimFully(Reward);
      }
      break;
    default:
      break;
  }
}

int TKeltoReceiptOffers::ClaimedRewardCount() const {
  // Counts rewards, not units: a rebate with 3 claimed units adds 1.
  return static_cast<int>(std::count_if(
      FRewards.begin(), FRewards.end(),
      [](const TKeltoReceiptOffersReward* r) { return r->ClaimedRewardItem != nullptr; }));
}

void TKeltoReceiptOffers::MarkRewardIsRedeemed(TKeltoReceiptOffersReward* Reward, bool IsRedeemed) {
  Reward->IsRedeemed = IsRedeemed;
}

void TKeltoReceiptOffers::RemoveClaims() {
  for (TKeltoReceiptOffersReward* reward : FRewards) {
    // Unlike UnclaimFully, this leaves no item rejected. Claimable quantities, amounts and the
    // redemption flags are kept.
    reward->ClaimedRewardItem = nullptr;
    reward->RejectedRewardItems.Clear();
    reward->RebateQty_Claimed = 0;
    reward->RebateClaimBeingUnclaimed = false;
  }
}

}  // namespace kl
