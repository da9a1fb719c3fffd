// The frequent buyer manager of one receipt against loyalty-sim: after every flow the receipt's
// cards must be the cards the service holds, and the manager asks the service only what the
// flow needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "fb_model_vs_service.h"
#include "foundation/retail_pro_customer.h"
#include "platform/exception.h"
#include "receipt/fb_manager.h"
#include "receipt/receipt_customer.h"
#include "receipt_sim_fixture.h"

namespace kl::receipt_it {
namespace {

// The three item codes are written in the thirteen-digit form that GetByFormattedUPC looks up.
// Postings and failure aggregates use the same code without the leading zero: 0012345678905 here
// is 012345678905 there.
constexpr char kDogFood5[] = "0012345678905";  // FB1: 10 purchases, 1 reward
constexpr char kChews[] = "0725272730706";     // FB2 (custom): 5 purchases, e-mail and address
constexpr char kSample[] = "0885909950805";    // an FB1 reward item
constexpr std::int64_t kAlice = 1001;          // e-mail and address, no cards
constexpr std::int64_t kBob = 1002;            // e-mail, no address; FB1 card 7 of 10
constexpr std::int64_t kCarol = 1003;          // address, no e-mail

using Counts = std::map<std::string, long>;

// Each test gets its own manager, wired to a started store and to an API wrapper of its own. SetUp
// leaves the manager without a customer, so a test calls LoadCustomer before it posts anything.
// The usual pattern is then a snapshot of Requests, one step on the manager, the Delta of the
// counters and a comparison of the cards with the service.
class FreqBuyerManagerTest : public ReceiptSimTest {
 protected:
  void SetUp() override {
    ReceiptSimTest::SetUp();
    // The order matters: the store and the API settings are both made from store_settings, and the
    // manager is given the addresses of all of these and the store's own program list. A program
    // that the store already knows is therefore known to the manager as well.
    store_settings = StoreSettings();
    store = StartReceipt("001", store_settings).first;
    api_settings = APISettingsFrom(store_settings);
    api.Initialize(&api_settings);
    mngr.Initialize("001", "4321", &store_settings, &api, &store->ReceiptFreqBuyerPrograms());
    // Looked up before any counting: the catalogue's own loading is not the manager's.
    dog = &Item(kDogFood5);
    chews = &Item(kChews);
  }

  // What the receipt manager does before handing a customer over: fetch the status.
  void LoadCustomer(std::int64_t id) {
    // The manager is handed the address of the customer member, and later changes to that member
    // reach it: the contact data test edits customer between claims and gets different answers.
    // The ASSERTs here end only this helper, not the test that called it.
    TKeltoLoyaltyAPICustomer* customers = api.KeltoCustomerAPI();
    ASSERT_TRUE(customers->GetCustomerStatus(id)) << customers->LastError();
    status = customers->StatusResult();
    customer.AssignFrom(status);
    std::string error;
    ASSERT_TRUE(mngr.InitializeCustomer(&customer, status, error)) << error;
  }

  // An ASSERT cannot be used in a function that returns a value, so an item missing from the
  // catalogue is raised as an exception, which ends the test with the code in the message.
  TKeltoPurchasableItem& Item(const std::string& formatted) {
    TKeltoPurchasableItem* item = store->PurchasableItems().GetByFormattedUPC(formatted);
    if (item == nullptr) throw std::runtime_error("not in the catalogue: " + formatted);
    return *item;
  }

  // Requests per resource; token fetches are the connection's business and left out.
  Counts Requests() {
    // The counters keep running through a test, so one reading says little: tests take a reading
    // before the step they look at and pass both to Delta.
    Counts counts;
    const Json counters = Control("GET", "/counters");
    for (const auto& [resource, n] : counters["requests"].items()) {
      if (resource != "token") counts[resource] = n.get<long>();
    }
    return counts;
  }
  // Resources whose count did not change are left out, so comparing the result with an exact map
  // also proves that nothing else was asked for. From {addTransaction 1} to {addTransaction 2,
  // customerStatus 1} the result is one of each.
  static Counts Delta(const Counts& before, const Counts& after) {
    Counts delta;
    for (const auto& [resource, n] : after) {
      const auto it = before.find(resource);
      // A resource first used during the step has no entry in the earlier reading and counts from
      // zero.
      const long d = n - (it == before.end() ? 0 : it->second);
      if (d != 0) delta[resource] = d;
    }
    return delta;
  }

  ::testing::AssertionResult MatchesService() {
    return FreqBuyerModelMatchesService(mngr.ReceiptData(), Control("GET", "/state"),
                                        customer.KeltoCustomerID);
  }

  // The counts come in the order in which the receipt holds its cards. A test that cannot rely on
  // that order sorts them first.
  std::vector<int> PunchCounts() const {
    std::vector<int> counts;
    for (const auto* card : mngr.ReceiptData().Cards) counts.push_back(card->PurchasesCount());
    return counts;
  }

  // The count is checked with EXPECT because this function returns a value; a wrong count is
  // reported but does not stop the test. Callers therefore check the pointer with an ASSERT before
  // they use it.
  TKeltoReceiptFreqBuyerReward* OnlyReward() {
    EXPECT_EQ(mngr.ReceiptData().Rewards.Count(), 1);
    return mngr.ReceiptData().Rewards.GetByIndex(0);
  }

  // The settings and the API wrapper are declared ahead of the objects whose Initialize takes
  // their addresses. Members are destroyed in reverse order, so what is pointed to outlives the
  // object that was given the pointer.
  TKeltoLoyaltySettings store_settings;
  TKeltoLoyaltyStoreMngr* store = nullptr;
  TKeltoAPISettings api_settings;
  TKeltoLoyaltyAPIWrapper api;
  TKeltoLoyaltyReceiptFreqBuyerMngr mngr;
  TCustomerStatusResultRec status;
  TKeltoReceiptCustomer customer;
  TKeltoLoyaltyRetailProCustomer rp_customer;  // the host customer: no contact data
  // Both point into the catalogue of the store started by SetUp, and are looked up again whenever
  // SetUp runs.
  TKeltoPurchasableItem* dog = nullptr;
  TKeltoPurchasableItem* chews = nullptr;
};

// ---- placement ----

TEST_F(FreqBuyerManagerTest, PunchesOnTheOnlyOpenCardStayLocalUnlessTheCardFills) {
  // The requests are the exact difference a posting may cause, and punch_counts lists every card
  // of the receipt afterwards.
  struct Case {
    int qty;
    Counts requests;
    std::vector<int> punch_counts;
    int rewards;
  };
  // Bob starts at 7 of 10. Two units make 9, the card stays open and the posting is the only
  // request. Three make 10, which fills the card, so the status and the reward items are fetched.
  // Five make 12: 10 on the full card and 2 on a new one, still with one reward.
  const Case cases[] = {
      {2, {{"addTransaction", 1}}, {9}, 0},
      {3, {{"addTransaction", 1}, {"customerStatus", 1}, {"eligibleRewardItems", 1}}, {10}, 1},
      {5, {{"addTransaction", 1}, {"customerStatus", 1}, {"eligibleRewardItems", 1}}, {10, 2}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("Bob's 7 of 10 plus " + std::to_string(c.qty));
    // Every case has to start from 7 punches again, so the service is reset and the store, wrapper
    // and manager are set up anew; otherwise the second case would begin at 9. The reading of the
    // counters comes after LoadCustomer, which makes a customerStatus request of its own.
    Reset();
    SetUp();
    LoadCustomer(kBob);
    const Counts before = Requests();
    ASSERT_TRUE(mngr.AddPurchases(*dog, c.qty)) << mngr.LastError();
    EXPECT_EQ(Delta(before, Requests()), c.requests);
    EXPECT_EQ(PunchCounts(), c.punch_counts);
    EXPECT_EQ(mngr.ReceiptData().Rewards.Count(), c.rewards);
    // Without a reload, the last request of the customer API would still be the one LoadCustomer
    // made, which says nothing about the posting.
    if (c.requests.count("customerStatus") > 0) {
      // One catalogue program that is not the store's own: only its cards are asked for.
      const Json sent = Json::parse(api.KeltoCustomerAPI()->GetJSONDataParamValue());
      EXPECT_EQ(sent.value("kelto_mfg_program_id", ""), "FB1");
    }
    EXPECT_TRUE(MatchesService());
  }
}

TEST_F(FreqBuyerManagerTest, NewProgramGetsAPlaceholderThatTheNextReloadBinds) {
  // Another receipt of the store met FB1 through Bob's status.
  ASSERT_TRUE(api.KeltoCustomerAPI()->GetCustomerStatus(kBob));
  // This is what separates this test from the next one: with FB1 in the store's list the manager
  // can make a card by itself, without asking for the status. Bob's result must be used before
  // LoadCustomer fetches Alice's through the same API object.
  store->ReceiptFreqBuyerPrograms().AddFrom(api.KeltoCustomerAPI()->StatusResult());
  ASSERT_NE(store->ReceiptFreqBuyerPrograms().GetByProgramID("FB1"), nullptr);
  LoadCustomer(kAlice);
  ASSERT_EQ(mngr.ReceiptData().Cards.Count(), 0);

  Counts before = Requests();
  ASSERT_TRUE(mngr.AddPurchases(*dog, 1)) << mngr.LastError();
  EXPECT_EQ(Delta(before, Requests()), (Counts{{"addTransaction", 1}}));
  ASSERT_EQ(mngr.ReceiptData().Cards.Count(), 1);
  // This pointer is kept through all the postings below. The checks after the reload read the same
  // object, so they show that the placeholder itself takes over the service's card and is not
  // replaced by a second one.
  const TKeltoReceiptFreqBuyerCard* card = mngr.ReceiptData().Cards.GetByIndex(0);
  EXPECT_EQ(card->ID, "New Card for Program FB1");
  EXPECT_EQ(card->Status, "open");
  EXPECT_EQ(card->PurchasesOutOfRequired(), "1 / 10");
  EXPECT_EQ(card->ProgramTitle(), "Acme Dog Food Club");
  EXPECT_TRUE(MatchesService());

  // The placeholder takes the next punches as the customer's only open card, until one fills it.
  ASSERT_TRUE(mngr.AddPurchases(*dog, 8)) << mngr.LastError();
  // 1 and 8 make 9 of 10, so the placeholder is still open and keeps its local name. The next
  // punch is the tenth and brings the reload.
  EXPECT_EQ(card->ID, "New Card for Program FB1");
  before = Requests();
  ASSERT_TRUE(mngr.AddPurchases(*dog, 1)) << mngr.LastError();
  EXPECT_EQ(Delta(before, Requests()),
            (Counts{{"addTransaction", 1}, {"customerStatus", 1}, {"eligibleRewardItems", 1}}));
  ASSERT_EQ(mngr.ReceiptData().Cards.Count(), 1);
  // rfind with position 0 tests for a prefix: the card now carries an identifier given by the
  // service.
  EXPECT_EQ(card->ID.rfind("CARD", 0), 0u) << card->ID;
  EXPECT_EQ(card->Rewards.Count(), 1);
  EXPECT_TRUE(MatchesService());
}

TEST_F(FreqBuyerManagerTest, AProgramTheStoreDoesNotKnowIsLoadedFromTheService) {
  LoadCustomer(kAlice);
  const Counts before = Requests();
  ASSERT_TRUE(mngr.AddPurchases(*dog, 1)) << mngr.LastError();
  // The same purchase cost one request in the previous test. Here the program is missing from the
  // store's list, so the status is fetched too. No reward items are asked for, because a single
  // punch fills no card.
  EXPECT_EQ(Delta(before, Requests()), (Counts{{"addTransaction", 1}, {"customerStatus", 1}}));
  ASSERT_EQ(mngr.ReceiptData().Cards.Count(), 1);
  EXPECT_NE(mngr.ReceiptData().Cards.GetByIndex(0)->ID, "New Card for Program FB1");
  EXPECT_NE(store->ReceiptFreqBuyerPrograms().GetByProgramID("FB1"), nullptr);
  EXPECT_TRUE(MatchesService());
}

// Alice with two open FB1 cards of 9 and 8 punches, built the way a shop gets there: 18 punches
// fill one card and put 8 on the next, then one punch of the full card is taken back.
class TwoOpenCardsTest : public FreqBuyerManagerTest {
 protected:
  void SetUp() override {
    FreqBuyerManagerTest::SetUp();
    TKeltoLoyaltyAPIFrequentBuyer* fb = api.KeltoFreqBuyerAPI();
    // The setup posts straight through the API, past the manager, which learns of these punches
    // only from the status that LoadCustomer fetches.
    ASSERT_TRUE(fb->AddTransaction(kAlice, 18, "SETUP-1", "012345678905")) << fb->LastError();
    // The first punch of the posting sits on the card that was filled first. Taking it back turns
    // 10 and 8 into 9 and 8; a punch from the later card would have left 10 and 7.
    const std::string on_full_card = PunchesOn("SETUP-1").front();
    ASSERT_TRUE(fb->RemoveKeltoTransaction(kAlice, "SETUP-1", on_full_card)) << fb->LastError();
    LoadCustomer(kAlice);
    std::vector<int> counts = PunchCounts();
    std::sort(counts.begin(), counts.end());
    ASSERT_EQ(counts, (std::vector<int>{8, 9}));
  }
};

TEST_F(TwoOpenCardsTest, PunchesAreNeverPlacedByGuessingTheServicesChoice) {
  for (int qty : {1, 2}) {
    SCOPED_TRACE(std::to_string(qty) + " units on open cards of 9 and 8");
    // Either card could take the new punch: one unit gives 10 and 8 or 9 and 9. Only the service
    // knows which, so a status request is required even when no card fills.
    const Counts before = Requests();
    ASSERT_TRUE(mngr.AddPurchases(*dog, qty)) << mngr.LastError();
    const Counts delta = Delta(before, Requests());
    // count on a map says whether the resource was asked for, not how often. Reward items are left
    // unchecked, because whether a card fills depends on the card the service picks.
    EXPECT_EQ(delta.count("addTransaction"), 1u);
    EXPECT_EQ(delta.count("customerStatus"), 1u);
    EXPECT_TRUE(MatchesService());
    // Taking the units back returns the cards to 17 punches in all before the next quantity is
    // tried.
    ASSERT_TRUE(mngr.RemovePurchases(*dog, qty, false)) << mngr.LastError();
    EXPECT_TRUE(MatchesService());
  }
}

// ---- taking back ----

TEST_F(FreqBuyerManagerTest, TakingBackAPunchOfAFullCardDropsItsRewardsAndClaims) {
  LoadCustomer(kBob);
  ASSERT_TRUE(mngr.AddPurchases(*dog, 3)) << mngr.LastError();
  // The reward is gone once its card is no longer full, so this pointer is not read after
  // RemovePurchases; the test looks at the counts instead.
  TKeltoReceiptFreqBuyerReward* reward = OnlyReward();
  ASSERT_NE(reward, nullptr);
  std::string error;
  ASSERT_TRUE(mngr.ClaimReward(rp_customer, reward, reward->RewardItems.GetByIndex(0), error));
  ASSERT_EQ(mngr.ReceiptData().ClaimedRewardCount(), 1);

  const Counts before = Requests();
  ASSERT_TRUE(mngr.RemovePurchases(*dog, 1, false)) << mngr.LastError();
  // The take-back is worked out on the receipt itself: 10 becomes 9 and the reward, its items and
  // its claim go, with no status request.
  EXPECT_EQ(Delta(before, Requests()), (Counts{{"removeTransaction", 1}}));
  EXPECT_EQ(PunchCounts(), std::vector<int>{9});
  EXPECT_EQ(mngr.ReceiptData().Rewards.Count(), 0);
  EXPECT_EQ(mngr.ReceiptData().RewardItems.Count(), 0);
  EXPECT_EQ(mngr.ReceiptData().ClaimedRewardCount(), 0);
  EXPECT_TRUE(MatchesService());
}

TEST_F(FreqBuyerManagerTest, RevertActivityTakesBackEveryPostingAndDropsClaimsAndFailures) {
  LoadCustomer(kBob);
  ASSERT_TRUE(mngr.AddPurchases(*dog, 1));
  ASSERT_TRUE(mngr.AddPurchases(*dog, 2));
  // The fault is set after two good postings, so it meets the third. The receipt then holds 3
  // posted punches, one failed unit and a full card with a reward to claim.
  Fault({{"resource", "addTransaction"}, {"kind", "status"}, {"status", 900}, {"times", 1}});
  EXPECT_FALSE(mngr.AddPurchases(*dog, 1));
  ASSERT_EQ(mngr.ReceiptData().FailureAggregates.Count(), 1);
  TKeltoReceiptFreqBuyerReward* reward = OnlyReward();
  ASSERT_NE(reward, nullptr);
  std::string error;
  ASSERT_TRUE(mngr.ClaimReward(rp_customer, reward, reward->RewardItems.GetByIndex(0), error));

  const Counts before = Requests();
  mngr.RevertActivity(error);
  EXPECT_EQ(error, "");
  // Three punches were posted but only two requests are made, one for each posting. The refused
  // posting left nothing to take back.
  EXPECT_EQ(Delta(before, Requests()), (Counts{{"removeTransaction", 2}}));
  EXPECT_EQ(PunchCounts(), std::vector<int>{7});
  EXPECT_EQ(mngr.ReceiptData().FailureAggregates.Count(), 0);
  EXPECT_EQ(mngr.ReceiptData().ClaimedRewardCount(), 0);
  EXPECT_TRUE(MatchesService());
}

TEST_F(FreqBuyerManagerTest, RevertActivityStoppedByTheServiceShowsOnlyWhatTheServiceHolds) {
  LoadCustomer(kBob);
  ASSERT_TRUE(mngr.AddPurchases(*dog, 1));
  ASSERT_TRUE(mngr.AddPurchases(*dog, 1));
  Fault({{"resource", "removeTransaction"},
         {"kind", "status"},
         {"status", 900},
         {"skip", 1},
         {"times", 1}});
  std::string error;
  mngr.RevertActivity(error);
  EXPECT_NE(error, "");
  // The skip lets the first removal through and the second is refused: 7 and two postings make 9,
  // and one taken back leaves 8. The cards must show 8, not the 7 that a complete revert would
  // give.
  EXPECT_EQ(PunchCounts(), std::vector<int>{8});
  EXPECT_TRUE(MatchesService());
}

// ---- failures ----

TEST_F(FreqBuyerManagerTest, AFailedPunchIsRecordedAndNeverPostedAgain) {
  LoadCustomer(kBob);
  Fault({{"resource", "addTransaction"}, {"kind", "status"}, {"status", 900}, {"times", 1}});
  Counts before = Requests();
  EXPECT_FALSE(mngr.AddPurchases(*dog, 2));
  EXPECT_EQ(mngr.LastError(),
            "Error(s) occurred when making purchases for Frequent Buyer in Kelto");
  EXPECT_EQ(Delta(before, Requests()), (Counts{{"addTransaction", 1}}));
  // The pointer is read again after the next failure, so later failures of the same item must add
  // to this aggregate: 2 units now, 3 after one more is refused.
  const TKeltoFailureAggregate* failed =
      mngr.ReceiptData().FailureAggregates.GetByUPC("012345678905");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->QtyFailed, 2);
  EXPECT_TRUE(MatchesService());

  // One of two punches refused: the other stands, the refused one is a failed unit.
  Fault({{"resource", "addTransaction"},
         {"kind", "element_status"},
         {"statuses", {100, 205}},
         {"times", 1}});
  EXPECT_FALSE(mngr.AddPurchases(*dog, 2));
  EXPECT_EQ(failed->QtyFailed, 3);
  EXPECT_EQ(PunchCounts(), std::vector<int>{8});
  EXPECT_TRUE(MatchesService());

  // Taking the line back consumes the failed units first, then one real punch.
  before = Requests();
  // Four units are taken back: 3 were never posted and need no request, and the fourth is the one
  // punch that stood, so one removal brings 8 back to 7.
  ASSERT_TRUE(mngr.RemovePurchases(*dog, 4, true)) << mngr.LastError();
  EXPECT_EQ(Delta(before, Requests()), (Counts{{"removeTransaction", 1}}));
  EXPECT_EQ(mngr.ReceiptData().FailureAggregates.Count(), 0);
  EXPECT_EQ(PunchCounts(), std::vector<int>{7});
  EXPECT_TRUE(MatchesService());
}

TEST_F(FreqBuyerManagerTest, AFailedReloadKeepsThePostingAndReportsIt) {
  LoadCustomer(kBob);
  Fault({{"resource", "customerStatus"}, {"kind", "status"}, {"status", 900}, {"times", 1}});
  // The result is true because the service accepted the punches; only the status fetch afterwards
  // failed. A caller learns of that from LastError and LastKeltoStatus, not from the return value.
  EXPECT_TRUE(mngr.AddPurchases(*dog, 3));
  EXPECT_EQ(mngr.LastError(),
            "Error(s) occurred when making purchases for Frequent Buyer in Kelto");
  EXPECT_EQ(mngr.LastKeltoStatus(), 900);
  // The punches that could not be placed stay off the cards until the next good reload.
  EXPECT_EQ(PunchCounts(), std::vector<int>{7});
  // The card looks as if it took one more punch, but the service may already have filled it:
  // the next posting reloads the program instead of guessing.
  const Counts before = Requests();
  // The service already holds 10 on the full card, so this punch opens another one. Counting on
  // from the 7 shown would have put it on the wrong card.
  ASSERT_TRUE(mngr.AddPurchases(*dog, 1)) << mngr.LastError();
  EXPECT_EQ(Delta(before, Requests()),
            (Counts{{"addTransaction", 1}, {"customerStatus", 1}, {"eligibleRewardItems", 1}}));
  EXPECT_TRUE(MatchesService());
}

TEST_F(FreqBuyerManagerTest, PostingWithoutAReceiptIdRaisesBeforeAnyRequest) {
  // The second Initialize replaces the receipt number with an empty one. Without it no transaction
  // identifier can be formed, and the empty difference at the end shows that the check comes
  // before anything is sent.
  mngr.Initialize("001", "", &store_settings, &api, &store->ReceiptFreqBuyerPrograms());
  LoadCustomer(kBob);
  const Counts before = Requests();
  try {
    mngr.AddPurchases(*dog, 1);
    FAIL() << "no error raised";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot create Kelto Transaction ID: current receipt SID not set");
  }
  EXPECT_EQ(Delta(before, Requests()), Counts{});
}

// ---- claims and redemption ----

TEST_F(FreqBuyerManagerTest, ClaimsNeedTheContactDataTheRewardAsksFor) {
  LoadCustomer(kAlice);
  ASSERT_TRUE(mngr.AddPurchases(*chews, 5)) << mngr.LastError();
  // The store's own program is reloaded with the customer's whole status.
  EXPECT_FALSE(Json::parse(api.KeltoCustomerAPI()->GetJSONDataParamValue())
                   .contains("kelto_mfg_program_id"));
  TKeltoReceiptFreqBuyerReward* reward = OnlyReward();
  ASSERT_NE(reward, nullptr);
  // The cases below rely on a reward that asks for both; with only one required, some of the
  // expected messages could not appear.
  ASSERT_TRUE(reward->EmailRequired && reward->AddressRequired);
  TKeltoReceiptFreqBuyerRewardItem* item = reward->RewardItems.GetByIndex(0);
  EXPECT_TRUE(MatchesService());

  struct Case {
    const char* name;
    bool rp_email, rp_address, account_email, account_address;
    const char* error;  // empty: the claim stands
  };
  // Each kind of contact data may come from the host customer or from the loyalty account, and
  // either source is enough. The refusals are the cases where neither has it.
  const Case cases[] = {
      {"nothing anywhere", false, false, false, false,
       "This reward cannot be claimed without a customer email address and a complete customer "
       "mailing address."},
      {"no address", true, false, true, false,
       "This reward cannot be claimed without a complete customer mailing address."},
      {"no e-mail", false, true, false, true,
       "This reward cannot be claimed without a customer email address."},
      {"host customer only", true, true, false, false, ""},
      {"loyalty account only", false, false, true, true, ""},
  };
  // The loop blanks fields of the customer that the manager reads, so each round starts again from
  // this copy.
  const TKeltoReceiptCustomer account = customer;
  const Counts before = Requests();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKeltoLoyaltyRetailProCustomer rp;
    if (c.rp_email) rp.EmailAddr = "host@example.com";
    // The comma operators keep all four assignments under the one if.
    if (c.rp_address) rp.Address = "1 Main", rp.City = "X", rp.State = "IL", rp.Zip = "60000";
    customer = account;
    if (!c.account_email) customer.Email.clear();
    // One missing part is enough to make an address incomplete, so clearing the zip code will do.
    if (!c.account_address) customer.Zip.clear();
    std::string error;
    EXPECT_EQ(mngr.ClaimReward(rp, reward, item, error), c.error[0] == '\0');
    EXPECT_EQ(error, c.error);
    // A claim that stands would make the next case fail as already claimed, whatever its contact
    // data.
    mngr.ReceiptData().RemoveClaims();
  }
  customer = account;
  EXPECT_EQ(Delta(before, Requests()), Counts{});
}

TEST_F(FreqBuyerManagerTest, AClaimNeedingTheAccountsEmailIsRedeemedWithItAtSave) {
  LoadCustomer(kAlice);
  ASSERT_TRUE(mngr.AddPurchases(*chews, 5)) << mngr.LastError();
  TKeltoReceiptFreqBuyerReward* reward = OnlyReward();
  ASSERT_NE(reward, nullptr);
  std::string error;
  ASSERT_TRUE(mngr.ClaimReward(rp_customer, reward, reward->RewardItems.GetByIndex(0), error))
      << error;
  EXPECT_FALSE(mngr.ClaimReward(rp_customer, reward, reward->RewardItems.GetByIndex(0), error));
  EXPECT_EQ(error, "Reward [" + reward->RewardID +
                       "] cannot be claimed because it has already been claimed.");

  const Counts before = Requests();
  ASSERT_TRUE(mngr.RedeemClaimedRewards(rp_customer, error)) << error;
  EXPECT_EQ(Delta(before, Requests()), (Counts{{"addRedemption", 1}}));
  const Json sent = Json::parse(api.KeltoFreqBuyerAPI()->GetJSONDataParamValue());
  // rp_customer has no contact data, so the address and e-mail sent can only be those of the
  // loyalty account.
  EXPECT_EQ(sent["customer_email_address"], "alice@example.com");
  EXPECT_EQ(sent["customer_address"], "12 Elm Street");
  EXPECT_TRUE(reward->IsRedeemed);
  EXPECT_TRUE(MatchesService());

  // A redeemed reward is never sent again.
  ASSERT_TRUE(mngr.RedeemClaimedRewards(rp_customer, error)) << error;
  // The earlier reading is not taken again, so the single request covers both calls: the second
  // one sent nothing.
  EXPECT_EQ(Delta(before, Requests()), (Counts{{"addRedemption", 1}}));
}

TEST_F(FreqBuyerManagerTest, AFailedRedemptionKeepsTheClaimWithItsErrorText) {
  LoadCustomer(kBob);
  ASSERT_TRUE(mngr.AddPurchases(*dog, 3)) << mngr.LastError();
  TKeltoReceiptFreqBuyerReward* reward = OnlyReward();
  ASSERT_NE(reward, nullptr);
  // The item is picked by its code because the expected message contains its description.
  TKeltoReceiptFreqBuyerRewardItem* sample = reward->RewardItems.GetByFormattedUPC(kSample);
  ASSERT_NE(sample, nullptr);
  std::string error;
  ASSERT_TRUE(mngr.ClaimReward(rp_customer, reward, sample, error)) << error;

  Fault({{"resource", "addRedemption"}, {"kind", "status"}, {"status", 730}, {"times", 1}});
  EXPECT_FALSE(mngr.RedeemClaimedRewards(rp_customer, error));
  EXPECT_EQ(error, "Could not redeem item [Acme Dog Treats Sample]. Frequent Buyer Reward [" +
                       reward->RewardID + "]. Error [" + api.KeltoFreqBuyerAPI()->LastError() +
                       "].");
  // An empty API error would satisfy the comparison above as well, so the text is checked on its
  // own.
  EXPECT_NE(api.KeltoFreqBuyerAPI()->LastError(), "");
  EXPECT_EQ(reward->ClaimedRewardItem, sample);
  EXPECT_FALSE(reward->IsRedeemed);
  EXPECT_TRUE(MatchesService());

  // The claim outlived the refusal, so calling again is all a retry needs; the fault applied only
  // once.
  ASSERT_TRUE(mngr.RedeemClaimedRewards(rp_customer, error)) << error;
  EXPECT_TRUE(reward->IsRedeemed);
  EXPECT_TRUE(MatchesService());
}

TEST_F(FreqBuyerManagerTest, UnclaimingRejectsTheItemForThisReceipt) {
  LoadCustomer(kBob);
  ASSERT_TRUE(mngr.AddPurchases(*dog, 3)) << mngr.LastError();
  TKeltoReceiptFreqBuyerReward* reward = OnlyReward();
  ASSERT_NE(reward, nullptr);
  TKeltoReceiptFreqBuyerRewardItem* item = reward->RewardItems.GetByIndex(0);
  std::string error;
  EXPECT_FALSE(mngr.UnclaimReward(reward, error));
  EXPECT_EQ(error, "Reward [" + reward->RewardID +
                       "] cannot be unclaimed because it has not been claimed.");
  ASSERT_TRUE(mngr.ClaimReward(rp_customer, reward, item, error));
  // The log is captured only from here, after the claim, so the single line expected below belongs
  // to the unclaim.
  CapturedLog log;
  ASSERT_TRUE(mngr.UnclaimReward(reward, error));
  EXPECT_EQ(reward->ClaimedRewardItem, nullptr);
  // Index 0 means the item is the first one in the reward's list of rejected items.
  EXPECT_EQ(reward->RejectedRewardItems.IndexOf(item), 0);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].first, "Frequent Buyer: Unclaim Reward: " + reward->RewardID);
}

}  // namespace
}  // namespace kl::receipt_it
