// What the offers ledger records: the service's purchase records with the rewards their replies
// reported, the posted units per POS identifier and per item code, and the activity log grouped
// into batches and, within a batch, per program.
#pragma once

#include <string>
#include <utility>

#include "foundation/date_time.h"
#include "receipt/kelto_list.h"
#include "receipt/kelto_failure.h"

namespace kl {

// A list that refers to objects another list owns.
template <class T>
class TKeltoOffersView : public TKeltoList<T> {
 public:
  TKeltoOffersView() { this->OwnsObjects = false; }
};

// An item a reward can be taken as.
class TKeltoOffersRewardItem {
 public:
  std::string KeltoItemID;
  std::string ItemUPC;
  std::string ItemDescription;
};

class TKeltoOffersRewardItemList : public TKeltoList<TKeltoOffersRewardItem> {
 public:
  TKeltoOffersRewardItem* AddRewardItem(const std::string& KeltoItemID, const std::string& ItemUPC,
                                        const std::string& ItemDescription) {
    return Add(new TKeltoOffersRewardItem{KeltoItemID, ItemUPC, ItemDescription});
  }
};

// A reward a posting's reply reported.
class TKeltoOffersReward {
 public:
  enum TRewardType { rt_Unknown, rt_FreeGood, rt_Rebate };

  std::string RewardID;
  bool AddressRequired = false;
  bool EmailRequired = false;
  TKeltoOffersRewardItemList RewardItems;
  TRewardType RewardType = rt_Unknown;
  double AggregateRebateAmount = 0;  // of a rebate; 0 otherwise
};

class TKeltoOffersRewardList : public TKeltoList<TKeltoOffersReward> {
 public:
  TKeltoOffersReward* AddReward(TKeltoOffersReward* reward) { return Add(reward); }
};

// One offer purchase the service recorded: one unit toward one program.
class TKeltoOffersKeltoPurchase {
 public:
  int TransactionStatus = -1;
  std::string TransactionStatusMessage;
  std::string KeltoTransactionID;
  std::string ProgramID;
  std::string ProgramTitle;
  int TransactionCount = -1;
  std::string POSTransactionID;  // the unit's, with its unit number
  std::string ItemCode;
  std::string ItemDesc;
  TDateTime PurchaseDate = 0;  // local date of posting
  TKeltoOffersRewardList RewardList;
  // Posted, but no reply was ever read: the service may or may not hold the unit. A unit the
  // service answered as already there is confirmed, though without its identifier or reward.
  bool Unconfirmed = false;
};

class TKeltoOffersKeltoPurchases : public TKeltoList<TKeltoOffersKeltoPurchase> {
 public:
  TKeltoOffersKeltoPurchase* AddPurchase(TKeltoOffersKeltoPurchase* purchase) {
    return Add(purchase);
  }
  // Letter case ignored.
  TKeltoOffersKeltoPurchase* GetByKeltoTransactionID(const std::string& id) const;
};

// One posted unit.
class TKeltoOffersPOSPurchase {
 public:
  std::string POSTransactionID;
  TKeltoOffersKeltoPurchase* KeltoPurchase = nullptr;  // not owned
  // A request posting it timed out: it may still reach the service after being taken back.
  bool MayArriveLate = false;
  // Its posting never went out (the service was not reachable): a take-back needs no request.
  bool NeverSent = false;
};

class TKeltoOffersPOSPurchases : public TKeltoList<TKeltoOffersPOSPurchase> {
 public:
  explicit TKeltoOffersPOSPurchases(bool owns_objects = true) { OwnsObjects = owns_objects; }
};

// The units of one item code, in posting order.
class TKeltoOffersUPCPurchase {
 public:
  explicit TKeltoOffersUPCPurchase(std::string item_code) : ItemCode(std::move(item_code)) {}

  std::string ItemCode;
  TKeltoOffersPOSPurchases POSPurchases{false};
};

class TKeltoOffersUPCPurchases : public TKeltoList<TKeltoOffersUPCPurchase> {
 public:
  // Letter case ignored.
  TKeltoOffersUPCPurchase* GetByUPC(const std::string& ItemCode) const;
};

inline constexpr char kOffersActionAdded[] = "Added";
inline constexpr char kOffersActionRemoved[] = "Removed";

// One entry of the activity log.
class TKeltoOffersTransaction {
 public:
  int BatchID = 0;
  int TransID = 0;
  std::string Action;                                  // "Added" or "Removed"
  TKeltoOffersKeltoPurchase* KeltoPurchase = nullptr;  // not owned
};

// Owns the log entries and numbers batches and entries, from 1 after creation or Clear.
class TKeltoOffersTransactions : public TKeltoList<TKeltoOffersTransaction> {
 public:
  void Clear() override {
    TKeltoList::Clear();
    FBatchID = 0;
    FTransID = 0;
  }
  int GetNextBatchID() { return ++FBatchID; }
  int GetNextTransID() { return ++FTransID; }

 private:
  int FBatchID = 0;
  int FTransID = 0;
};

// The entries of one batch that concern one program; titled by the purchase that opened it.
class TKeltoOffersProgramTransaction {
 public:
  TKeltoOffersProgramTransaction(std::string program_id, std::string program_title)
      : ProgramID(std::move(program_id)), ProgramTitle(std::move(program_title)) {}

  std::string ProgramID;
  std::string ProgramTitle;
  TKeltoOffersView<TKeltoOffersTransaction> Transactions;
};

class TKeltoOffersProgramTransactions : public TKeltoList<TKeltoOffersProgramTransaction> {
 public:
  // Letter case ignored.
  TKeltoOffersProgramTransaction* GetByProgram(const std::string& ProgramID) const;
};

class TKeltoOffersBatchTransaction : public TKeltoBatchTransaction {
 public:
  void Clear() override {
    TKeltoBatchTransaction::Clear();
    Transactions.Clear();
    ProgramTransactions.Clear();
  }
  // Appends a log entry to the batch and to its program's group, opening the group at the
  // program's first entry.
  void AddTransaction(TKeltoOffersTransaction* Transaction);

  TKeltoOffersView<TKeltoOffersTransaction> Transactions;
  TKeltoOffersProgramTransactions ProgramTransactions;
};

class TKeltoOffersBatchTransactions : public TKeltoList<TKeltoOffersBatchTransaction> {};

}  // namespace kl
