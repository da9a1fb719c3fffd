/*
 * Matches added units with candidate rewards and settles a claim or a rejection for them. The slot
 * list owns two pools, one per reward source, and its slots hold references to those pools, so a
 * selected reward leaves its pool and a replaced one returns to it. Callers fill the pools, then
 * Initialize makes the slots, then AssignInformPrompt picks rewards and sets verdicts, and a
 * separate gathering list collects the claimed slots through AppendClaimed. That gathering list
 * points into the slot list, so it has to be emptied before the slots go away.
 */
#include "receipt/reward_slots.h"

#include <string>

#include "receipt/reward_prompts.h"

namespace kl {
namespace {

const char kRewardAvailable[] =
    "An Kelto Loyalty Reward is available to be used for the item(s) just placed on the receipt.";

// What the customer's record lacks for the reward; empty when nothing is missing.
std::string MissingContactData(const TKeltoRewardCandidate& Reward,
                               const TKeltoRewardContactData& Available) {
  const bool address = Reward.CandidateAddressRequired();
  const bool email = Reward.CandidateEmailRequired();
  // When both are required and one is missing, the wording still names the pair: with an email on
  // file and no address the result is "email and address".
  if (address && email) return Available.Email && Available.Address ? "" : "email and address";
  if (email) return Available.Email ? "" : "email";
  if (address) return Available.Address ? "" : "address";
  return "";
}

std::string MissingContactDataNotice(const std::string& Wording) {
  return std::string(kRewardAvailable) +
         "\n\nIn order to redeem this item, the loyalty program requires the customer's " +
         Wording + "." + "\n\n" +
         "Please enter the required information in the customer's record in Retail Pro. " +
         "Then, claim the reward in the Kelto Receipt Menu or re-scan the purchasable " +
         "item(s) and eligible reward item.";
}

}  // namespace

// ---- TKeltoReceiptRewardSlot ----

void TKeltoReceiptRewardSlot::PutSelectionsBack() {
  // The fields are not reset here, so a caller must overwrite both afterwards; a second call with
  // the same fields would add the reward to its pool twice.
  if (FSelectedFreqBuyer != nullptr) FCandidateFreqBuyerRewards.Add(FSelectedFreqBuyer);
  if (FSelectedOffers != nullptr) FCandidateOffersRewards.Add(FSelectedOffers);
}

void TKeltoReceiptRewardSlot::SetSelectedFreqBuyerReward(TKeltoFreqBuyerRewardCandidate* Reward) {
  // This has to run before the fields change, and before the removal below. With A selected and a
  // pool of B, C, choosing B gives B, C, A and then C, A. Choosing A again adds it and takes it
  // out, so the slot still holds it.
  PutSelectionsBack();
  FSelectedFreqBuyer = Reward;
  FSelectedOffers = nullptr;
  FSelectedRewardType = rtFreeGood;
  FSelectedRebateAmount = 0;
  if (Reward != nullptr) FCandidateFreqBuyerRewards.Remove(Reward);
}

void TKeltoReceiptRewardSlot::SetSelectedOffersReward(TKeltoOffersRewardCandidate* Reward) {
  PutSelectionsBack();
  FSelectedOffers = Reward;
  // Clearing the other source keeps at most one of the two selections set.
  FSelectedFreqBuyer = nullptr;
  // Amount and type are reset before the null check, so a cleared selection, or a candidate that
  // is neither free good nor rebate, does not keep the previous reward's rebate.
  FSelectedRebateAmount = 0;
  FSelectedRewardType = rtUnknown;
  if (Reward == nullptr) return;  // a cleared selection has no kind
  if (Reward->CandidateIsFreeGood()) {
    FSelectedRewardType = rtFreeGood;
  } else if (Reward->CandidateIsRebate()) {
    FSelectedRewardType = rtRebate;
    FSelectedRebateAmount = Reward->CandidateRebateAmountPerItem();
  }
  FCandidateOffersRewards.Remove(Reward);
}

// ---- TKeltoReceiptClaimedRewardSlots ----

void TKeltoReceiptClaimedRewardSlots::Initialize(
    TKeltoReceiptFreqBuyerRewardItem* AFreqBuyerRewardItem,
    TKeltoReceiptOffersRewardItem* AOffersRewardItem) {
  FFreqBuyerRewardItem = AFreqBuyerRewardItem;
  FOffersRewardItem = AOffersRewardItem;
}

void TKeltoReceiptClaimedRewardSlots::AppendClaimed(
    const TKeltoReceiptClaimedRewardSlots& ARewardSlots) {
  // A source without a reward item agrees with anything, but a source with one must match this
  // list's exactly. This list therefore needs its Initialize first: while its own items are null,
  // a source that names an item is turned away as a whole.
  const bool freq_buyer_agrees = ARewardSlots.FFreqBuyerRewardItem == nullptr ||
                                 ARewardSlots.FFreqBuyerRewardItem == FFreqBuyerRewardItem;
  const bool offers_agrees = ARewardSlots.FOffersRewardItem == nullptr ||
                             ARewardSlots.FOffersRewardItem == FOffersRewardItem;
  if (!freq_buyer_agrees || !offers_agrees) return;
  for (TKeltoReceiptRewardSlot* slot : ARewardSlots) {
    // The verdict is a public field set apart from the selection, so both are checked before a
    // slot counts as claimed.
    if (slot->ClaimOrReject == TKeltoReceiptRewardSlot::corClaim && slot->HaveSelected()) {
      Add(slot);
    }
  }
}

void TKeltoReceiptClaimedRewardSlots::Clear() {
  TKeltoList::Clear();
  FFreqBuyerRewardItem = nullptr;
  FOffersRewardItem = nullptr;
}

// ---- TKeltoReceiptRewardSlots ----

void TKeltoReceiptRewardSlots::Initialize(int SlotCount,
                                          TKeltoReceiptFreqBuyerRewardItem* AFreqBuyerRewardItem,
                                          TKeltoReceiptOffersRewardItem* AOffersRewardItem) {
  TKeltoReceiptClaimedRewardSlots::Initialize(AFreqBuyerRewardItem, AOffersRewardItem);
  // The base version is called by name because this class's own Clear would also empty the
  // candidate pools the caller has just filled and forget the reward items set above.
  TKeltoList::Clear();
  for (int i = 0; i < SlotCount; ++i) {
    Add(new TKeltoReceiptRewardSlot(FCandidateFreqBuyer, FCandidateOffers));
  }
}

void TKeltoReceiptRewardSlots::SelectFirstCandidate(TKeltoReceiptRewardSlot& Slot) {
  // Offers rewards go first. With one Offers and two frequent buyer candidates, three fresh slots
  // get the Offers reward and then the two others, since each selection shortens its pool.
  if (FCandidateOffers.Count() > 0) {
    Slot.SetSelectedOffersReward(FCandidateOffers.GetByIndex(0));
  } else if (FCandidateFreqBuyer.Count() > 0) {
    Slot.SetSelectedFreqBuyerReward(FCandidateFreqBuyer.GetByIndex(0));
  }
  // With both pools used up the slot keeps what it holds (possibly nothing).
}

void TKeltoReceiptRewardSlots::AssignInformPrompt(bool DoPrompt, TClaimOrReject ClaimOrReject,
                                                  const TKeltoRewardContactData& Available) {
  // A rejected slot keeps its selection, so its reward stays out of the pool and the next slot is
  // given the next candidate, not the one just refused.
  for (TKeltoReceiptRewardSlot* slot : *this) {
    SelectFirstCandidate(*slot);
    // This comes before the caller's verdict is looked at, so even a known claim cannot mark a
    // slot without a reward as claimed.
    if (!slot->HaveSelected()) {
      // More slots than candidates: there is nothing to offer the cashier for this unit.
      slot->ClaimOrReject = TKeltoReceiptRewardSlot::corReject;
      continue;
    }
    // A verdict the caller already knows skips both the contact data check and the question.
    if (ClaimOrReject != TKeltoReceiptRewardSlot::corUnknown) {
      slot->ClaimOrReject = ClaimOrReject;
      continue;
    }
    // The two pointers have different types, so both arms are cast to the common base. The check
    // above guarantees that one of them is set.
    const TKeltoRewardCandidate& reward =
        slot->SelectedOffersReward() != nullptr
            ? static_cast<const TKeltoRewardCandidate&>(*slot->SelectedOffersReward())
            : static_cast<const TKeltoRewardCandidate&>(*slot->SelectedFreqBuyerReward());
    const std::string missing = MissingContactData(reward, Available);
    // Missing data is tested before DoPrompt, so the notice appears even when no question would be
    // asked, once for each slot affected.
    if (!missing.empty()) {
      ShowRewardNotice(MissingContactDataNotice(missing));
      slot->ClaimOrReject = TKeltoReceiptRewardSlot::corReject;
    } else if (DoPrompt) {
      const bool yes = AskRewardQuestion(std::string(kRewardAvailable) +
                                         "\n\nWould you like to use this reward?");
      slot->ClaimOrReject =
          yes ? TKeltoReceiptRewardSlot::corClaim : TKeltoReceiptRewardSlot::corReject;
    } else {
      slot->ClaimOrReject = TKeltoReceiptRewardSlot::corClaim;
    }
  }
}

void TKeltoReceiptRewardSlots::Clear() {
  TKeltoReceiptClaimedRewardSlots::Clear();
  FCandidateFreqBuyer.Clear();
  FCandidateOffers.Clear();
}

}  // namespace kl
