#include "foundation/outbox.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/forever.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "platform/mutex.h"
#include "platform/guid.h"
#include "platform/locked_file.h"
#include "platform/path.h"

namespace kl {
namespace {

using nlohmann::json;

constexpr char kJournalName[] = "KeltoLoyalty.outbox";
constexpr char kDrainLockName[] = "KeltoLoyalty.outbox.drain";

const std::array<const char*, 9> kKindNames = {
    "fb_purchase",  "offers_purchase", "fb_redemption", "offers_redemption", "points_redemption",
    "points_total", "item_purchase",   "fb_take_back",  "offers_take_back"};

std::uint32_t Crc32(const std::string& text) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char ch : text) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// One journal line: the checksum of the record, a space, the record, a line end.
std::string Line(const json& record) {
  const std::string text = record.dump();
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(text));
  return std::string(crc) + " " + text + "\n";
}

std::optional<json> ParseLine(const std::string& line) {
  if (line.size() < 10 || line[8] != ' ') return std::nullopt;
  const std::string text = line.substr(9);
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(text));
  if (line.compare(0, 8, crc) != 0) return std::nullopt;
  json record = json::parse(text, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  return record;
}

std::optional<TOutboxKind> KindFromName(const std::string& name) {
  for (size_t i = 0; i < kKindNames.size(); ++i) {
    if (name == kKindNames[i]) return static_cast<TOutboxKind>(i);
  }
  return std::nullopt;
}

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
  if (e.BalanceBefore) j["balance_before"] = *e.BalanceBefore;
  if (e.LateUntilMs != 0) j["late_until_ms"] = e.LateUntilMs;
  return j;
}

template <class T>
void Get(const json& j, const char* name, T& field) {
  const auto it = j.find(name);
  if (it == j.end() || it->is_null()) return;
  try {
    field = it->get<T>();
  } catch (const json::exception&) {
  }
}

std::optional<TOutboxEntry> FromJson(const json& j) {
  std::string kind;
  Get(j, "kind", kind);
  const std::optional<TOutboxKind> parsed = KindFromName(kind);
  if (!parsed) return std::nullopt;
  TOutboxEntry e;
  e.Kind = *parsed;
  Get(j, "id", e.ID);
  Get(j, "store", e.Store);
  Get(j, "base_url", e.BaseURL);
  Get(j, "receipt", e.ReceiptSID);
  Get(j, "customer", e.CustomerID);
  Get(j, "description", e.Description);
  Get(j, "saved_at", e.SavedAt);
  Get(j, "pos_trans_id", e.POSTransID);
  Get(j, "item_code", e.ItemCode);
  Get(j, "program_id", e.ProgramID);
  Get(j, "reward_id", e.RewardID);
  Get(j, "kelto_item_id", e.KeltoItemID);
  Get(j, "email", e.Email);
  Get(j, "address", e.Address);
  Get(j, "city", e.City);
  Get(j, "state", e.State);
  Get(j, "zip", e.Zip);
  Get(j, "qty", e.Qty);
  Get(j, "amount", e.Amount);
  Get(j, "freq_buyer", e.FreqBuyer);
  Get(j, "offers", e.Offers);
  Get(j, "outcome_unknown", e.OutcomeUnknown);
  Get(j, "late_until_ms", e.LateUntilMs);
  if (j.contains("balance_before") && j["balance_before"].is_number()) {
    e.BalanceBefore = j["balance_before"].get<double>();
  }
  if (e.ID.empty()) return std::nullopt;
  return e;
}

std::string LocalNow() {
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

// The journal replayed: the entries in the order they were added, with what happened since.
struct TReplay {
  std::vector<TOutboxEntry> Entries;
  std::map<std::string, size_t> Index;
  int Damaged = 0;

  TOutboxEntry* Find(const std::string& id) {
    const auto it = Index.find(id);
    return it == Index.end() ? nullptr : &Entries[it->second];
  }
  void Apply(const json& record) {
    std::string op, id;
    Get(record, "op", op);
    Get(record, "id", id);
    if (op == "add") {
      if (std::optional<TOutboxEntry> e = FromJson(record.value("entry", json::object()))) {
        Index[e->ID] = Entries.size();
        Entries.push_back(std::move(*e));
      } else {
        ++Damaged;
      }
      return;
    }
    TOutboxEntry* e = Find(id);
    if (e == nullptr) return;
    if (op == "attempt") {
      e->OutcomeUnknown = true;
      ++e->Attempts;
      if (record.contains("balance_before") && record["balance_before"].is_number()) {
        e->BalanceBefore = record["balance_before"].get<double>();
      }
    } else if (op == "late") {
      Get(record, "until_ms", e->LateUntilMs);
    } else if (op == "settled" || op == "discard") {
      e->ID.clear();  // gone
    } else if (op == "refused") {
      e->Refused = true;
      Get(record, "message", e->RefusedMessage);
    } else if (op == "retry") {
      e->Refused = false;
      e->RefusedMessage.clear();
    }
  }
};

TReplay Replay(const std::string& text) {
  TReplay replay;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without its end was torn while it was written.
    if (end == std::string::npos) {
      ++replay.Damaged;
      break;
    }
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    if (std::optional<json> record = ParseLine(line)) {
      replay.Apply(*record);
    } else {
      ++replay.Damaged;
    }
  }
  return replay;
}

bool AnyLive(const TReplay& replay) {
  for (const TOutboxEntry& e : replay.Entries) {
    if (!e.ID.empty()) return true;
  }
  return false;
}

Mutex& FolderMutex() {
  static auto* mutex = NewForever<Mutex>();
  return *mutex;
}

std::string& FolderOverride() KL_REQUIRES(FolderMutex()) {
  static auto* folder = NewForever<std::string>();
  return *folder;
}

}  // namespace

std::int64_t OutboxNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::int64_t LateRequestUntilMs() { return OutboxNowMs() + ModuleSettings().LateRequestGraceMs; }

void OutboxLog(const std::string& Line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add("Outbox: " + Line, logNORMAL);
}

std::string OutboxKindName(TOutboxKind Kind) { return kKindNames[static_cast<size_t>(Kind)]; }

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

TOutbox::TOutbox(std::string Folder) : FFolder(std::move(Folder)) {}

std::string TOutbox::JournalPath() const { return PathJoin(FFolder, kJournalName); }

std::string TOutbox::DrainLockPath() const { return PathJoin(FFolder, kDrainLockName); }

int TOutbox::Add(std::vector<TOutboxEntry>& Entries, std::string* Error) {
  std::vector<std::string> records;
  for (TOutboxEntry& e : Entries) {
    if (e.ID.empty()) e.ID = GuidToString(NewGuid());
    if (e.SavedAt.empty()) e.SavedAt = LocalNow();
    records.push_back(Line({{"op", "add"}, {"id", e.ID}, {"entry", ToJson(e)}}));
  }
  const int rc = AppendRecords(records, false, Error);
  for (const TOutboxEntry& e : Entries) {
    OutboxLog((rc == 0 ? "kept " : "could not keep ") + OutboxKindName(e.Kind) + " " + e.ID + " (" +
              e.Description + ") of receipt " + e.ReceiptSID + ", store " + e.Store);
  }
  return rc;
}

TOutboxContents TOutbox::Read() const {
  TOutboxContents contents;
  LockedFile file;
  std::string text;
  int rc = ForceDirectories(FFolder) ? file.Open(JournalPath()) : -1;
  if (rc == 0) rc = file.ReadAll(text);
  if (rc != 0) {
    contents.ReadError =
        "The outbox " + JournalPath() + " cannot be read (error " + std::to_string(rc) + ").";
    return contents;
  }
  TReplay replay = Replay(text);
  contents.Damaged = replay.Damaged;
  for (TOutboxEntry& e : replay.Entries) {
    if (e.ID.empty()) continue;
    (e.Refused ? contents.Refused : contents.Waiting).push_back(std::move(e));
  }
  return contents;
}

int TOutbox::MarkAttempt(const std::string& ID, std::optional<double> BalanceBefore) {
  json record = {{"op", "attempt"}, {"id", ID}};
  if (BalanceBefore) record["balance_before"] = *BalanceBefore;
  return AppendRecords({Line(record)}, false);
}

int TOutbox::MarkLate(const std::string& ID, std::int64_t UntilMs) {
  return AppendRecords({Line({{"op", "late"}, {"id", ID}, {"until_ms", UntilMs}})}, false);
}

int TOutbox::MarkSettled(const std::string& ID) {
  return AppendRecords({Line({{"op", "settled"}, {"id", ID}})}, true);
}

int TOutbox::MarkRefused(const std::string& ID, const std::string& Message) {
  OutboxLog("the service refused " + ID + ": " + Message);
  return AppendRecords({Line({{"op", "refused"}, {"id", ID}, {"message", Message}})}, false);
}

int TOutbox::Retry(const std::string& ID, std::string* Error) {
  OutboxLog("retry of " + ID + " asked for");
  return AppendRecords({Line({{"op", "retry"}, {"id", ID}})}, false, Error);
}

int TOutbox::Discard(const std::string& ID, std::string* Error) {
  OutboxLog("discarded " + ID + " at the administrator's request");
  return AppendRecords({Line({{"op", "discard"}, {"id", ID}})}, true, Error);
}

// MayEmpty: the records may settle the last live entry, and an outbox with nothing left in it
// starts afresh, so that the journal does not grow for ever.
int TOutbox::AppendRecords(const std::vector<std::string>& Records, bool MayEmpty,
                           std::string* Error) {
  LockedFile file;
  int rc = ForceDirectories(FFolder) ? file.Open(JournalPath()) : -1;
  std::string text;
  if (rc == 0) rc = file.ReadAll(text);
  // A line torn by a crash keeps its own line: what follows must not be read as part of it.
  std::string bytes = !text.empty() && text.back() != '\n' ? "\n" : "";
  for (const std::string& record : Records) bytes += record;
  if (rc == 0) rc = file.Append(bytes);
  if (rc == 0 && MayEmpty) {
    TReplay replay = Replay(text + bytes);
    if (!AnyLive(replay) && replay.Damaged == 0) rc = file.Truncate();
  }
  if (rc != 0) {
    const std::string why =
        "The outbox " + JournalPath() + " cannot be written (error " + std::to_string(rc) + ").";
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
  std::string folder = FolderOverride();
  if (folder.empty()) folder = ModuleSettings().OutboxFolder;
  if (folder.empty()) folder = PathJoin(GetPluginsFolder(), "Logs");
  std::unique_ptr<TOutbox>& outbox = (*outboxes)[folder];
  if (!outbox) outbox = std::make_unique<TOutbox>(folder);
  return *outbox;
}

void SetWorkstationOutboxFolder(const std::string& Folder) {
  MutexLock lock(FolderMutex());
  FolderOverride() = Folder;
}

}  // namespace kl
