// Reward slots: the unit-by-unit reward decisions of an item added to the receipt. A slot is one
// added unit matched with at most one reward drawn from a pool of candidates, plus whether the
// cashier claims or rejects it. Slots are gathered per reward source; the claimed ones are then
// collected into one list that the add-items flow places on the receipt.
#pragma once

#include <concepts>

#include "foundation/retail_pro_customer.h"
#include "receipt/kelto_list.h"
#include "receipt/reward_candidates.h"

namespace kl {

class TKeltoReceiptFreqBuyerRewardItem;
class TKeltoReceiptOffersRewardItem;

// A pool of candidate rewards. It views rewards owned by their model, and may hold one reward
// several times (an Offers rebate once per unit still claimable).
template <class T>
class TKeltoRewardCandidates : public TKeltoList<T> {
 public:
  TKeltoRewardCandidates() { this->OwnsObjects = false; }
};
using TKeltoFreqBuyerRewardCandidates = TKeltoRewardCandidates<TKeltoFreqBuyerRewardCandidate>;
using TKeltoOffersRewardCandidates = TKeltoRewardCandidates<TKeltoOffersRewardCandidate>;

class TKeltoReceiptRewardSlot {
 public:
  enum TClaimOrReject { corUnknown, corClaim, corReject };
  // The kind of the selected reward.
  enum TRewardType { rtUnknown, rtFreeGood, rtRebate };

  // The slot draws from the candidate pools of its list.
  TKeltoReceiptRewardSlot(TKeltoFreqBuyerRewardCandidates& FreqBuyerCandidates,
                          TKeltoOffersRewardCandidates& OffersCandidates)
      : FCandidateFreqBuyerRewards(FreqBuyerCandidates),
        FCandidateOffersRewards(OffersCandidates) {}
  TKeltoReceiptRewardSlot(const TKeltoReceiptRewardSlot&) = delete;
  TKeltoReceiptRewardSlot& operator=(const TKeltoReceiptRewardSlot&) = delete;

  TKeltoFreqBuyerRewardCandidate* SelectedFreqBuyerReward() const { return FSelectedFreqBuyer; }
  TKeltoOffersRewardCandidate* SelectedOffersReward() const { return FSelectedOffers; }
  // Selecting a reward first puts the current selection back at the end of its pool, so that
  // re-selection never loses a candidate, and then takes the new reward out of its pool.
  void SetSelectedFreqBuyerReward(TKeltoFreqBuyerRewardCandidate* Reward);
  void SetSelectedOffersReward(TKeltoOffersRewardCandidate* Reward);

  bool HaveSelected() const { return FSelectedFreqBuyer != nullptr || FSelectedOffers != nullptr; }
  TRewardType SelectedRewardType() const { return FSelectedRewardType; }
  // The per-unit rebate of a selected Offers rebate, else 0.
  double SelectedRebateAmount() const { return FSelectedRebateAmount; }

  TClaimOrReject ClaimOrReject = corUnknown;

 private:
  void PutSelectionsBack();

  TKeltoFreqBuyerRewardCandidates& FCandidateFreqBuyerRewards;
  TKeltoOffersRewardCandidates& FCandidateOffersRewards;
  TKeltoFreqBuyerRewardCandidate* FSelectedFreqBuyer = nullptr;
  TKeltoOffersRewardCandidate* FSelectedOffers = nullptr;
  TRewardType FSelectedRewardType = rtUnknown;
  double FSelectedRebateAmount = 0;
};

using TClaimOrReject = TKeltoReceiptRewardSlot::TClaimOrReject;

// Slots of the reward items (UPCs) named by the two references. Made by the add-items flow it
// owns its slots; as the gathering list of claimed slots it only views them.
class TKeltoReceiptClaimedRewardSlots : public TKeltoList<TKeltoReceiptRewardSlot> {
 public:
  explicit TKeltoReceiptClaimedRewardSlots(bool OwnsSlots = false) { OwnsObjects = OwnsSlots; }

  void Initialize(TKeltoReceiptFreqBuyerRewardItem* AFreqBuyerRewardItem,
                  TKeltoReceiptOffersRewardItem* AOffersRewardItem);
  // Appends the other list's claimed slots that hold a reward, when the reward items agree.
  // They stay the other list's.
  void AppendClaimed(const TKeltoReceiptClaimedRewardSlots& ARewardSlots);
  // Empties the list and forgets both reward items.
  void Clear() override;

  TKeltoReceiptFreqBuyerRewardItem* FreqBuyerRewardItem() const { return FFreqBuyerRewardItem; }
  TKeltoReceiptOffersRewardItem* OffersRewardItem() const { return FOffersRewardItem; }

 private:
  TKeltoReceiptFreqBuyerRewardItem* FFreqBuyerRewardItem = nullptr;  // not owned
  TKeltoReceiptOffersRewardItem* FOffersRewardItem = nullptr;        // not owned
};

// Which contact data of the customer is known, on either side.
struct TKeltoRewardContactData {
  bool Email = false;
  bool Address = false;
};

// What the verdict needs of the receipt's customer as the loyalty service knows it.
template <class C>
concept ReceiptCustomerContact = requires(const C& c) {
  { c.HasEmail() } -> std::convertible_to<bool>;
  { c.AddressEmpty() } -> std::convertible_to<bool>;
};

class TKeltoReceiptRewardSlots : public TKeltoReceiptClaimedRewardSlots {
 public:
  TKeltoReceiptRewardSlots() : TKeltoReceiptClaimedRewardSlots(true) {}

  // Fill the candidates first; SlotCount should not exceed their number. The candidates are
  // left as they are.
  void Initialize(int SlotCount, TKeltoReceiptFreqBuyerRewardItem* AFreqBuyerRewardItem,
                  TKeltoReceiptOffersRewardItem* AOffersRewardItem);

  // Selects a reward for every slot and settles its verdict: ClaimOrReject when it is known;
  // otherwise a reward whose required contact data is missing is refused with a notice, and
  // the others are claimed, after asking the cashier when DoPrompt is set. Contact data counts
  // when either the Retail Pro customer or the receipt's loyalty customer has it.
  template <ReceiptCustomerContact TReceiptCustomer>
  void AssignInformPrompt(bool DoPrompt, TClaimOrReject ClaimOrReject,
                          const TKeltoLoyaltyRetailProCustomer& RPCustomer,
                          const TReceiptCustomer& Customer) {
    AssignInformPrompt(
        DoPrompt, ClaimOrReject,
        TKeltoRewardContactData{RPCustomer.HasEmail() || Customer.HasEmail(),
                                !RPCustomer.AddressEmpty() || !Customer.AddressEmpty()});
  }
  void AssignInformPrompt(bool DoPrompt, TClaimOrReject ClaimOrReject,
                          const TKeltoRewardContactData& Available);

  // Empties the slots, forgets both reward items and empties both candidate pools.
  void Clear() override;

  TKeltoFreqBuyerRewardCandidates& CandidateFreqBuyerRewards() { return FCandidateFreqBuyer; }
  TKeltoOffersRewardCandidates& CandidateOffersRewards() { return FCandidateOffers; }

 private:
  void SelectFirstCandidate(TKeltoReceiptRewardSlot& Slot);

  TKeltoFreqBuyerRewardCandidates FCandidateFreqBuyer;
  TKeltoOffersRewardCandidates FCandidateOffers;
};

}  // namespace kl
