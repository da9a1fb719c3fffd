// The outbox journal: what it keeps survives a reload field by field, a line torn or changed is
// told apart and the lines after it still read, and the journal starts afresh once nothing waits.
#include "foundation/outbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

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

// Two processes add at once: the lock keeps every line whole.
TEST_F(OutboxTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kPerProcess = 50;
  ASSERT_TRUE(std::filesystem::create_directories(folder_));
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
  const TOutboxContents read = TOutbox(folder_).Read();
  EXPECT_EQ(read.Damaged, 0);
  EXPECT_EQ(read.Waiting.size(), 2u * kPerProcess);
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

}  // namespace
}  // namespace kl
