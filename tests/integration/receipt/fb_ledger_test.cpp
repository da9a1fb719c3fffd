// The frequent buyer ledger posting and taking back punches on loyalty-sim: what the service
// ends up holding must always match what the ledger books, failures included.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "foundation/date_time.h"
#include "receipt/fb_purchases.h"
#include "receipt_sim_fixture.h"

namespace kl::receipt_it {
namespace {

// The catalogue's view of an item, as the ledger reads it.
struct Item {
  std::string ItemCode, ItemDescription;
};
const Item kDogFood{"012345678905", "Acme Dog Food 5lb"};
constexpr std::int64_t kAlice = 1001;  // no cards yet

class FreqBuyerLedgerTest : public ReceiptSimTest {
 protected:
  void SetUp() override {
    ReceiptSimTest::SetUp();
    ledger.Initialize(&settings);
  }

  // "Action:service id" of every log entry of the last batch, in order.
  std::vector<std::string> LastBatchLog() const {
    std::vector<std::string> lines;
    for (const TKeltoFreqBuyerTransaction* t : ledger.LastBatchTransaction()->Transactions) {
      lines.push_back(t->Action + ":" + t->KeltoPurchase->KeltoTransactionID);
    }
    return lines;
  }

  // The service ids the ledger books under a POS transaction; empty when it books none.
  std::vector<std::string> Booked(const std::string& pos_transaction_id) const {
    std::vector<std::string> ids;
    if (auto* pos = ledger.POSPurchases().GetByPOSTransID(pos_transaction_id)) {
      for (const TKeltoFreqBuyerKeltoPurchase* p : pos->KeltoPurchases) {
        ids.push_back(p->KeltoTransactionID);
      }
    }
    return ids;
  }

  bool Remove(int qty) { return ledger.RemoveFreqBuyerPurchase(kAlice, kDogFood, qty, error); }

  TKeltoFreqBuyerPurchases ledger;
  std::string error;
};

TEST_F(FreqBuyerLedgerTest, PostsPunchesAndTakesThemBackByPunchAndByPOSTransaction) {
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-A", kDogFood, 3));
  const std::vector<std::string> a = PunchesOn("001-4321-A");
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(Booked("001-4321-A"), a);
  const TKeltoFreqBuyerBatchTransaction* batch = ledger.LastBatchTransaction();
  EXPECT_EQ(batch->BatchID, 1);
  EXPECT_EQ(batch->UPC, kDogFood.ItemCode);
  EXPECT_EQ(batch->QtyFailed, 0);
  EXPECT_EQ(LastBatchLog(),
            (std::vector<std::string>{"Added:" + a[0], "Added:" + a[1], "Added:" + a[2]}));
  EXPECT_EQ(batch->Transactions.GetByIndex(0)->TransID, 1);
  ASSERT_EQ(batch->ProgramTransactions.Count(), 1);
  EXPECT_EQ(batch->ProgramTransactions.GetByIndex(0)->ProgramID, "FB1");
  const TKeltoFreqBuyerKeltoPurchase* last = ledger.KeltoPurchases().GetByIndex(2);
  EXPECT_EQ(last->TransactionCount, 3);
  EXPECT_EQ(last->ItemDesc, kDogFood.ItemDescription);
  EXPECT_EQ(last->PurchaseDate, std::floor(Now()));

  // Fewer than the POS transaction holds: the latest punches, one request each.
  long before = RequestsOf("removeTransaction");
  ASSERT_TRUE(Remove(2)) << error;
  EXPECT_EQ(RequestsOf("removeTransaction") - before, 2);
  EXPECT_EQ(LastBatchLog(), (std::vector<std::string>{"Removed:" + a[2], "Removed:" + a[1]}));
  EXPECT_EQ(PunchesOn("001-4321-A"), std::vector<std::string>{a[0]});
  EXPECT_EQ(Booked("001-4321-A"), std::vector<std::string>{a[0]});

  // As many as a POS transaction holds, or more: the whole transaction with one request,
  // walking from the latest POS transaction back.
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-B", kDogFood, 2));
  const std::vector<std::string> b = PunchesOn("001-4321-B");
  before = RequestsOf("removeTransaction");
  ASSERT_TRUE(Remove(5)) << error;
  EXPECT_EQ(RequestsOf("removeTransaction") - before, 2);
  EXPECT_EQ(LastBatchLog(),
            (std::vector<std::string>{"Removed:" + b[1], "Removed:" + b[0], "Removed:" + a[0]}));
  EXPECT_TRUE(PunchesOn("001-4321-A").empty());
  EXPECT_TRUE(PunchesOn("001-4321-B").empty());
  EXPECT_EQ(ledger.POSPurchases().Count(), 0);
  EXPECT_EQ(ledger.UPCPurchases().Count(), 0);
  // The records stay for the log entries that refer to them.
  EXPECT_EQ(ledger.KeltoPurchases().Count(), 5);

  ledger.Clear();
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-C", kDogFood, 1));
  EXPECT_EQ(ledger.LastBatchTransaction()->BatchID, 1);
  EXPECT_EQ(ledger.LastBatchTransaction()->Transactions.GetByIndex(0)->TransID, 1);
}

TEST_F(FreqBuyerLedgerTest, RemovingAnItemNeverPostedFailsWithAnEmptyBatch) {
  EXPECT_FALSE(Remove(1));
  ASSERT_NE(ledger.LastBatchTransaction(), nullptr);
  EXPECT_EQ(ledger.LastBatchTransaction()->Transactions.Count(), 0);
  EXPECT_EQ(RequestsOf("removeTransaction"), 0);
}

TEST_F(FreqBuyerLedgerTest, APunchTheServiceRefusesIsOneFailedUnitAndTheOthersStand) {
  Fault({{"resource", "addTransaction"},
         {"kind", "element_status"},
         {"statuses", {100, 100, 205}},
         {"times", 1}});
  EXPECT_FALSE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-A", kDogFood, 3));
  const std::vector<std::string> posted = PunchesOn("001-4321-A");
  EXPECT_EQ(posted.size(), 2u);
  EXPECT_EQ(Booked("001-4321-A"), posted);
  EXPECT_EQ(ledger.POSPurchases().Count(), 1);
  const TKeltoFreqBuyerBatchTransaction* batch = ledger.LastBatchTransaction();
  EXPECT_EQ(batch->QtyFailed, 1);
  EXPECT_EQ(batch->Transactions.Count(), 2);
  ASSERT_EQ(batch->Failures.Count(), 1);
  EXPECT_EQ(batch->Failures.GetByIndex(0)->FailureType, TKeltoFailure::aoft_Transaction);
  EXPECT_EQ(batch->Failures.GetByIndex(0)->ErrorCode, 205);
  EXPECT_EQ(batch->Failures.GetByIndex(0)->QtyFailed, 1);
  const auto reply = ledger.APIWrapper().KeltoFreqBuyerAPI()->TransactionsArray();
  ASSERT_EQ(reply.size(), 3u);
  EXPECT_EQ(batch->Failures.GetByIndex(0)->ErrorMsg, reply[2].TransactionStatusMessage);
}

// A request the service refused books every unit as failed and leaves nothing on the service.
TEST_F(FreqBuyerLedgerTest, ARefusedPostingBooksEveryUnitAsFailed) {
  Fault({{"resource", "addTransaction"}, {"kind", "status"}, {"status", 400}, {"times", 1}});
  EXPECT_FALSE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-A", kDogFood, 2));
  const TKeltoFreqBuyerBatchTransaction* batch = ledger.LastBatchTransaction();
  EXPECT_EQ(batch->QtyFailed, 2);
  ASSERT_EQ(batch->Failures.Count(), 1);
  const TKeltoFailure* failure = batch->Failures.GetByIndex(0);
  EXPECT_EQ(failure->FailureType, TKeltoFailure::aoft_KeltoStatusError);
  EXPECT_EQ(failure->ErrorCode, 400);
  EXPECT_EQ(failure->ErrorMsg, "Incomplete Request");
  EXPECT_EQ(ledger.POSPurchases().Count(), 0);
  EXPECT_TRUE(PunchesOn("001-4321-A").empty());
  EXPECT_EQ(RequestsOf("addTransaction"), 1);
}

// A posting whose outcome is unknown is settled by the same POS transaction id, never by a new
// one: posted now, or answered as already there (then the ledger holds the units unconfirmed
// until the customer's status names their punches). When no answer comes at all, the units stay
// unconfirmed; nothing is booked as failed, since the service may hold them.
TEST_F(FreqBuyerLedgerTest, AnUnknownOutcomeIsSettledUnderTheSameIdentifier) {
  struct Case {
    Json fault;
    bool posted;
    int booked;       // punches with their service ids
    int unconfirmed;  // units the service may hold without having said so
    int on_service;
  };
  const Case cases[] = {
      {{{"kind", "drop"}}, true, 2, 0, 2},
      {{{"kind", "http_status"}, {"status", 503}}, true, 2, 0, 2},
      {{{"kind", "drop"}, {"after_processing", true}}, true, 0, 2, 2},
      {{{"kind", "malformed_json"}, {"after_processing", true}}, true, 0, 2, 2},
      {{{"kind", "no_return_data"}}, true, 0, 2, 2},
      {{{"kind", "drop"}, {"times", 2}}, false, 0, 2, 0},
      {{{"kind", "http_status"}, {"status", 500}, {"after_processing", true}, {"times", 2}},
       false,
       0,
       2,
       2},
  };
  for (const auto& c : cases) {
    Reset();
    ledger.Initialize(&settings);
    Json rule = c.fault;
    rule["resource"] = "addTransaction";
    if (!rule.contains("times")) rule["times"] = 1;
    Fault(rule);
    EXPECT_EQ(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-A", kDogFood, 2), c.posted)
        << rule.dump();
    const TKeltoFreqBuyerBatchTransaction* batch = ledger.LastBatchTransaction();
    EXPECT_EQ(batch->QtyFailed, 0) << rule.dump();
    EXPECT_EQ(Booked("001-4321-A").size(), static_cast<size_t>(c.booked)) << rule.dump();
    EXPECT_EQ(ledger.UnconfirmedUnits(), c.unconfirmed) << rule.dump();
    EXPECT_EQ(PunchesOn("001-4321-A").size(), static_cast<size_t>(c.on_service)) << rule.dump();
    EXPECT_EQ(RequestsOf("addTransaction"), 2) << rule.dump();
    EXPECT_EQ(RequestsOf("removeTransaction"), 0) << rule.dump();

    // Whatever the service holds under the identifier, a take-back leaves it holding nothing.
    ASSERT_TRUE(Remove(2)) << rule.dump() << ": " << error;
    EXPECT_TRUE(PunchesOn("001-4321-A").empty()) << rule.dump();
    EXPECT_EQ(ledger.POSPurchases().Count() + ledger.UnconfirmedUnits(), 0) << rule.dump();
  }
}

// Unconfirmed units are posted again at save under their own identifier: the service ends up
// holding each once, whether the first attempt reached it or not.
TEST_F(FreqBuyerLedgerTest, UnconfirmedUnitsAreSettledOnceAtSave) {
  for (const bool reached : {false, true}) {
    SCOPED_TRACE(reached ? "the first attempt reached the service" : "nothing reached it");
    Reset();
    ledger.Initialize(&settings);
    Json rule = {{"resource", "addTransaction"}, {"kind", "drop"}, {"times", 2}};
    if (reached) rule["after_processing"] = true;
    Fault(rule);
    EXPECT_FALSE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-A", kDogFood, 3));
    ASSERT_EQ(ledger.UnconfirmedUnits(), 3);
    std::string settle_error;
    ASSERT_TRUE(ledger.SettleUnconfirmed(kAlice, settle_error)) << settle_error;
    EXPECT_EQ(ledger.UnconfirmedUnits(), 0);
    EXPECT_EQ(PunchesOn("001-4321-A").size(), 3u);
  }
}

TEST_F(FreqBuyerLedgerTest, RemovalsTheServiceRefusesStayBooked) {
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-A", kDogFood, 3));
  const std::vector<std::string> a = PunchesOn("001-4321-A");

  // The whole POS transaction, one of its punches refused.
  Fault({{"resource", "removeTransaction"},
         {"kind", "element_status"},
         {"statuses", {100, 205, 100}},
         {"times", 1}});
  EXPECT_FALSE(Remove(3));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(PunchesOn("001-4321-A"), std::vector<std::string>{a[1]});
  EXPECT_EQ(Booked("001-4321-A"), std::vector<std::string>{a[1]});
  EXPECT_EQ(LastBatchLog(), (std::vector<std::string>{"Removed:" + a[0], "Removed:" + a[2]}));

  // Punch by punch: the walk stops at the first punch not taken back.
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-B", kDogFood, 3));
  const std::vector<std::string> b = PunchesOn("001-4321-B");
  Fault({{"resource", "removeTransaction"}, {"kind", "status"}, {"status", 600}, {"times", 1}});
  long before = RequestsOf("removeTransaction");
  error.clear();
  EXPECT_FALSE(Remove(2));
  EXPECT_EQ(error, "Cannot Delete Card has been redeemed");
  EXPECT_EQ(RequestsOf("removeTransaction") - before, 1);
  EXPECT_EQ(PunchesOn("001-4321-B"), b);
  EXPECT_EQ(Booked("001-4321-B"), b);
  EXPECT_TRUE(LastBatchLog().empty());
}

// While the service is not reachable a take-back that cannot go out is owed, not failed: its
// POS transaction goes to the caller for the outbox and its units leave the books, so that no
// save posts them as bought. The units of a lowered line that stay are booked again under a new
// identifier, never sent; units never sent leave without a request. Without a list to owe to,
// the failure stays booked as before.
TEST_F(FreqBuyerLedgerTest, TakeBacksTheServiceCannotBeAskedForAreOwed) {
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-A", kDogFood, 2));
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-B", kDogFood, 1));
  const std::vector<std::string> a = PunchesOn("001-4321-A");
  Unreachable();
  EXPECT_FALSE(Remove(1));  // B, with nowhere to owe it
  EXPECT_EQ(Booked("001-4321-B"), PunchesOn("001-4321-B"));
  EXPECT_FALSE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-C", kDogFood, 1));
  EXPECT_EQ(ledger.HoldingFor(kDogFood.ItemCode), TLedgerHolding::Confirmed);

  TOwedTakeBacks owed;
  owed.NewPOSTransID = [] { return std::string("001-4321-D"); };
  // C never went out; B is owed whole.
  ASSERT_TRUE(ledger.RemoveFreqBuyerPurchase(kAlice, kDogFood, 2, error, &owed)) << error;
  EXPECT_EQ(owed.POSTransIDs, std::vector<std::string>{"001-4321-B"});
  EXPECT_TRUE(error.empty());
  // One of A's two units: A is owed, the unit that stays is booked under D.
  ASSERT_TRUE(ledger.RemoveFreqBuyerPurchase(kAlice, kDogFood, 1, error, &owed)) << error;
  EXPECT_EQ(owed.POSTransIDs, (std::vector<std::string>{"001-4321-B", "001-4321-A"}));
  EXPECT_EQ(LastBatchLog(), (std::vector<std::string>{"Removed:" + a[1], "Removed:" + a[0]}));
  EXPECT_TRUE(Booked("001-4321-A").empty());
  const TKeltoFreqBuyerPOSPurchase* kept = ledger.POSPurchases().GetByPOSTransID("001-4321-D");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->UnconfirmedUnits, 1);
  EXPECT_TRUE(kept->NeverSent);
  EXPECT_EQ(ledger.POSPurchases().Count(), 1);
  EXPECT_EQ(ledger.HoldingFor(kDogFood.ItemCode), TLedgerHolding::Nothing);
  EXPECT_EQ(RequestsOf("removeTransaction"), 0);
  // The service holds what the outbox is to take back.
  EXPECT_EQ(PunchesOn("001-4321-A"), a);
  EXPECT_EQ(PunchesOn("001-4321-B").size(), 1u);
  EXPECT_TRUE(PunchesOn("001-4321-C").empty());
}

TEST_F(FreqBuyerLedgerTest, TakingBackEverythingCanBeRetriedAfterAFailure) {
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-A", kDogFood, 1));
  ASSERT_TRUE(ledger.AddFreqBuyerPurchase(kAlice, "001-4321-B", kDogFood, 2));
  const std::vector<std::string> a = PunchesOn("001-4321-A");
  const std::vector<std::string> b = PunchesOn("001-4321-B");

  Fault({{"resource", "removeTransaction"},
         {"kind", "status"},
         {"status", 400},
         {"skip", 1},
         {"times", 1}});
  EXPECT_EQ(ledger.RemoveAllFreqBuyerPurchases(kAlice, error), nullptr);
  EXPECT_EQ(error, "Incomplete Request");
  EXPECT_TRUE(PunchesOn("001-4321-A").empty());
  EXPECT_TRUE(Booked("001-4321-A").empty());  // taken back: not asked for again
  EXPECT_EQ(Booked("001-4321-B"), b);

  long before = RequestsOf("removeTransaction");
  TKeltoFreqBuyerBatchTransaction* batch = ledger.RemoveAllFreqBuyerPurchases(kAlice, error);
  ASSERT_NE(batch, nullptr) << error;
  EXPECT_TRUE(error.empty());
  EXPECT_EQ(RequestsOf("removeTransaction") - before, 1);
  ASSERT_EQ(batch->Transactions.Count(), 2);
  EXPECT_EQ(batch->Transactions.GetByIndex(0)->KeltoPurchase->KeltoTransactionID, b[0]);
  EXPECT_EQ(batch->Transactions.GetByIndex(1)->Action, "Removed");
  EXPECT_TRUE(PunchesOn("001-4321-B").empty());
  EXPECT_EQ(ledger.POSPurchases().Count(), 0);
  EXPECT_EQ(ledger.UPCPurchases().Count(), 0);
}

}  // namespace
}  // namespace kl::receipt_it
