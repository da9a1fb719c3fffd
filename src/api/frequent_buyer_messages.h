// Request texts and reply parsers of the frequent buyer operations.
#pragma once

#include <string>
#include <vector>

#include "api/frequent_buyer_types.h"
#include "api/return_data.h"

namespace kl {

std::string AddTransactionRequest(const TAddTransactionParamsRec& p);
// Takes a single customer and location for all entries; transactions of two customers need two
// batches.
std::string AddTransactionBatchRequest(const TAddTransactionBatchParamsRec& p);
// Serves both removals, of one punch and of a whole POS transaction, depending on whether
// KeltoTransactionID is filled.
std::string RemoveTransactionRequest(const TRemoveTransactionParamsRec& p);
std::string CheckRedemptionEligibilityRequest(const TCheckRedemptionEligibilityParamsRec& p);
std::string AddRedemptionRequest(const TAddRedemptionParamsRec& p);
// Shared by the frequent buyer and offers facades.
std::string RemoveRedemptionRequest(const TRemoveRedemptionParamsRec& p);

// Collects one TTransaction per element of the reply, so a single punch can yield several entries.
class TAddTransactionReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TAddTransactionReturnData() { Initialize(); }
  void Initialize() override;
  std::vector<TTransaction> Transactions;

 protected:
  void Read(const JsonValue& data) override;
};

// Like the reply to a single transaction, but its entries carry the TransactionID and no count.
class TAddTransactionBatchReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TAddTransactionBatchReturnData() { Initialize(); }
  void Initialize() override;
  std::vector<TTransactionBatch> Transactions;

 protected:
  void Read(const JsonValue& data) override;
};

class TRemoveTransactionReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TRemoveTransactionReturnData() { Initialize(); }
  void Initialize() override;
  // Check TransactionDeleted in each entry as well as the result of the call.
  std::vector<TRemovedTransaction> Transactions;

 protected:
  void Read(const JsonValue& data) override;
};

class TCheckRedemptionEligibilityReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  // Starts from the reset state, so Result can be read before the first reply has come in.
  TCheckRedemptionEligibilityReturnData() { Initialize(); }
  void Initialize() override;
  // Apart from IsEligible, the fields are filled only when IsEligible is true.
  TRedemptionEligibility Result;

 protected:
  void Read(const JsonValue& data) override;
};

}  // namespace kl
