// Whether points whose request may or may not have reached the service are in the customer's
// account, told from the customer's points history, never from the balance: other receipts and
// workstations move the balance between the request and the look. The request carries no
// identity of its own, so a transaction is its evidence when it has the request's shape (a
// receipt total's dollars; a redemption's cost), was booked at or after the request's first
// attempt (the entry's SavedAt) and was not in the history before it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "api/points_types.h"
#include "foundation/outbox.h"

namespace kl {

enum class TPointsEvidence {
  NotArrived,  // nothing like it since the save: it may be sent
  Arrived,     // exactly one transaction like it: that is the request, carried out
  CannotTell   // several, or no time to reckon from: sending it could book it twice
};

struct TPointsVerdict {
  TPointsEvidence Evidence = TPointsEvidence::CannotTell;
  // Arrived: the transaction that shows it.
  std::string TransactionID;
  // CannotTell: what the administrator reads.
  std::string Reason;
};

// The workstation's time now, as an entry's SavedAt is written.
std::string EvidenceTimeNow();

// The transactions of History like the entry's request.
std::set<std::string> LikeTransactions(const TOutboxEntry& Entry,
                                       const std::vector<TKeltoPointsTransaction>& History);

// What the customer's history held like the request before it went out, kept in the outbox's
// folder under the entry's identity until the entry is gone, so that a later look counts only
// what is new. False when it could not be written.
bool KeepPointsBaseline(const std::string& Folder, const std::string& EntryID,
                        const std::set<std::string>& Known);
// None when nothing was kept for the entry.
std::set<std::string> ReadPointsBaseline(const std::string& Folder, const std::string& EntryID);
// Drops what was kept for entries no longer in the outbox.
void ForgetPointsBaselines(const std::string& Folder, const std::set<std::string>& LiveIDs);

// Entry is a PointsTotal or PointsRedemption entry; History the customer's points transactions
// as the status lists them; KnownBefore the transactions known to precede the request.
TPointsVerdict PointsByEvidence(const TOutboxEntry& Entry,
                                const std::vector<TKeltoPointsTransaction>& History,
                                const std::set<std::string>& KnownBefore = {});

}  // namespace kl
