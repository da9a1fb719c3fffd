// The workstation's outbox: the loyalty activity of saved receipts that the service did not
// confirm, kept on disk until a background sender has settled each entry with the service. It
// is a journal beside the module's logs: every change is one line, complete on the disk before
// the call returns, with a checksum so that a line torn by a crash is told apart and reported
// instead of read. Processes of one workstation share it, one writer at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kl {

enum class TOutboxKind {
  FreqBuyerPurchase,    // punches of one POS transaction: POSTransID, ItemCode, Qty
  OffersPurchase,       // one offer unit: POSTransID, ItemCode, ProgramID
  FreqBuyerRedemption,  // RewardID, KeltoItemID and the customer's contact data
  OffersRedemption,     // the same
  PointsRedemption,     // RewardID, Amount (the points it costs)
  PointsTotal,          // Amount (the receipt's total in dollars, negative for a return)
  // Units of an item whose programs could not be looked up while the service was unreachable:
  // ItemCode (the store's formatted UPC), Qty, ProgramID (an offer the line names, or none),
  // POSTransID (the punches' identifier; unit n of the offers is POSTransID-n), and which of
  // the two programs the store ran (FreqBuyer, Offers).
  ItemPurchase,
  FreqBuyerTakeBack,  // every punch of POSTransID taken back, for a receipt that was cancelled
  OffersTakeBack,     // the offer unit POSTransID taken back, the same
};

struct TOutboxEntry {
  std::string ID;
  TOutboxKind Kind = TOutboxKind::FreqBuyerPurchase;
  std::string Store;
  // The service it was meant for: it is never sent to another one.
  std::string BaseURL;
  std::string ReceiptSID;
  std::int64_t CustomerID = 0;
  std::string Description;  // what the administrator reads
  std::string SavedAt;      // local time, "2027-01-01 10:15:00"

  std::string POSTransID;
  std::string ItemCode;
  std::string ProgramID;
  std::string RewardID;
  std::string KeltoItemID;
  std::string Email, Address, City, State, Zip;
  int Qty = 0;
  double Amount = 0;
  bool FreqBuyer = false;
  bool Offers = false;

  // An attempt may have reached the service: its outcome must be settled, not assumed.
  bool OutcomeUnknown = false;
  // Points: the balance read before the last attempt whose outcome is unknown.
  std::optional<double> BalanceBefore;
  // An attempt timed out and may still reach the service until then (milliseconds since the
  // epoch): its balance tells nothing before.
  std::int64_t LateUntilMs = 0;
  int Attempts = 0;
  // Refused by the service for a business reason: not sent again unless retried.
  bool Refused = false;
  std::string RefusedMessage;
};

struct TOutboxContents {
  std::vector<TOutboxEntry> Waiting;  // in the order they were saved
  std::vector<TOutboxEntry> Refused;
  int Damaged = 0;  // lines torn by a crash or changed outside the module
  // Why the journal could not be read; empty when it was.
  std::string ReadError;
};

class TOutbox {
 public:
  // Keeps the journal in Folder (created when missing).
  explicit TOutbox(std::string Folder);

  // Writes the entries (ID and SavedAt filled when empty); 0 once they are on the disk, else
  // the file system's error, a sentence saying so in Error, and nothing is kept. One outbox is
  // used from several threads: what went wrong is the caller's, never left for the next.
  int Add(std::vector<TOutboxEntry>& Entries, std::string* Error = nullptr);
  // Everything not yet settled; an unreadable journal reads as empty with ReadError set.
  TOutboxContents Read() const;

  // The sender's records. An attempt is written before the request goes out, so that after a
  // crash its outcome counts as unknown.
  int MarkAttempt(const std::string& ID, std::optional<double> BalanceBefore);
  int MarkLate(const std::string& ID, std::int64_t UntilMs);
  int MarkSettled(const std::string& ID);
  int MarkRefused(const std::string& ID, const std::string& Message);
  // The administrator's: a refused entry waits again, or an entry is dropped for good.
  int Retry(const std::string& ID, std::string* Error = nullptr);
  int Discard(const std::string& ID, std::string* Error = nullptr);

  const std::string& Folder() const { return FFolder; }
  std::string JournalPath() const;
  // The lock only the draining process holds.
  std::string DrainLockPath() const;

 private:
  int AppendRecords(const std::vector<std::string>& Records, bool MayEmpty,
                    std::string* Error = nullptr);

  const std::string FFolder;
};

// The workstation's outbox, in the module setting's folder or the log folder; made on first
// use and never destroyed, so a reference stays good on any thread.
TOutbox& WorkstationOutbox();
// Points the workstation's outbox elsewhere (tests); empty goes back to the default.
void SetWorkstationOutboxFolder(const std::string& Folder);

std::string OutboxKindName(TOutboxKind Kind);
// A line of the module's log about the outbox.
void OutboxLog(const std::string& Line);

// Now, and the end of the grace of a request that timed out now, in milliseconds since the
// epoch.
std::int64_t OutboxNowMs();
std::int64_t LateRequestUntilMs();

struct TOutboxContact {
  std::string Email, Address, City, State, Zip;
};

// A redemption for the outbox; MaySent: an attempt may have reached the service.
TOutboxEntry KeptRedemption(TOutboxKind Kind, std::int64_t CustomerID, const std::string& RewardID,
                            const std::string& KeltoItemID, const std::string& Description,
                            bool MaySent, const TOutboxContact& Contact);

}  // namespace kl
