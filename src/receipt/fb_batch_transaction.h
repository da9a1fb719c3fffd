// The frequent buyer ledger's record of service purchases and its activity log: every add and
// remove is one log entry, entries are grouped into the batch of the call that made them, and
// within a batch by the program the punch counts toward.
#pragma once

#include <string>
#include <utility>

#include "api/date_time.h"
#include "receipt/kelto_failure.h"
#include "receipt/kelto_list.h"

namespace kl {

// One punch the service recorded.
struct TKeltoFreqBuyerKeltoPurchase {
  int TransactionStatus = -1;  // 100 for every stored record
  std::string TransactionStatusMessage;
  std::string KeltoTransactionID;
  std::string ProgramID;
  int TransactionCount = -1;
  std::string POSTransactionID;
  std::string ItemCode, ItemDesc;
  TDateTime PurchaseDate = 0;  // local date of posting
};

class TKeltoFreqBuyerKeltoPurchases : public TKeltoList<TKeltoFreqBuyerKeltoPurchase> {
 public:
  using TKeltoList::Delete;
  TKeltoFreqBuyerKeltoPurchase* AddPurchase(const TKeltoFreqBuyerKeltoPurchase& purchase) {
    return Add(new TKeltoFreqBuyerKeltoPurchase(purchase));
  }
};

inline constexpr char kFreqBuyerActionAdded[] = "Added";
inline constexpr char kFreqBuyerActionRemoved[] = "Removed";

struct TKeltoFreqBuyerTransaction {
  int BatchID = 0;
  int TransID = 0;
  std::string Action;                                     // "Added" or "Removed"
  TKeltoFreqBuyerKeltoPurchase* KeltoPurchase = nullptr;  // not owned
};

// Owns the log entries and numbers batches and entries, from 1 after creation or Clear.
class TKeltoFreqBuyerTransactions : public TKeltoList<TKeltoFreqBuyerTransaction> {
 public:
  using TKeltoList::Add;
  void Clear() override;
  int GetNextBatchID() { return ++batch_id_; }
  int GetNextTransID() { return ++trans_id_; }

 private:
  int batch_id_ = 0;
  int trans_id_ = 0;
};

class TKeltoFreqBuyerProgramTransaction {
 public:
  explicit TKeltoFreqBuyerProgramTransaction(std::string program_id)
      : ProgramID(std::move(program_id)) {}

  std::string ProgramID;
  TKeltoList<TKeltoFreqBuyerTransaction> Transactions{false};
};

class TKeltoFreqBuyerProgramTransactions : public TKeltoList<TKeltoFreqBuyerProgramTransaction> {
 public:
  using TKeltoList::Add;
  TKeltoFreqBuyerProgramTransaction* GetByProgram(const std::string& ProgramID) const;
};

class TKeltoFreqBuyerBatchTransaction : public TKeltoBatchTransaction {
 public:
  void Clear() override;
  // Appends a log entry to the batch and to its program's group, creating the group at the
  // program's first entry.
  void AddTransaction(TKeltoFreqBuyerTransaction* Transaction);

  TKeltoList<TKeltoFreqBuyerTransaction> Transactions{false};
  TKeltoFreqBuyerProgramTransactions ProgramTransactions;
};

class TKeltoFreqBuyerBatchTransactions : public TKeltoList<TKeltoFreqBuyerBatchTransaction> {
 public:
  using TKeltoList::Add;
};

}  // namespace kl
