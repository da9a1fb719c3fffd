/*
 * Keeps loyalty activity that waits for the service in an append-only journal on disk and replays
 * its signed JSON lines into entries that wait, were refused or need a look. TOutbox turns its
 * calls into records and hands them to the one TOutboxJournal that the process shares for the
 * folder. A write, or a read that finds the file changed, takes the process's file mutex and then
 * the lock file, brings memory up to the file, appends, and compacts when that pays. Durable
 * records fail with the caller when the file cannot be written; the sender's outcomes then wait in
 * memory for the next access that succeeds.
 */
#include "foundation/outbox.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "foundation/date_time.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "platform/exception.h"
#include "platform/forever.h"
#include "platform/guid.h"
#include "platform/hmac.h"
#include "platform/journal_file.h"
#include "platform/locked_file.h"
#include "platform/mutex.h"
#include "platform/path.h"
#include "platform/whole_file.h"

#ifndef _WIN32
#include <cerrno>
#endif

namespace kl {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr char kJournalName[] = "KeltoLoyalty.outbox";
constexpr char kDrainLockName[] = "KeltoLoyalty.outbox.drain";
// The lock is a file of its own because Rewrite closes the journal and puts another file in its
// place: a lock on the journal itself would not carry over to the replacement.
constexpr char kLockName[] = "KeltoLoyalty.outbox.lock";
constexpr char kDamagedName[] = "KeltoLoyalty.outbox.damaged";
// A line: this format's tag, the HMAC of the record in hex, a space, the record (JSON), a line
// end. The lines of the earlier format began with a CRC-32 in hex.
constexpr std::string_view kTag = "K2 ";
// Two hex digits for each byte of the HMAC. With the 32 bytes of SHA-256 that makes 64, so in a
// line the separating space stands at index 3 + 64 = 67 and the record begins at 68.
constexpr size_t kTagHex = kHmacSize * 2;
constexpr char kKeyPurpose[] = "KeltoLoyalty outbox journal";
// A journal of this many lines or more is written afresh once four in five of them are dead
// (settled entries and the records about them).
constexpr std::uint64_t kCompactFrom = 512;
// Limits the damaged lines that are shown, not the ones that are counted: the counters go on past
// it while the oldest descriptions drop out.
constexpr size_t kDamageShown = 100;
constexpr size_t kExcerpt = 160;
constexpr size_t kTailKept = 128;
// A points balance read before an attempt: far beyond any account, yet finite.
constexpr double kMaxBalance = 1e12;
#ifdef _WIN32
constexpr int kInvalid = 87;  // ERROR_INVALID_PARAMETER
constexpr int kExists = 183;  // ERROR_ALREADY_EXISTS
constexpr int kBusy = 33;     // ERROR_LOCK_VIOLATION
#else
constexpr int kInvalid = EINVAL;
constexpr int kExists = EEXIST;
constexpr int kBusy = EWOULDBLOCK;
#endif
// Returned when the key or the cryptography throws. It is negative, like the -1 for a folder that
// cannot be made, so that neither is mistaken for one of the positive system error codes.
constexpr int kNoKey = -2;

std::atomic<int> g_lock_wait_ms{300};

// Indexed by the value of TOutboxKind, so the order must follow the enumeration. The names are
// also what the journal stores: after a rename, waiting lines with the old name would read as
// damaged.
const std::array<const char*, 9> kKindNames = {
    "fb_purchase",  "offers_purchase", "fb_redemption", "offers_redemption", "points_redemption",
    "points_total", "item_purchase",   "fb_take_back",  "offers_take_back"};

std::optional<TOutboxKind> KindFromName(const std::string& name) {
  for (size_t i = 0; i < kKindNames.size(); ++i) {
    if (name == kKindNames[i]) return static_cast<TOutboxKind>(i);
  }
  return std::nullopt;
}

// ---- bounds ----

// A quantity of no unit sends nothing, and a default entry carries one: only what a receipt
// line cannot hold (units taken away, more than a million) is out of bounds.
bool QtyWithinBounds(std::int64_t qty) { return qty >= 0 && qty <= kOutboxMaxQty; }

// Negative amounts pass, as the bound is on the magnitude; infinities and NaN do not.
bool AmountWithinBounds(double amount) {
  return std::isfinite(amount) && std::fabs(amount) <= kOutboxMaxAmount;
}

bool BalanceWithinBounds(const std::optional<double>& balance) {
  return !balance || (std::isfinite(*balance) && std::fabs(*balance) <= kMaxBalance);
}

// Checked both when an entry is added and when it is read back, so that Add never writes a line
// that the replay would then reject as damaged.
bool WithinBounds(const TOutboxEntry& e) {
  return QtyWithinBounds(e.Qty) && AmountWithinBounds(e.Amount) &&
         BalanceWithinBounds(e.BalanceBefore) && e.Attempts >= 0 && e.LateUntilMs >= 0;
}

// ---- lines ----

enum class TFault {
  None,
  Torn,
  EarlierVersion,
  NotALine,
  NotAuthentic,
  NotARecord,
  // The faults from here on cannot be told from the line's form alone: they show only against the
  // lines before it or in the values of its entry, so TReplay finds them and not Decode.
  OtherJournal,
  OutOfOrder,
  RepeatedEntry,
  OutOfBounds,
};

// These texts are written between tabs in the side file and split at tabs again by SetAsideLine,
// so none of them may hold a tab or a line end.
const char* FaultText(TFault fault) {
  switch (fault) {
    case TFault::None:
      break;
    case TFault::Torn:
      return "torn by a crash while it was written, or cut short";
    case TFault::EarlierVersion:
      return "written by an earlier version of the module, which cannot be authenticated";
    case TFault::NotALine:
      return "not a line of the outbox";
    case TFault::NotAuthentic:
      return "fails its authentication (changed or written outside the module)";
    case TFault::NotARecord:
      return "not a record the module reads";
    case TFault::OtherJournal:
      return "copied from another outbox";
    case TFault::OutOfOrder:
      return "a copy of an earlier line, or out of its order";
    case TFault::RepeatedEntry:
      return "repeats an entry that is in the outbox already";
    case TFault::OutOfBounds:
      return "holds a quantity or an amount that no receipt can hold";
  }
  return "";
}

std::string Hex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Only lower-case digits are taken, the ones Hex writes, so a tag has a single accepted spelling.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Odd lengths and foreign characters give no value rather than a partial one. For example "a0"
// gives the one byte 160: 10 shifted left by 4, joined with 0.
std::optional<Bytes> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out(text.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return out;
}

// The HMAC covers the record alone, not the tag before it or the line end after it. The text must
// be a single line; dump() without indentation ensures that, as it escapes line ends inside
// strings.
std::string Signed(const Bytes& key, const std::string& text) {
  return std::string(kTag) + Hex(HmacSha256(key, text)) + " " + text + "\n";
}

// "0123abcd {..." : a line of the format before records were authenticated.
bool LooksEarlier(std::string_view line) {
  if (line.size() < 10 || line[8] != ' ' || line[9] != '{') return false;
  for (size_t i = 0; i < 8; ++i) {
    if (std::isxdigit(static_cast<unsigned char>(line[i])) == 0) return false;
  }
  return true;
}

// A line of text read from the journal, as far as it can be told without what came before.
struct TDecoded {
  TFault Fault = TFault::None;
  size_t At = 0;  // where the line stands in the text it was read from
  size_t Size = 0;
  // An index and not a pointer, since the vector of records may move its elements as later lines
  // are decoded.
  size_t Record = 0;  // the record it holds, when it is authentic
};

// A null key reads without authenticating: only for observers outside the module.
TDecoded Decode(std::string_view text, size_t at, size_t size, const Bytes* key,
                std::vector<json>& records) {
  // Tells the faults apart from the cheapest test to the dearest: form, then HMAC, then JSON. Only
  // a line that passes all of them adds to the records, so a damaged line leaves no record behind.
  TDecoded d;
  d.At = at;
  d.Size = size;
  const std::string_view line = text.substr(at, size);
  if (line.substr(0, kTag.size()) != kTag) {
    d.Fault = LooksEarlier(line) ? TFault::EarlierVersion : TFault::NotALine;
    return d;
  }
  // The 2 stands for the space and at least one character of record: with a tag of 64 digits the
  // line needs 3 + 64 + 2 = 69 characters. The length is tested first, so the index after it stays
  // inside the line.
  if (line.size() < kTag.size() + kTagHex + 2 || line[kTag.size() + kTagHex] != ' ') {
    d.Fault = TFault::NotALine;
    return d;
  }
  const std::optional<Bytes> tag = FromHex(line.substr(kTag.size(), kTagHex));
  const std::string_view record = line.substr(kTag.size() + kTagHex + 1);
  // Even without a key the tag must be proper hex; only the comparison with the record's HMAC is
  // left out.
  if (!tag || (key != nullptr && !SameTag(*tag, HmacSha256(*key, record)))) {
    // A record cut short was torn while it was written; a whole one was made or changed.
    d.Fault = json::accept(record) ? TFault::NotAuthentic : TFault::Torn;
    return d;
  }
  // Parsed without exceptions: bad JSON comes back as a discarded value and becomes a fault of
  // this one line, so the lines after it are still read.
  json parsed = json::parse(record, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    d.Fault = TFault::NotARecord;
    return d;
  }
  d.Record = records.size();
  records.push_back(std::move(parsed));
  return d;
}

// Text decoded line by line; what follows the last line end is kept apart: a line being
// written, or torn by a crash.
struct TDecodedText {
  // Owned here because the lines refer to it by offset. Offsets stay right when the whole
  // structure is moved, which views into a short string would not.
  std::string Text;
  std::vector<TDecoded> Lines;
  std::vector<json> Records;
  std::string Partial;
};

// The unfinished end of the last read is put before the new bytes, so a line that arrives in two
// reads is decoded once and whole: "K2 ab" kept from before and "cd" with a line end now give the
// line "K2 abcd".
TDecodedText DecodeText(const std::string& partial, std::string_view bytes, const Bytes* key) {
  TDecodedText out;
  out.Text.reserve(partial.size() + bytes.size());
  out.Text.append(partial).append(bytes);
  size_t at = 0;
  for (;;) {
    const size_t end = out.Text.find('\n', at);
    if (end == std::string::npos) break;
    // Empty lines are passed over without counting as lines or as damage. Append can leave one
    // when it ends a torn line with a line end of its own.
    if (end > at) out.Lines.push_back(Decode(out.Text, at, end - at, key, out.Records));
    at = end + 1;
  }
  out.Partial = out.Text.substr(at);
  return out;
}

std::string LastBytes(const std::string& text) {
  return text.size() <= kTailKept ? text : text.substr(text.size() - kTailKept);
}

std::string Excerpt(std::string_view line) {
  std::string out(line.substr(0, kExcerpt));
  if (line.size() > kExcerpt) out += "...";
  return out;
}

// ---- records ----

// A field read strictly: absent leaves it as it is; present with another type fails the record.
bool Text(const json& j, const char* name, std::string& field) {
  // A JSON null counts as absent, here and in the readers below.
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  field = it->get<std::string>();
  return true;
}

bool Flag(const json& j, const char* name, bool& field) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_boolean()) return false;
  field = it->get<bool>();
  return true;
}

// A number written with a fraction or exponent, such as 1.0, is refused even when its value is
// whole. Unsigned values above INT64_MAX are refused too, as the conversion would turn them
// negative.
bool Whole(const json& j, const char* name, std::int64_t& field) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number_integer()) return false;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > INT64_MAX) return false;
  field = it->get<std::int64_t>();
  return true;
}

bool Real(const json& j, const char* name, std::optional<double>& field) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_number()) return false;
  field = it->get<double>();
  return true;
}

// EntryFromJson must read back what is written here, under the same names. A member added to one
// side only is lost when the journal is replayed, and for good when Rewrite builds the new file
// from what memory holds.
json ToJson(const TOutboxEntry& e) {
  json j = {{"id", e.ID},
            {"kind", OutboxKindName(e.Kind)},
            {"store", e.Store},
            {"base_url", e.BaseURL},
            {"receipt", e.ReceiptSID},
            {"customer", e.CustomerID},
            {"description", e.Description},
            {"saved_at", e.SavedAt},
            {"pos_trans_id", e.POSTransID},
            {"item_code", e.ItemCode},
            {"program_id", e.ProgramID},
            {"reward_id", e.RewardID},
            {"kelto_item_id", e.KeltoItemID},
            {"email", e.Email},
            {"address", e.Address},
            {"city", e.City},
            {"state", e.State},
            {"zip", e.Zip},
            {"qty", e.Qty},
            {"amount", e.Amount},
            {"freq_buyer", e.FreqBuyer},
            {"offers", e.Offers},
            {"outcome_unknown", e.OutcomeUnknown}};
  // From here on a member is written only when it differs from its default; the strict readers
  // leave an absent one at that default, so both forms replay alike.
  if (e.BalanceBefore) j["balance_before"] = *e.BalanceBefore;
  if (e.LateUntilMs != 0) j["late_until_ms"] = e.LateUntilMs;
  // What happened to an entry since it was added, when a journal is written afresh.
  if (e.Attempts != 0) j["attempts"] = e.Attempts;
  if (e.Refused) j["refused"] = true;
  if (!e.RefusedMessage.empty()) j["refused_message"] = e.RefusedMessage;
  if (e.NeedsLook) j["needs_look"] = true;
  if (!e.NeedsLookWhy.empty()) j["needs_look_why"] = e.NeedsLookWhy;
  return j;
}

bool TextFields(const json& j, TOutboxEntry& e) {
  const std::pair<const char*, std::string*> fields[] = {{"id", &e.ID},
                                                         {"store", &e.Store},
                                                         {"base_url", &e.BaseURL},
                                                         {"receipt", &e.ReceiptSID},
                                                         {"description", &e.Description},
                                                         {"saved_at", &e.SavedAt},
                                                         {"pos_trans_id", &e.POSTransID},
                                                         {"item_code", &e.ItemCode},
                                                         {"program_id", &e.ProgramID},
                                                         {"reward_id", &e.RewardID},
                                                         {"kelto_item_id", &e.KeltoItemID},
                                                         {"email", &e.Email},
                                                         {"address", &e.Address},
                                                         {"city", &e.City},
                                                         {"state", &e.State},
                                                         {"zip", &e.Zip},
                                                         {"refused_message", &e.RefusedMessage},
                                                         {"needs_look_why", &e.NeedsLookWhy}};
  for (const auto& [name, field] : fields) {
    if (!Text(j, name, *field)) return false;
  }
  return true;
}

bool FlagFields(const json& j, TOutboxEntry& e) {
  return Flag(j, "freq_buyer", e.FreqBuyer) && Flag(j, "offers", e.Offers) &&
         Flag(j, "outcome_unknown", e.OutcomeUnknown) && Flag(j, "refused", e.Refused) &&
         Flag(j, "needs_look", e.NeedsLook);
}

// Fills the entry as far as it gets, so after a fault the entry is half read and must be dropped,
// as Add does. A missing or unknown kind and an empty identifier fail the record; other absent
// members keep their defaults.
TFault EntryFromJson(const json& j, TOutboxEntry& e) {
  if (!j.is_object()) return TFault::NotARecord;
  std::string kind;
  if (!Text(j, "kind", kind)) return TFault::NotARecord;
  const std::optional<TOutboxKind> parsed = KindFromName(kind);
  if (!parsed) return TFault::NotARecord;
  e.Kind = *parsed;
  std::int64_t qty = 0;
  std::int64_t attempts = 0;
  std::optional<double> amount;
  if (!TextFields(j, e) || !FlagFields(j, e) || !Whole(j, "customer", e.CustomerID) ||
      !Whole(j, "qty", qty) || !Whole(j, "attempts", attempts) ||
      !Whole(j, "late_until_ms", e.LateUntilMs) || !Real(j, "amount", amount) ||
      !Real(j, "balance_before", e.BalanceBefore)) {
    return TFault::NotARecord;
  }
  if (e.ID.empty()) return TFault::NotARecord;
  // Tested on the 64-bit values before they are narrowed: a quantity of 4294967297 cast to a
  // 32-bit int first would come out as 1 and pass.
  if (!QtyWithinBounds(qty) || attempts < 0 || attempts > INT32_MAX) {
    return TFault::OutOfBounds;
  }
  e.Qty = static_cast<int>(qty);
  e.Attempts = static_cast<int>(attempts);
  e.Amount = amount.value_or(0);
  return WithinBounds(e) ? TFault::None : TFault::OutOfBounds;
}

std::string LocalNow() { return LocalTimeStampNow(); }

// A random name of 32 hex digits for one life of the journal. Each record carries it, which lets
// the replay tell a line of this journal from an authentic line copied out of another.
std::string NewGeneration() { return Hex(RandomBytes(16)); }

// ---- the journal replayed ----

// What the lines of one journal file tell, in the order they were written: the entries still
// live (settled ones are forgotten, so memory follows what waits, not what the file holds), the
// identifiers it has held, and the lines that are damaged.
class TReplay {
 public:
  // When set, damaged lines are kept whole here, with why, to be moved aside.
  std::vector<std::pair<std::string, std::string>>* Collect = nullptr;

  // The unfinished end is replaced, not extended, because the decoded text already began with the
  // former one. Whoever feeds in new bytes must therefore pass the current Partial to DecodeText.
  void Apply(const TDecodedText& text) {
    for (const TDecoded& d : text.Lines) Apply(d, text);
    Partial = text.Partial;
  }
  // A record of this process not yet written: it counts in memory at once.
  void ApplyPending(const json& record) {
    // Counts no line and uses up no sequence number, as nothing is in the file yet. The record is
    // applied a second time when Append replays it from the file, so only operations that give the
    // same result twice may wait this way; "attempt", which counts up, is written durably instead.
    std::string op, id;
    if (!Text(record, "op", op) || !Text(record, "id", id)) return;
    if (TOutboxEntry* e = Find(id)) Change(op, record, id, *e);
  }
  // Sorts each live entry into exactly one list, in the order the entries were added. An entry
  // that is both refused and in need of a look is listed under the latter.
  TOutboxContents Contents() const {
    TOutboxContents contents;
    for (const auto& [order, e] : Entries) {
      if (e.NeedsLook) {
        contents.NeedsLook.push_back(e);
      } else if (e.Refused) {
        contents.Refused.push_back(e);
      } else {
        contents.Waiting.push_back(e);
      }
    }
    contents.Damaged = DamagedInJournal();
    contents.DamagedLines = Damage;
    std::vector<TOutboxDamage>& lines = contents.DamagedLines;
    if (!Partial.empty()) lines.push_back({FaultText(TFault::Torn), Excerpt(Partial), false});
    if (lines.size() > kDamageShown) lines.erase(lines.begin(), lines.end() - kDamageShown);
    return contents;
  }
  // An unfinished last line counts as one damaged line, until the rest of it arrives or Append
  // closes it with a line end.
  int DamagedInJournal() const { return Damaged + (Partial.empty() ? 0 : 1); }
  bool Empty() const { return Lines == 0 && Partial.empty(); }

  std::string Generation;
  // The highest sequence number accepted so far; it only rises within one generation, and Append
  // numbers on from it.
  std::int64_t LastSeq = 0;
  std::map<std::uint64_t, TOutboxEntry> Entries;  // by the order they were added
  // From an entry's identifier to its key in Entries; both maps change together in Add and Forget.
  std::unordered_map<std::string, std::uint64_t> Index;
  // Identifiers stay here after their entries are settled, so a repeated "add" cannot bring a
  // settled entry back. They are dropped when the journal is started afresh or rewritten, with the
  // lines that held them.
  std::unordered_set<std::string> Seen;
  std::uint64_t NextOrder = 0;
  // Counts damaged and dead lines as well; Compact weighs it against the number of live entries.
  std::uint64_t Lines = 0;
  int Damaged = 0;
  std::vector<TOutboxDamage> Damage;
  std::string Partial;

 private:
  // The pointer stays good while other entries are added or removed, as std::map does not move its
  // elements; it ends with Forget of the same identifier.
  TOutboxEntry* Find(const std::string& id) {
    const auto it = Index.find(id);
    return it == Index.end() ? nullptr : &Entries.at(it->second);
  }
  void Forget(const std::string& id) {
    const auto it = Index.find(id);
    if (it == Index.end()) return;
    Entries.erase(it->second);
    Index.erase(it);
  }
  // Memory keeps an excerpt of the newest hundred lines only; the whole line goes to Collect when
  // SetAside asks for it.
  void MarkDamaged(TFault fault, std::string_view line) {
    ++Damaged;
    Damage.push_back({FaultText(fault), Excerpt(line), false});
    if (Damage.size() > kDamageShown) Damage.erase(Damage.begin());
    if (Collect != nullptr) Collect->emplace_back(FaultText(fault), std::string(line));
  }
  void Apply(const TDecoded& d, const TDecodedText& text) {
    ++Lines;
    const std::string_view line = std::string_view(text.Text).substr(d.At, d.Size);
    if (d.Fault != TFault::None) return MarkDamaged(d.Fault, line);
    const TFault fault = Record(text.Records[d.Record]);
    if (fault != TFault::None) MarkDamaged(fault, line);
  }
  TFault Record(const json& r) {
    std::string gen, op, id;
    std::int64_t seq = 0;
    if (!Text(r, "gen", gen) || !Whole(r, "seq", seq) || !Text(r, "op", op) || !Text(r, "id", id) ||
        gen.empty() || seq <= 0) {
      return TFault::NotARecord;
    }
    // The first record that can be read sets the generation for the rest of the file.
    if (Generation.empty()) Generation = gen;
    if (gen != Generation) return TFault::OtherJournal;
    // Numbers must rise but may leave gaps, since a damaged line takes its number with it. After
    // 7, a 9 is accepted; an 8 that follows is then out of order, and so is a second 9.
    if (seq <= LastSeq) return TFault::OutOfOrder;
    // Moved on before the operation is looked at, so a record that fails below has still used its
    // number and a copy of it is refused as out of order.
    LastSeq = seq;
    if (op == "add") return Add(r);
    TOutboxEntry* e = Find(id);
    // Of an entry settled or discarded since, or whose own line is damaged.
    if (e == nullptr) return KnownOp(op) ? TFault::None : TFault::NotARecord;
    return Change(op, r, id, *e) ? TFault::None : TFault::NotARecord;
  }
  TFault Add(const json& r) {
    const auto entry = r.find("entry");
    if (entry == r.end()) return TFault::NotARecord;
    TOutboxEntry e;
    const TFault fault = EntryFromJson(*entry, e);
    if (fault != TFault::None) return fault;
    // Reached only by an entry that was read in full: a damaged "add" does not reserve its
    // identifier.
    if (!Seen.insert(e.ID).second) return TFault::RepeatedEntry;
    Index[e.ID] = NextOrder;
    Entries.emplace(NextOrder++, std::move(e));
    return TFault::None;
  }
  static bool KnownOp(const std::string& op) {
    return op == "attempt" || op == "late" || op == "settled" || op == "discard" ||
           op == "refused" || op == "needs_look" || op == "retry";
  }
  // Applies one operation to a live entry, both in replay and for records still waiting in memory.
  // False means that the operation is unknown or a member has a wrong type or value, and the line
  // is then marked as damaged.
  bool Change(const std::string& op, const json& r, const std::string& id, TOutboxEntry& e) {
    if (op == "attempt") {
      std::optional<double> balance;
      if (!Real(r, "balance_before", balance) || !BalanceWithinBounds(balance)) return false;
      // From here the service may hold the activity, whatever became of the request. No later
      // operation clears this, "retry" included.
      e.OutcomeUnknown = true;
      ++e.Attempts;
      // An attempt without a balance leaves the one read before an earlier attempt in place.
      if (balance) e.BalanceBefore = balance;
    } else if (op == "late") {
      std::int64_t until = 0;
      if (!Whole(r, "until_ms", until) || until < 0) return false;
      e.LateUntilMs = until;
    } else if (op == "settled" || op == "discard") {
      // Destroys the entry that e refers to, so nothing after this may touch e.
      Forget(id);
    } else if (op == "refused") {
      if (!Text(r, "message", e.RefusedMessage)) return false;
      e.Refused = true;
    } else if (op == "needs_look") {
      if (!Text(r, "why", e.NeedsLookWhy)) return false;
      e.NeedsLook = true;
    } else if (op == "retry") {
      // Puts the entry back among the waiting ones. Its attempts, balance and unknown outcome
      // stay, as what was sent earlier may still have reached the service.
      e.Refused = false;
      e.RefusedMessage.clear();
      e.NeedsLook = false;
      e.NeedsLookWhy.clear();
    } else {
      return false;
    }
    return true;
  }
};

// ---- the file and the process's knowledge of it ----

// A lock its taker waits for until a deadline at most (std::timed_mutex's clock waits are not
// seen by the thread sanitizer).
class KL_CAPABILITY("mutex") TimedMutex {
 public:
  // The mutex is held only to look at the flag, never for as long as the lock is owned; that is
  // what lets a waiter give up at its deadline. False means that the lock is still another
  // thread's and Unlock must not be called.
  bool TryLockUntil(Clock::time_point until) KL_TRY_ACQUIRE(true) KL_NO_THREAD_SAFETY_ANALYSIS {
    MutexLock lock(mutex_);
    if (!free_.WaitUntil(lock, until, [this]() KL_REQUIRES(mutex_) { return !held_; })) {
      return false;
    }
    held_ = true;
    return true;
  }
  void Unlock() KL_RELEASE() KL_NO_THREAD_SAFETY_ANALYSIS {
    {
      MutexLock lock(mutex_);
      held_ = false;
    }
    // One waiter is enough, as only one can take the lock. It is woken after the inner mutex is
    // released, so it does not run straight into it.
    free_.NotifyOne();
  }

 private:
  Mutex mutex_;
  CondVar free_;
  bool held_ KL_GUARDED_BY(mutex_) = false;
};

bool IsBusy(int rc) {
#ifdef _WIN32
  return rc == kBusy;
#else
  return rc == EWOULDBLOCK || rc == EAGAIN;
#endif
}

// Tries the lock until the deadline: another process (or an account that may only read the
// folder) holding it never holds the caller longer.
int LockUntil(LockedFile& lock, const std::string& path, Clock::time_point deadline) {
  // Pauses of 1, 2, 4, 8 and 16 ms, then 20 ms each. The next pause is added to the time before it
  // is slept, so the wait ends early rather than past the deadline; the first try is made even
  // when the deadline has gone by.
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const int rc = lock.TryOpen(path);
    if (rc == 0 || !IsBusy(rc) || Clock::now() + pause > deadline) return rc;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// What becomes of the records when the file cannot be written. Despite its name, KeepIfBusy keeps
// them after any failure, not just a busy lock.
enum class TWriteMode {
  Durable,     // on the disk before the call returns, or not at all
  KeepIfBusy,  // counts in memory at once, written at the next chance
};

}  // namespace

// What this process knows of one folder's journal, shared by every TOutbox of the folder. The
// file is worked on by one thread at a time (FFileMutex, tried for a bounded time); what it
// holds is read under FStateMutex, which is never held while the file is read or written.
class TOutboxJournal {
 public:
  explicit TOutboxJournal(const std::string& Folder)
      : FFolder(Folder),
        FPath(PathJoin(Folder, kJournalName)),
        FLockPath(PathJoin(Folder, kLockName)),
        FDamagedPath(PathJoin(Folder, kDamagedName)) {}

  TOutboxContents Read();
  int Write(std::vector<json> Records, TWriteMode Mode, std::string& Error);

  // Constant from construction on, so they are read from any thread without a lock.
  const std::string FFolder, FPath, FLockPath, FDamagedPath;

 private:
  using TBody = int (TOutboxJournal::*)(JournalFile&, const Bytes&, std::vector<json>&,
                                        std::string&);
  int WithFile(const char* Verb, TBody Body, std::vector<json>& Records, std::string& Error)
      KL_EXCLUDES(FFileMutex);
  int WithFileLocked(const char* Verb, Clock::time_point Deadline, TBody Body,
                     std::vector<json>& Records, std::string& Error) KL_REQUIRES(FFileMutex);
  int Sync(JournalFile& File, const Bytes& Key, std::string& Error) KL_REQUIRES(FFileMutex);
  int Append(JournalFile& File, const Bytes& Key, std::vector<json>& Records, std::string& Error)
      KL_REQUIRES(FFileMutex);
  int FlushPending(JournalFile& File, const Bytes& Key, std::vector<json>& Records,
                   std::string& Error) KL_REQUIRES(FFileMutex);
  void Compact(JournalFile& File, const Bytes& Key) KL_REQUIRES(FFileMutex);
  int SetAside(JournalFile& File, const Bytes& Key) KL_REQUIRES(FFileMutex);
  int StartAfresh(JournalFile& File) KL_REQUIRES(FFileMutex);
  int Rewrite(JournalFile& File, const Bytes& Key) KL_REQUIRES(FFileMutex);
  void RefreshAside();
  TOutboxContents ContentsLocked() const KL_REQUIRES(FStateMutex);
  std::string Sentence(const char* Verb, int Rc) const;

  // Taken before FStateMutex, never while that one is held. A thread that waits for the file
  // therefore does not keep others from reading the state.
  TimedMutex FFileMutex;
  mutable Mutex FStateMutex;
  TReplay FState KL_GUARDED_BY(FStateMutex);
  bool FLoaded KL_GUARDED_BY(FStateMutex) = false;
  // The file as it stood when last read or written here, and how far it was read.
  TFileStamp FStamp KL_GUARDED_BY(FStateMutex);
  // Includes the bytes of an unfinished last line, which are kept in FState.Partial; the next read
  // starts behind them.
  std::uint64_t FOffset KL_GUARDED_BY(FStateMutex) = 0;
  // The last bytes read before FOffset: a file emptied and written again since, which may have
  // grown past where this process stopped, does not begin with them there.
  std::string FTail KL_GUARDED_BY(FStateMutex);
  // Outcomes recorded while the journal could not be written, oldest first.
  std::vector<json> FPending KL_GUARDED_BY(FStateMutex);
  // The side file of damaged lines, as last read.
  TFileStamp FAsideStamp KL_GUARDED_BY(FStateMutex);
  int FAsideCount KL_GUARDED_BY(FStateMutex) = 0;
  std::vector<TOutboxDamage> FAside KL_GUARDED_BY(FStateMutex);
};

namespace {

// Gives one journal per folder, created at first use and never freed, so the reference stays good
// after the mutex is let go. The folder is compared as text.
TOutboxJournal& JournalOf(const std::string& folder) {
  static auto* mutex = NewForever<Mutex>();
  static auto* journals = NewForever<std::map<std::string, TOutboxJournal*>>();
  MutexLock lock(*mutex);
  TOutboxJournal*& journal = (*journals)[folder];
  if (journal == nullptr) journal = NewForever<TOutboxJournal>(folder);
  return *journal;
}

Mutex& FolderMutex() {
  static auto* mutex = NewForever<Mutex>();
  return *mutex;
}

// The reference is to be used only while FolderMutex is held; an empty string means no override.
std::string& FolderOverride() KL_REQUIRES(FolderMutex()) {
  static auto* folder = NewForever<std::string>();
  return *folder;
}

}  // namespace

std::string TOutboxJournal::Sentence(const char* Verb, int Rc) const {
  if (IsBusy(Rc)) {
    return "The outbox " + FPath + " is in use by another program and could not be " + Verb +
           " within " + std::to_string(OutboxLockWaitMs()) + " ms; try again shortly.";
  }
  return "The outbox " + FPath + " cannot be " + Verb + " (error " + std::to_string(Rc) + ").";
}

// Lines set aside are put before those still in the journal, as they were found earlier, and the
// cut then drops the oldest. With 30 set aside and 90 in the journal, 20 of the first and all 90
// are shown, while Damaged says 120.
TOutboxContents TOutboxJournal::ContentsLocked() const {
  TOutboxContents contents = FState.Contents();
  contents.Damaged += FAsideCount;
  std::vector<TOutboxDamage> lines = FAside;
  lines.insert(lines.end(), contents.DamagedLines.begin(), contents.DamagedLines.end());
  if (lines.size() > kDamageShown) lines.erase(lines.begin(), lines.end() - kDamageShown);
  contents.DamagedLines = std::move(lines);
  return contents;
}

namespace {

// A line of the side file: "moved at <TAB> why <TAB> the line as it stood".
TOutboxDamage SetAsideLine(std::string_view line) {
  TOutboxDamage d;
  d.SetAside = true;
  // Only the first two tabs separate anything: the damaged line itself may hold more and is kept
  // as it stood. A line with fewer than two is shown whole, without a reason.
  const size_t why = line.find('\t');
  const size_t rest = why == std::string_view::npos ? why : line.find('\t', why + 1);
  if (rest == std::string_view::npos) {
    d.Line = Excerpt(line);
  } else {
    d.Why = std::string(line.substr(why + 1, rest - why - 1));
    d.Line = Excerpt(line.substr(rest + 1));
  }
  return d;
}

}  // namespace

// The side file is only ever appended to: a changed stamp means more lines to count.
void TOutboxJournal::RefreshAside() {
  // Stamped before the file is read: lines appended in between may be counted already, but the
  // stamp then differs at the next call and the file is read again. After any error the former
  // count and lines stay.
  TFileStamp stamp;
  if (StampFile(FDamagedPath, stamp) != 0) return;
  {
    MutexLock lock(FStateMutex);
    if (stamp == FAsideStamp) return;
  }
  JournalFile file;
  std::string text;
  // A side file that does not exist leaves the text empty, which sets the count back to zero.
  if (stamp.Exists && (file.Open(FDamagedPath) != 0 || file.ReadFrom(0, text) != 0)) return;
  // Every line counts; only the last ones are taken apart to be shown.
  std::vector<std::string_view> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty()) lines.push_back(line);
  }
  const int count = static_cast<int>(lines.size());
  std::vector<TOutboxDamage> shown;
  for (size_t i = lines.size() > kDamageShown ? lines.size() - kDamageShown : 0; i < lines.size();
       ++i) {
    shown.push_back(SetAsideLine(lines[i]));
  }
  MutexLock lock(FStateMutex);
  FAsideStamp = stamp;
  FAsideCount = count;
  FAside = std::move(shown);
}

// The usual case costs two stamps and no lock file: when the journal is as this process last saw
// it and nothing waits to be written, the answer comes from memory. Otherwise WithFile syncs and
// writes the waiting records on the way.
TOutboxContents TOutboxJournal::Read() {
  RefreshAside();
  TFileStamp now;
  const int rc = StampFile(FPath, now);
  bool unchanged = false;
  {
    MutexLock lock(FStateMutex);
    unchanged = rc == 0 && FLoaded && now == FStamp;
    if (unchanged && FPending.empty()) return ContentsLocked();
  }
  // Changed by another process, or records of this one wait to be written.
  std::vector<json> none;
  std::string error;
  const int synced = WithFile("read", &TOutboxJournal::FlushPending, none, error);
  MutexLock lock(FStateMutex);
  // When the file had not changed, only the writing of waiting records can have failed; memory
  // counts those already, so its contents still hold and no error is shown. Otherwise memory may
  // be behind the file, and the error is returned instead of stale entries.
  if (synced != 0 && !unchanged) {
    TOutboxContents contents;
    contents.ReadError = error;
    return contents;
  }
  return ContentsLocked();
}

// The result tells whether the records reached the disk. With KeepIfBusy an error is still
// returned, although the records have taken effect in memory and wait in FPending.
int TOutboxJournal::Write(std::vector<json> Records, TWriteMode Mode, std::string& Error) {
  const int rc = WithFile("written", &TOutboxJournal::Append, Records, Error);
  if (rc == 0 || Mode != TWriteMode::KeepIfBusy) return rc;
  MutexLock lock(FStateMutex);
  // Append works on copies, so the records are still whole here after it failed.
  for (json& record : Records) {
    FState.ApplyPending(record);
    FPending.push_back(std::move(record));
  }
  OutboxLog(Error + " The sender's record is kept in memory until it can be written.");
  return rc;
}

int TOutboxJournal::WithFile(const char* Verb, TBody Body, std::vector<json>& Records,
                             std::string& Error) {
  // One deadline for both waits: time spent on the process's own mutex is taken off what is left
  // for the lock file, so the two together stay within the configured wait.
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(OutboxLockWaitMs());
  if (!FFileMutex.TryLockUntil(deadline)) {
    Error = "The outbox " + FPath +
            " is busy with another change of this module and could not be " + Verb + " within " +
            std::to_string(OutboxLockWaitMs()) + " ms; try again shortly.";
    return kBusy;
  }
  const int rc = WithFileLocked(Verb, deadline, Body, Records, Error);
  FFileMutex.Unlock();
  return rc;
}

int TOutboxJournal::WithFileLocked(const char* Verb, Clock::time_point Deadline, TBody Body,
                                   std::vector<json>& Records, std::string& Error) {
  Bytes key;
  try {
    // Obtained before any file is touched: without the key no line could be checked or signed.
    key = OutboxJournalKey();
  } catch (const std::exception& e) {
    Error = "The outbox " + FPath + " cannot be " + Verb + ": " + e.what();
    return kNoKey;
  }
  if (!ForceDirectories(FFolder)) {
    Error = Sentence(Verb, -1);
    return -1;
  }
  // Declared before the journal so that it is destroyed after it: the lock outlives the work with
  // the file.
  LockedFile lock;
  JournalFile file;
  int rc = LockUntil(lock, FLockPath, Deadline);
  if (rc == 0) rc = file.Open(FPath);
  try {
    // The order matters. The body needs the current generation, last number and identifiers, which
    // Sync brings in; compaction comes last and only logs its own failures, so it cannot turn a
    // record that was written into an error.
    if (rc == 0) rc = Sync(file, key, Error);
    if (rc == 0) rc = (this->*Body)(file, key, Records, Error);
    if (rc == 0) Compact(file, key);
  } catch (const std::exception& e) {
    // The cryptography failed: nothing was written that is not whole.
    Error = "The outbox " + FPath + " cannot be " + Verb + ": " + e.what();
    return kNoKey;
  }
  if (rc != 0 && Error.empty()) Error = Sentence(Verb, rc);
  return rc;
}

// Brings memory up to the file: the lines another process appended since, or the whole file
// when it is another one (written afresh) or was changed otherwise.
int TOutboxJournal::Sync(JournalFile& File, const Bytes& Key, std::string& Error) {
  TFileStamp stamp;
  int rc = File.Stamp(stamp);
  if (rc != 0) return rc;
  TFileStamp known;
  std::uint64_t offset = 0;
  std::string partial, tail;
  bool loaded = false;
  {
    MutexLock lock(FStateMutex);
    // Nothing was written since this process last looked, so neither reading nor decoding is
    // needed.
    if (FLoaded && stamp == FStamp) return 0;
    known = FStamp;
    offset = FOffset;
    partial = FState.Partial;
    tail = FTail;
    loaded = FLoaded;
  }
  // Only a file that is the same one and longer than what was read can be continued. A journal
  // renamed into place by Rewrite is another file, and one that was emptied is usually shorter;
  // both are read from the start.
  bool grew = loaded && stamp.SameFile(known) && stamp.Size > offset;
  std::string bytes;
  // Starts a little early to check the known tail again. With an offset of 1000 and a tail of 128
  // bytes it reads from 872: the first 128 bytes must match, and only those after them are new.
  rc = File.ReadFrom(grew ? offset - tail.size() : 0, bytes);
  if (grew && (rc != 0 || bytes.compare(0, tail.size(), tail) != 0)) {
    grew = false;
    rc = File.ReadFrom(0, bytes);
  } else if (grew) {
    bytes.erase(0, tail.size());
  }
  if (rc == 0) rc = File.Stamp(stamp);
  if (rc != 0) return rc;
  // Decoding (the HMACs, the JSON) is the costly part: done before memory is locked.
  TDecodedText decoded = DecodeText(grew ? partial : std::string(), bytes, &Key);
  TReplay fresh;
  if (!grew) fresh.Apply(decoded);
  MutexLock lock(FStateMutex);
  if (grew) {
    FState.Apply(decoded);
    FOffset += bytes.size();
    FTail = LastBytes(FTail + bytes);
  } else {
    // The state built from the file knows nothing of the records waiting in memory, so they are
    // applied again; without this, a settled entry would show as waiting once more. The state that
    // merely grew has them already.
    for (const json& record : FPending) fresh.ApplyPending(record);
    FState = std::move(fresh);
    FOffset = bytes.size();
    FTail = LastBytes(bytes);
  }
  FStamp = stamp;
  FLoaded = true;
  static_cast<void>(Error);
  return 0;
}

// Passed to WithFile by Read, with no records of its own: its purpose is the Sync that comes
// before it and the writing of what waits.
int TOutboxJournal::FlushPending(JournalFile& File, const Bytes& Key, std::vector<json>& Records,
                                 std::string& Error) {
  bool pending = false;
  {
    MutexLock lock(FStateMutex);
    pending = !FPending.empty();
  }
  return pending ? Append(File, Key, Records, Error) : 0;
}

int TOutboxJournal::Append(JournalFile& File, const Bytes& Key, std::vector<json>& Records,
                           std::string& Error) {
  std::vector<json> records;
  std::string generation;
  std::int64_t seq = 0;
  std::string partial;
  {
    MutexLock lock(FStateMutex);
    // Catches an identifier repeated within the batch as well as one the journal has held, settled
    // ones included. A single repeat refuses the whole batch before anything is written.
    std::unordered_set<std::string> added;
    for (const json& r : Records) {
      if (r.value("op", "") != "add") continue;
      const std::string id = r.value("id", "");
      if (FState.Seen.count(id) != 0 || !added.insert(id).second) {
        Error =
            "The entry " + id + " is in the outbox " + FPath + " already; it is not kept twice.";
        return kExists;
      }
    }
    records = FPending;
    // A journal that is empty or was just started afresh has no generation yet; its first append
    // chooses one.
    generation = FState.Generation.empty() ? NewGeneration() : FState.Generation;
    seq = FState.LastSeq;
    partial = FState.Partial;
  }
  // Remembered because FPending may grow while the file is written: another thread whose wait ran
  // out adds its records there.
  const size_t pending = records.size();
  records.insert(records.end(), Records.begin(), Records.end());
  // A line torn by a crash keeps its own line: what follows must not be read as part of it.
  std::string bytes = partial.empty() ? "" : "\n";
  // Waiting records come first, in their old order, and are numbered on from the last one. After
  // number 41, one waiting and two new records become 42, 43 and 44.
  for (json& r : records) {
    r["gen"] = generation;
    r["seq"] = ++seq;
    bytes += Signed(Key, r.dump());
  }
  if (bytes.empty()) return 0;
  // All lines go out in one append. When it or the stamp fails, memory and FPending are left as
  // they were.
  int rc = File.Append(bytes);
  TFileStamp stamp;
  if (rc == 0) rc = File.Stamp(stamp);
  if (rc != 0) return rc;
  // Read back as another process would read it, so that memory and file cannot differ.
  const TDecodedText decoded = DecodeText(partial, bytes, &Key);
  MutexLock lock(FStateMutex);
  FState.Apply(decoded);
  FOffset += bytes.size();
  FTail = LastBytes(FTail + bytes);
  FStamp = stamp;
  // Removes only the records that were written. Clearing the whole list would lose outcomes added
  // since the copy was taken.
  FPending.erase(FPending.begin(), FPending.begin() + static_cast<std::ptrdiff_t>(pending));
  return 0;
}

// Nothing live: the journal starts afresh. Mostly dead: it is written afresh with what lives.
// Damaged lines go to the side file first, where the administrator finds them.
void TOutboxJournal::Compact(JournalFile& File, const Bytes& Key) {
  bool afresh = false, rewrite = false, damaged = false;
  {
    MutexLock lock(FStateMutex);
    const std::uint64_t live = FState.Entries.size();
    // Refused entries and those that need a look count as live, so they hold the journal back from
    // being emptied. A file without lines is left alone rather than truncated at each access.
    afresh = live == 0 && !FState.Empty();
    // With 600 lines and 100 live entries both limits are met (600 is at least 512 and at least 5
    // x 100) and the file is rewritten; with 130 live entries it would take 650 lines.
    rewrite = live > 0 && FState.Lines >= kCompactFrom && FState.Lines >= 5 * live;
    damaged = FState.DamagedInJournal() > 0;
  }
  if (!afresh && !rewrite) return;
  int rc = damaged ? SetAside(File, Key) : 0;
  // Runs only once the damaged lines are in the side file. If that failed, the journal stays as it
  // is and keeps them.
  if (rc == 0) rc = afresh ? StartAfresh(File) : Rewrite(File, Key);
  if (rc != 0) {
    OutboxLog("the journal " + FPath + " could not be compacted (error " + std::to_string(rc) +
              "); it is tried again at the next change.");
  }
}

int TOutboxJournal::SetAside(JournalFile& File, const Bytes& Key) {
  std::string bytes;
  // The file is read again because memory holds only shortened excerpts of the latest damaged
  // lines, and the side file is to get all of them in full.
  if (const int rc = File.ReadFrom(0, bytes); rc != 0) return rc;
  std::vector<std::pair<std::string, std::string>> lines;
  TReplay replay;
  replay.Collect = &lines;
  replay.Apply(DecodeText(std::string(), bytes, &Key));
  if (!replay.Partial.empty()) lines.emplace_back(FaultText(TFault::Torn), replay.Partial);
  const std::string now = LocalNow();
  std::string aside;
  for (const auto& [why, line] : lines)
    aside.append(now).append("\t").append(why).append("\t").append(line).append("\n");
  TFileStamp before, after;
  StampFile(FDamagedPath, before);
  // Appended before the journal is cut: a crash between the two leaves the lines in both files,
  // where they count twice, rather than in neither.
  const int rc = AppendToFile(FDamagedPath, aside);
  if (rc != 0) return rc;
  OutboxLog(std::to_string(lines.size()) + " damaged line(s) moved from " + FPath + " to " +
            FDamagedPath + "; they are never sent.");
  // Counted at once, without reading the side file again, when it was known as it stood.
  StampFile(FDamagedPath, after);
  MutexLock lock(FStateMutex);
  // The side file had changed since it was last read, so adding to the old count would miss lines.
  // RefreshAside reads it anew at the next Read.
  if (before != FAsideStamp) return 0;
  FAsideStamp = after;
  FAsideCount += static_cast<int>(lines.size());
  for (const auto& [why, line] : lines) FAside.push_back({why, Excerpt(line), true});
  if (FAside.size() > kDamageShown) FAside.erase(FAside.begin(), FAside.end() - kDamageShown);
  return 0;
}

// Keeps the same file and empties it. The former generation, numbers and identifiers go with the
// old state, and the next append begins a new generation at number 1.
int TOutboxJournal::StartAfresh(JournalFile& File) {
  TFileStamp stamp;
  int rc = File.Truncate();
  if (rc == 0) rc = File.Stamp(stamp);
  if (rc != 0) return rc;
  MutexLock lock(FStateMutex);
  FState = TReplay();
  for (const json& record : FPending) FState.ApplyPending(record);
  FOffset = 0;
  FTail.clear();
  FStamp = stamp;
  return 0;
}

int TOutboxJournal::Rewrite(JournalFile& File, const Bytes& Key) {
  std::vector<TOutboxEntry> live;
  {
    MutexLock lock(FStateMutex);
    // Copied so that the signing and writing below run without FStateMutex.
    for (const auto& [order, e] : FState.Entries) live.push_back(e);
  }
  // Numbers begin at 1 again, so the new file needs a new generation: authentic lines of the old
  // one are then refused as belonging to another journal instead of fitting in by number.
  const std::string generation = NewGeneration();
  std::string text;
  std::int64_t seq = 0;
  for (const TOutboxEntry& e : live) {
    // One "add" stands for all that happened to the entry: ToJson also writes its attempts,
    // refusal and the other marks, so the records that set them can go.
    const json record = {
        {"gen", generation}, {"seq", ++seq}, {"op", "add"}, {"id", e.ID}, {"entry", ToJson(e)}};
    text += Signed(Key, record.dump());
  }
  // Windows renames over a file only when no handle holds it.
  File.Close();
  TFileStamp stamp;
  int rc = ReplaceJournalFile(FPath, text);
  if (rc == 0) rc = StampFile(FPath, stamp);
  if (rc != 0) return rc;
  // Memory is rebuilt from the very text that was written, and outcomes that still wait are
  // applied on top, including those that came in while the file was replaced.
  TReplay fresh;
  fresh.Apply(DecodeText(std::string(), text, &Key));
  MutexLock lock(FStateMutex);
  for (const json& record : FPending) fresh.ApplyPending(record);
  FState = std::move(fresh);
  FOffset = text.size();
  FTail = LastBytes(text);
  FStamp = stamp;
  return 0;
}

// Zero or a negative number restores the 300 ms.
void SetOutboxLockWaitMs(int Ms) { g_lock_wait_ms = Ms > 0 ? Ms : 300; }

int OutboxLockWaitMs() { return g_lock_wait_ms; }

Bytes OutboxJournalKey() {
  static auto* mutex = NewForever<Mutex>();
  static auto* key = NewForever<std::optional<Bytes>>();
  MutexLock lock(*mutex);
  // Derived from the stored secret with this journal's own purpose text, so the secret itself
  // signs no line. It is kept only once it was obtained: after an exception the next call tries
  // again.
  if (!*key) *key = HmacSha256(LoadOrCreateSecretKey(), kKeyPurpose);
  return **key;
}

std::string OutboxJournalLine(const std::string& Record, const Bytes& Key) {
  return Signed(Key, Record);
}

// Works on text alone and touches neither a folder nor the process's journals. A failure of the
// cryptography comes back in ReadError rather than as an exception.
TOutboxContents ReplayOutboxJournal(const std::string& Text, const Bytes& Key) {
  try {
    TReplay replay;
    replay.Apply(DecodeText(std::string(), Text, &Key));
    return replay.Contents();
  } catch (const std::exception& e) {
    TOutboxContents contents;
    contents.ReadError = e.what();
    return contents;
  }
}

// Takes no lock and checks no HMAC, so the contents are unauthenticated, and a line just being
// written can show as torn. A journal that cannot be read gives empty contents without an error.
TOutboxContents ObserveOutboxJournal(const std::string& Folder) {
  try {
    std::string text;
    if (!ReadWholeFile(PathJoin(Folder, kJournalName), text)) return {};
    TReplay replay;
    replay.Apply(DecodeText(std::string(), text, nullptr));
    return replay.Contents();
  } catch (const std::exception& e) {
    TOutboxContents contents;
    contents.ReadError = e.what();
    return contents;
  }
}

// Wall-clock time, because the value is kept in the journal and must mean the same to another
// process or after a restart; a steady clock has no origin they share.
std::int64_t OutboxNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// With the default grace of 120000 ms, a request that times out at 12:00 counts as possibly under
// way until 12:02.
std::int64_t LateRequestUntilMs() { return OutboxNowMs() + ModuleSettings().LateRequestGraceMs; }

void OutboxLog(const std::string& Line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add("Outbox: " + Line, logNORMAL);
}

std::string OutboxKindName(TOutboxKind Kind) { return kKindNames[static_cast<size_t>(Kind)]; }

// Leaves the store, the receipt, the identifier and the time empty; Add fills in the last two when
// they are still missing.
TOutboxEntry KeptRedemption(TOutboxKind Kind, std::int64_t CustomerID, const std::string& RewardID,
                            const std::string& KeltoItemID, const std::string& Description,
                            bool MaySent, const TOutboxContact& Contact) {
  TOutboxEntry entry;
  entry.Kind = Kind;
  entry.CustomerID = CustomerID;
  entry.RewardID = RewardID;
  entry.KeltoItemID = KeltoItemID;
  entry.Description = Description;
  entry.OutcomeUnknown = MaySent;
  entry.Email = Contact.Email;
  entry.Address = Contact.Address;
  entry.City = Contact.City;
  entry.State = Contact.State;
  entry.Zip = Contact.Zip;
  return entry;
}

// The journal is looked up by FFolder after the argument was moved into it, so FFolder must be
// declared before FJournal. Several TOutbox of one folder share that journal.
TOutbox::TOutbox(std::string Folder) : FFolder(std::move(Folder)), FJournal(&JournalOf(FFolder)) {}

std::string TOutbox::JournalPath() const { return FJournal->FPath; }

std::string TOutbox::DrainLockPath() const { return PathJoin(FFolder, kDrainLockName); }

std::string TOutbox::LockPath() const { return FJournal->FLockPath; }

std::string TOutbox::DamagedPath() const { return FJournal->FDamagedPath; }

// Entries are kept all together or refused together. Identifiers and times are written back into
// the caller's entries even on failure, so another try with the same entries uses the same
// identifiers, and one that was kept after all is refused and not doubled.
int TOutbox::Add(std::vector<TOutboxEntry>& Entries, std::string* Error) {
  std::string why;
  std::vector<json> records;
  int rc = 0;
  for (TOutboxEntry& e : Entries) {
    if (e.ID.empty()) e.ID = GuidToString(NewGuid());
    if (e.SavedAt.empty()) e.SavedAt = LocalNow();
    // The loop goes on after the first entry out of bounds, so that each has an identifier for the
    // log; only the first reason is reported.
    if (rc == 0 && !WithinBounds(e)) {
      why = "The outbox does not keep " + OutboxKindName(e.Kind) + " " + e.ID + " (" +
            e.Description + "): its quantity or amount is beyond what a receipt can hold.";
      rc = kInvalid;
    }
    records.push_back({{"op", "add"}, {"id", e.ID}, {"entry", ToJson(e)}});
  }
  if (rc == 0) rc = FJournal->Write(std::move(records), TWriteMode::Durable, why);
  for (const TOutboxEntry& e : Entries) {
    OutboxLog((rc == 0 ? "kept " : "could not keep ") + OutboxKindName(e.Kind) + " " + e.ID + " (" +
              e.Description + ") of receipt " + e.ReceiptSID + ", store " + e.Store);
  }
  if (rc != 0) {
    OutboxLog(why);
    if (Error != nullptr) *Error = why;
  }
  return rc;
}

TOutboxContents TOutbox::Read() const { return FJournal->Read(); }

// To be called before the request is sent, and the request made only on 0. The mark is then on the
// disk first, so after a crash the entry shows that the service may hold it.
int TOutbox::MarkAttempt(const std::string& ID, std::optional<double> BalanceBefore) {
  json record = {{"op", "attempt"}, {"id", ID}};
  if (BalanceBefore) record["balance_before"] = *BalanceBefore;
  std::string why;
  const int rc = FJournal->Write({record}, TWriteMode::Durable, why);
  if (rc != 0) OutboxLog(why + " The attempt of " + ID + " is not made.");
  return rc;
}

int TOutbox::MarkLate(const std::string& ID, std::int64_t UntilMs) {
  std::string why;
  return FJournal->Write({{{"op", "late"}, {"id", ID}, {"until_ms", UntilMs}}},
                         TWriteMode::KeepIfBusy, why);
}

// The service's answer cannot be taken back, so it counts in memory even when the file is busy and
// a nonzero result needs no second call. Should the process end before it is written, the journal
// still shows the entry as live.
int TOutbox::MarkSettled(const std::string& ID) {
  std::string why;
  return FJournal->Write({{{"op", "settled"}, {"id", ID}}}, TWriteMode::KeepIfBusy, why);
}

// For an answer that says no, unlike MarkNeedsLook, where it is unknown what the service did.
// Either way the entry leaves the waiting list and stays in the journal until it is retried,
// settled or discarded.
int TOutbox::MarkRefused(const std::string& ID, const std::string& Message) {
  OutboxLog("the service refused " + ID + ": " + Message);
  std::string why;
  return FJournal->Write({{{"op", "refused"}, {"id", ID}, {"message", Message}}},
                         TWriteMode::KeepIfBusy, why);
}

int TOutbox::MarkNeedsLook(const std::string& ID, const std::string& Why) {
  OutboxLog("whether the service holds " + ID + " cannot be told: " + Why);
  std::string why;
  return FJournal->Write({{{"op", "needs_look"}, {"id", ID}, {"why", Why}}}, TWriteMode::KeepIfBusy,
                         why);
}

// Zero says that the record is on the disk, not that an entry was found: for an identifier that is
// no longer live, the record is written and changes nothing. Discard behaves the same way.
int TOutbox::Retry(const std::string& ID, std::string* Error) {
  OutboxLog("retry of " + ID + " asked for");
  std::string why;
  const int rc = FJournal->Write({{{"op", "retry"}, {"id", ID}}}, TWriteMode::Durable, why);
  if (rc != 0 && Error != nullptr) *Error = why;
  return rc;
}

int TOutbox::Discard(const std::string& ID, std::string* Error) {
  OutboxLog("discarded " + ID + " at the administrator's request");
  std::string why;
  // Durable, unlike the sender's marks: whoever asked is told of a failure, and the entry then
  // stays as it was.
  const int rc = FJournal->Write({{{"op", "discard"}, {"id", ID}}}, TWriteMode::Durable, why);
  if (rc != 0) {
    OutboxLog(why);
    if (Error != nullptr) *Error = why;
  }
  return rc;
}

TOutbox& WorkstationOutbox() {
  MutexLock lock(FolderMutex());
  // One per folder, never destroyed: the sender may hold one while a test points the outbox
  // elsewhere, and the statics of this file may go before the module's threads are stopped.
  static auto* outboxes = NewForever<std::map<std::string, std::unique_ptr<TOutbox>>>();
  // A folder set by SetWorkstationOutboxFolder comes first, then the module's setting, then the
  // log folder. This is decided at each call, so a change applies to the next caller, while
  // references handed out before keep their folder.
  std::string folder = FolderOverride();
  if (folder.empty()) folder = ModuleSettings().OutboxFolder;
  if (folder.empty()) folder = PathJoin(GetPluginsFolder(), "Logs");
  std::unique_ptr<TOutbox>& outbox = (*outboxes)[folder];
  if (!outbox) outbox = std::make_unique<TOutbox>(folder);
  return *outbox;
}

// An empty folder ends the override and returns to the setting.
void SetWorkstationOutboxFolder(const std::string& Folder) {
  MutexLock lock(FolderMutex());
  FolderOverride() = Folder;
}

}  // namespace kl
