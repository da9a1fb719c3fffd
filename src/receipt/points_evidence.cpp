#include "receipt/points_evidence.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/date_time.h"
#include "api/date_time.h"
#include "platform/path.h"
#include "platform/whole_file.h"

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

constexpr char kBaselinesName[] = "KeltoLoyalty.outbox.points";
// A baseline is kept just before its entry is written to the outbox: one this young may belong
// to an entry on its way there.
constexpr std::chrono::minutes kYoungBaseline{10};

std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string BaselinePath(const std::string& Folder, const std::string& EntryID) {
  std::string name;
  for (const char c : EntryID) {
    const bool plain =
        (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
    name += plain ? c : '_';
  }
  return PathJoin(PathJoin(Folder, kBaselinesName), name + ".json");
}

// The entry's identity and what was known, as kept; none when the file is not one.
std::optional<std::pair<std::string, std::set<std::string>>> ReadBaselineFile(
    const std::string& Path) {
  std::string text;
  if (!ReadWholeFile(Path, text)) return std::nullopt;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object() || !j.contains("id") || !j["id"].is_string() || !j.contains("known") ||
      !j["known"].is_array()) {
    return std::nullopt;
  }
  std::set<std::string> known;
  for (const nlohmann::json& id : j["known"]) {
    if (id.is_string()) known.insert(id.get<std::string>());
  }
  return std::make_pair(j["id"].get<std::string>(), std::move(known));
}

std::string WhatItIs(const TOutboxEntry& Entry) {
  return Entry.Kind == TOutboxKind::PointsTotal ? "the points for this receipt"
                                                : "this points redemption";
}

}  // namespace

std::set<std::string> LikeTransactions(const TOutboxEntry& Entry,
                                       const std::vector<TKeltoPointsTransaction>& History) {
  std::set<std::string> like;
  for (const TKeltoPointsTransaction& tx : History) {
    if (LooksLike(Entry, tx)) like.insert(tx.KeltoPointsTransactionID);
  }
  return like;
}

bool KeepPointsBaseline(const std::string& Folder, const std::string& EntryID,
                        const std::set<std::string>& Known) {
  const nlohmann::json j = {{"id", EntryID}, {"known", Known}};
  return ReplaceWholeFile(BaselinePath(Folder, EntryID), j.dump() + "\n");
}

std::set<std::string> ReadPointsBaseline(const std::string& Folder, const std::string& EntryID) {
  const auto kept = ReadBaselineFile(BaselinePath(Folder, EntryID));
  if (!kept || kept->first != EntryID) return {};
  return kept->second;
}

void ForgetPointsBaselines(const std::string& Folder, const std::set<std::string>& LiveIDs) {
  std::error_code error;
  const std::filesystem::path folder = PathOf(PathJoin(Folder, kBaselinesName));
  if (!std::filesystem::is_directory(folder, error)) return;
  std::vector<std::filesystem::path> gone;
  const auto young = std::filesystem::file_time_type::clock::now() - kYoungBaseline;
  for (const auto& file : std::filesystem::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (file.last_write_time(ignored) > young && !ignored) continue;
    const std::u8string name = file.path().u8string();
    const auto kept = ReadBaselineFile(std::string(name.begin(), name.end()));
    if (!kept || LiveIDs.count(kept->first) == 0) gone.push_back(file.path());
  }
  for (const auto& path : gone) std::filesystem::remove(path, error);
}

std::string EvidenceTimeNow() { return LocalTimeStampNow(); }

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
