// The receipt manager against loyalty-sim: its guards, the large-quantity approvals, how it
// combines the programs' outcomes and how it loads, links and adds customers.
#include <gtest/gtest.h>

#include <algorithm>

#include "receipt_mngr_fixture.h"

namespace kl::receipt_it {
namespace {

using TMngr = TKeltoLoyaltyReceiptMngr;

class ReceiptMngrTest : public ReceiptMngrSimTest {};

// Walks the manager through its states in order: no receipt, then a receipt without a customer.
// The messages show which guard answers first, the store's before the customer's.
TEST_F(ReceiptMngrTest, NothingHappensBeforeTheReceiptIsLive) {
  std::string error;
  auto load = mngr->LoadCustomerFromKelto();
  EXPECT_EQ(load.Status, TMngr::lcfas_OtherError);
  EXPECT_EQ(load.ErrorMsg, "Store and ReceiptSID not initialized.");
  // The id starts as "x" to show that a refused call still clears the caller's string.
  std::string id = "x";
  EXPECT_EQ(mngr->AddCustomer(id).ErrorMsg, "Store not initialized.");
  EXPECT_EQ(id, "");

  StartReceipt();
  EXPECT_EQ(mngr->LoadCustomerFromKelto().ErrorMsg, "Retail Pro customer not initialized.");
  const auto link = mngr->LinkCustomer("KC100004");
  EXPECT_FALSE(link.IsOkay);
  EXPECT_EQ(link.ErrorMsg, "Retail Pro customer not initialized.");
  EXPECT_EQ(link.KeltoStatus, -1);
  EXPECT_FALSE(mngr->AddPurchaseItems(kDogFood, "", "", 1));
  EXPECT_FALSE(mngr->Update(error));
  EXPECT_FALSE(mngr->PostProcess(10, error));
  // Single and batch posts are both counted, so the refusals above are shown to happen before
  // anything is sent.
  EXPECT_EQ(RequestsOf("addTransaction") + RequestsOf("addTransactionBatch"), 0);

  TKeltoStatus status;
  // The status helper has its own guard and wording: the receipt has been started here, but it
  // still reports the manager as not initialized because no customer was set.
  LoadCustomerFromKeltoStatus(status, *mngr);
  EXPECT_FALSE(status.IsOkay);
  EXPECT_EQ(status.ErrorHappenedIn, "LoadFromKelto");
  EXPECT_EQ(status.ErrorMsg, "Receipt manager not initialized.");
}

// The steps run in order against one manager, and approvals carry over from step to step, so
// moving or removing a row changes what the later ones prove. An approval is kept per UPC as the
// highest quantity approved: 101 lets 101 through but not 102, 150 then covers 120, and a later
// 110 does not lower it, so 150 still passes.
TEST_F(ReceiptMngrTest, LargeQuantitiesNeedTheCashiersApproval) {
  StartReceipt();
  AssignCustomer(kAlice);
  const std::string unlisted = "0000000000017";  // no program: nothing is ever sent for it
  // The rows keep raw pointers into the string above, which has to outlive the table.
  struct Step {
    const char* what;
    int approve;  // 0: no approval in this step
    const char* upc;
    int qty;
    bool posted;
  } const steps[] = {
      {"exactly the threshold", 0, unlisted.c_str(), 100, true},
      {"one above it", 0, unlisted.c_str(), 101, false},
      {"approved", 101, unlisted.c_str(), 101, true},
      {"more than approved", 0, unlisted.c_str(), 102, false},
      {"a larger approval covers smaller lines", 150, unlisted.c_str(), 120, true},
      {"a smaller approval keeps the larger", 110, unlisted.c_str(), 150, true},
      {"the UPC in another letter case", 0, "0000000000017", 150, true},
      {"another UPC is not approved", 0, "0000000000024", 101, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.approve > 0) mngr->ApproveLargeQty(s.upc, s.approve);
    EXPECT_EQ(mngr->AddPurchaseItems(s.upc, "", "", s.qty), s.posted);
    if (!s.posted) {
      EXPECT_EQ(mngr->LastError(), "Kelto Loyalty did not post quantity [" + std::to_string(s.qty) +
                                       "] for UPC [" + s.upc +
                                       "]: it is above the confirmation threshold of 100 and was "
                                       "not approved by the cashier.");
    } else {
      // A posted line must also wipe the message left by a refused one, as in the third step,
      // which follows a refusal.
      EXPECT_EQ(mngr->LastError(), "");
    }
  }
  // Until this call 150 was approved for the UPC; afterwards even 101, one above the threshold, is
  // refused again.
  mngr->ClearLargeQtyApprovals();
  EXPECT_FALSE(mngr->IsLargeQtyApproved(unlisted, 101));
  EXPECT_EQ(RequestsOf("addTransaction") + RequestsOf("addTransactionBatch"), 0);
}

TEST_F(ReceiptMngrTest, AnOffersProgramTheItemDoesNotBelongToFailsButThePunchesArePosted) {
  StartReceipt();
  AssignCustomer(kAlice);
  // Sunny Treats Chews buy into FB2 and OF-ANY.
  EXPECT_FALSE(mngr->AddPurchaseItems("0725272730706", "", "OF-REB", 1));
  // False does not mean that nothing was stored. The punch stays in the service although the offer
  // was refused, so repeating the whole call would post the punches again.
  const ReceiptInService in = InService(kAlice);
  EXPECT_EQ(in.punches, 1);
  EXPECT_EQ(in.offer_units, 0);
  EXPECT_TRUE(mngr->AddPurchaseItems("0725272730706", "", "OF-ANY", 1));
  EXPECT_EQ(InService(kAlice).offer_units, 1);
}

TEST_F(ReceiptMngrTest, ProgramsSwitchedOffAreNeverPosted) {
  TKeltoLoyaltySettings settings = AllPrograms();
  // The switch has to be set before the receipt starts, since the manager receives its settings
  // there.
  settings.FrequentBuyerEnabled = false;
  StartReceipt(settings);
  AssignCustomer(kAlice);
  // A program that is switched off does not count as a failure: the call succeeds with 0 punches
  // and 2 offer units for the quantity of 2.
  EXPECT_TRUE(mngr->AddPurchaseItems("0725272730706", "", "", 2));
  const ReceiptInService in = InService(kAlice);
  EXPECT_EQ(in.punches, 0);
  EXPECT_EQ(in.offer_units, 2);
}

TEST_F(ReceiptMngrTest, CustomerLoadOutcomes) {
  // Bob earns a frequent buyer reward on a first receipt.
  StartReceipt();
  AssignCustomer(kBob);
  // Bob's card starts at 7 of 10 punches, so 3 more complete it and earn exactly one reward. The
  // loads below are therefore of a customer who has a reward waiting.
  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 3));
  ASSERT_EQ(mngr->FreqBuyer().Rewards.Count(), 1);

  struct Case {
    const char* what;
    Json fault;
    TMngr::TLoadCustomerFromKeltoStatus status;
    bool loaded;
    const char* error;
    const char* logged;  // the start of a log line the load must write
  };
  // The status decides between the outcomes, not the text: 310 means not found even with other
  // words, while 410 with the familiar words is another error. A null error leaves the message
  // unchecked. In the last row the rewards call fails but the load succeeds with an empty message,
  // so the log is the only place where that failure shows. Each fault is limited to one use, to
  // keep it out of the next row.
  const Case cases[] = {
      {"found", Json(), TMngr::lcfas_Success, true, "",
       "Load Offers Customer: [KC100002] Bob Brown"},
      {"not found, in any letter case",
       {{"resource", "customerStatus"},
        {"kind", "status"},
        {"status", 310},
        {"message", "no customer found"},
        {"times", 1}},
       TMngr::lcfas_CustomerNotFound,
       false,
       "no customer found",
       "ERROR Load Customer: no customer found"},
      {"not found in other words",
       {{"resource", "customerStatus"},
        {"kind", "status"},
        {"status", 310},
        {"message", "Unknown shopper"},
        {"times", 1}},
       TMngr::lcfas_CustomerNotFound,
       false,
       "Unknown shopper",
       "ERROR Load Customer: Unknown shopper"},
      {"the words without the status",
       {{"resource", "customerStatus"},
        {"kind", "status"},
        {"status", 410},
        {"message", "No Customer Found"},
        {"times", 1}},
       TMngr::lcfas_OtherError,
       false,
       "No Customer Found",
       "ERROR Load Customer: No Customer Found"},
      {"another failure",
       {{"resource", "customerStatus"}, {"kind", "status"}, {"status", 410}, {"times", 1}},
       TMngr::lcfas_OtherError,
       false,
       nullptr,
       "ERROR Load Customer: "},
      {"the frequent buyer rewards fail, the offers load decides",
       {{"resource", "eligibleRewardItems"}, {"kind", "status"}, {"status", 410}, {"times", 1}},
       TMngr::lcfas_Success,
       true,
       "",
       "ERROR Load Frequent Buyer Customer: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.fault.is_null()) Fault(c.fault);
    StartReceipt();
    mngr->InitRPCustomer(HostCustomer(kBob));
    // Created just before the load and anew for each row, so that a line logged for an earlier row
    // cannot satisfy the check.
    CapturedLog log;
    const auto result = mngr->LoadCustomerFromKelto();
    const std::string logged = c.logged;
    EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [&](const auto& line) {
      return line.first.compare(0, logged.size(), logged) == 0 && line.second == logNORMAL;
    })) << logged;
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(mngr->CustomerLoadedFromKelto(), c.loaded);
    if (c.error != nullptr) {
      EXPECT_EQ(result.ErrorMsg, c.error);
    }
    if (c.loaded) {
      EXPECT_EQ(mngr->Customer().KeltoCustomerID, "KC100002");
    }
  }
}

// Adding a known customer is reported as a failure, yet the id is filled in. A caller has to look
// at the id as well as at IsOkay to find the existing account.
TEST_F(ReceiptMngrTest, AddingACustomerTheServiceKnowsReturnsItsAccount) {
  StartReceipt();
  mngr->InitRPCustomer(HostCustomer(kAlice));
  std::string id;
  const auto result = mngr->AddCustomer(id);
  EXPECT_FALSE(result.IsOkay);
  EXPECT_EQ(result.KeltoStatus, 625);
  EXPECT_EQ(result.ErrorCausedBy, "Kelto Loyalty");
  EXPECT_EQ(id, "KC100001");
}

TEST_F(ReceiptMngrTest, SavingRedeemsClaimsAndPostsThePointsOfTheTotal) {
  StartReceipt();
  AssignCustomer(kAlice);
  std::string error;
  // A total of zero succeeds without asking the service for points.
  EXPECT_TRUE(mngr->PostProcess(0, error));
  EXPECT_EQ(RequestsOf("addPointsByDollar"), 0);
  ASSERT_NE(mngr->Points().ClaimReward("PR-MUG"), nullptr);
  ASSERT_TRUE(mngr->Update(error)) << error;
  ASSERT_TRUE(mngr->PostProcess(42.75, error)) << error;
  // Alice starts with 250, the mug costs 100, and 42.75 earns 42 because the fraction is dropped,
  // which leaves 192. The one figure covers both the redemption and the points posted.
  EXPECT_DOUBLE_EQ(InService(kAlice).points_balance, 250 - 100 + 42);
}

// The frequent buyer and offers ledgers and the points manager send over the receipt's one
// connection with the store account's one token, which the manager's next receipts sign with as
// well. A next receipt takes its connection while the ledgers still hold the last one, so the
// second receipt opens one more; from then on the two come back from the pool in turn. The
// store's catalogue has a connection of its own, opened by the first receipt and shared by all
// that follow.
TEST_F(ReceiptMngrTest, AReceiptTalksToTheServiceOverOneConnectionWithOneToken) {
  // One item for each path: a frequent buyer punch, an offer that gives punches, and a rebate
  // offer.
  const char* const lines[] = {kDogFood, kCatFood, kPaperTowels};
  StartReceipt();
  AssignCustomer(kAlice);
  for (const char* upc : lines) ASSERT_TRUE(mngr->AddPurchaseItems(upc, "", "", 1));
  for (int receipt = 2; receipt <= 3; ++receipt) {
    SCOPED_TRACE("receipt " + std::to_string(receipt));
    // Read before the receipt starts, so that a connection opened while starting or loading falls
    // inside the difference.
    const Json before = CountersOverOneConnection();
    StartReceipt();
    AssignCustomer(kAlice);
    for (const char* upc : lines) ASSERT_TRUE(mngr->AddPurchaseItems(upc, "", "", 2));
    std::string error;
    ASSERT_TRUE(mngr->PostProcess(12.5, error)) << error;
    const Json after = CountersOverOneConnection();
    const auto requests = [&](const char* resource) {
      // A resource that was not requested yet may have no counter, so it is read as zero.
      return after["requests"].value(resource, 0L) - before["requests"].value(resource, 0L);
    };
    EXPECT_GT(requests("addTransaction"), 0);
    EXPECT_GT(requests("addOfferTransaction"), 0);
    EXPECT_EQ(requests("addPointsByDollar"), 1);
    EXPECT_EQ(requests("token"), 0);
    EXPECT_EQ(
        after["connections_accepted"].get<long>() - before["connections_accepted"].get<long>(),
        receipt == 2 ? 1 : 0);
  }
  // The counts cover the third receipt alone, as the tally goes by the current receipt id. Two cat
  // food and two paper towels make the 4 offer units. The dog food alone accounts for 2 punches,
  // and the cat food offer can add more, hence a lower bound.
  const ReceiptInService in = InService(kAlice);
  EXPECT_GE(in.punches, 2);
  EXPECT_EQ(in.offer_units, 4);
}

// No customer is assigned: the notice depends on the settings the receipt was started with. With
// points on, a clause is put in ahead of the lower-case "no rewards", so the pieces must still
// read as one sentence. With frequent buyer on, a separate paragraph follows.
TEST_F(ReceiptMngrTest, TheReturnNoticeNamesWhatTheStoreRuns) {
  StartReceipt();
  const std::string start =
      "The Kelto Loyalty plugin has limited functionality once a receipt has been switched to a "
      "\"Return\" receipt; ";
  const std::string end =
      "no rewards can be claimed until the receipt is canceled or saved and a new receipt is "
      "started.";
  EXPECT_EQ(ReturnReceiptNoticeText(*mngr, true),
            start + "Points balance will be affected but " + end +
                "\r\n\r\nAlso, NO Frequent Buyer punches on this transaction will be counted.");
  TKeltoLoyaltySettings settings = AllPrograms();
  settings.PointsEnabled = false;
  settings.FrequentBuyerEnabled = false;
  // Starting again on the same manager replaces the settings, and with both programs off neither
  // addition may remain.
  StartReceipt(settings);
  EXPECT_EQ(ReturnReceiptNoticeText(*mngr, true), start + end);
}

}  // namespace
}  // namespace kl::receipt_it
