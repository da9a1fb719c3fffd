#include "api/frequent_buyer_api.h"

#include "api/api_log.h"
#include "api/program_messages.h"

namespace kl {

bool TKeltoLoyaltyAPIFrequentBuyer::AddTransaction(std::int64_t CustomerID, std::int32_t Qty,
                                                   const std::string& TransactionID,
                                                   const std::string& UPC) {
  // Fields not set here, such as LocationID and ItemTransactionDate, keep the defaults of the
  // record. A caller who needs them has to use the record overload.
  TAddTransactionParamsRec p;
  p.CustomerID = CustomerID;
  p.TransactionID = TransactionID;
  p.ItemCode = UPC;
  p.ItemQty = Qty;
  return AddTransaction(p);
}

bool TKeltoLoyaltyAPIFrequentBuyer::AddTransaction(const TAddTransactionParamsRec& params) {
  bool ok = SendAndLoad("addTransaction", AddTransactionRequest(params), add_);
  // Logged after the send and whatever its outcome, so a line in the log shows that the call was
  // made and not that it succeeded.
  ApiLog("Add Transaction: CustomerID: " + std::to_string(params.CustomerID) +
             ", ItemCode: " + params.ItemCode + ", Qty: " + std::to_string(params.ItemQty) +
             ", TransactionID: " + params.TransactionID,
         logNORMAL);
  return ok;
}

bool TKeltoLoyaltyAPIFrequentBuyer::AddTransactionBatch(
    const TAddTransactionBatchParamsRec& params) {
  // Unlike the single form, this writes no log line of its own. The reply goes to batch_, so the
  // result of an earlier AddTransaction in add_ is left alone.
  return SendAndLoad("addTransactionBatch", AddTransactionBatchRequest(params), batch_);
}

bool TKeltoLoyaltyAPIFrequentBuyer::RemoveKeltoTransaction(std::int64_t CustomerID,
                                                           const std::string& TransactionID,
                                                           const std::string& KeltoTransactionID) {
  TRemoveTransactionParamsRec p;
  p.CustomerID = CustomerID;
  p.TransactionID = TransactionID;
  // This id is what sets the call apart from the short RemoveTransaction, which leaves the field
  // at its default and so addresses the POS transaction as a whole.
  p.KeltoTransactionID = KeltoTransactionID;
  return RemoveTransaction(p);
}

bool TKeltoLoyaltyAPIFrequentBuyer::RemoveTransaction(std::int64_t CustomerID,
                                                      const std::string& TransactionID) {
  TRemoveTransactionParamsRec p;
  p.CustomerID = CustomerID;
  p.TransactionID = TransactionID;
  return RemoveTransaction(p);
}

bool TKeltoLoyaltyAPIFrequentBuyer::RemoveTransaction(const TRemoveTransactionParamsRec& params) {
  // Both short forms end up here, so each removal is sent and logged in one place.
  bool ok = SendAndLoad("removeTransaction", RemoveTransactionRequest(params), remove_);
  ApiLog("Remove Transaction: CustomerID: " + std::to_string(params.CustomerID) +
             ", TransactionID: " + params.TransactionID,
         logNORMAL);
  return ok;
}

bool TKeltoLoyaltyAPIFrequentBuyer::CheckRedemptionEligibility(std::int64_t CustomerID,
                                                               const std::string& UPC) {
  TCheckRedemptionEligibilityParamsRec p;
  p.CustomerID = CustomerID;
  p.ItemCode = UPC;
  return CheckRedemptionEligibility(p);
}

bool TKeltoLoyaltyAPIFrequentBuyer::CheckRedemptionEligibility(
    const TCheckRedemptionEligibilityParamsRec& params) {
  // The bool tells whether the call went through, not whether the customer is eligible. That
  // answer is in RedemptionEligibility().IsEligible.
  return SendAndLoad("checkRedemptionEligibility", CheckRedemptionEligibilityRequest(params),
                     eligibility_);
}

bool TKeltoLoyaltyAPIFrequentBuyer::AddRedemption(
    std::int64_t CustomerID, const std::string& KeltoRewardID, const std::string& KeltoItemID,
    const std::string& Email, const std::string& Address, const std::string& City,
    const std::string& State, const std::string& Zip) {
  return AddRedemption(
      RedemptionParams(CustomerID, KeltoRewardID, KeltoItemID, Email, Address, City, State, Zip));
}

bool TKeltoLoyaltyAPIFrequentBuyer::AddRedemption(const TAddRedemptionParamsRec& params) {
  // Uses SendRequest and no reply member, so beyond the returned bool this class keeps nothing of
  // its own about the redemption.
  bool ok = SendRequest("addRedemption", AddRedemptionRequest(params));
  ApiLog("Add Redemption: CustomerID: " + std::to_string(params.CustomerID) +
             ", Email: " + params.CustomerEmailAddress + ", RewardID: " + params.KeltoRewardID,
         logNORMAL);
  return ok;
}

bool TKeltoLoyaltyAPIFrequentBuyer::RemoveRedemption(std::int64_t CustomerID,
                                                     const std::string& KeltoRewardID) {
  TRemoveRedemptionParamsRec p;
  p.CustomerID = CustomerID;
  p.KeltoRewardID = KeltoRewardID;
  return RemoveRedemption(p);
}

bool TKeltoLoyaltyAPIFrequentBuyer::RemoveRedemption(const TRemoveRedemptionParamsRec& params) {
  // Works on the reward id alone; the item id given when the redemption was added is not needed
  // here.
  bool ok = SendRequest("removeRedemption", RemoveRedemptionRequest(params));
  ApiLog("Remove Redemption: CustomerID: " + std::to_string(params.CustomerID) +
             ", RewardID: " + params.KeltoRewardID,
         logNORMAL);
  return ok;
}

}  // namespace kl
