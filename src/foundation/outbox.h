// The workstation's outbox: the loyalty activity of saved receipts that the service did not
// confirm, kept on disk until a background sender has settled each entry with the service. It
// is a journal beside the module's logs: every change is one line, complete on the disk before
// the call returns. Each line carries an HMAC under a key that never lies in the log folder, so
// that only the module can write a line to its effect: a line torn by a crash, written by hand,
// copied, or repeating an entry is damaged, set aside and shown, never sent.
// Processes of one workstation share it, one writer at a time under a lock tried for a bounded
// time; what it holds lives in memory, and the file is read again only when another process
// changed it, from where this one stopped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/secret_box.h"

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
  // Whether the service holds it cannot be told: never sent again unless the administrator
  // retries it, who reads why.
  bool NeedsLook = false;
  std::string NeedsLookWhy;
};

// Bounds of what a receipt can hold (a quantity of 0 to 1,000,000 units, an amount of at most
// ten million either way); the module keeps nothing beyond them, and a record beyond them is
// damaged.
inline constexpr int kOutboxMaxQty = 1000000;
inline constexpr double kOutboxMaxAmount = 10000000;

// A line of the journal that is not read as an entry.
struct TOutboxDamage {
  std::string Why;   // "fails its authentication", ...
  std::string Line;  // its beginning, as it stands in the file
  // Moved from the journal to the side file, where it is kept for the administrator.
  bool SetAside = false;
};

struct TOutboxContents {
  std::vector<TOutboxEntry> Waiting;  // in the order they were saved
  std::vector<TOutboxEntry> Refused;
  std::vector<TOutboxEntry> NeedsLook;
  // Lines not read as entries: torn by a crash, changed or written outside the module, written
  // by an earlier version (which cannot be authenticated), or repeating an entry; those still
  // in the journal and those set aside beside it.
  int Damaged = 0;
  std::vector<TOutboxDamage> DamagedLines;  // the most recent ones, at most a hundred
  // Why the journal could not be read; empty when it was.
  std::string ReadError;
};

class TOutboxJournal;

// Every TOutbox of one folder in a process shares what is known of its journal: making one is
// cheap, and reading one answers from memory.
class TOutbox {
 public:
  // Keeps the journal in Folder (created when missing).
  explicit TOutbox(std::string Folder);

  // Writes the entries (ID and SavedAt filled when empty); 0 once they are on the disk, else
  // the error, a sentence saying so in Error, and nothing is kept: the caller still holds them.
  // That is also the answer when another process holds the journal beyond the bounded wait,
  // when an entry is beyond the bounds of a receipt (EINVAL), and when its ID is in the journal
  // already (EEXIST). One outbox is used from several threads: what went wrong is the caller's,
  // never left for the next.
  int Add(std::vector<TOutboxEntry>& Entries, std::string* Error = nullptr);
  // Everything not yet settled, from memory; the file is read (from where it was last read)
  // only when another process changed it. A journal that cannot be read, or that another
  // process changed and holds beyond the bounded wait, reads as empty with ReadError set.
  TOutboxContents Read() const;

  // The sender's records. An attempt is written before the request goes out, so that after a
  // crash its outcome counts as unknown; when it cannot be written (non-zero), the request must
  // not go out. An outcome (late, settled, refused, needs a look) counts in memory at once; when
  // the journal cannot be written now, the answer is non-zero and the record is written at the
  // next chance this process has.
  int MarkAttempt(const std::string& ID, std::optional<double> BalanceBefore);
  int MarkLate(const std::string& ID, std::int64_t UntilMs);
  int MarkSettled(const std::string& ID);
  int MarkRefused(const std::string& ID, const std::string& Message);
  // Whether the service holds the entry cannot be told: it is never sent again unless retried.
  int MarkNeedsLook(const std::string& ID, const std::string& Why);
  // The administrator's: a refused entry, or one that needs a look, waits again; or an entry is
  // dropped for good. Nothing changes when non-zero, and Error says why.
  int Retry(const std::string& ID, std::string* Error = nullptr);
  int Discard(const std::string& ID, std::string* Error = nullptr);

  const std::string& Folder() const { return FFolder; }
  std::string JournalPath() const;
  // The lock only the draining process holds.
  std::string DrainLockPath() const;
  // The lock every writer of the journal holds while it reads or changes the file.
  std::string LockPath() const;
  // Where damaged lines are kept for the administrator once they are moved out of the journal.
  std::string DamagedPath() const;

 private:
  const std::string FFolder;
  TOutboxJournal* FJournal;
};

// How long a call waits for another process to let go of the journal: 300 ms unless set, and
// again once set to 0. Tests that do not test the bound set it longer, so that a loaded
// machine cannot fail them.
void SetOutboxLockWaitMs(int Ms);
int OutboxLockWaitMs();

// The journal's key: derived from the workstation key, never stored. Raises Exception when
// the workstation key can be neither read nor made.
Bytes OutboxJournalKey();
// A record (a JSON object holding "gen" and "seq") as a journal line signed under Key: what
// the module writes, for tests and tools that must write as it does.
std::string OutboxJournalLine(const std::string& Record, const Bytes& Key);
// A journal's text read under Key as Read() reads the file; never raises.
TOutboxContents ReplayOutboxJournal(const std::string& Text, const Bytes& Key);
// The journal in Folder as an observer outside the module sees it (the test host beside a DLL
// under Wine, whose key is in Wine's registry): read, never changed, its lines not
// authenticated. The module never decides anything by it.
TOutboxContents ObserveOutboxJournal(const std::string& Folder);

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
