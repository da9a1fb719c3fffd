// Records of the frequent buyer operations. A date of -1 (or 0) counts as none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/date_time.h"

namespace kl {

// Numbers start at -1 and strings empty, so a field the caller skips stays distinct from a genuine
// zero.
struct TAddTransactionParamsRec {
  std::int64_t CustomerID = -1;
  std::string TransactionID, ItemCode;
  std::int32_t ItemQty = -1;
  TDateTime ItemTransactionDate = -1;
  std::string LocationID;
};

struct TTransactionParams {
  std::string TransactionID, ItemCode;
  std::int32_t ItemQty = -1;
  TDateTime ItemTransactionDate = -1;
};

// One customer and one location cover the whole batch, so units of different customers need
// separate records. Append keeps the order in which the units were added.
struct TAddTransactionBatchParamsRec {
  std::int64_t CustomerID = -1;
  std::vector<TTransactionParams> TransactionsParamsArray;
  std::string LocationID;
  void Append(const TTransactionParams& t) { TransactionsParamsArray.push_back(t); }
};

struct TRemoveTransactionParamsRec {
  std::int64_t CustomerID = -1;
  std::string TransactionID;
  std::int32_t ItemQty = -1;
  std::string KeltoTransactionID, LocationID;
};

struct TCheckRedemptionEligibilityParamsRec {
  std::int64_t CustomerID = -1;
  std::string ItemCode, LocationID;
};

struct TAddRedemptionParamsRec {
  std::int64_t CustomerID = -1;
  std::string KeltoRewardID, KeltoItemID, CustomerEmailAddress, CustomerAddress, CustomerCity,
      CustomerState, CustomerZip, LocationID;
};

// Shared with the offers facade, whose RemoveRedemption fills this same record.
struct TRemoveRedemptionParamsRec {
  std::int64_t CustomerID = -1;
  std::string KeltoRewardID, LocationID;
};

// TransactionStatus stays -1 until a reply has been read into the record, so an untouched record
// cannot pass for an accepted one, whose status is 100.
struct TTransaction {
  std::int32_t TransactionStatus = -1;
  std::string TransactionStatusMessage, KeltoTransactionID, KeltoProgramID, KeltoProgramTitle;
  std::int32_t TransactionCount = -1;
};

struct TTransactionBatch {
  std::int32_t TransactionStatus = -1;
  std::string TransactionStatusMessage, TransactionID, KeltoTransactionID, KeltoProgramID,
      KeltoProgramTitle;
};

// TransactionDeleted starts false, so a unit counts as still present until a reply says otherwise.
struct TRemovedTransaction {
  std::int32_t TransactionStatus = -1;
  std::string TransactionStatusMessage, TransactionID, KeltoTransactionID;
  bool TransactionDeleted = false;
};

// Starts as not eligible, so a record that was never filled grants nothing.
struct TRedemptionEligibility {
  bool IsEligible = false;
  std::string KeltoRewardID, KeltoItemID, ProgramType, RedemptionEndpoint;
};

}  // namespace kl
