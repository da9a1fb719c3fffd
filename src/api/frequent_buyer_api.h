// Frequent buyer punches, their removal, and the redemption of card rewards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/frequent_buyer_messages.h"
#include "api/loyalty_program.h"

namespace kl {

// Adds the punch and redemption calls to the loyalty program facade. A caller runs an operation,
// checks its bool and then reads the matching getter, which shows the state left by the latest
// call of that kind.
class TKeltoLoyaltyAPIFrequentBuyer : public TKeltoLoyaltyAPILoyaltyProgram {
 public:
  using TKeltoLoyaltyAPILoyaltyProgram::TKeltoLoyaltyAPILoyaltyProgram;

  // TransactionID and UPC are both strings, so the compiler does not notice if they are swapped.
  bool AddTransaction(std::int64_t CustomerID, std::int32_t Qty, const std::string& TransactionID,
                      const std::string& UPC);
  bool AddTransaction(const TAddTransactionParamsRec& params);
  bool AddTransactionBatch(const TAddTransactionBatchParamsRec& params);
  // Takes back the one punch KeltoTransactionID.
  bool RemoveKeltoTransaction(std::int64_t CustomerID, const std::string& TransactionID,
                              const std::string& KeltoTransactionID);
  // Takes back every punch of the POS transaction.
  bool RemoveTransaction(std::int64_t CustomerID, const std::string& TransactionID);
  bool RemoveTransaction(const TRemoveTransactionParamsRec& params);
  // UPC is sent as the item code.
  bool CheckRedemptionEligibility(std::int64_t CustomerID, const std::string& UPC);
  bool CheckRedemptionEligibility(const TCheckRedemptionEligibilityParamsRec& params);
  bool AddRedemption(std::int64_t CustomerID, const std::string& KeltoRewardID,
                     const std::string& KeltoItemID, const std::string& Email,
                     const std::string& Address, const std::string& City, const std::string& State,
                     const std::string& Zip);
  bool AddRedemption(const TAddRedemptionParamsRec& params);
  // Takes the same KeltoRewardID that was passed to AddRedemption.
  bool RemoveRedemption(std::int64_t CustomerID, const std::string& KeltoRewardID);
  bool RemoveRedemption(const TRemoveRedemptionParamsRec& params);

  // The getters return copies, so a result stays valid after the next call. Keep the copy in a
  // variable when iterating by hand, since begin() and end() of two separate calls belong to
  // different vectors.
  std::vector<TTransaction> TransactionsArray() const { return add_.Transactions; }
  std::vector<TTransactionBatch> TransactionsBatchArray() const { return batch_.Transactions; }
  std::vector<TRemovedTransaction> RemovedTransactionsArray() const { return remove_.Transactions; }
  TRedemptionEligibility RedemptionEligibility() const { return eligibility_.Result; }

 private:
  // One reply object per operation, so a removal or eligibility check does not overwrite the
  // punches of the last AddTransaction.
  TAddTransactionReturnData add_;
  TAddTransactionBatchReturnData batch_;
  TRemoveTransactionReturnData remove_;
  TCheckRedemptionEligibilityReturnData eligibility_;
};

}  // namespace kl
