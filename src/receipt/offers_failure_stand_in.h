// The failure bookkeeping the offers ledger records unposted units with. It belongs to the
// frequent buyer ledger's "receipt/kelto_failure.h"; until that header is in this tree, this
// stand-in gives the offers side the same names and rules. Once it is, the real one is used
// and everything below the #else goes.
#pragma once

#if __has_include("receipt/kelto_failure.h")
#include "receipt/kelto_failure.h"
#else

#include <string>
#include <utility>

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

  TKeltoFailureType FailureType;
  int ErrorCode;
  std::string ErrorMsg;
  int QtyFailed;
};

inline TKeltoFailure::TKeltoFailureType FailureTypeFor(TMainAPIStatus status) {
  switch (status) {
    case mas_SendError:
      return TKeltoFailure::aoft_SendError;
    case mas_KeltoStatusError:
      return TKeltoFailure::aoft_KeltoStatusError;
    case mas_KeltoStatusNotIntegerError:
      return TKeltoFailure::aoft_KeltoStatusNotIntegerError;
    case mas_NoKeltoStatusError:
      return TKeltoFailure::aoft_NoKeltoStatusError;
    case mas_ParseError:
      return TKeltoFailure::aoft_ParseError;
    case mas_TokenError:
      return TKeltoFailure::aoft_TokenError;
    default:
      return TKeltoFailure::aoft_Unknown;
  }
}

class TKeltoFailures : public TKeltoList<TKeltoFailure> {
 public:
  // Merges into a failure of the same type (for service and transaction statuses also the same
  // code), keeping its message; otherwise appends.
  TKeltoFailure* Add(TKeltoFailure::TKeltoFailureType FailureType, int ErrorCode,
                     const std::string& ErrorMessage, int QtyFailed) {
    if (TKeltoFailure* match = GetByFailureTypeAndErrorCode(FailureType, ErrorCode)) {
      match->QtyFailed += QtyFailed;
      return match;
    }
    return TKeltoList::Add(new TKeltoFailure(FailureType, ErrorCode, ErrorMessage, QtyFailed));
  }
  TKeltoFailure* GetByFailureTypeAndErrorCode(TKeltoFailure::TKeltoFailureType FailureType,
                                              int ErrorCode) const {
    const bool by_code = FailureType == TKeltoFailure::aoft_KeltoStatusError ||
                         FailureType == TKeltoFailure::aoft_Transaction;
    return FindFirst([&](const TKeltoFailure& f) {
      return f.FailureType == FailureType && (!by_code || f.ErrorCode == ErrorCode);
    });
  }
};

class TKeltoBatchTransaction {
 public:
  virtual ~TKeltoBatchTransaction() = default;
  virtual void Clear() {
    BatchID = 0;
    UPC.clear();
    QtyFailed = 0;
    Failures.Clear();
  }

  int BatchID = 0;
  std::string UPC;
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
  void AddMergeFrom(const TKeltoBatchTransaction& Batch) {
    if (Batch.QtyFailed <= 0) return;
    TKeltoFailureAggregate* aggregate = GetByUPC(Batch.UPC);
    if (aggregate == nullptr) aggregate = TKeltoList::Add(new TKeltoFailureAggregate(Batch.UPC));
    aggregate->QtyFailed += Batch.QtyFailed;
    for (const TKeltoFailure* f : Batch.Failures) {
      aggregate->Failures.Add(f->FailureType, f->ErrorCode, f->ErrorMsg, f->QtyFailed);
    }
  }
  TKeltoFailureAggregate* GetByUPC(const std::string& UPC) const {
    return FindFirst([&](const TKeltoFailureAggregate& a) { return a.UPC == UPC; });
  }
  // Takes up to Qty failed units of the UPC off the books, the latest failures first, and
  // returns the units left for a real removal.
  int DecrementFailure(const std::string& UPC, int Qty) {
    TKeltoFailureAggregate* aggregate = GetByUPC(UPC);
    if (aggregate == nullptr || aggregate->QtyFailed <= 0 || Qty <= 0) return Qty;
    if (Qty >= aggregate->QtyFailed) {
      const int left = Qty - aggregate->QtyFailed;
      Remove(aggregate);
      return left;
    }
    aggregate->QtyFailed -= Qty;
    for (int i = aggregate->Failures.Count() - 1; i >= 0 && Qty > 0; --i) {
      TKeltoFailure* failure = aggregate->Failures.GetByIndex(i);
      if (failure->QtyFailed > Qty) {
        failure->QtyFailed -= Qty;
        Qty = 0;
      } else {
        Qty -= failure->QtyFailed;
        aggregate->Failures.Delete(i);
      }
    }
    return 0;
  }
};

}  // namespace kl

#endif
