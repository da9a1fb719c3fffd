// What the outbox journal costs the host's thread. Read() answers from memory: over a journal
// that has held a million settled records it costs what it costs over an empty one, once the
// first read of the file (a process's start) has compacted it; that first read is measured on
// its own. Add is one append and one flush to the disk, the price of a cashier's action that
// keeps loyalty activity. The folders are in the temporary folder (a disk, not memory, where
// flushes cost what they cost on a till); the workstation key is one of the run's own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/outbox.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kMillion = 1000000;
constexpr int kLive = 10;

fs::path Root() {
  static const fs::path root =
      fs::temp_directory_path() / ("kl-journal-bench-" + std::to_string(getpid()));
  return root;
}

std::string Folder(const std::string& name) {
  const fs::path folder = Root() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder.string();
}

kl::TOutboxEntry Points(int n) {
  kl::TOutboxEntry e;
  e.ID = "{BENCH-" + std::to_string(n) + "}";
  e.Kind = kl::TOutboxKind::PointsTotal;
  e.Store = "001";
  e.BaseURL = "http://127.0.0.1:1/api/json";
  e.ReceiptSID = std::to_string(5100000000LL + n);
  e.CustomerID = 1002;
  e.Description = "Points for a receipt total of 12.99";
  e.SavedAt = "2027-01-01 10:15:00";
  e.Amount = 12.99;
  return e;
}

json AddRecord(const std::string& gen, int seq, int n) {
  const kl::TOutboxEntry e = Points(n);
  return {{"gen", gen},
          {"seq", seq},
          {"op", "add"},
          {"id", e.ID},
          {"entry",
           {{"id", e.ID},
            {"kind", "points_total"},
            {"store", e.Store},
            {"base_url", e.BaseURL},
            {"receipt", e.ReceiptSID},
            {"customer", e.CustomerID},
            {"description", e.Description},
            {"saved_at", e.SavedAt},
            {"amount", e.Amount}}}};
}

// A journal as the module writes it: `settled` records (half of them adding an entry, half
// settling it), then kLive entries that still wait.
const std::string& JournalOfSettledRecords(int settled) {
  static std::string text;
  if (!text.empty()) return text;
  const kl::Bytes key = kl::OutboxJournalKey();
  const std::string gen = "0123456789abcdef0123456789abcdef";
  int seq = 0;
  for (int n = 0; n < settled / 2; ++n) {
    text += kl::OutboxJournalLine(AddRecord(gen, ++seq, n).dump(), key);
    const json done = {{"gen", gen}, {"seq", ++seq}, {"op", "settled"}, {"id", Points(n).ID}};
    text += kl::OutboxJournalLine(done.dump(), key);
  }
  for (int n = 0; n < kLive; ++n) {
    text += kl::OutboxJournalLine(AddRecord(gen, ++seq, settled + n).dump(), key);
  }
  return text;
}

std::string FolderWithJournal(const std::string& name, const std::string& text) {
  const std::string folder = Folder(name);
  std::ofstream(kl::TOutbox(folder).JournalPath(), std::ios::binary) << text;
  return folder;
}

void ReadLoop(benchmark::State& state, const kl::TOutbox& outbox, size_t expected) {
  for (auto _ : state) {
    const kl::TOutboxContents contents = outbox.Read();
    if (contents.Waiting.size() != expected) state.SkipWithError("the journal read wrong");
    benchmark::DoNotOptimize(contents);
  }
}

void BM_ReadEmptyJournal(benchmark::State& state) {
  const kl::TOutbox outbox(Folder("empty"));
  outbox.Read();
  ReadLoop(state, outbox, 0);
}
BENCHMARK(BM_ReadEmptyJournal);

void BM_ReadTenWaitingEntries(benchmark::State& state) {
  kl::TOutbox outbox(Folder("ten"));
  for (int n = 0; n < kLive; ++n) {
    std::vector<kl::TOutboxEntry> one = {Points(n)};
    outbox.Add(one);
  }
  ReadLoop(state, outbox, kLive);
}
BENCHMARK(BM_ReadTenWaitingEntries);

// The same ten entries behind a million settled records.
void BM_ReadAfterAMillionSettledRecords(benchmark::State& state) {
  const std::string& text = JournalOfSettledRecords(kMillion);
  const kl::TOutbox outbox(FolderWithJournal("million", text));
  outbox.Read();
  state.counters["file_bytes_before"] = static_cast<double>(text.size());
  state.counters["file_bytes_after"] = static_cast<double>(fs::file_size(outbox.JournalPath()));
  ReadLoop(state, outbox, kLive);
}
BENCHMARK(BM_ReadAfterAMillionSettledRecords);

// Once per process and journal: the whole file read, authenticated, replayed and compacted.
void BM_FirstReadOfAMillionSettledRecords(benchmark::State& state) {
  const std::string& text = JournalOfSettledRecords(kMillion);
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const kl::TOutbox outbox(FolderWithJournal("first-" + std::to_string(run++), text));
    state.ResumeTiming();
    if (outbox.Read().Waiting.size() != kLive) state.SkipWithError("the journal read wrong");
  }
}
BENCHMARK(BM_FirstReadOfAMillionSettledRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

// A journal an earlier version left (a CRC-32, no HMAC): none of its lines can be authenticated,
// and the first read moves them all aside to the side file.
void BM_FirstReadOfAnEarlierVersionsMillionLines(benchmark::State& state) {
  static std::string text;
  if (text.empty()) {
    for (int n = 0; n < kMillion; ++n) {
      const json record =
          n % 2 == 0
              ? json{{"op", "add"}, {"id", Points(n).ID}, {"entry", AddRecord("", 0, n)["entry"]}}
              : json{{"op", "settled"}, {"id", Points(n - 1).ID}};
      text += "0badc0de " + record.dump() + "\n";
    }
  }
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const kl::TOutbox outbox(FolderWithJournal("earlier-" + std::to_string(run++), text));
    state.ResumeTiming();
    if (outbox.Read().Damaged != kMillion) state.SkipWithError("the journal read wrong");
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_FirstReadOfAnEarlierVersionsMillionLines)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// A process starting beside the side file that upgrade left: its lines are counted once.
void BM_FirstReadBesideAMillionLinesSetAside(benchmark::State& state) {
  std::string aside;
  for (int n = 0; n < kMillion; ++n) {
    aside += "2027-01-04 22:00:00\twritten by an earlier version\t0badc0de {\"op\":\"settled\",";
    aside += "\"id\":\"" + Points(n).ID + "\"}\n";
  }
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const kl::TOutbox outbox(FolderWithJournal("aside-" + std::to_string(run++), ""));
    std::ofstream(outbox.DamagedPath(), std::ios::binary) << aside;
    state.ResumeTiming();
    if (outbox.Read().Damaged != kMillion) state.SkipWithError("the side file read wrong");
  }
  state.counters["file_bytes"] = static_cast<double>(aside.size());
}
BENCHMARK(BM_FirstReadBesideAMillionLinesSetAside)->Unit(benchmark::kMillisecond)->Iterations(3);

// One cashier's action that keeps an entry: one append, one flush.
void BM_AddOneEntry(benchmark::State& state) {
  kl::TOutbox outbox(Folder("add"));
  int n = 0;
  for (auto _ : state) {
    std::vector<kl::TOutboxEntry> one = {Points(n++)};
    if (outbox.Add(one) != 0) state.SkipWithError("the entry was not kept");
  }
}
BENCHMARK(BM_AddOneEntry)->Unit(benchmark::kMicrosecond);

// Another process added an entry and settled the one before since: only those lines are read
// (and, every few hundred lines, the journal it wrote afresh).
void BM_ReadAfterAnotherProcessAppended(benchmark::State& state) {
  const std::string folder = Folder("other");
  const kl::TOutbox mine(folder);
  kl::TOutbox other(folder + "/");  // another path to the folder: knowledge of its own
  std::vector<kl::TOutboxEntry> previous = {Points(0)};
  other.Add(previous);
  mine.Read();
  int n = 1;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<kl::TOutboxEntry> next = {Points(n++)};
    other.Add(next);
    other.MarkSettled(previous[0].ID);
    previous = next;
    state.ResumeTiming();
    if (mine.Read().Waiting.size() != 1) state.SkipWithError("the journal read wrong");
  }
}
BENCHMARK(BM_ReadAfterAnotherProcessAppended)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  fs::create_directories(Root());
  setenv("KL_SECRET_KEY_FILE", (Root() / "settings.key").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Root());
  return 0;
}
