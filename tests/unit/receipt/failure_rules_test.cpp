// How failed units are merged, consumed and shown, and the small lists built on them.
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "receipt/fb_batch_transaction.h"
#include "receipt/kelto_failure.h"

namespace kl {
namespace {

using F = TKeltoFailure;

// One failure in plain values, used both to add failures directly and to fill a batch in Seed.
struct FailureRow {
  F::TKeltoFailureType type;
  int code;
  const char* message;
  int qty;
};

// Type, code and units of every failure of a list, in order.
std::vector<std::tuple<F::TKeltoFailureType, int, int>> Contents(const TKeltoFailures& failures) {
  // The message is left out, since merging keeps the first one; tests that care about it check it
  // separately.
  std::vector<std::tuple<F::TKeltoFailureType, int, int>> rows;
  for (const TKeltoFailure* f : failures)
    rows.emplace_back(f->FailureType, f->ErrorCode, f->QtyFailed);
  return rows;
}

TEST(KeltoFailures, MergeOnlyWhatTheCodeDoesNotTellApart) {
  struct Case {
    const char* name;
    FailureRow first, second;
    size_t expected_count;
  };
  // For transaction and service statuses the code is part of the identity, so 205 and 210 make two
  // entries. For send and token errors the type alone decides, so codes 0 and 7 fall together.
  const Case cases[] = {
      {"send errors with different codes merge",
       {F::aoft_SendError, 0, "timed out", 1},
       {F::aoft_SendError, 7, "refused", 2},
       1},
      {"token errors merge", {F::aoft_TokenError, 0, "a", 1}, {F::aoft_TokenError, 250, "b", 1}, 1},
      {"transaction statuses 205 and 210 stay apart",
       {F::aoft_Transaction, 205, "x", 1},
       {F::aoft_Transaction, 210, "y", 1},
       2},
      {"the same transaction status merges",
       {F::aoft_Transaction, 205, "x", 1},
       {F::aoft_Transaction, 205, "y", 1},
       1},
      {"service statuses with different codes stay apart",
       {F::aoft_KeltoStatusError, 400, "x", 1},
       {F::aoft_KeltoStatusError, 560, "y", 1},
       2},
      {"different types stay apart",
       {F::aoft_SendError, 0, "x", 1},
       {F::aoft_ParseError, 0, "y", 1},
       2},
  };
  for (const auto& c : cases) {
    TKeltoFailures failures;
    failures.Add(c.first.type, c.first.code, c.first.message, c.first.qty);
    failures.Add(c.second.type, c.second.code, c.second.message, c.second.qty);
    // Has to stop the test on a mismatch, because the first failure is read through its pointer
    // below.
    ASSERT_EQ(static_cast<size_t>(failures.Count()), c.expected_count) << c.name;
    if (c.expected_count == 1) {
      // The first failure's message stands; only the units grow.
      EXPECT_EQ(failures.GetByIndex(0)->ErrorMsg, c.first.message) << c.name;
      EXPECT_EQ(failures.GetByIndex(0)->QtyFailed, c.first.qty + c.second.qty) << c.name;
    }
  }
}

TEST(KeltoFailures, LookupsFollowTheMergeRule) {
  TKeltoFailures failures;
  failures.Add(F::aoft_Transaction, 205, "a", 1);
  failures.Add(F::aoft_SendError, 3, "b", 1);
  EXPECT_EQ(failures.GetByFailureType(F::aoft_SendError)->ErrorMsg, "b");
  // No send error was recorded with code 99, but the code does not count for this type, so the one
  // with code 3 is found. For transactions it does count, and 210 does not find 205.
  EXPECT_EQ(failures.GetByFailureTypeAndErrorCode(F::aoft_SendError, 99)->ErrorMsg, "b");
  EXPECT_EQ(failures.GetByFailureTypeAndErrorCode(F::aoft_Transaction, 210), nullptr);
  EXPECT_EQ(failures.GetByFailureType(F::aoft_ParseError), nullptr);
  // Two failures are stored, so 2 is the first position past the end; it gives null, as a negative
  // position does.
  EXPECT_EQ(failures.GetByIndex(2), nullptr);
  EXPECT_EQ(failures.GetByIndex(-1), nullptr);
}

TEST(KeltoFailures, RequestOutcomesMapToFailureTypesAndTexts) {
  struct Case {
    TMainAPIStatus status;
    F::TKeltoFailureType type;
    const char* text;
  };
  // Success has no failure type of its own and falls to the same unknown type as an unknown
  // status.
  const Case cases[] = {
      {mas_SendError, F::aoft_SendError, "Error sending/receiving request"},
      {mas_KeltoStatusError, F::aoft_KeltoStatusError,
       "Kelto returned a status code that indicates an error"},
      {mas_KeltoStatusNotIntegerError, F::aoft_KeltoStatusNotIntegerError,
       "Kelto returned an status code that is not an integer"},
      {mas_NoKeltoStatusError, F::aoft_NoKeltoStatusError, "Kelto did not return a status code"},
      {mas_ParseError, F::aoft_ParseError, "Could not parse the information that Kelto returned"},
      {mas_TokenError, F::aoft_TokenError, "Token is invalid or has expired"},
      {mas_Success, F::aoft_Unknown, "Unknown"},
      {mas_Unknown, F::aoft_Unknown, "Unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FailureTypeFor(c.status), c.type) << c.status;
    // A failure without a message is shown by its type's text.
    EXPECT_EQ(TKeltoFailure(FailureTypeFor(c.status), 0, "", 1).DisplayText(), c.text);
  }
  EXPECT_STREQ(KeltoFailureTypeText(F::aoft_Transaction),
               "Kelto returned a status code for a transaction that indicates an error");
  EXPECT_STREQ(KeltoFailureTypeText(F::aoft_KeltoDiscountMissingFromReceipt),
               "Kelto discount missing from receipt");
  // A failure that has its own message shows that instead of the text of its type.
  EXPECT_EQ(TKeltoFailure(F::aoft_Transaction, 205, "Refused", 1).DisplayText(), "Refused");
}

// An aggregate for "UPC" built from failures added in order.
void Seed(TKeltoFailureAggregates& aggregates, const std::vector<FailureRow>& rows) {
  TKeltoBatchTransaction batch;
  batch.UPC = "UPC";
  for (const auto& r : rows) {
    // The batch carries its total apart from the list of failures, so both have to be filled in
    // step. The total must not stay 0, because a batch without failed units is ignored by
    // AddMergeFrom.
    batch.QtyFailed += r.qty;
    batch.Failures.Add(r.type, r.code, r.message, r.qty);
  }
  // Merges into an aggregate that already exists for the item code, so Seed can be called
  // repeatedly to build one up.
  aggregates.AddMergeFrom(batch);
}

TEST(FailureAggregates, DecrementConsumesTheLatestFailuresFirst) {
  struct Case {
    const char* name;
    std::vector<FailureRow> seed;
    std::string upc;
    int qty;
    // The part of the quantity that found no failed units to consume.
    int expected_return;
    int expected_left;                // failed units left for "UPC"; -1 when the aggregate is gone
    std::vector<int> expected_units;  // per remaining failure
  };
  // Three failed units in two failures; the one added last holds the single unit.
  const std::vector<FailureRow> three = {{F::aoft_SendError, 0, "a", 2},
                                         {F::aoft_Transaction, 205, "b", 1}};
  // Asking for 5 of 3 units consumes them all, returns 2 and removes the aggregate. Asking for 2
  // deletes the last failure with its 1 unit and takes the other from the first, which goes from 2
  // to 1. In the last case the final failure holds 4, so it shrinks to 2 and the one before it
  // keeps its 1. Zero and negative quantities come back unchanged.
  const Case cases[] = {
      {"more units than failed removes the aggregate", three, "UPC", 5, 2, -1, {}},
      {"exactly the failed units", three, "UPC", 3, 0, -1, {}},
      {"fewer units: the last failure goes first", three, "UPC", 2, 0, 1, {1}},
      {"one unit deletes the last failure", three, "UPC", 1, 0, 2, {2}},
      {"another item code is untouched", three, "OTHER", 2, 2, 3, {2, 1}},
      {"nothing to take back changes nothing", three, "UPC", 0, 0, 3, {2, 1}},
      {"a negative quantity never adds failed units", three, "UPC", -2, -2, 3, {2, 1}},
      {"a failure is only shrunk when it holds more",
       {{F::aoft_Transaction, 205, "b", 1}, {F::aoft_SendError, 0, "a", 4}},
       "UPC",
       2,
       0,
       3,
       {1, 2}},
  };
  for (const auto& c : cases) {
    TKeltoFailureAggregates aggregates;
    Seed(aggregates, c.seed);
    EXPECT_EQ(aggregates.DecrementFailure(c.upc, c.qty), c.expected_return) << c.name;
    TKeltoFailureAggregate* left = aggregates.GetByUPC("UPC");
    // With the aggregate gone there is nothing further to compare, and the pointer is null.
    if (c.expected_left < 0) {
      EXPECT_EQ(left, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(left, nullptr) << c.name;
    EXPECT_EQ(left->QtyFailed, c.expected_left) << c.name;
    std::vector<int> units;
    for (const TKeltoFailure* f : left->Failures) units.push_back(f->QtyFailed);
    EXPECT_EQ(units, c.expected_units) << c.name;
  }
}

TEST(FailureAggregates, MergingKeepsOneAggregatePerItemCode) {
  TKeltoFailureAggregates aggregates;
  Seed(aggregates, {{F::aoft_Transaction, 205, "first", 1}});
  // Status 205 joins the failure already there, while 210 gets its own entry in the same
  // aggregate.
  Seed(aggregates, {{F::aoft_Transaction, 205, "second", 2}, {F::aoft_Transaction, 210, "c", 1}});
  // Added without an error code, which is stored as 0.
  aggregates.Add("UPC", 2, F::aoft_SendError);
  aggregates.Add("UPC", 0, F::aoft_ParseError);  // no units: nothing recorded
  TKeltoBatchTransaction clean;                  // a batch without failed units adds nothing
  clean.UPC = "CLEAN";
  aggregates.AddMergeFrom(clean);
  aggregates.Add("upc", 1, F::aoft_TokenError);  // item codes compare exactly

  // Just "UPC" and "upc" exist; the call with no units and the clean batch left no trace.
  ASSERT_EQ(aggregates.Count(), 2);
  TKeltoFailureAggregate* upc = aggregates.GetByUPC("UPC");
  // The sum over both ways of adding: 1 from the first batch, 3 from the second and 2 from the
  // direct call.
  EXPECT_EQ(upc->QtyFailed, 6);
  using Row = std::tuple<F::TKeltoFailureType, int, int>;
  EXPECT_EQ(Contents(upc->Failures), (std::vector<Row>{{F::aoft_Transaction, 205, 3},
                                                       {F::aoft_Transaction, 210, 1},
                                                       {F::aoft_SendError, 0, 2}}));
  EXPECT_EQ(upc->Failures.GetByIndex(0)->ErrorMsg, "first");
  EXPECT_EQ(aggregates.GetByUPC("upc")->QtyFailed, 1);
}

TEST(NeededPrograms, SortedAndEachOnceIgnoringCase) {
  TNeededPrograms programs;
  for (const char* id : {"FB2", "fb1", "FB10", "FB1", "fb2"}) programs.Add(id);
  // The order is that of text and not of numbers, so FB10 comes before FB2. Of two spellings the
  // one added first stays: fb1 came before FB1, and FB2 before fb2.
  EXPECT_EQ(std::vector<std::string>(programs.begin(), programs.end()),
            (std::vector<std::string>{"fb1", "FB10", "FB2"}));
  EXPECT_TRUE(programs.Contains("Fb10"));
  programs.Clear();
  EXPECT_EQ(programs.Count(), 0);
}

TEST(FreqBuyerActivityLog, NumbersRestartAfterClearAndBatchesGroupByProgram) {
  TKeltoFreqBuyerTransactions log;
  EXPECT_EQ(log.GetNextBatchID(), 1);
  EXPECT_EQ(log.GetNextBatchID(), 2);
  // Batch and transaction numbers run separately, so two batch numbers already drawn do not move
  // this one from 1.
  EXPECT_EQ(log.GetNextTransID(), 1);
  log.Clear();
  EXPECT_EQ(log.GetNextBatchID(), 1);
  EXPECT_EQ(log.GetNextTransID(), 1);

  // The log entries point at these purchases and do not copy them, so the variables have to live
  // for as long as an entry's purchase is used.
  TKeltoFreqBuyerKeltoPurchase a, b, c;
  a.ProgramID = "FB1";
  b.ProgramID = "FB2";
  c.ProgramID = "fb1";
  TKeltoFreqBuyerBatchTransaction batch;
  for (auto* p : {&a, &b, &c}) {
    // The log takes over the new entry and returns the pointer that the batch then refers to. The
    // transaction number is drawn before Add runs, as part of building its argument.
    batch.AddTransaction(
        log.Add(new TKeltoFreqBuyerTransaction{1, log.GetNextTransID(), kFreqBuyerActionAdded, p}));
  }
  ASSERT_EQ(batch.Transactions.Count(), 3);
  // FB1 and fb1 fall into one group, which keeps the spelling it saw first, so three transactions
  // make two groups.
  ASSERT_EQ(batch.ProgramTransactions.Count(), 2);
  EXPECT_EQ(batch.ProgramTransactions.GetByIndex(0)->ProgramID, "FB1");
  EXPECT_EQ(batch.ProgramTransactions.GetByIndex(0)->Transactions.Count(), 2);
  EXPECT_EQ(
      batch.ProgramTransactions.GetByProgram("fb2")->Transactions.GetByIndex(0)->KeltoPurchase, &b);
  // Empties the batch's own list and its program groups, while the entries they referred to stay
  // in the log.
  batch.Clear();
  EXPECT_EQ(batch.Transactions.Count(), 0);
  EXPECT_EQ(batch.ProgramTransactions.Count(), 0);
  EXPECT_EQ(log.Count(), 3);  // the log, not the batch, owns the entries
}

}  // namespace
}  // namespace kl
