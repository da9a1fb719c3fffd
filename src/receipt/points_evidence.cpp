#include "receipt/points_evidence.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "api/date_time.h"

namespace kl {
namespace {

constexpr double kPointsTolerance = 1e-6;
// The service's dates are read as the store's wall time, as every date of the module is. Should
// its clock run behind the workstation's, or keep another zone, a transaction of the request
// could seem booked up to this long before the request: one like it there makes the history
// unable to tell, rather than taken for an earlier receipt's.
constexpr TDateTime kClockSlack = 26.0 / 24;

bool Same(double a, double b) { return std::fabs(a - b) < kPointsTolerance; }

// "2027-01-04 22:33:36", the workstation's time of the save.
std::optional<TDateTime> SavedTime(const std::string& SavedAt) {
  std::string iso = SavedAt;
  const size_t space = iso.find(' ');
  if (space != std::string::npos) iso[space] = 'T';
  return ParseIso8601(iso);
}

// A receipt total books its dollars as the transaction's quantity and whole points of the same
// sign (or none); a redemption books one unit costing the reward's points.
bool LooksLike(const TOutboxEntry& Entry, const TKeltoPointsTransaction& Tx) {
  if (Entry.Kind == TOutboxKind::PointsTotal) {
    return Same(Tx.PointsQty, Entry.Amount) &&
           (Same(Tx.TotalPoints, 0) || (Tx.TotalPoints > 0) == (Entry.Amount > 0));
  }
  return Same(Tx.PointsQty, 1) && Same(Tx.TotalPoints, -Entry.Amount);
}

std::string WhatItIs(const TOutboxEntry& Entry) {
  return Entry.Kind == TOutboxKind::PointsTotal ? "the points for this receipt"
                                                : "this points redemption";
}

}  // namespace

std::string EvidenceTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

TPointsVerdict PointsByEvidence(const TOutboxEntry& Entry,
                                const std::vector<TKeltoPointsTransaction>& History,
                                const std::set<std::string>& KnownBefore) {
  TPointsVerdict verdict;
  const std::optional<TDateTime> saved = SavedTime(Entry.SavedAt);
  if (!saved) {
    verdict.Reason = "Kelto Loyalty may have booked " + WhatItIs(Entry) +
                     " already, and the time of the receipt is not known to tell. It needs a "
                     "look: check the customer's points history, book them by hand if they are "
                     "missing, then discard this entry.";
    return verdict;
  }
  std::vector<const TKeltoPointsTransaction*> like;
  int earlier = 0;
  for (const TKeltoPointsTransaction& tx : History) {
    if (!LooksLike(Entry, tx) || KnownBefore.count(tx.KeltoPointsTransactionID) != 0) continue;
    if (tx.PointsDate >= *saved) {
      like.push_back(&tx);
    } else if (tx.PointsDate >= *saved - kClockSlack) {
      ++earlier;
    }
  }
  if (like.empty() && earlier == 0) {
    verdict.Evidence = TPointsEvidence::NotArrived;
  } else if (like.size() == 1 && earlier == 0) {
    verdict.Evidence = TPointsEvidence::Arrived;
    verdict.TransactionID = like.front()->KeltoPointsTransactionID;
  } else {
    verdict.Reason = "Kelto Loyalty may have booked " + WhatItIs(Entry) + " already: the " +
                     "customer's points history holds " +
                     std::to_string(like.size() + static_cast<size_t>(earlier)) +
                     " transaction(s) like it around the time it was sent. It needs a "
                     "look: check the customer's points history, book them by hand if they are "
                     "missing, then discard this entry.";
  }
  return verdict;
}

}  // namespace kl
