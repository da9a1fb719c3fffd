// The outbox's sender on its background sequence, against loyalty-sim.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "foundation/outbox.h"
#include "platform/locked_file.h"
#include "platform/whole_file.h"
#include "receipt/outbox_sender.h"
#include "receipt/outbox_stores.h"
#include "receipt/points_evidence.h"
#include "receipt_sim_fixture.h"
#include "support/captured_log.h"

namespace kl::receipt_it {
namespace {

using namespace std::chrono_literals;

constexpr std::int64_t kBob = 1002;
constexpr std::int64_t kAlice = 1001;

class OutboxSenderTest : public ReceiptSimTest {
 protected:
  static TOutboxEntry KeptFor(TOutboxKind kind, std::int64_t customer,
                              const std::string& pos_transaction_id) {
    TOutboxEntry entry;
    entry.Kind = kind;
    entry.Store = "001";
    entry.BaseURL = APISettingsFrom(StoreSettings()).APIBaseURL;
    entry.CustomerID = customer;
    entry.Description = pos_transaction_id;
    entry.POSTransID = pos_transaction_id;
    entry.Qty = 1;
    if (kind == TOutboxKind::OffersPurchase) {
      entry.ItemCode = "4006381333931";  // OF-REB
    } else {
      entry.ItemCode = "012345678912";  // FB1
    }
    return entry;
  }
  // A punch kept for store 001, as a save in an outage keeps it.
  static TOutboxEntry KeptPunch(const std::string& pos_transaction_id,
                                std::int64_t customer = kBob) {
    return KeptFor(TOutboxKind::FreqBuyerPurchase, customer, pos_transaction_id);
  }

  // Until the waiting entry has been attempted `times` times; false when time ran out.
  static bool WaitForAttempts(int times) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      const TOutboxContents contents = WorkstationOutbox().Read();
      if (!contents.Waiting.empty() && contents.Waiting.front().Attempts >= times) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Until none of the entries named waits any more; false when time ran out.
  static bool WaitUntilGone(const std::vector<std::string>& ids) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      const TOutboxContents contents = WorkstationOutbox().Read();
      const bool any = std::any_of(contents.Waiting.begin(), contents.Waiting.end(),
                                   [&ids](const TOutboxEntry& e) {
                                     return std::find(ids.begin(), ids.end(), e.ID) != ids.end();
                                   });
      if (!any) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // What the outbox holds of each entry, by its POS transaction: "tried" or "not tried" (it
  // waits), "refused", or "gone".
  static std::map<std::string, std::string> Fates(const std::vector<TOutboxEntry>& entries) {
    std::map<std::string, std::string> fates;
    for (const TOutboxEntry& e : entries) fates[e.POSTransID] = "gone";
    const TOutboxContents contents = WorkstationOutbox().Read();
    for (const TOutboxEntry& e : contents.Waiting) {
      fates[e.POSTransID] = e.Attempts > 0 ? "tried" : "not tried";
    }
    for (const TOutboxEntry& e : contents.Refused) fates[e.POSTransID] = "refused";
    return fates;
  }

  // A line kept while its programs could not be looked up: 2 units of Sunny Treats Chews, which
  // buy into FB2 and into OF-ANY.
  static TOutboxEntry KeptLine(const std::string& pos_transaction_id) {
    TOutboxEntry entry;
    entry.Kind = TOutboxKind::ItemPurchase;
    entry.Store = "001";
    entry.BaseURL = APISettingsFrom(StoreSettings()).APIBaseURL;
    entry.CustomerID = kAlice;
    entry.Description = "2 unit(s) of UPC 0725272730706";
    entry.ItemCode = "0725272730706";
    entry.Qty = 2;
    entry.POSTransID = pos_transaction_id;
    entry.FreqBuyer = true;
    entry.Offers = true;
    return entry;
  }

  std::vector<std::string> OfferUnitsOn(const std::string& pos_transaction_id) {
    std::vector<std::string> ids;
    const Json state = Control("GET", "/state");
    for (const Json& unit : state["offer_units"]) {
      if (unit["transaction_id"] == pos_transaction_id) ids.push_back(unit["kelto_transaction_id"]);
    }
    return ids;
  }
};

// Settings that cannot sign in (the password of another workstation's settings key reads
// empty) make the send raise where the request is prepared. The till lives: the failure is
// logged with the entry, tried again, and the entry goes out once the store can sign in.
TEST_F(OutboxSenderTest, ASendThatRaisesIsLoggedAndTriedAgainAndTheHostLives) {
  test::CapturedLog log;
  std::vector<TOutboxEntry> entries{KeptPunch("throw-1")};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  TOutboxSender::Instance().KnowStore("001", StoreSettings("store001", ""));
  ASSERT_TRUE(WaitForAttempts(2)) << "the send was not tried again";
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(RequestsOf("addTransaction"), 0);
  EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
    return line.find("could not send") != std::string::npos &&
           line.find("Invalid or missing API Connection settings") != std::string::npos;
  }));

  TOutboxSender::Instance().KnowStore("001", StoreSettings());
  EXPECT_TRUE(WaitForOutbox());
  // The sender logs what it sent: it stops before the test's log goes.
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(RequestsOf("addTransaction"), 1);
  EXPECT_EQ(PunchesOn("throw-1").size(), 1u);
}

// An attempt goes out only once it is on the disk: while another program holds the journal the
// sender sends nothing (after a crash an unrecorded attempt would be sent again as if it never
// had), and once the journal is free the entry goes, once.
TEST_F(OutboxSenderTest, AnAttemptThatCannotBeRecordedIsNotSent) {
  test::CapturedLog log;
  std::vector<TOutboxEntry> entries{KeptPunch("unrecorded-1")};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  SetOutboxLockWaitMs(50);
  LockedFile other;
  ASSERT_EQ(other.TryOpen(WorkstationOutbox().LockPath()), 0);
  TOutboxSender::Instance().KnowStore("001", StoreSettings());
  const auto refused_to_send = [&log] {
    const std::vector<std::string> lines = log.Lines();
    return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("could not send") != std::string::npos &&
             line.find("could not be recorded") != std::string::npos;
    });
  };
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!refused_to_send() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(refused_to_send()) << "the sender never tried";
  EXPECT_EQ(RequestsOf("addTransaction"), 0);

  other.Close();
  SetOutboxLockWaitMs(0);
  TOutboxSender::Instance().Wake();
  EXPECT_TRUE(WaitForOutbox());
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(RequestsOf("addTransaction"), 1);
  EXPECT_EQ(PunchesOn("unrecorded-1").size(), 1u);
}

// Bob's requests meet a lasting fault; Alice's entries, saved between his, go out all the same.
// Bob's first entry is tried again and again, his later one not at all until the first went:
// his own entries keep their order.
struct CustomerFaultCase {
  const char* name;
  Json fault;
  // After the first entries of Alice went, by POS transaction.
  std::map<std::string, std::string> while_faulted;
};

class OutboxSenderCustomerOrder : public OutboxSenderTest,
                                  public ::testing::WithParamInterface<CustomerFaultCase> {};

TEST_P(OutboxSenderCustomerOrder, OneCustomersFaultHoldsOnlyHerOwnLaterEntries) {
  const CustomerFaultCase& c = GetParam();
  Fault(c.fault);
  std::vector<TOutboxEntry> entries{KeptPunch("bob-1"), KeptPunch("alice-1", kAlice),
                                    KeptPunch("bob-2"),
                                    KeptFor(TOutboxKind::OffersPurchase, kAlice, "alice-2-1")};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  TOutboxSender::Instance().KnowStore("001", StoreSettings());
  TOutboxSender::Instance().Wake();
  ASSERT_TRUE(WaitUntilGone({entries[1].ID, entries[3].ID})) << "Alice's entries were held";
  ASSERT_TRUE(WaitForAttempts(2)) << "Bob's first entry was not tried again: "
                                  << ::testing::PrintToString(Fates(entries));
  EXPECT_EQ(Fates(entries), c.while_faulted);
  EXPECT_EQ(PunchesOn("alice-1").size(), 1u);
  EXPECT_EQ(OfferUnitsOn("alice-2-1").size(), 1u);
  EXPECT_TRUE(PunchesOn("bob-2").empty());

  Control("POST", "/faults/clear");
  ASSERT_TRUE(WaitForOutbox());
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  const std::vector<std::string> first = PunchesOn("bob-1");
  const std::vector<std::string> second = PunchesOn("bob-2");
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  // The service numbers its punches as they come.
  EXPECT_LT(first.front(), second.front());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, OutboxSenderCustomerOrder,
    ::testing::Values(CustomerFaultCase{"ServerErrorOnHerRequests",
                                        {{"kind", "http_status"},
                                         {"status", 500},
                                         {"match", {{"customerID", 1002}}}},
                                        {{"bob-1", "tried"},
                                         {"alice-1", "gone"},
                                         {"bob-2", "not tried"},
                                         {"alice-2-1", "gone"}}},
                      CustomerFaultCase{"NoReplyToHerRequests",
                                        {{"kind", "drop"}, {"match", {{"customerID", 1002}}}},
                                        {{"bob-1", "tried"},
                                         {"alice-1", "gone"},
                                         {"bob-2", "not tried"},
                                         {"alice-2-1", "gone"}}}),
    [](const ::testing::TestParamInfo<CustomerFaultCase>& info) { return info.param.name; });

// After a restart no receipt of store 002 need open for its entries to go: the sender names the
// stores whose settings the host's thread is to load, each once. Before its first pass it has
// only the stores file a sender of an earlier process left, whose list is bounded; after it, the
// stores it found waiting. What was sent leaves the file without the store.
TEST_F(OutboxSenderTest, NamesEveryStoreWithEntriesWaitingForItsSettingsToBeLoaded) {
  TOutboxSender& sender = TOutboxSender::Instance();
  sender.Reset();
  const std::string path = OutboxStoresPath(WorkstationOutbox());
  ASSERT_TRUE(
      ReplaceWholeFile(path, R"({"stores": ["003", 7, "", ")" + std::string(40, '9') + R"("]})"));
  TOutboxEntry entry = KeptPunch("store-2-1", kAlice);
  entry.Store = "002";
  std::vector<TOutboxEntry> entries{entry};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);

  std::vector<std::string> named = sender.StoresToLoad();
  sender.WaitUntilIdle();
  for (const std::string& store : sender.StoresToLoad()) named.push_back(store);
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<std::string>{"002", "003"}));
  EXPECT_TRUE(sender.StoresToLoad().empty()) << "a store was named twice";
  EXPECT_EQ(ReadOutboxStores(path), (std::set<std::string>{"002"}));
  sender.LoadAgain("002");
  EXPECT_EQ(sender.StoresToLoad(), (std::vector<std::string>{"002"}));

  sender.KnowStore("002", StoreSettings("store002", "Demo002!"));
  ASSERT_TRUE(WaitForOutbox());
  sender.WaitUntilIdle();
  sender.Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(PunchesOn("store-2-1").size(), 1u);
  EXPECT_TRUE(ReadOutboxStores(path).empty());
}

struct KeptLineCase {
  const char* name;
  Json fault;  // null: none
  // What the service holds afterwards: punches of the line, and per offer unit.
  size_t punches;
  std::vector<size_t> units;
  // The parts refused, by POS transaction; the others were sent.
  std::vector<std::string> refused;
};

class OutboxSenderKeptLine : public OutboxSenderTest,
                             public ::testing::WithParamInterface<KeptLineCase> {};

// A part the service refuses never holds back another program's part; retried, it is the only
// thing sent again, and what it holds then is what went.
TEST_P(OutboxSenderKeptLine, GoesProgramByProgramAndUnitByUnit) {
  const KeptLineCase& c = GetParam();
  if (!c.fault.is_null()) Fault(c.fault);
  std::vector<TOutboxEntry> entries{KeptLine("line-1")};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  TOutboxSender::Instance().KnowStore("001", StoreSettings());
  TOutboxSender::Instance().Wake();
  ASSERT_TRUE(WaitForOutbox());
  TOutboxSender::Instance().WaitUntilIdle();
  EXPECT_EQ(PunchesOn("line-1").size(), c.punches);
  std::vector<size_t> units;
  for (const char* unit : {"line-1-1", "line-1-2"}) units.push_back(OfferUnitsOn(unit).size());
  EXPECT_EQ(units, c.units);
  const TOutboxContents contents = WorkstationOutbox().Read();
  std::vector<std::string> refused;
  for (const TOutboxEntry& e : contents.Refused) refused.push_back(e.POSTransID);
  EXPECT_EQ(refused, c.refused);
  if (refused.empty()) return;

  Control("POST", "/faults/clear");
  const long punches_sent = RequestsOf("addTransaction");
  const long units_sent = RequestsOf("addOfferTransaction");
  ASSERT_EQ(WorkstationOutbox().Retry(contents.Refused.front().ID), 0);
  TOutboxSender::Instance().Wake();
  ASSERT_TRUE(WaitForOutbox());
  TOutboxSender::Instance().WaitUntilIdle();
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_TRUE(WorkstationOutbox().Read().Refused.empty());
  const bool punch_retried = contents.Refused.front().Kind == TOutboxKind::FreqBuyerPurchase;
  EXPECT_EQ(RequestsOf("addTransaction") - punches_sent, punch_retried ? 1 : 0);
  EXPECT_EQ(RequestsOf("addOfferTransaction") - units_sent, punch_retried ? 0 : 1);
  EXPECT_EQ(PunchesOn("line-1").size(), 2u);
  EXPECT_EQ(OfferUnitsOn("line-1-1").size() + OfferUnitsOn("line-1-2").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Refusals, OutboxSenderKeptLine,
                         ::testing::Values(KeptLineCase{"AllGoes", nullptr, 2, {1, 1}, {}},
                                           // As a program closed to new cards answers each punch.
                                           KeptLineCase{"PunchesRefused",
                                                        {{"resource", "addTransaction"},
                                                         {"kind", "element_status"},
                                                         {"statuses", {560, 560}}},
                                                        0,
                                                        {1, 1},
                                                        {"line-1"}},
                                           KeptLineCase{"FirstOfferUnitRefused",
                                                        {{"resource", "addOfferTransaction"},
                                                         {"kind", "element_status"},
                                                         {"statuses", {560}},
                                                         {"times", 1}},
                                                        2,
                                                        {0, 1},
                                                        {"line-1-1"}}),
                         [](const ::testing::TestParamInfo<KeptLineCase>& info) {
                           return info.param.name;
                         });

// The host died after the line's parts were written and before the line was settled: started
// again, the sender writes none of them a second time, and each goes out once.
TEST_F(OutboxSenderTest, AKeptLineSplitBeforeACrashIsNotSplitAgain) {
  TOutboxEntry line = KeptLine("line-2");
  line.ID = "{kept-line-2}";
  std::vector<TOutboxEntry> entries{line};
  struct Part {
    const char* id_suffix;
    TOutboxKind kind;
    const char* pos_suffix;
    int qty;
  };
  for (const Part& p : {Part{"-fb", TOutboxKind::FreqBuyerPurchase, "", 2},
                        Part{"-unit-1", TOutboxKind::OffersPurchase, "-1", 1},
                        Part{"-unit-2", TOutboxKind::OffersPurchase, "-2", 1}}) {
    TOutboxEntry part = KeptFor(p.kind, kAlice, std::string("line-2") + p.pos_suffix);
    part.ID = line.ID + p.id_suffix;
    part.ItemCode = "725272730706";
    part.Qty = p.qty;
    entries.push_back(part);
  }
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  TOutboxSender::Instance().KnowStore("001", StoreSettings());
  TOutboxSender::Instance().Wake();
  ASSERT_TRUE(WaitForOutbox()) << "a part was written twice";
  TOutboxSender::Instance().WaitUntilIdle();
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(RequestsOf("addTransaction"), 1);
  EXPECT_EQ(RequestsOf("addOfferTransaction"), 2);
  EXPECT_EQ(PunchesOn("line-2").size(), 2u);
  EXPECT_EQ(OfferUnitsOn("line-2-1").size(), 1u);
  EXPECT_EQ(OfferUnitsOn("line-2-2").size(), 1u);
}

// Points whose request may have reached the service, saved a moment ago: what the customer's
// account received online since then, on another receipt or the lost reply of this one, decides
// whether they are sent, settled, or left for a look; the balance that moved decides nothing.
struct UnknownPointsCase {
  const char* name;
  TOutboxKind kind;
  std::int64_t customer;
  double amount;
  std::function<void(TKeltoLoyaltyAPIPoints&)> since_the_save;
  const char* resource;
  long requests;  // of the resource, the online ones included
  double balance;
  size_t needs_look;  // never booked as sent nor sent again: left for the administrator
};

class OutboxSenderUnknownPoints : public OutboxSenderTest,
                                  public ::testing::WithParamInterface<UnknownPointsCase> {};

TEST_P(OutboxSenderUnknownPoints, AreSettledByThePointsHistory) {
  const UnknownPointsCase& c = GetParam();
  TOutboxEntry entry;
  entry.Kind = c.kind;
  entry.Store = "001";
  entry.BaseURL = APISettingsFrom(StoreSettings()).APIBaseURL;
  entry.CustomerID = c.customer;
  entry.Description = c.name;
  entry.Amount = c.amount;
  entry.RewardID = c.kind == TOutboxKind::PointsRedemption ? "PR-MUG" : "";
  entry.OutcomeUnknown = true;
  entry.BalanceBefore = c.customer == kBob ? 40 : 250;
  std::vector<TOutboxEntry> entries{entry};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  TKeltoAPISettings api = APISettingsFrom(StoreSettings());
  TKeltoLoyaltyAPIWrapper online;
  online.Initialize(&api);
  c.since_the_save(*online.KeltoPointsAPI());

  TOutboxSender::Instance().KnowStore("001", StoreSettings());
  TOutboxSender::Instance().Wake();
  ASSERT_TRUE(WaitForOutbox());
  TOutboxSender::Instance().WaitUntilIdle();
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(RequestsOf(c.resource), c.requests);
  EXPECT_EQ(WorkstationOutbox().Read().NeedsLook.size(), c.needs_look);
  EXPECT_TRUE(WorkstationOutbox().Read().Refused.empty());
  TLoadCustomerPointsStatusParamsRec params;
  params.CustomerID = c.customer;
  ASSERT_TRUE(online.KeltoPointsAPI()->LoadCustomerPointsStatus(params));
  EXPECT_DOUBLE_EQ(online.KeltoPointsAPI()->CustomerPointsStatus().KeltoPointsBalance, c.balance);
}

void ReceiptTotals(TKeltoLoyaltyAPIPoints& points, std::int64_t customer,
                   const std::vector<double>& totals) {
  for (double total : totals) ASSERT_TRUE(points.AddPointsByDollar(customer, total));
}

INSTANTIATE_TEST_SUITE_P(
    Histories, OutboxSenderUnknownPoints,
    ::testing::Values(
        UnknownPointsCase{"TheNextReceiptsPointsAreNotThese", TOutboxKind::PointsTotal, kBob, 59.98,
                          [](auto& p) { ReceiptTotals(p, kBob, {5.99}); }, "addPointsByDollar", 2,
                          104, 0},
        UnknownPointsCase{"TheLostReplyCarriedThemOut", TOutboxKind::PointsTotal, kBob, 59.98,
                          [](auto& p) { ReceiptTotals(p, kBob, {59.98}); }, "addPointsByDollar", 1,
                          99, 0},
        UnknownPointsCase{"TwoLikeThemNeedALook", TOutboxKind::PointsTotal, kBob, 59.98,
                          [](auto& p) {
                            ReceiptTotals(p, kBob, {59.98, 59.98});
                          },
                          "addPointsByDollar", 2, 158, 1},
        UnknownPointsCase{"NothingArrived", TOutboxKind::PointsTotal, kBob, 59.98, [](auto&) {},
                          "addPointsByDollar", 1, 99, 0},
        UnknownPointsCase{"TheRedemptionWentThrough", TOutboxKind::PointsRedemption, kAlice, 100,
                          [](TKeltoLoyaltyAPIPoints& p) {
                            TRedeemPointsParamsRec params;
                            params.CustomerID = kAlice;
                            params.KeltoPointsRewardID = "PR-MUG";
                            ASSERT_TRUE(p.RedeemPoints(params));
                          },
                          "redeemPoints", 1, 150, 0}),
    [](const ::testing::TestParamInfo<UnknownPointsCase>& info) { return info.param.name; });

// The same total booked in the very second before the request went out: what the history held
// then was kept with the entry, so it is not taken for the request, which is sent, once.
TEST_F(OutboxSenderTest, PointsKnownBeforeTheAttemptAreNotTakenForIt) {
  TKeltoAPISettings api = APISettingsFrom(StoreSettings());
  TKeltoLoyaltyAPIWrapper online;
  online.Initialize(&api);
  ASSERT_TRUE(online.KeltoPointsAPI()->AddPointsByDollar(kBob, 59.98));
  const std::string earlier =
      online.KeltoPointsAPI()->PointsByDollarTransaction().KeltoPointsTransactionID;
  TOutboxEntry entry;
  entry.Kind = TOutboxKind::PointsTotal;
  entry.Store = "001";
  entry.BaseURL = api.APIBaseURL;
  entry.CustomerID = kBob;
  entry.Description = "Points for a receipt total of 59.98";
  entry.Amount = 59.98;
  entry.OutcomeUnknown = true;
  std::vector<TOutboxEntry> entries{entry};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  ASSERT_TRUE(KeepPointsBaseline(WorkstationOutbox().Folder(), entries[0].ID, {earlier}));

  TOutboxSender::Instance().KnowStore("001", StoreSettings());
  TOutboxSender::Instance().Wake();
  ASSERT_TRUE(WaitForOutbox());
  TOutboxSender::Instance().WaitUntilIdle();
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_TRUE(WorkstationOutbox().Read().Refused.empty());
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 2);
  TLoadCustomerPointsStatusParamsRec params;
  params.CustomerID = kBob;
  ASSERT_TRUE(online.KeltoPointsAPI()->LoadCustomerPointsStatus(params));
  EXPECT_DOUBLE_EQ(online.KeltoPointsAPI()->CustomerPointsStatus().KeltoPointsBalance, 158);
}

}  // namespace
}  // namespace kl::receipt_it
