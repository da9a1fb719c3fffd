// A receipt's picture of the customer's manufacturer offers: the programs, the cards that group
// this receipt's purchases of a program (and "previous" cards for free goods earned on earlier
// visits), the rewards the purchases earned, the items each reward can be taken as, and which
// rewards the cashier claimed. Rebates are counted per claimable unit.
#pragma once

#include <string>
#include <vector>

#include "api/customer_types.h"
#include "api/product_types.h"
#include "foundation/date_time.h"
#include "receipt/kelto_list.h"
#include "receipt/offers_programs.h"
#include "receipt/offers_purchase_records.h"
#include "receipt/offers_types.h"
#include "receipt/reward_candidates.h"
#include "receipt/reward_values.h"

namespace kl {

class TKeltoReceiptOffersCard;
class TKeltoReceiptOffersReward;
class TKeltoReceiptOffersRewardItem;

class TKeltoReceiptOffersRewards : public TKeltoList<TKeltoReceiptOffersReward> {
 public:
  explicit TKeltoReceiptOffersRewards(bool owns_objects = true) { OwnsObjects = owns_objects; }
  // Letter case ignored.
  TKeltoReceiptOffersReward* GetByRewardID(const std::string& RewardID) const;
  // Whether any reward needs the customer's e-mail or address.
  bool EmailRequired() const;
  bool AddressRequired() const;
};

class TKeltoReceiptOffersRewardItems : public TKeltoList<TKeltoReceiptOffersRewardItem> {
 public:
  explicit TKeltoReceiptOffersRewardItems(bool owns_objects = true) { OwnsObjects = owns_objects; }
  // An item already listed is not listed twice.
  TKeltoReceiptOffersRewardItem* Add(TKeltoReceiptOffersRewardItem* item);
  TKeltoReceiptOffersRewardItem* GetByUPC(const std::string& UPC) const;
  TKeltoReceiptOffersRewardItem* GetByFormattedUPC(const std::string& FormattedUPC) const;
};

class TKeltoReceiptOffersRewardItem {
 public:
  std::string KeltoItemID;
  std::string ItemUPC;
  std::string FormattedItemUPC;
  std::string ItemDescription;
  TKeltoReceiptOffersRewards Rewards{false};
};

// A reward the reward slots can select for an added unit.
class TKeltoReceiptOffersReward : public TKeltoOffersRewardCandidate {
 public:
  bool CandidateAddressRequired() const override { return AddressRequired; }
  bool CandidateEmailRequired() const override { return EmailRequired; }
  bool CandidateIsFreeGood() const override { return OffersRewardType == ort_FreeGood; }
  bool CandidateIsRebate() const override { return OffersRewardType == ort_Rebate; }
  double CandidateRebateAmountPerItem() const override { return RebateAmount_Item; }

  // A claimed item is set and every claimable unit is claimed.
  bool RebateClaimedInFull() const {
    return ClaimedRewardItem != nullptr && RebateQty_Claimed >= RebateQty_Claimable;
  }

  TKeltoReceiptOffersCard* Card = nullptr;
  std::string RewardID;
  TOffersRewardType OffersRewardType = ort_Unknown;
  bool AddressRequired = false;
  bool EmailRequired = false;
  TKeltoReceiptOffersRewardItems RewardItems{false};
  TKeltoReceiptOffersRewardItem* ClaimedRewardItem = nullptr;
  TKeltoReceiptOffersRewardItems RejectedRewardItems{false};
  bool IsRedeemed = false;
  // A redemption was sent for this receipt and its outcome never came back: the service may
  // have redeemed the reward, so "already redeemed" later means this receipt's own redemption.
  bool RedemptionSent = false;
  double RebateAmount_Item = 0;       // per claimable unit
  double RebateAmount_Aggregate = 0;  // for all claimable units
  bool RebateAmount_IsFixed = false;  // one fixed rebate, not per unit
  int RebateQty_Claimable = 0;
  int RebateQty_Claimed = 0;
  // A claimed unit was just taken back because its purchase was removed.
  bool RebateClaimBeingUnclaimed = false;
};

class TKeltoReceiptOffersPurchase {
 public:
  // A posted unit as the ledger recorded it.
  void AssignFrom(const TKeltoOffersKeltoPurchase& purchase);
  // A purchase the customer's status lists.
  void AssignFrom(const TCustomerStatusCardPurchase& purchase);

  TKeltoReceiptOffersCard* Card = nullptr;
  std::string RetailProTransactionID;  // the unit's POS identifier
  std::string KeltoTransactionID;
  std::string ItemCode;
  std::string ItemDesc;
  TDateTime PurchaseDate = 0;
};

class TKeltoReceiptOffersPurchases : public TKeltoList<TKeltoReceiptOffersPurchase> {
 public:
  explicit TKeltoReceiptOffersPurchases(bool owns_objects = true) { OwnsObjects = owns_objects; }
  // Letter case ignored.
  TKeltoReceiptOffersPurchase* GetByKeltoTransID(const std::string& KeltoTransID) const;
  // The latest purchase date, 0 when there is no purchase.
  TDateTime LastPurchaseDate() const;
};

class TKeltoReceiptOffersCard {
 public:
  // A current card groups purchases of this receipt; a previous card stands for a free good
  // the customer earned earlier.
  enum TCardType { ct_Current, ct_Previous };

  std::string ProgramTitle() const {
    return OffersProgram != nullptr ? OffersProgram->ProgramTitle : std::string();
  }
  int PurchasesCount() const { return Purchases.Count(); }

  TCardType CardType = ct_Current;
  TKeltoReceiptOffersProgram* OffersProgram = nullptr;  // not owned
  TKeltoReceiptOffersPurchases Purchases{false};
  TKeltoReceiptOffersRewards Rewards{false};
};

class TKeltoReceiptOffersCards : public TKeltoList<TKeltoReceiptOffersCard> {};

class TKeltoReceiptOffers {
 public:
  TKeltoReceiptOffers() = default;
  TKeltoReceiptOffers(const TKeltoReceiptOffers&) = delete;
  TKeltoReceiptOffers& operator=(const TKeltoReceiptOffers&) = delete;

  // Rebuilds the model from a customer's status: one previous card per program with an earlier
  // free good. The manager adds the rewards to those cards.
  void AssignFrom(const TCustomerStatusResultRec& CustomerStatus,
                  const TKeltoReceiptOffersPrograms& StorePrograms);
  // Records one posted unit (a log entry of a ledger batch) on ACard, or on a new current card
  // when ACard is nil, with the rewards its reply reported. Returns the card used.
  TKeltoReceiptOffersCard* AddPurchasesToCard(
      const TKeltoOffersProgramTransaction& ProgramTransaction,
      const TKeltoOffersTransaction& ATransaction, TKeltoReceiptOffersCard* ACard,
      const TKeltoReceiptOffersPrograms& StorePrograms, double ItemRebateAmount,
      int RProItemUPCLength, bool RProItemUPCPrependZeros, bool RProItemUPCCutLeadZero);
  // Adds an earlier reward of the customer to a previous card.
  void AssignRewardToCard(TKeltoReceiptOffersCard* ACard,
                          const TKeltoLoyaltyRewardItems& KeltoReward,
                          TOffersRewardType OffersRewardType, double RebateAmount,
                          int RProItemUPCLength, bool RProItemUPCPrependZeros,
                          bool RProItemUPCCutLeadZero);
  // Forgets the purchases a removal batch took back and the rewards that go with them. Rewards
  // of BuyXandYGetRebate programs stay only when RewardIDList (the ids the service still
  // reports) holds them.
  void RemovePurchases(const TKeltoOffersBatchTransaction& BatchTransaction,
                       const std::vector<std::string>& RewardIDList);

  void ClaimReward(TKeltoReceiptOffersReward* Reward, TKeltoReceiptOffersRewardItem* RewardItem);
  void RejectRewardAndItem(TKeltoReceiptOffersReward* Reward,
                           TKeltoReceiptOffersRewardItem* RewardItem);
  void UnclaimReward(TKeltoReceiptOffersReward* Reward, bool ARebateClaimBeingUnclaimed);
  int ClaimedRewardCount() const;
  void MarkRewardIsRedeemed(TKeltoReceiptOffersReward* Reward, bool IsRedeemed);
  void RemoveClaims();
  void Clear();

  const TKeltoReceiptOffersCards& Cards() const { return FCards; }
  const TKeltoReceiptOffersPrograms& Programs() const { return FPrograms; }
  const TKeltoReceiptOffersPurchases& Purchases() const { return FPurchases; }
  const TKeltoReceiptOffersRewards& Rewards() const { return FRewards; }
  const TKeltoReceiptOffersRewardItems& RewardItems() const { return FRewardItems; }
  // Item codes whose offer purchases could not be posted.
  TKeltoFailureAggregates& FailureAggregates() { return FFailureAggregates; }
  const TKeltoFailureAggregates& FailureAggregates() const { return FFailureAggregates; }
  // Rewards left out for their values since the model was last cleared.
  const TRefusedRewardValues& Refused() const { return FRefused; }

 private:
  struct TUPCFormat {
    int Length;
    bool PrependZeros;
    bool CutLeadZero;
  };

  TKeltoReceiptOffersCard* NewCard(TKeltoReceiptOffersProgram* Program,
                                   TKeltoReceiptOffersCard::TCardType CardType);
  TKeltoReceiptOffersReward* NewReward(TKeltoReceiptOffersCard* Card, const std::string& RewardID,
                                       bool AddressRequired, bool EmailRequired);
  void AttachRewardItem(TKeltoReceiptOffersReward* Reward, const std::string& KeltoItemID,
                        const std::string& UPC, const std::string& Description,
                        const TUPCFormat& Format);
  void AddReportedReward(TKeltoReceiptOffersCard* Card, const TKeltoOffersReward& Reported,
                         double ItemRebateAmount, const TUPCFormat& Format);
  bool DropsReward(const TKeltoReceiptOffersCard& Card, const TKeltoReceiptOffersReward& Reward,
                   const std::vector<std::string>& RewardIDList) const;
  void DestroyReward(TKeltoReceiptOffersReward* Reward);
  void DestroyCard(TKeltoReceiptOffersCard* Card);
  void UnclaimFully(TKeltoReceiptOffersReward* Reward);

  // The model owns every object through these lists; all other lists are views.
  TKeltoReceiptOffersRewardItems FRewardItems;
  TKeltoReceiptOffersRewards FRewards;
  TKeltoReceiptOffersPurchases FPurchases;
  TKeltoReceiptOffersPrograms FPrograms;
  TKeltoReceiptOffersCards FCards;
  TKeltoFailureAggregates FFailureAggregates;
  TRefusedRewardValues FRefused;
};

}  // namespace kl
