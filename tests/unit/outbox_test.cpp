// The outbox journal: what it keeps survives a reload field by field; a line torn, changed,
// forged, copied or repeating an entry is told apart, never read as an entry, and set aside
// once nothing lives beside it; another process holding the journal never holds the caller
// beyond the bound; the files are the account's own.
#include "foundation/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/hmac.h"
#include "platform/locked_file.h"

namespace kl {
namespace {

class OutboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = ::testing::TempDir() + "outbox_test_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  static TOutboxEntry Entry(TOutboxKind kind, const std::string& description) {
    TOutboxEntry e;
    e.Kind = kind;
    e.Store = "001";
    e.BaseURL = "http://127.0.0.1:1/api/json";
    e.ReceiptSID = "5100000001";
    e.CustomerID = 3000000001;  // above 2^31, as a customer number may be
    e.Description = description;
    return e;
  }
  std::string Journal() const {
    std::ifstream in(TOutbox(folder_).JournalPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void WriteJournal(const std::string& text) const {
    std::ofstream(TOutbox(folder_).JournalPath(), std::ios::binary | std::ios::trunc) << text;
  }
  void AppendToJournal(const std::string& text) const {
    std::ofstream(TOutbox(folder_).JournalPath(), std::ios::binary | std::ios::app) << text;
  }
  std::string SetAside() const {
    std::ifstream in(TOutbox(folder_).DamagedPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // What a process that starts now reads from the file.
  TOutboxContents ReadAfresh() const { return ReplayOutboxJournal(Journal(), OutboxJournalKey()); }
  // The journal's first line as a record, to make lines as the module makes them.
  nlohmann::json FirstRecord() const {
    const std::string line = Journal().substr(0, Journal().find('\n'));
    return nlohmann::json::parse(line.substr(line.rfind(" {") + 1));
  }
  static std::vector<TOutboxEntry> One(const std::string& description) {
    TOutboxEntry e = Entry(TOutboxKind::FreqBuyerPurchase, description);
    e.Qty = 2;
    return {e};
  }

  std::string folder_;
};

TEST_F(OutboxTest, EveryFieldSurvivesTheDisk) {
  TOutboxEntry e = Entry(TOutboxKind::ItemPurchase, "2 unit(s) of UPC 0012345678912");
  e.POSTransID = "001-5100000001-ABC";
  e.ItemCode = "0012345678912";
  e.ProgramID = "OF-REB";
  e.RewardID = "RW000001";
  e.KeltoItemID = "I001";
  e.Email = "bob@example.com";
  e.Address = "1 Main St";
  e.City = "Springfield";
  e.State = "IL";
  e.Zip = "62701";
  e.Qty = 2;
  e.Amount = 66.97;
  e.FreqBuyer = true;
  e.Offers = true;
  e.OutcomeUnknown = true;
  e.BalanceBefore = 40;
  e.LateUntilMs = 1234567890123;
  std::vector<TOutboxEntry> entries = {e};
  TOutbox outbox(folder_);
  ASSERT_EQ(outbox.Add(entries), 0);

  const TOutboxContents read = TOutbox(folder_).Read();
  ASSERT_EQ(read.Waiting.size(), 1u);
  const TOutboxEntry& r = read.Waiting[0];
  EXPECT_EQ(r.ID, entries[0].ID);
  EXPECT_FALSE(r.SavedAt.empty());
  EXPECT_EQ(r.Kind, e.Kind);
  for (const auto& [got, want] :
       std::vector<std::pair<std::string, std::string>>{{r.Store, e.Store},
                                                        {r.BaseURL, e.BaseURL},
                                                        {r.ReceiptSID, e.ReceiptSID},
                                                        {r.Description, e.Description},
                                                        {r.POSTransID, e.POSTransID},
                                                        {r.ItemCode, e.ItemCode},
                                                        {r.ProgramID, e.ProgramID},
                                                        {r.RewardID, e.RewardID},
                                                        {r.KeltoItemID, e.KeltoItemID},
                                                        {r.Email, e.Email},
                                                        {r.Address, e.Address},
                                                        {r.City, e.City},
                                                        {r.State, e.State},
                                                        {r.Zip, e.Zip}}) {
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(r.CustomerID, e.CustomerID);
  EXPECT_EQ(r.Qty, 2);
  EXPECT_DOUBLE_EQ(r.Amount, 66.97);
  EXPECT_TRUE(r.FreqBuyer);
  EXPECT_TRUE(r.Offers);
  EXPECT_TRUE(r.OutcomeUnknown);
  ASSERT_TRUE(r.BalanceBefore.has_value());
  EXPECT_DOUBLE_EQ(*r.BalanceBefore, 40);
  EXPECT_EQ(r.LateUntilMs, e.LateUntilMs);
  EXPECT_EQ(read.Damaged, 0);
}

TEST_F(OutboxTest, EveryKindKeepsItsName) {
  for (TOutboxKind kind :
       {TOutboxKind::FreqBuyerPurchase, TOutboxKind::OffersPurchase,
        TOutboxKind::FreqBuyerRedemption, TOutboxKind::OffersRedemption,
        TOutboxKind::PointsRedemption, TOutboxKind::PointsTotal, TOutboxKind::ItemPurchase}) {
    std::vector<TOutboxEntry> entries = {Entry(kind, OutboxKindName(kind))};
    entries[0].Qty = 1;
    ASSERT_EQ(TOutbox(folder_).Add(entries), 0);
  }
  const TOutboxContents read = TOutbox(folder_).Read();
  ASSERT_EQ(read.Waiting.size(), 7u);
  for (const TOutboxEntry& e : read.Waiting) EXPECT_EQ(OutboxKindName(e.Kind), e.Description);
}

// What the sender and the administrator record moves an entry between the lists; the order of
// saving is kept.
TEST_F(OutboxTest, RecordsMoveEntriesAndTheJournalStartsAfreshWhenNothingIsLeft) {
  std::vector<TOutboxEntry> entries = {Entry(TOutboxKind::FreqBuyerPurchase, "a"),
                                       Entry(TOutboxKind::OffersPurchase, "b"),
                                       Entry(TOutboxKind::PointsTotal, "c")};
  entries[0].Qty = 1;
  TOutbox outbox(folder_);
  ASSERT_EQ(outbox.Add(entries), 0);
  ASSERT_EQ(outbox.MarkAttempt(entries[2].ID, 250.0), 0);
  ASSERT_EQ(outbox.MarkRefused(entries[1].ID, "Customer Not Found"), 0);
  TOutboxContents read = outbox.Read();
  ASSERT_EQ(read.Waiting.size(), 2u);
  EXPECT_EQ(read.Waiting[0].Description, "a");
  EXPECT_EQ(read.Waiting[1].Attempts, 1);
  EXPECT_TRUE(read.Waiting[1].OutcomeUnknown);
  EXPECT_DOUBLE_EQ(read.Waiting[1].BalanceBefore.value_or(0), 250.0);
  ASSERT_EQ(read.Refused.size(), 1u);
  EXPECT_EQ(read.Refused[0].RefusedMessage, "Customer Not Found");

  ASSERT_EQ(outbox.Retry(entries[1].ID), 0);
  read = outbox.Read();
  EXPECT_EQ(read.Waiting.size(), 3u);
  EXPECT_TRUE(read.Refused.empty());

  ASSERT_EQ(outbox.MarkSettled(entries[0].ID), 0);
  ASSERT_EQ(outbox.Discard(entries[1].ID), 0);
  EXPECT_FALSE(Journal().empty());
  ASSERT_EQ(outbox.MarkSettled(entries[2].ID), 0);
  EXPECT_TRUE(outbox.Read().Waiting.empty());
  EXPECT_TRUE(Journal().empty()) << "a journal with nothing left in it is emptied";
}

// A crash while a line was written leaves it without its end; a line changed by hand fails its
// checksum. Both are counted, never read, and what was written after them still counts.
TEST_F(OutboxTest, ATornOrChangedLineIsToldApart) {
  std::vector<TOutboxEntry> first = {Entry(TOutboxKind::PointsTotal, "first")};
  ASSERT_EQ(TOutbox(folder_).Add(first), 0);
  const std::string whole = Journal();

  struct Case {
    const char* what;
    std::string journal;
  };
  std::string changed = whole;
  changed[changed.find("first")] = 'F';
  const Case cases[] = {
      {"torn at the end", whole + whole.substr(0, whole.size() / 2)},
      {"changed", changed},
      {"not a journal line", "hello\n" + whole},
  };
  for (const Case& c : cases) {
    WriteJournal(c.journal);
    std::vector<TOutboxEntry> next = {Entry(TOutboxKind::PointsTotal, "next")};
    ASSERT_EQ(TOutbox(folder_).Add(next), 0) << c.what;
    const TOutboxContents read = TOutbox(folder_).Read();
    EXPECT_EQ(read.Damaged, 1) << c.what;
    ASSERT_FALSE(read.Waiting.empty()) << c.what;
    EXPECT_EQ(read.Waiting.back().Description, "next") << c.what;
  }
}

// Two processes add at once: the lock keeps every line whole, and each reads the other's lines
// from where it stopped.
TEST_F(OutboxTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 50;
  ASSERT_TRUE(std::filesystem::create_directories(folder_));
  // The bound is not what this tests: a loaded machine must not fail it.
  SetOutboxLockWaitMs(60000);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  for (int i = 0; i < kPerProcess; ++i) {
    std::vector<TOutboxEntry> one = {Entry(TOutboxKind::OffersPurchase, child == 0 ? "c" : "p")};
    if (TOutbox(folder_).Add(one) != 0 && child == 0) _exit(1);
  }
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  SetOutboxLockWaitMs(0);
  const TOutboxContents read = TOutbox(folder_).Read();
  EXPECT_EQ(read.Damaged, 0);
  EXPECT_EQ(read.Waiting.size(), 2u * kPerProcess);
  EXPECT_EQ(ReadAfresh().Waiting.size(), 2u * kPerProcess);
}

// Another process settled everything (the journal started afresh) and wrote more than there was
// before: this one reads the journal as it is now, not from where it had stopped.
TEST_F(OutboxTest, AJournalStartedAfreshByAnotherProcessIsReadWhole) {
  TOutbox outbox(folder_);
  std::vector<TOutboxEntry> before = One("before");
  ASSERT_EQ(outbox.Add(before), 0);
  ASSERT_EQ(outbox.Read().Waiting.size(), 1u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = TOutbox(folder_).MarkSettled(before[0].ID) == 0 && Journal().empty();
    for (int i = 0; i < 5; ++i) {
      std::vector<TOutboxEntry> after = One("after");
      ok = ok && TOutbox(folder_).Add(after) == 0;
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const TOutboxContents read = outbox.Read();
  ASSERT_EQ(read.Waiting.size(), 5u);
  for (const TOutboxEntry& e : read.Waiting) EXPECT_EQ(e.Description, "after");
  EXPECT_EQ(read.Damaged, 0);
}

// The sender adds and settles on its thread while the host's thread reads: every read answers
// (from memory, without an error) a state the sender had, and ends where the sender ended.
TEST_F(OutboxTest, TheHostReadsWhileTheSenderWrites) {
  constexpr int kEntries = 100;
  SetOutboxLockWaitMs(60000);  // the bound is not what this tests
  TOutbox outbox(folder_);
  ASSERT_EQ(outbox.Read().ReadError, "");
  std::atomic<bool> done{false};
  std::thread sender([&] {
    for (int i = 0; i < kEntries; ++i) {
      std::vector<TOutboxEntry> one = One("sent");
      if (outbox.Add(one) != 0 || outbox.MarkAttempt(one[0].ID, std::nullopt) != 0) break;
      if (i % 2 == 0) outbox.MarkSettled(one[0].ID);
    }
    done = true;
  });
  int wrong = 0;
  while (!done) {
    const TOutboxContents read = TOutbox(folder_).Read();
    if (!read.ReadError.empty() || read.Damaged != 0 ||
        read.Waiting.size() > static_cast<size_t>(kEntries) / 2 + 1) {
      ++wrong;
    }
  }
  sender.join();
  SetOutboxLockWaitMs(0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(outbox.Read().Waiting.size(), static_cast<size_t>(kEntries) / 2);
  EXPECT_EQ(ReadAfresh().Waiting.size(), static_cast<size_t>(kEntries) / 2);
}

TEST_F(OutboxTest, OnlyOneHolderOfTheDrainLock) {
  ASSERT_TRUE(std::filesystem::create_directories(folder_));
  const std::string path = TOutbox(folder_).DrainLockPath();
  LockedFile first, second;
  ASSERT_EQ(first.TryOpen(path), 0);
  EXPECT_NE(second.TryOpen(path), 0);
  first.Close();
  EXPECT_EQ(second.TryOpen(path), 0);
}

// Lines someone other than the module appended by hand, each naming a customer and an amount:
// none is read as an entry, each is counted and told why, and they go aside with the journal.
TEST_F(OutboxTest, AForgedLineIsNeverReadAsAnEntry) {
  std::vector<TOutboxEntry> real = One("real");
  ASSERT_EQ(TOutbox(folder_).Add(real), 0);
  nlohmann::json forged = FirstRecord();
  forged["seq"] = 2;
  forged["id"] = forged["entry"]["id"] = "forged";
  forged["entry"]["kind"] = "points_total";
  forged["entry"]["amount"] = 100000;
  forged["entry"]["customer"] = 3000000002;
  const std::string text = forged.dump();
  const std::string made_up(64, 'a');
  Bytes other_key(32, 7);
  nlohmann::json other_journal = forged;
  other_journal["gen"] = "0123456789abcdef0123456789abcdef";
  struct Case {
    const char* what;
    std::string line;
    const char* why;
  };
  const Case cases[] = {
      {"an earlier version's line with a checksum", "1c291ca3 " + text + "\n", "earlier version"},
      {"a made-up tag", "K2 " + made_up + " " + text + "\n", "fails its authentication"},
      {"signed under another key", OutboxJournalLine(text, other_key), "fails its authentication"},
      {"a real line's record changed",
       [&] {
         std::string line = Journal();
         line.replace(line.find("\"real\""), 6, "\"fake\"");
         return line;
       }(),
       "fails its authentication"},
      {"signed, but from another journal",
       OutboxJournalLine(other_journal.dump(), OutboxJournalKey()), "copied from another outbox"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppendToJournal(c.line);
    for (const TOutboxContents& read : {TOutbox(folder_).Read(), ReadAfresh()}) {
      ASSERT_EQ(read.Waiting.size(), 1u);
      EXPECT_EQ(read.Waiting[0].ID, real[0].ID);
      EXPECT_EQ(read.Damaged, 1);
      ASSERT_EQ(read.DamagedLines.size(), 1u);
      EXPECT_NE(read.DamagedLines[0].Why.find(c.why), std::string::npos)
          << read.DamagedLines[0].Why;
    }
    WriteJournal(Journal().substr(0, Journal().find('\n') + 1));
  }
}

// A record repeating the identifier of an entry is damaged, never a second entry: once the entry
// is settled nothing of it is read again, at this start or the next.
TEST_F(OutboxTest, ARepeatedIdentifierIsDamagedNotASecondEntry) {
  struct Case {
    const char* what;
    bool resigned;  // a copy with a new sequence number, as only the key's holder could make
  };
  for (const Case& c : {Case{"the line copied", false}, Case{"a second add of the ID", true}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    std::vector<TOutboxEntry> entries = One("twice");
    TOutbox outbox(folder_);
    ASSERT_EQ(outbox.Add(entries), 0);
    nlohmann::json again = FirstRecord();
    again["seq"] = 2;
    AppendToJournal(c.resigned ? OutboxJournalLine(again.dump(), OutboxJournalKey()) : Journal());
    for (const TOutboxContents& read : {outbox.Read(), ReadAfresh()}) {
      EXPECT_EQ(read.Waiting.size(), 1u);
      EXPECT_EQ(read.Damaged, 1);
    }
    ASSERT_EQ(outbox.MarkSettled(entries[0].ID), 0);
    EXPECT_TRUE(outbox.Read().Waiting.empty());
    EXPECT_TRUE(ReadAfresh().Waiting.empty());
    EXPECT_EQ(outbox.Read().Damaged, 1) << "the copy is kept aside for the administrator";
  }
  std::vector<TOutboxEntry> entries = One("known");
  ASSERT_EQ(TOutbox(folder_).Add(entries), 0);
  std::string why;
  EXPECT_NE(TOutbox(folder_).Add(entries, &why), 0) << "an ID in the journal is not added again";
  EXPECT_NE(why.find("already"), std::string::npos) << why;
  EXPECT_EQ(TOutbox(folder_).Read().Waiting.size(), 1u);
}

// One torn line does not keep the journal from being emptied: once the last entry is settled it
// starts afresh, and the torn line is kept beside it for the administrator.
TEST_F(OutboxTest, ATornLineFollowedByACleanDrainEndsWithAnEmptyJournal) {
  std::vector<TOutboxEntry> first = One("first");
  TOutbox outbox(folder_);
  ASSERT_EQ(outbox.Add(first), 0);
  const std::string torn = Journal().substr(0, Journal().size() / 2);
  AppendToJournal(torn);
  std::vector<TOutboxEntry> second = One("second");
  ASSERT_EQ(outbox.Add(second), 0);
  EXPECT_EQ(outbox.Read().Damaged, 1);
  ASSERT_EQ(outbox.MarkSettled(first[0].ID), 0);
  ASSERT_EQ(outbox.MarkSettled(second[0].ID), 0);

  EXPECT_EQ(Journal(), "");
  EXPECT_NE(SetAside().find(torn), std::string::npos) << SetAside();
  const TOutboxContents read = outbox.Read();
  EXPECT_TRUE(read.Waiting.empty());
  EXPECT_EQ(read.Damaged, 1);
  ASSERT_EQ(read.DamagedLines.size(), 1u);
  EXPECT_TRUE(read.DamagedLines[0].SetAside);
  EXPECT_NE(read.DamagedLines[0].Why.find("torn"), std::string::npos)
      << read.DamagedLines[0].Why << "/" << read.DamagedLines[0].Line << "/" << SetAside();
  // The next entry starts a journal of its own, which the torn line never touches.
  std::vector<TOutboxEntry> third = One("third");
  ASSERT_EQ(outbox.Add(third), 0);
  EXPECT_EQ(ReadAfresh().Damaged, 0);
  EXPECT_EQ(ReadAfresh().Waiting.size(), 1u);
}

// Settled records dominating a journal that still holds something get it written afresh: the
// file stays the size of what lives, and what lives keeps what happened to it.
TEST_F(OutboxTest, ADeadJournalIsWrittenAfreshWithWhatLives) {
  TOutbox outbox(folder_);
  std::vector<TOutboxEntry> lasting = One("lasting");
  ASSERT_EQ(outbox.Add(lasting), 0);
  ASSERT_EQ(outbox.MarkAttempt(lasting[0].ID, 12.5), 0);
  ASSERT_EQ(outbox.MarkRefused(lasting[0].ID, "Customer Not Found"), 0);
  for (int i = 0; i < 600; ++i) {
    std::vector<TOutboxEntry> passing = One("passing");
    ASSERT_EQ(outbox.Add(passing), 0);
    ASSERT_EQ(outbox.MarkSettled(passing[0].ID), 0);
  }
  const std::string journal = Journal();
  EXPECT_LT(std::count(journal.begin(), journal.end(), '\n'), 512);
  for (const TOutboxContents& read : {outbox.Read(), ReadAfresh()}) {
    ASSERT_EQ(read.Refused.size(), 1u);
    EXPECT_TRUE(read.Waiting.empty());
    const TOutboxEntry& e = read.Refused[0];
    EXPECT_EQ(e.ID, lasting[0].ID);
    EXPECT_EQ(e.Attempts, 1);
    EXPECT_TRUE(e.OutcomeUnknown);
    EXPECT_DOUBLE_EQ(e.BalanceBefore.value_or(0), 12.5);
    EXPECT_EQ(e.RefusedMessage, "Customer Not Found");
    EXPECT_EQ(read.Damaged, 0);
  }
}

// Amounts and quantities beyond what a receipt holds: the module does not write them, and a
// record holding them (signed, as only a fault of the module could make it) is damaged.
TEST_F(OutboxTest, AmountsAndQuantitiesAreBounded) {
  struct Case {
    const char* what;
    TOutboxKind kind;
    nlohmann::json qty;
    nlohmann::json amount;
    bool within;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"one unit", TOutboxKind::FreqBuyerPurchase, 1, 0, true},
      {"a million units", TOutboxKind::ItemPurchase, 1000000, 0, true},
      {"no unit, which sends nothing", TOutboxKind::FreqBuyerPurchase, 0, 0, true},
      {"units taken away", TOutboxKind::ItemPurchase, -1, 0, false},
      {"a million units and one", TOutboxKind::ItemPurchase, 1000001, 0, false},
      {"ten million dollars", TOutboxKind::PointsTotal, 0, 10000000, true},
      {"a return of ten million", TOutboxKind::PointsTotal, 0, -10000000, true},
      {"ten million and a cent", TOutboxKind::PointsTotal, 0, 10000000.01, false},
      {"infinite", TOutboxKind::PointsTotal, 0, inf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folder_);
    TOutboxEntry e = Entry(c.kind, c.what);
    e.Qty = static_cast<int>(c.qty.get<std::int64_t>());
    e.Amount = c.amount.get<double>();
    std::vector<TOutboxEntry> entries = {e};
    std::string why;
    EXPECT_EQ(TOutbox(folder_).Add(entries, &why) == 0, c.within) << why;
    // The same written under the key by hand, with what JSON cannot say as a big number.
    e.Qty = 1;
    e.Amount = 0;
    entries = {e};
    std::filesystem::remove_all(folder_);
    ASSERT_EQ(TOutbox(folder_).Add(entries), 0);
    nlohmann::json record = FirstRecord();
    record["entry"]["qty"] = c.qty;
    record["entry"]["amount"] =
        std::isfinite(c.amount.get<double>()) ? c.amount : nlohmann::json(1e300);
    WriteJournal(OutboxJournalLine(record.dump(), OutboxJournalKey()));
    const TOutboxContents read = ReadAfresh();
    EXPECT_EQ(read.Waiting.size(), c.within ? 1u : 0u);
    EXPECT_EQ(read.Damaged, c.within ? 0 : 1);
  }
  // A quantity that is not a whole number is not a quantity.
  std::vector<TOutboxEntry> entries = One("half");
  ASSERT_EQ(TOutbox(folder_ + "/half").Add(entries), 0);
  std::ifstream in(TOutbox(folder_ + "/half").JournalPath());
  std::string line;
  std::getline(in, line);
  nlohmann::json record = nlohmann::json::parse(line.substr(line.rfind(" {") + 1));
  record["entry"]["qty"] = 1.5;
  EXPECT_EQ(
      ReplayOutboxJournal(OutboxJournalLine(record.dump(), OutboxJournalKey()), OutboxJournalKey())
          .Damaged,
      1);
}

// Whether the service holds an entry cannot be told: it waits for the administrator, not for
// the sender, across restarts, until retried or discarded.
TEST_F(OutboxTest, AnEntryThatNeedsALookIsNeverSentUntilRetried) {
  std::vector<TOutboxEntry> entries = {One("looked at")[0], One("discarded")[0]};
  TOutbox outbox(folder_);
  ASSERT_EQ(outbox.Add(entries), 0);
  for (const TOutboxEntry& e : entries) {
    ASSERT_EQ(outbox.MarkNeedsLook(e.ID, "the points may have been applied"), 0);
  }
  for (const TOutboxContents& read : {outbox.Read(), ReadAfresh()}) {
    EXPECT_TRUE(read.Waiting.empty());
    EXPECT_TRUE(read.Refused.empty());
    ASSERT_EQ(read.NeedsLook.size(), 2u);
    EXPECT_EQ(read.NeedsLook[0].NeedsLookWhy, "the points may have been applied");
  }
  ASSERT_EQ(outbox.Retry(entries[0].ID), 0);
  ASSERT_EQ(outbox.Discard(entries[1].ID), 0);
  for (const TOutboxContents& read : {outbox.Read(), ReadAfresh()}) {
    ASSERT_EQ(read.Waiting.size(), 1u);
    EXPECT_EQ(read.Waiting[0].ID, entries[0].ID);
    EXPECT_FALSE(read.Waiting[0].NeedsLook);
    EXPECT_TRUE(read.NeedsLook.empty());
  }
}

// Another process holds the journal's lock (here a second open of the lock file, which excludes
// as another process does): every call returns within its bound, a change of the caller's own
// with a sentence and nothing kept, the sender's outcome kept in memory and written once the
// lock is free; reading an unchanged journal answers from memory.
TEST_F(OutboxTest, AnotherProcessHoldingTheLockNeverHoldsTheCaller) {
  TOutbox outbox(folder_);
  std::vector<TOutboxEntry> entries = {One("kept")[0], One("settled")[0]};
  ASSERT_EQ(outbox.Add(entries), 0);
  SetOutboxLockWaitMs(50);
  LockedFile other;
  ASSERT_EQ(other.TryOpen(outbox.LockPath()), 0);

  std::vector<TOutboxEntry> more = One("more");
  struct Case {
    const char* what;
    std::function<int(std::string&)> call;
  };
  const Case refused[] = {
      {"Add", [&](std::string& w) { return outbox.Add(more, &w); }},
      {"Retry", [&](std::string& w) { return outbox.Retry(entries[0].ID, &w); }},
      {"Discard", [&](std::string& w) { return outbox.Discard(entries[0].ID, &w); }},
      {"MarkAttempt", [&](std::string&) { return outbox.MarkAttempt(entries[0].ID, 1.0); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    std::string sentence;
    EXPECT_NE(c.call(sentence), 0);
    if (std::string(c.what) != "MarkAttempt") {
      EXPECT_NE(sentence.find("in use by another program"), std::string::npos) << sentence;
    }
  }
  EXPECT_NE(outbox.MarkSettled(entries[1].ID), 0);
  TOutboxContents read = outbox.Read();
  EXPECT_EQ(read.ReadError, "");
  ASSERT_EQ(read.Waiting.size(), 1u) << "the settled entry counts at once";
  EXPECT_EQ(read.Waiting[0].ID, entries[0].ID);
  EXPECT_EQ(read.Waiting[0].Attempts, 0);
  EXPECT_EQ(ReadAfresh().Waiting.size(), 2u) << "nothing is on the disk yet";

  other.Close();
  SetOutboxLockWaitMs(0);
  read = outbox.Read();
  EXPECT_EQ(read.Waiting.size(), 1u);
  EXPECT_EQ(ReadAfresh().Waiting.size(), 1u) << "the settled record was written at the next chance";
}

// The journal and its side files are the account's own, and so is a journal an earlier version
// made readable by every account.
TEST_F(OutboxTest, TheJournalsFilesAreTheAccountsOwn) {
  const mode_t old_mask = umask(0);
  ASSERT_TRUE(std::filesystem::create_directories(folder_));
  { std::ofstream(TOutbox(folder_).JournalPath()) << "1c291ca3 {\"op\":\"add\"}\n"; }
  ASSERT_EQ(chmod(TOutbox(folder_).JournalPath().c_str(), 0644), 0);
  std::vector<TOutboxEntry> entries = One("private");
  TOutbox outbox(folder_);
  ASSERT_EQ(outbox.Add(entries), 0);
  ASSERT_EQ(outbox.MarkSettled(entries[0].ID), 0);
  umask(old_mask);
  for (const std::string& path : {outbox.JournalPath(), outbox.LockPath(), outbox.DamagedPath()}) {
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
  }
  // The key that signs the lines is nowhere in the folder.
  const Bytes key = OutboxJournalKey();
  const std::string raw(key.begin(), key.end());
  for (const auto& file : std::filesystem::directory_iterator(folder_)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(text.find(raw), std::string::npos) << file.path();
  }
}

}  // namespace
}  // namespace kl
