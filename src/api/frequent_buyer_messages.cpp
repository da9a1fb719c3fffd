#include "api/frequent_buyer_messages.h"

#include "api/program_messages.h"
#include "api/request_text.h"

namespace kl {

std::string AddTransactionRequest(const TAddTransactionParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("transactionID", p.TransactionID)
      .String("item_code", p.ItemCode)
      .IntegerIfPositive("item_qty", p.ItemQty)
      .DateIfSet("item_transaction_date", p.ItemTransactionDate)
      .Location(p.LocationID)
      .Text();
}

// Customer and location are written once for the whole batch, and each entry holds only its own
// transaction fields. Two entries for customer 7 give one customerID of 7 and a transactions array
// of two objects. An empty input array is not refused and gives an empty transactions array.
std::string AddTransactionBatchRequest(const TAddTransactionBatchParamsRec& p) {
  JsonValue transactions = JsonValue::Array();
  for (const auto& t : p.TransactionsParamsArray) {
    // Ends in object() instead of Text() because the entry is nested as a JSON value; as text it
    // would become a quoted string.
    transactions.Push(TRequestText()
                          .String("transactionID", t.TransactionID)
                          .String("item_code", t.ItemCode)
                          .IntegerIfPositive("item_qty", t.ItemQty)
                          .DateIfSet("item_transaction_date", t.ItemTransactionDate)
                          .object());
  }
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .Value("transactions", std::move(transactions))
      .Location(p.LocationID)
      .Text();
}

// The transaction id is always passed, while kelto_transaction_id goes through StringIfSet, since
// it is filled only when a single punch is meant.
std::string RemoveTransactionRequest(const TRemoveTransactionParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("transactionID", p.TransactionID)
      .IntegerIfPositive("item_qty", p.ItemQty)
      .StringIfSet("kelto_transaction_id", p.KeltoTransactionID)
      .Location(p.LocationID)
      .Text();
}

std::string CheckRedemptionEligibilityRequest(const TCheckRedemptionEligibilityParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("item_code", p.ItemCode)
      .Location(p.LocationID)
      .Text();
}

std::string AddRedemptionRequest(const TAddRedemptionParamsRec& p) {
  TRequestText request;
  request.Integer("customerID", p.CustomerID)
      .String("kelto_reward_id", p.KeltoRewardID)
      .String("kelto_item_id", p.KeltoItemID);
  return RedemptionRequestText(request, p);
}

std::string RemoveRedemptionRequest(const TRemoveRedemptionParamsRec& p) {
  return TRequestText()
      .Integer("customerID", p.CustomerID)
      .String("kelto_reward_id", p.KeltoRewardID)
      .Location(p.LocationID)
      .Text();
}

void TAddTransactionReturnData::Initialize() {
  TKeltoLoyaltyAPIReturnData::Initialize();
  Transactions.clear();
}

void TAddTransactionReturnData::Read(const JsonValue& data) {
  for (const JsonValue* e : JSONValueAsArray("returnData", data)) {
    TTransaction& t = Transactions.emplace_back();
    t.TransactionStatus = ReadInteger("transaction_status", *e);
    t.TransactionStatusMessage = ReadString("transaction_status_message", *e);
    if (t.TransactionStatus != 100) continue;
    ReadUnitProgram(*e, t);
    t.TransactionCount = ReadInteger("transaction_count", *e);
  }
}

void TAddTransactionBatchReturnData::Initialize() {
  TKeltoLoyaltyAPIReturnData::Initialize();
  Transactions.clear();
}

void TAddTransactionBatchReturnData::Read(const JsonValue& data) {
  for (const JsonValue* e : JSONValueAsArray("returnData", data)) {
    TTransactionBatch& t = Transactions.emplace_back();
    t.TransactionStatus = ReadInteger("transaction_status", *e);
    t.TransactionStatusMessage = ReadString("transaction_status_message", *e);
    if (t.TransactionStatus != 100) continue;
    t.TransactionID = ReadString("transactionID", *e);
    ReadUnitProgram(*e, t);
  }
}

void TRemoveTransactionReturnData::Initialize() {
  TKeltoLoyaltyAPIReturnData::Initialize();
  Transactions.clear();
}

// Has no status test, unlike the two readers above. The ids and the deleted flag are read for
// every entry with fallbacks, so TransactionDeleted is false unless the reply says otherwise.
void TRemoveTransactionReturnData::Read(const JsonValue& data) {
  for (const JsonValue* e : JSONValueAsArray("returnData", data)) {
    TRemovedTransaction& t = Transactions.emplace_back();
    t.TransactionStatus = ReadInteger("transaction_status", *e);
    t.TransactionStatusMessage = ReadString("transaction_status_message", *e);
    t.TransactionID = ReadStringOr("transactionID", *e, "");
    t.KeltoTransactionID = ReadStringOr("kelto_transaction_id", *e, "");
    t.TransactionDeleted = ReadBooleanOr("transactionDeleted", *e, false);
  }
}

void TCheckRedemptionEligibilityReturnData::Initialize() {
  TKeltoLoyaltyAPIReturnData::Initialize();
  // Needed because Read returns early for an ineligible customer: without a fresh record, the
  // reward ids of an earlier eligible reply would remain.
  Result = TRedemptionEligibility{};
}

void TCheckRedemptionEligibilityReturnData::Read(const JsonValue& data) {
  Result.IsEligible = ReadBoolean("isEligible", data);
  // The reward fields are read without fallbacks, so they are asked for only when the customer is
  // eligible. Otherwise they stay as Initialize left them.
  if (!Result.IsEligible) return;
  Result.KeltoRewardID = ReadString("kelto_reward_id", data);
  Result.KeltoItemID = ReadString("kelto_item_id", data);
  Result.ProgramType = ReadString("program_type", data);
  Result.RedemptionEndpoint = ReadString("redemption_endpoint", data);
}

}  // namespace kl
