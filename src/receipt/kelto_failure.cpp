/*
 * Turns request statuses into failure types with display texts, and counts failed units per item
 * code. A batch's failures are merged into the aggregate of its UPC, where failures of the same
 * kind collapse into one entry with a summed quantity. A later removal draws on that aggregate
 * through DecrementFailure, and the aggregate goes away once its total is used up. The sorted
 * program list at the end is separate from this and relies on its insertion order for binary
 * search.
 */
#include "receipt/kelto_failure.h"

#include <algorithm>
#include <cctype>

#include "foundation/text_values.h"

namespace kl {
namespace {

// Only service and transaction statuses tell failures apart by code; the other kinds carry a
// code that says nothing about the cause.
bool MatchesCode(TKeltoFailure::TKeltoFailureType type) {
  return type == TKeltoFailure::aoft_KeltoStatusError || type == TKeltoFailure::aoft_Transaction;
}

// The casts matter: tolower is undefined for a negative char, which bytes above 127 can be.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) <
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

const char* KeltoFailureTypeText(TKeltoFailure::TKeltoFailureType type) {
  switch (type) {
    case TKeltoFailure::aoft_Unknown:
      return "Unknown";
    case TKeltoFailure::aoft_SendError:
      return "Error sending/receiving request";
    case TKeltoFailure::aoft_KeltoStatusError:
      return "Kelto returned a status code that indicates an error";
    case TKeltoFailure::aoft_KeltoStatusNotIntegerError:
      return "Kelto returned an status code that is not an integer";
    case TKeltoFailure::aoft_NoKeltoStatusError:
      return "Kelto did not return a status code";
    case TKeltoFailure::aoft_ParseError:
      return "Could not parse the information that Kelto returned";
    case TKeltoFailure::aoft_TokenError:
      return "Token is invalid or has expired";
    case TKeltoFailure::aoft_Transaction:
      return "Kelto returned a status code for a transaction that indicates an error";
    case TKeltoFailure::aoft_KeltoDiscountMissingFromReceipt:
      return "Kelto discount missing from receipt";
  }
  return "Unknown";
}

// Statuses without a case of their own, a successful one included, come out as aoft_Unknown.
TKeltoFailure::TKeltoFailureType FailureTypeFor(TMainAPIStatus status) {
  switch (status) {
    case mas_SendError:
    case mas_NotSent:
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

std::string TKeltoFailure::DisplayText() const {
  return ErrorMsg.empty() ? KeltoFailureTypeText(FailureType) : ErrorMsg;
}

// Two aoft_Transaction failures with code 5 and quantities 2 and 3 become one entry of 5, while
// code 7 gets its own. Two aoft_SendError failures merge whatever their codes, and the first code
// stays.
TKeltoFailure* TKeltoFailures::Add(TKeltoFailure::TKeltoFailureType FailureType, int ErrorCode,
                                   const std::string& ErrorMessage, int QtyFailed) {
  if (TKeltoFailure* match = GetByFailureTypeAndErrorCode(FailureType, ErrorCode)) {
    match->QtyFailed += QtyFailed;
    return match;
  }
  return TKeltoList::Add(new TKeltoFailure(FailureType, ErrorCode, ErrorMessage, QtyFailed));
}

TKeltoFailure* TKeltoFailures::GetByFailureType(
    TKeltoFailure::TKeltoFailureType FailureType) const {
  return FindFirst([&](const TKeltoFailure& f) { return f.FailureType == FailureType; });
}

TKeltoFailure* TKeltoFailures::GetByFailureTypeAndErrorCode(
    TKeltoFailure::TKeltoFailureType FailureType, int ErrorCode) const {
  return FindFirst([&](const TKeltoFailure& f) {
    return f.FailureType == FailureType && (!MatchesCode(FailureType) || f.ErrorCode == ErrorCode);
  });
}

void TKeltoBatchTransaction::Clear() {
  BatchID = 0;
  UPC.clear();
  QtyFailed = 0;
  Failures.Clear();
}

TKeltoFailureAggregate* TKeltoFailureAggregates::GetByUPC(const std::string& UPC) const {
  return FindFirst([&](const TKeltoFailureAggregate& a) { return a.UPC == UPC; });
}

TKeltoFailureAggregate* TKeltoFailureAggregates::FindOrAdd(const std::string& UPC) {
  if (TKeltoFailureAggregate* found = GetByUPC(UPC)) return found;
  return TKeltoList::Add(new TKeltoFailureAggregate(UPC));
}

void TKeltoFailureAggregates::Add(const std::string& UPC, int QtyFailed,
                                  TKeltoFailure::TKeltoFailureType FailureType) {
  if (QtyFailed <= 0) return;
  TKeltoFailureAggregate* aggregate = FindOrAdd(UPC);
  aggregate->QtyFailed += QtyFailed;
  // With no message given, a new entry's DisplayText falls back to the text of its type.
  aggregate->Failures.Add(FailureType, 0, "", QtyFailed);
}

void TKeltoFailureAggregates::AddMergeFrom(const TKeltoBatchTransaction& Batch) {
  if (Batch.QtyFailed <= 0) return;
  TKeltoFailureAggregate* aggregate = FindOrAdd(Batch.UPC);
  aggregate->QtyFailed += Batch.QtyFailed;
  for (const TKeltoFailure* f : Batch.Failures) {
    aggregate->Failures.Add(f->FailureType, f->ErrorCode, f->ErrorMsg, f->QtyFailed);
  }
}

// With failures of 2 and then 3 units (total 5), a Qty of 4 removes the second entry, cuts the
// first to 1, leaves a total of 1 and returns 0. A Qty of 7 removes the whole aggregate and
// returns 2.
int TKeltoFailureAggregates::DecrementFailure(const std::string& UPC, int Qty) {
  TKeltoFailureAggregate* aggregate = GetByUPC(UPC);
  // A quantity of nothing (or less) consumes nothing: it must never add failed units back.
  if (aggregate == nullptr || aggregate->QtyFailed <= 0 || Qty <= 0) return Qty;
  if (Qty >= aggregate->QtyFailed) {
    // Computed before Remove, which frees the aggregate when the list owns it.
    int left = Qty - aggregate->QtyFailed;
    Remove(aggregate);
    return left;
  }
  aggregate->QtyFailed -= Qty;
  // Walking backwards keeps the positions still to visit valid after a Delete. A merged failure
  // keeps its original place, so recency here means when its entry was first added.
  for (int i = aggregate->Failures.Count() - 1; i >= 0 && Qty > 0; --i) {
    TKeltoFailure* failure = aggregate->Failures.GetByIndex(i);
    if (failure->QtyFailed > Qty) {
      failure->QtyFailed -= Qty;
      Qty = 0;
    } else {
      // Read before Delete frees the failure.
      Qty -= failure->QtyFailed;
      aggregate->Failures.Delete(i);
    }
  }
  return 0;
}

void TNeededPrograms::Add(const std::string& ProgramID) {
  auto it = std::lower_bound(ids_.begin(), ids_.end(), ProgramID, LessIgnoringCase);
  if (it != ids_.end() && SameTextIgnoringCase(*it, ProgramID)) return;
  // Inserting at the lower bound keeps the order both searches depend on; the first spelling of an
  // identifier is the one kept.
  ids_.insert(it, ProgramID);
}

bool TNeededPrograms::Contains(const std::string& ProgramID) const {
  auto it = std::lower_bound(ids_.begin(), ids_.end(), ProgramID, LessIgnoringCase);
  // The lower bound is merely the first entry not less than ProgramID, so equality still has to be
  // checked.
  return it != ids_.end() && SameTextIgnoringCase(*it, ProgramID);
}

}  // namespace kl
