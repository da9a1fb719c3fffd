// The bookkeeping of units that could not be posted to the service, shared by the frequent
// buyer and offers ledgers: why a unit failed, the failures of one batch, and per item code the
// failed units of the whole receipt that a later removal consumes before asking the service.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "api/status_codes.h"
#include "receipt/kelto_list.h"

namespace kl {

class TKeltoFailure {
 public:
  enum TKeltoFailureType {
    aoft_Unknown,
    aoft_SendError,
    aoft_KeltoStatusError,
    aoft_KeltoStatusNotIntegerError,
    aoft_NoKeltoStatusError,
    aoft_ParseError,
    aoft_TokenError,
    aoft_Transaction,
    aoft_KeltoDiscountMissingFromReceipt
  };

  TKeltoFailure(TKeltoFailureType type, int error_code, std::string error_msg, int qty_failed)
      : FailureType(type),
        ErrorCode(error_code),
        ErrorMsg(std::move(error_msg)),
        QtyFailed(qty_failed) {}

  // What the cashier is shown: the failure's message, or its type's text when it has none.
  std::string DisplayText() const;

  TKeltoFailureType FailureType;
  int ErrorCode;  // the service's status code, 0 when none
  std::string ErrorMsg;
  int QtyFailed;
};

// What the service holds of an item's purchases, as far as a ledger knows: a take-back that
// fails leaves exactly that in the customer's account.
enum class TLedgerHolding { Nothing, Unconfirmed, Confirmed };

// The text shown for a failure type.
const char* KeltoFailureTypeText(TKeltoFailure::TKeltoFailureType type);

// The failure type of a request that ended with `status`.
TKeltoFailure::TKeltoFailureType FailureTypeFor(TMainAPIStatus status);

class TKeltoFailures : public TKeltoList<TKeltoFailure> {
 public:
  using TKeltoList::Delete;

  // Merges into an existing failure of the same type (and, for service and transaction
  // statuses, the same code), keeping that failure's message; otherwise appends.
  TKeltoFailure* Add(TKeltoFailure::TKeltoFailureType FailureType, int ErrorCode,
                     const std::string& ErrorMessage, int QtyFailed);
  TKeltoFailure* GetByFailureType(TKeltoFailure::TKeltoFailureType FailureType) const;
  TKeltoFailure* GetByFailureTypeAndErrorCode(TKeltoFailure::TKeltoFailureType FailureType,
                                              int ErrorCode) const;
};

// Base of the per-program batch classes: one add or remove of one item.
class TKeltoBatchTransaction {
 public:
  virtual ~TKeltoBatchTransaction() = default;
  virtual void Clear();

  int BatchID = 0;
  std::string UPC;  // the item code as the service knows it
  int QtyFailed = 0;
  TKeltoFailures Failures;
};

class TKeltoFailureAggregate {
 public:
  explicit TKeltoFailureAggregate(std::string upc) : UPC(std::move(upc)) {}

  std::string UPC;
  int QtyFailed = 0;
  TKeltoFailures Failures;
};

class TKeltoFailureAggregates : public TKeltoList<TKeltoFailureAggregate> {
 public:
  void Add(const std::string& UPC, int QtyFailed, TKeltoFailure::TKeltoFailureType FailureType);
  void AddMergeFrom(const TKeltoBatchTransaction& Batch);
  // Takes up to Qty failed units of the UPC off the books, the most recent failures first, and
  // returns the units left over for a real removal.
  int DecrementFailure(const std::string& UPC, int Qty);
  // Item codes compare exactly: the service's code is the key.
  TKeltoFailureAggregate* GetByUPC(const std::string& UPC) const;

 private:
  TKeltoFailureAggregate* FindOrAdd(const std::string& UPC);
};

// Program identifiers, sorted, each once (letter case ignored).
class TNeededPrograms {
 public:
  void Add(const std::string& ProgramID);
  void Clear() { ids_.clear(); }
  int Count() const { return static_cast<int>(ids_.size()); }
  const std::string& operator[](int index) const { return ids_.at(static_cast<size_t>(index)); }
  bool Contains(const std::string& ProgramID) const;
  auto begin() const { return ids_.begin(); }
  auto end() const { return ids_.end(); }

 private:
  std::vector<std::string> ids_;
};

}  // namespace kl
