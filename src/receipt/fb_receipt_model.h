// The receipt's picture of the customer's frequent buyer state: programs, punch cards with their
// purchases, rewards earned on full cards and the items each reward can be taken as, and what the
// cashier claimed or rejected on this receipt. Built from the service's customer status, grown
// with every local posting and merged with fresher status when a posting could not be placed.
// The model owns every object through its six lists; every other list here only refers.
#pragma once

#include <string>
#include <utility>

#include "api/customer_types.h"
#include "api/date_time.h"
#include "api/product_types.h"
#include "receipt/fb_batch_transaction.h"
#include "receipt/kelto_failure.h"
#include "receipt/kelto_list.h"
#include "receipt/reward_values.h"
#include "receipt/reward_candidates.h"

namespace kl {

class TKeltoReceiptFreqBuyerCard;
class TKeltoReceiptFreqBuyerReward;
class TKeltoReceiptFreqBuyerRewardItem;

// The identifier of a card the service has not confirmed yet.
std::string FreqBuyerPlaceholderCardID(const std::string& ProgramID);

class TKeltoReceiptFreqBuyerPurchase {
 public:
  void AssignFrom(const TKeltoFreqBuyerKeltoPurchase& Purchase);
  void AssignFrom(const TCustomerStatusCardPurchase& Purchase);

  TKeltoReceiptFreqBuyerCard* Card = nullptr;
  std::string RetailProTransactionID;  // the POS transaction it was posted under
  std::string KeltoTransactionID;
  std::string ItemCode, ItemDesc;
  TDateTime PurchaseDate = 0;
};

class TKeltoReceiptFreqBuyerPurchases : public TKeltoList<TKeltoReceiptFreqBuyerPurchase> {
 public:
  using TKeltoList::TKeltoList;
  TKeltoReceiptFreqBuyerPurchase* GetByKeltoTransID(const std::string& KeltoTransID) const;
  TDateTime LastPurchaseDate() const;
};

class TKeltoReceiptFreqBuyerCards : public TKeltoList<TKeltoReceiptFreqBuyerCard> {
 public:
  using TKeltoList::TKeltoList;
  TKeltoReceiptFreqBuyerCard* GetByID(const std::string& ID) const;
  // The first card with the fewest purchases; nil when there is none.
  TKeltoReceiptFreqBuyerCard* GetCardWithMinPunch() const;
  // The placeholder of the record's program that shares a purchase with the record, now bound
  // to the record's card id and status; nil when no placeholder shares one.
  TKeltoReceiptFreqBuyerCard* GetAndSetByPlaceholder(const TCustomerKeltoCardData& Record) const;
};

class TKeltoReceiptFreqBuyerProgram {
 public:
  // Appends the card and logs it.
  void AddCard(TKeltoReceiptFreqBuyerCard* Card);
  void AssignFrom(const TCustomerKeltoCardData& Record);
  void AssignFrom(const TKeltoReceiptFreqBuyerProgram& Program);

  std::string ProgramID;
  std::string ProgramSource;
  std::string ProgramTitle;
  std::string ProgramLongDesc;
  std::string ProgramImage;
  std::string MfgName;
  int PurchasesRequired = 0;
  int RewardCount = 0;
  TKeltoReceiptFreqBuyerCards Cards{false};
};

class TKeltoReceiptFreqBuyerPrograms : public TKeltoList<TKeltoReceiptFreqBuyerProgram> {
 public:
  using TKeltoList::TKeltoList;
  // Appends a program for every card record whose program is not listed, last record first.
  void AddFrom(const TCustomerStatusResultRec& CustomerStatus);
  TKeltoReceiptFreqBuyerProgram* GetByProgramID(const std::string& ProgramID) const;
};

class TKeltoReceiptFreqBuyerRewards : public TKeltoList<TKeltoReceiptFreqBuyerReward> {
 public:
  using TKeltoList::TKeltoList;
  TKeltoReceiptFreqBuyerReward* GetByRewardID(const std::string& RewardID) const;
  bool EmailRequired() const;
  bool AddressRequired() const;
};

class TKeltoReceiptFreqBuyerRewardItems : public TKeltoList<TKeltoReceiptFreqBuyerRewardItem> {
 public:
  using TKeltoList::TKeltoList;
  // An item already listed is not listed twice.
  TKeltoReceiptFreqBuyerRewardItem* Add(TKeltoReceiptFreqBuyerRewardItem* Item);
  TKeltoReceiptFreqBuyerRewardItem* GetByFormattedUPC(const std::string& FormattedUPC) const;
  TKeltoReceiptFreqBuyerRewardItem* GetByUPC(const std::string& UPC) const;
};

class TKeltoReceiptFreqBuyerCard {
 public:
  TKeltoReceiptFreqBuyerCard(std::string id, std::string status)
      : ID(std::move(id)), Status(std::move(status)) {}

  const std::string& ProgramTitle() const { return FreqBuyerProgram->ProgramTitle; }
  const std::string& ProgramLongDesc() const { return FreqBuyerProgram->ProgramLongDesc; }
  int PurchasesCount() const { return Purchases.Count(); }
  TDateTime LastPurchaseDate() const { return Purchases.LastPurchaseDate(); }
  // "7 / 10" for 7 purchases of 10 required.
  std::string PurchasesOutOfRequired() const;
  bool IsFull() const { return PurchasesCount() >= FreqBuyerProgram->PurchasesRequired; }

  std::string ID;
  std::string Status;
  TKeltoReceiptFreqBuyerProgram* FreqBuyerProgram = nullptr;
  TKeltoReceiptFreqBuyerPurchases Purchases{false};
  TKeltoReceiptFreqBuyerRewards Rewards{false};
};

// A reward the reward slots can select for an added unit.
class TKeltoReceiptFreqBuyerReward : public TKeltoFreqBuyerRewardCandidate {
 public:
  bool CandidateAddressRequired() const override { return AddressRequired; }
  bool CandidateEmailRequired() const override { return EmailRequired; }

  TKeltoReceiptFreqBuyerCard* Card = nullptr;
  std::string RewardID;
  bool AddressRequired = false;
  bool EmailRequired = false;
  TKeltoReceiptFreqBuyerRewardItems RewardItems{false};
  TKeltoReceiptFreqBuyerRewardItem* ClaimedRewardItem = nullptr;
  TKeltoReceiptFreqBuyerRewardItems RejectedRewardItems{false};
  bool IsRedeemed = false;
  // A redemption was sent for this receipt and its outcome never came back: the service may
  // have redeemed the reward, so "already redeemed" later means this receipt's own redemption.
  bool RedemptionSent = false;
};

class TKeltoReceiptFreqBuyerRewardItem {
 public:
  std::string KeltoItemID;
  std::string ItemUPC;           // as the service gives it
  std::string FormattedItemUPC;  // the store's formatting of ItemUPC
  std::string ItemDescription;
  TKeltoReceiptFreqBuyerRewards Rewards{false};
};

class TKeltoReceiptFreqBuyer {
 public:
  TKeltoReceiptFreqBuyer() = default;
  TKeltoReceiptFreqBuyer(const TKeltoReceiptFreqBuyer&) = delete;
  TKeltoReceiptFreqBuyer& operator=(const TKeltoReceiptFreqBuyer&) = delete;
  ~TKeltoReceiptFreqBuyer() { Clear(); }

  // Rebuilds cards, programs and purchases; rewards are the manager's to add.
  void AssignFrom(const TCustomerStatusResultRec& CustomerStatus);
  // Adds the cards and purchases the model does not hold yet, binding placeholders to the
  // service's cards; removes nothing.
  void UpdateFrom(const TCustomerStatusResultRec& CustomerStatus);
  // Records the punches of one program of a posting on ACard, or on a new placeholder card when
  // ACard is nil (the program copied from ProgramNewToCustomer when the model lacks it).
  void AddPurchasesToCard(const TKeltoFreqBuyerProgramTransaction& ProgramTransaction,
                          const TKeltoReceiptFreqBuyerProgram* ProgramNewToCustomer,
                          TKeltoReceiptFreqBuyerCard* ACard);
  // Forgets the purchases the batch took back; a card losing any purchase loses its rewards.
  void RemovePurchases(const TKeltoFreqBuyerBatchTransaction& BatchTransaction);
  TKeltoReceiptFreqBuyerReward* AssignRewardToCard(TKeltoReceiptFreqBuyerCard* ACard,
                                                   const TKeltoLoyaltyRewardItems& KeltoReward,
                                                   int RProItemUPCLength,
                                                   bool RProItemUPCPrependZeros,
                                                   bool RProItemUPCCutLeadZero);

  void ClaimReward(TKeltoReceiptFreqBuyerReward* Reward,
                   TKeltoReceiptFreqBuyerRewardItem* RewardItem);
  void RejectRewardAndItem(TKeltoReceiptFreqBuyerReward* Reward,
                           TKeltoReceiptFreqBuyerRewardItem* RewardItem);
  void UnclaimReward(TKeltoReceiptFreqBuyerReward* Reward);
  void RemoveClaims();
  int ClaimedRewardCount() const;
  void MarkRewardIsRedeemed(TKeltoReceiptFreqBuyerReward* Reward, bool IsRedeemed) {
    Reward->IsRedeemed = IsRedeemed;
  }

  void Clear();

  TKeltoReceiptFreqBuyerCards Cards;
  TKeltoReceiptFreqBuyerPrograms Programs;
  TKeltoReceiptFreqBuyerPurchases Purchases;
  TKeltoReceiptFreqBuyerRewards Rewards;
  TKeltoReceiptFreqBuyerRewardItems RewardItems;
  TKeltoFailureAggregates FailureAggregates;
  // Cards of the last status left out for their values.
  TRefusedRewardValues Refused;

 private:
  TKeltoReceiptFreqBuyerProgram* ProgramFor(const TCustomerKeltoCardData& Record);
  // False, with the refusal kept, for a card whose values cannot be used.
  bool Sound(const TCustomerKeltoCardData& Record);
  TKeltoReceiptFreqBuyerCard* NewCard(const std::string& ID, const std::string& Status,
                                      TKeltoReceiptFreqBuyerProgram* Program);
  void AddPurchase(TKeltoReceiptFreqBuyerCard* Card, TKeltoReceiptFreqBuyerPurchase* Purchase);
  void DropRewardsOf(TKeltoReceiptFreqBuyerCard* Card);
};

}  // namespace kl
