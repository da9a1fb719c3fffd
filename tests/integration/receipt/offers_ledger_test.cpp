// Offer units posted one request each to loyalty-sim, the rewards their replies report placed
// on the receipt model, units taken back, and units that could not be posted.
#include <algorithm>
#include <set>

#include "offers_sim_fixture.h"

namespace kl::offers_it {
namespace {

// Drives one receipt's offers ledger against the simulated loyalty service and checks that the
// ledger, the model and the service end up holding the same units and rewards. A ledger call sends
// its requests unit by unit and leaves its outcome in the last batch; PlaceLastBatch or
// model.RemovePurchases then carries that batch into the model. That step has to come before the
// next ledger call, which puts another batch in its place. Injected faults make chosen requests
// fail, and request counts show what was sent again. Tests that loop over cases call SetUp for
// each one, so counts start over.
struct Step {
  // Written with 12 or 13 digits, as a caller may pass it. The batch keeps this spelling, while
  // the reward items are compared in the 13-digit form.
  const char* item_code;
  const char* item_desc;
  const char* program_id;
  int qty;
  double item_rebate;  // the item's catalogue rebate for the program
};

// One row of the table: the purchases to make, in order, and the state of the single card and of
// the last reward they should leave behind.
struct Flow {
  const char* name;
  std::vector<Step> steps;
  TOffersProgramCalculationType calculation_type;
  int rewards;  // the flow's last reward is checked below when there is one
  TOffersRewardType type;
  // Rebate units the customer can claim, which need not equal the units bought: two towels give 2,
  // but the three units of the fixed rebate give 1.
  int claimable;
  // The amount for one rebate unit and the total over the claimable ones, for example 1.50 and 2 x
  // 1.50 = 3.00. Both are 0 for free goods.
  double item_amount, aggregate;
  bool fixed;
  // Compared as an ordered list, so the entries must stand in the order in which the model holds
  // the reward's items.
  std::vector<std::string> reward_upcs;
  bool address_required;
};

class OffersFlowTest : public OffersSimTest {};

// Buys each flow's items, places every batch on the model and compares the result with the table.
// All of a flow's steps name the same program, so they must share one card even when the items
// differ.
TEST_F(OffersFlowTest, UnitsArePostedAndTheirRewardsReachTheModel) {
  const Flow flows[] = {
      {"Rebate: the same rebate reported by two units",
       {{"4006381333931", "Kleen Paper Towels", "OF-REB", 2, 1.50}},
       opct_Rebate,
       1,
       ort_Rebate,
       2,
       1.50,
       3.00,
       false,
       {"4006381333931"},
       false},
      {"BuyXandYGetRebate: one fixed rebate whatever the item's rebate",
       {{"0036000291452", "Kleen Tissues", "OF-SPRING-A", 2, 0.75},
        {"0037000127116", "Kleen Wipes", "OF-SPRING-A", 1, 0.75}},
       opct_BuyXandYGetRebate,
       1,
       ort_Rebate,
       1,
       2.00,
       2.00,
       true,
       {"0037000127116"},
       false},
      {"BuyXGetYSameProduct",
       {{"0799439112766", "Bolt Energy Bar", "OF-SPRING-B", 3, 0}},
       opct_BuyXGetYSameProduct,
       1,
       ort_FreeGood,
       0,
       0,
       0,
       false,
       {"0799439112766"},
       false},
      {"buyxgetysameproduct: the service's text in other letter case",
       {{"036000291476", "Kleen Sponges", "OF-SPONGE", 2, 0}},
       opct_BuyXGetYSameProduct,
       1,
       ort_FreeGood,
       0,
       0,
       0,
       false,
       {"0036000291476"},
       false},
      {"a calculation type the module does not know: units without rewards",
       {{"041234567907", "Trail Mix Spicy", "OF-MYSTERY", 2, 0}},
       opct_Unknown,
       0,
       ort_Unknown,
       0,
       0,
       0,
       false,
       {},
       false},
      {"BuyXGetYAnyProduct",
       {{"725272730706", "Sunny Treats Chews", "OF-ANY", 2, 0}},
       opct_BuyXGetYAnyProduct,
       1,
       ort_FreeGood,
       0,
       0,
       0,
       false,
       {"0885909950805", "0725272730706"},
       false},
      {"BuyAnyXGetAnyOtherY",
       {{"5012345678900", "Fizz Soda Cola", "OF-FIZZ", 1, 0},
        {"5012345678917", "Fizz Soda Lime", "OF-FIZZ", 1, 0}},
       opct_BuyAnyXGetAnyOtherY,
       1,
       ort_FreeGood,
       0,
       0,
       0,
       false,
       {"5012345678924"},
       false},
      {"BuyXGetY",
       {{"041234567891", "Trail Mix Original", "OF-TRAIL", 2, 0}},
       opct_BuyXGetY,
       1,
       ort_FreeGood,
       0,
       0,
       0,
       false,
       {"0041234567808"},
       true},
      {"FreePunch: units without rewards",
       {{"071234567898", "Acme Cat Food", "OF-PUNCH", 2, 0}},
       opct_FreePunch,
       0,
       ort_Unknown,
       0,
       0,
       0,
       false,
       {},
       false},
  };
  for (const Flow& flow : flows) {
    SCOPED_TRACE(flow.name);
    // The request and unit counts below are compared with this flow's units alone, so the fixture
    // is set up again and the model emptied for each flow.
    SetUp();
    model.Clear();
    int units = 0;
    for (const Step& step : flow.steps) {
      // Every step gets a fresh identifier, so the unit numbers start again at 1 for the flow's
      // second item without clashing with those of the first.
      const std::string pos_id = NewPOSTransID();
      ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, pos_id, Item(step.item_code, step.item_desc),
                                           step.program_id, step.qty));
      const TKeltoOffersBatchTransaction& batch = *ledger.LastBatchTransaction();
      EXPECT_EQ(batch.QtyFailed, 0);
      EXPECT_EQ(batch.UPC, step.item_code);
      // Fatal on a mismatch, because the loop below reads the transactions by index up to
      // step.qty.
      ASSERT_EQ(batch.Transactions.Count(), step.qty);
      for (int i = 0; i < step.qty; ++i) {
        const TKeltoOffersTransaction& entry = *batch.Transactions.GetByIndex(i);
        EXPECT_EQ(entry.Action, "Added");
        // The unit's number is appended to the purchase's identifier, counting from 1: a quantity
        // of 2 gives pos_id-1 and pos_id-2. Removals and retries rely on this identifier to name a
        // single unit.
        EXPECT_EQ(entry.KeltoPurchase->POSTransactionID, pos_id + "-" + std::to_string(i + 1));
        EXPECT_EQ(entry.KeltoPurchase->ProgramID, step.program_id);
      }
      // Has to run inside the loop: it places the last batch only, and the next step's purchase
      // would replace this one before the model had seen it.
      PlaceLastBatch(step.item_rebate);
      units += step.qty;
    }
    // One request per unit and none repeated: the tissues and wipes flow sends 2 + 1 = 3.
    EXPECT_EQ(RequestsOf("addOfferTransaction"), units);
    EXPECT_EQ(ledger.POSPurchases().Count(), units);
    EXPECT_EQ(model.Purchases().Count(), units);
    EXPECT_TRUE(MatchesService());

    // Two items of one program go on the same card, so the tissues and the wipes leave one card
    // with three purchases, not two cards.
    ASSERT_EQ(model.Cards().Count(), 1);
    const TKeltoReceiptOffersCard& card = *model.Cards().GetByIndex(0);
    EXPECT_EQ(card.OffersProgram->ProgramCalculationType, flow.calculation_type);
    EXPECT_EQ(card.PurchasesCount(), units);
    ASSERT_EQ(model.Rewards().Count(), flow.rewards);
    // A flow without rewards ends here, since the index below would be -1.
    if (flow.rewards == 0) continue;
    const TKeltoReceiptOffersReward& reward = *model.Rewards().GetByIndex(flow.rewards - 1);
    // Compares addresses: the reward must point to the card object held in the model's own list,
    // not to an equal copy.
    EXPECT_EQ(reward.Card, &card);
    EXPECT_EQ(reward.OffersRewardType, flow.type);
    EXPECT_EQ(reward.RebateQty_Claimable, flow.claimable);
    EXPECT_DOUBLE_EQ(reward.RebateAmount_Item, flow.item_amount);
    // Shows which amount counts. The plain rebate adds up the item's own 1.50 twice, while the
    // fixed one stays at 2.00 although its three units were placed with an item rebate of 0.75
    // each.
    EXPECT_DOUBLE_EQ(reward.RebateAmount_Aggregate, flow.aggregate);
    EXPECT_EQ(reward.RebateAmount_IsFixed, flow.fixed);
    EXPECT_EQ(reward.AddressRequired, flow.address_required);
    std::vector<std::string> upcs;
    for (const TKeltoReceiptOffersRewardItem* item : reward.RewardItems) {
      upcs.push_back(item->FormattedItemUPC);
    }
    EXPECT_EQ(upcs, flow.reward_upcs);
  }
}

// Takes three units back in two steps, then asks once more when none is left. It follows the order
// of removal, the requests sent and what remains in the ledger and on the model.
TEST_F(OffersFlowTest, RemovingUnitsTakesBackTheLastOnesOneRequestEach) {
  const TKeltoPurchasableItem& towels = Item("4006381333931", "Kleen Paper Towels");
  const std::string pos_id = NewPOSTransID();
  ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, pos_id, towels, "OF-REB", 3));
  PlaceLastBatch(1.50);

  std::string error;
  ASSERT_TRUE(ledger.RemoveOffersPurchase(kCustomer, towels, 2, error)) << error;
  EXPECT_EQ(RequestsOf("removeOfferTransaction"), 2);
  const TKeltoOffersBatchTransaction& removal = *ledger.LastBatchTransaction();
  ASSERT_EQ(removal.Transactions.Count(), 2);
  EXPECT_EQ(removal.Transactions.GetByIndex(0)->Action, "Removed");
  // The newest unit goes first: of units 1 to 3, taking back two removes 3 and then 2, which
  // leaves unit 1 booked.
  EXPECT_EQ(removal.Transactions.GetByIndex(0)->KeltoPurchase->POSTransactionID, pos_id + "-3");
  EXPECT_EQ(removal.Transactions.GetByIndex(1)->KeltoPurchase->POSTransactionID, pos_id + "-2");
  // The program was bought as OF-REB and is looked up here in lower case, so the lookup must
  // ignore letter case.
  EXPECT_EQ(removal.ProgramTransactions.GetByProgram("of-reb")->ProgramTitle, "Kleen Towel Rebate");
  EXPECT_EQ(ledger.KeltoPurchases().Count(), 3);  // the log still refers to them
  EXPECT_EQ(LedgerUnits(), std::vector<std::string>{pos_id + "-1"});

  // The second argument lists the rewards the service still reports. It is empty here, yet the
  // rebate stays because one unit still earns it, reduced from 3 to 1 claimable and from 4.50 to
  // 1.50.
  model.RemovePurchases(removal, {});
  const TKeltoReceiptOffersReward& rebate = *model.Rewards().GetByIndex(0);
  EXPECT_EQ(rebate.RebateQty_Claimable, 1);
  EXPECT_DOUBLE_EQ(rebate.RebateAmount_Aggregate, 1.50);
  EXPECT_TRUE(MatchesService());

  // The last unit, then an item that has none left.
  ASSERT_TRUE(ledger.RemoveOffersPurchase(kCustomer, towels, 5, error));
  // Asking for 5 units with one left succeeds and takes back that one. With it go the rebate and
  // then the card, as neither has a unit to stand on.
  model.RemovePurchases(*ledger.LastBatchTransaction(), {});
  EXPECT_EQ(ledger.UPCPurchases().Count(), 0);
  EXPECT_EQ(model.Rewards().Count(), 0);
  EXPECT_EQ(model.Cards().Count(), 0);
  EXPECT_TRUE(MatchesService());
  // With nothing booked for the item the call fails, and it still leaves a new, empty batch, so a
  // caller does not find the previous removal there.
  EXPECT_FALSE(ledger.RemoveOffersPurchase(kCustomer, towels, 1, error));
  EXPECT_EQ(ledger.LastBatchTransaction()->Transactions.Count(), 0);
  // Two requests for the first removal, one for the last unit and none for the call that found
  // nothing.
  EXPECT_EQ(RequestsOf("removeOfferTransaction"), 3);
}

// A rebate earned by several items together cannot be judged from the removed unit alone, so the
// model is told which rewards the service still holds and keeps or drops the rebate accordingly.
TEST_F(OffersFlowTest, ABuyXandYRebateStaysWhileTheServiceReportsIt) {
  const TKeltoPurchasableItem& tissues = Item("0036000291452", "Kleen Tissues");
  const TKeltoPurchasableItem& wipes = Item("0037000127116", "Kleen Wipes");
  ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, NewPOSTransID(), tissues, "OF-SPRING-A", 3));
  // The tissues must be on the model before the wipes are bought, because the next purchase
  // replaces the last batch.
  PlaceLastBatch(0);
  ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, NewPOSTransID(), wipes, "OF-SPRING-A", 1));
  PlaceLastBatch(0);
  ASSERT_EQ(model.Rewards().Count(), 1);

  // The third tissue unit was not needed for the rebate: the service keeps it.
  std::string error;
  ASSERT_TRUE(ledger.RemoveOffersPurchase(kCustomer, tissues, 1, error)) << error;
  // The reward identifiers are read after the ledger's removal, so they show what the service
  // decided once the unit was gone. Read earlier, they would still name a rebate that the removal
  // withdrew.
  model.RemovePurchases(*ledger.LastBatchTransaction(), ServiceRewardIDs());
  EXPECT_TRUE(MatchesService());
  ASSERT_EQ(model.Rewards().Count(), 1);

  // Without the wipes the service withdraws it, and so does the model.
  ASSERT_TRUE(ledger.RemoveOffersPurchase(kCustomer, wipes, 1, error)) << error;
  model.RemovePurchases(*ledger.LastBatchTransaction(), ServiceRewardIDs());
  EXPECT_EQ(model.Rewards().Count(), 0);
  EXPECT_TRUE(MatchesService());
  // The card outlives its reward: 3 tissues less the one taken back leave 2 purchases on it.
  EXPECT_EQ(model.Cards().GetByIndex(0)->PurchasesCount(), 2);
}

// Buys into two programs and takes the whole receipt back in a single call, after which no unit,
// reward, card or program may remain anywhere.
TEST_F(OffersFlowTest, RemovingEverythingEmptiesLedgerModelAndService) {
  ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, NewPOSTransID(),
                                       Item("4006381333931", "Kleen Paper Towels"), "OF-REB", 2));
  PlaceLastBatch(1.50);
  ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, NewPOSTransID(),
                                       Item("725272730706", "Sunny Treats Chews"), "OF-ANY", 2));
  PlaceLastBatch(0);
  // Filled beforehand to show that a successful call clears the text and does not leave an older
  // message for the caller to report.
  std::string error = "stale";
  TKeltoOffersBatchTransaction* batch = ledger.RemoveAllOffersPurchases(kCustomer, error);
  ASSERT_NE(batch, nullptr) << error;
  EXPECT_EQ(error, "");
  // One batch covers both programs: 2 towels and 2 chews. A null result would have meant failure.
  EXPECT_EQ(batch->Transactions.Count(), 4);
  model.RemovePurchases(*batch, {});
  EXPECT_EQ(ServiceUnits(), std::vector<std::string>{});
  EXPECT_EQ(ServiceRewardIDs(), std::vector<std::string>{});
  // Counts are not negative, so a sum of zero means that each list is empty.
  EXPECT_EQ(ledger.POSPurchases().Count() + ledger.UPCPurchases().Count(), 0);
  EXPECT_EQ(model.Purchases().Count() + model.Rewards().Count() + model.Cards().Count() +
                model.Programs().Count() + model.RewardItems().Count(),
            0);
}

// A unit whose outcome is unknown is settled under its own unit identifier: posted now, or
// answered as already there (held without its reward), or, when nothing answers, held
// unconfirmed until the save sends it again. Never a second identifier, never a failure the
// service may in fact hold.
TEST_F(OffersFlowTest, AnUnknownOutcomeIsSettledUnderTheUnitsOwnIdentifier) {
  // The expected outcome follows from how often the fault strikes. Struck once, the second request
  // settles the unit; struck twice, both requests go unanswered and the unit waits for the save.
  struct Case {
    const char* name;
    Json fault;
    bool posted;
    int unconfirmed;
    // Tells the last two cases apart: the ledger sees the same silence in both, but with
    // after_processing the service has already booked the unit.
    int on_service_before_save;
  };
  const Case cases[] = {
      {"dropped before the service", {{"kind", "drop"}, {"times", 1}}, true, 0, 1},
      {"unreadable", {{"kind", "not_json"}, {"times", 1}}, true, 0, 1},
      {"lost after the service",
       {{"kind", "http_status"}, {"status", 500}, {"after_processing", true}, {"times", 1}},
       true,
       0,
       1},
      {"never answered", {{"kind", "drop"}, {"times", 2}}, false, 1, 0},
      {"never answered, carried out",
       {{"kind", "drop"}, {"after_processing", true}, {"times", 2}},
       false,
       1,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // Copied because the cases are constant and the rule still needs the resource it applies to.
    Json rule = c.fault;
    rule["resource"] = "addOfferTransaction";
    Fault(rule);
    const TKeltoPurchasableItem& towels = Item("4006381333931", "Kleen Paper Towels");
    EXPECT_EQ(ledger.AddOffersPurchase(kCustomer, NewPOSTransID(), towels, "OF-REB", 1), c.posted);
    // An unanswered unit is not counted as failed; it stays booked in the ledger and shows up as
    // unconfirmed.
    EXPECT_EQ(ledger.LastBatchTransaction()->QtyFailed, 0);
    EXPECT_EQ(ledger.POSPurchases().Count(), 1);
    EXPECT_EQ(ledger.UnconfirmedUnits(), c.unconfirmed);
    EXPECT_EQ(ServiceUnits().size(), static_cast<size_t>(c.on_service_before_save));
    // The first request and one repeat, in every case. The ledger does not go on asking when the
    // repeat gets no answer either.
    EXPECT_EQ(RequestsOf("addOfferTransaction"), 2);

    std::string error;
    EXPECT_TRUE(ledger.SettleUnconfirmed(kCustomer, error)) << error;
    EXPECT_EQ(ledger.UnconfirmedUnits(), 0);
    // Holds also where the service had carried out the unanswered request: sending the unit again
    // under the same identifier does not book a second one.
    EXPECT_EQ(ServiceUnits().size(), 1u);
  }
}

// A unit whose token cannot be had never reached the service: it is held like an unanswered one
// and sent again at save under its own identifier, not recorded as lost.
TEST_F(OffersFlowTest, AUnitWithoutATokenIsSentAgainAtSave) {
  // Signs in first, so that there is a token for the next line to expire.
  ASSERT_TRUE(ledger.APIWrapper().KeltoOffersAPI()->ListOffers());
  Control("POST", "/tokens/expire");
  // Both refusals are spent on one unit. Of the three units two are therefore posted and one is
  // held, which is why the purchase returns false with no failure counted.
  Fault({{"resource", "token"}, {"kind", "http_status"}, {"status", 503}, {"times", 2}});
  const TKeltoPurchasableItem& towels = Item("4006381333931", "Kleen Paper Towels");
  EXPECT_FALSE(ledger.AddOffersPurchase(kCustomer, NewPOSTransID(), towels, "OF-REB", 3));
  EXPECT_EQ(ledger.LastBatchTransaction()->QtyFailed, 0);
  EXPECT_EQ(ledger.UnconfirmedUnits(), 1);
  EXPECT_EQ(ServiceUnits().size(), 2u);

  std::string error;
  EXPECT_TRUE(ledger.SettleUnconfirmed(kCustomer, error)) << error;
  std::vector<std::string> service = ServiceUnits();
  EXPECT_EQ(service.size(), 3u);
  // A set drops repeats, so equal sizes mean that no identifier was booked twice.
  EXPECT_EQ(std::set<std::string>(service.begin(), service.end()).size(), service.size());
}

// A take-back of the whole receipt that fails part way keeps off the books what the service took
// back, so the retry asks only for the rest; a unit the service no longer holds counts as gone.
TEST_F(OffersFlowTest, ATakeBackRetriedAfterAFailureAsksOnlyForWhatIsLeft) {
  const TKeltoPurchasableItem& towels = Item("4006381333931", "Kleen Paper Towels");
  ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, NewPOSTransID(), towels, "OF-REB", 3));
  // The first removal passes, then the second unit's request and its repeat both get 503. The call
  // gives up there and the third unit is not asked for.
  Fault({{"resource", "removeOfferTransaction"},
         {"kind", "http_status"},
         {"status", 503},
         {"skip", 1},
         {"times", 2}});
  std::string error;
  EXPECT_EQ(ledger.RemoveAllOffersPurchases(kCustomer, error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ledger.POSPurchases().Count(), 2);
  EXPECT_EQ(ServiceUnits().size(), 2u);
  EXPECT_EQ(RequestsOf("removeOfferTransaction"), 3);  // one taken back, one asked twice

  ASSERT_NE(ledger.RemoveAllOffersPurchases(kCustomer, error), nullptr) << error;
  // The 3 requests from before plus one for each of the 2 units left; the unit already taken back
  // is not asked for again.
  EXPECT_EQ(RequestsOf("removeOfferTransaction"), 5);
  EXPECT_EQ(ledger.POSPurchases().Count() + ledger.UPCPurchases().Count(), 0);
  EXPECT_TRUE(ServiceUnits().empty());
}

// While the service is not reachable: a unit never sent leaves without a request, a unit the
// service holds is owed to the caller for the outbox and leaves the books all the same, so that
// no save posts it as bought. Without a list to owe to, the unit stays booked.
TEST_F(OffersFlowTest, TakeBacksTheServiceCannotBeAskedForAreOwed) {
  const TKeltoPurchasableItem& towels = Item("4006381333931", "Kleen Paper Towels");
  const std::string posted = NewPOSTransID();
  ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, posted, towels, "OF-REB", 2));
  Unreachable();
  const std::string unsent = NewPOSTransID();
  EXPECT_FALSE(ledger.AddOffersPurchase(kCustomer, unsent, towels, "OF-REB", 1));
  // The item now has two posted units and one that was never sent. The posted ones decide the
  // answer, so it reads as confirmed.
  EXPECT_EQ(ledger.HoldingFor(towels.ItemCode), TLedgerHolding::Confirmed);

  std::string error;
  std::vector<std::string> owed;
  // Works from the newest unit back. The unsent one is simply dropped, and the second posted one
  // goes into the owed list, so two units leave the books but only one is owed.
  ASSERT_TRUE(ledger.RemoveOffersPurchase(kCustomer, towels, 2, error, &owed)) << error;
  EXPECT_EQ(owed, std::vector<std::string>{posted + "-2"});
  EXPECT_EQ(ledger.LastBatchTransaction()->Transactions.Count(), 2);
  EXPECT_EQ(LedgerUnits(), std::vector<std::string>{posted + "-1"});
  EXPECT_EQ(ledger.UnconfirmedUnits(), 0);  // nothing left for a save to post

  // The same request without a list: there is nowhere to record the debt, so the call fails and
  // the unit remains booked.
  EXPECT_FALSE(ledger.RemoveOffersPurchase(kCustomer, towels, 1, error));
  EXPECT_EQ(LedgerUnits(), std::vector<std::string>{posted + "-1"});
  EXPECT_EQ(RequestsOf("removeOfferTransaction"), 0);
  // The service still holds both posted units, including the one the ledger has let go. That
  // difference is what the owed list stands for.
  EXPECT_EQ(ServiceUnits(), (std::vector<std::string>{posted + "-1", posted + "-2"}));
}

// A refusal is an answer, unlike silence or a server error, so the ledger must stop at once, pass
// on the service's message and leave its books as they were.
TEST_F(OffersFlowTest, ARefusedRemovalStopsAndKeepsTheUnit) {
  const TKeltoPurchasableItem& towels = Item("4006381333931", "Kleen Paper Towels");
  ASSERT_TRUE(ledger.AddOffersPurchase(kCustomer, NewPOSTransID(), towels, "OF-REB", 2));
  PlaceLastBatch(1.50);
  Fault(
      {{"resource", "removeOfferTransaction"}, {"kind", "status"}, {"status", 600}, {"times", 1}});
  std::string error;
  EXPECT_FALSE(ledger.RemoveOffersPurchase(kCustomer, towels, 2, error));
  EXPECT_EQ(error, "Cannot Delete Card has been redeemed");
  // The fault strikes only once, so a repeat would have gone through. A count of 1 shows that
  // neither the refused unit was asked again nor the next one tried.
  EXPECT_EQ(RequestsOf("removeOfferTransaction"), 1);
  EXPECT_EQ(ledger.POSPurchases().Count(), 2);
  EXPECT_EQ(ledger.LastBatchTransaction()->Transactions.Count(), 0);
  EXPECT_TRUE(MatchesService());

  // The first fault is used up, so the refusal is set again for taking back the whole receipt,
  // which reports it with a null batch.
  Fault(
      {{"resource", "removeOfferTransaction"}, {"kind", "status"}, {"status", 600}, {"times", 1}});
  EXPECT_EQ(ledger.RemoveAllOffersPurchases(kCustomer, error), nullptr);
  EXPECT_EQ(error, "Cannot Delete Card has been redeemed");
  EXPECT_TRUE(MatchesService());
}

// One purchase with a single expected failure: the faults to set beforehand, what to buy, and how
// the ledger should describe the unit that was not posted.
struct FailureCase {
  const char* name;
  std::vector<Json> faults;
  bool expire_tokens;
  const char* item_code;
  const char* program_id;
  int qty;
  double item_rebate;  // the item's catalogue rebate for the program
  int failed;
  // Tells where the refusal stood: aoft_KeltoStatusError when the reply as a whole carries the
  // status, aoft_Transaction when the reply refuses the unit inside it.
  TKeltoFailure::TKeltoFailureType type;
  int code;
  const char* message_part;
  // Set only where the fault is aimed at a known unit. The cases that leave it out get 0, which
  // skips the check, as units count from 1.
  int refused_unit = 0;  // the unit number the service must not hold, when one is aimed at
};

// A refused unit must not stop the others: in the first case skip 1 and times 1 hit unit 2 of 3,
// while units 1 and 3 are still posted.
TEST_F(OffersFlowTest, UnitsThatCannotBePostedAreFailuresNeverPostedTwice) {
  const FailureCase cases[] = {
      {"the service refuses the second unit's request",
       {{{"resource", "addOfferTransaction"},
         {"kind", "status"},
         {"status", 510},
         {"skip", 1},
         {"times", 1}}},
       false,
       "4006381333931",
       "OF-REB",
       3,
       1.50,
       1,
       TKeltoFailure::aoft_KeltoStatusError,
       510,
       "TransactionID Already Exists",
       2},
      {"the service refuses a request",
       {{{"resource", "addOfferTransaction"}, {"kind", "status"}, {"status", 400}, {"times", 1}}},
       false,
       "4006381333931",
       "OF-REB",
       3,
       1.50,
       1,
       TKeltoFailure::aoft_KeltoStatusError,
       400,
       "Incomplete Request"},
      {"the service refuses the unit in its reply",
       {},
       false,
       "0799439112766",
       "OF-SPRING-B",
       4,
       0,
       1,
       TKeltoFailure::aoft_Transaction,
       755,
       "Max Eligibility Reached"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.expire_tokens) {
      // Sign in first, so that the expired token is the one the units are sent with.
      ASSERT_TRUE(ledger.APIWrapper().KeltoOffersAPI()->ListOffers());
      Control("POST", "/tokens/expire");
    }
    for (const Json& fault : c.faults) Fault(fault);
    const std::string pos_id = NewPOSTransID();
    EXPECT_FALSE(ledger.AddOffersPurchase(kCustomer, pos_id, Item(c.item_code, "Item"),
                                          c.program_id, c.qty));
    const TKeltoOffersBatchTransaction& batch = *ledger.LastBatchTransaction();
    EXPECT_EQ(batch.QtyFailed, c.failed);
    ASSERT_EQ(batch.Failures.Count(), 1);
    const TKeltoFailure& failure = *batch.Failures.GetByIndex(0);
    EXPECT_EQ(failure.FailureType, c.type);
    EXPECT_EQ(failure.QtyFailed, c.failed);
    EXPECT_EQ(failure.ErrorCode, c.code);
    EXPECT_NE(failure.ErrorMsg.find(c.message_part), std::string::npos) << failure.ErrorMsg;
    // Refused units are left out of the books, unlike unanswered ones: 3 - 1 = 2 for the towels
    // and 4 - 1 = 3 for the energy bars.
    EXPECT_EQ(ledger.POSPurchases().Count(), c.qty - c.failed);

    // Each unit was sent under its own identifier and the service holds each posted unit once.
    PlaceLastBatch(c.item_rebate);
    EXPECT_TRUE(MatchesService());
    std::vector<std::string> service = ServiceUnits();
    EXPECT_EQ(std::set<std::string>(service.begin(), service.end()).size(), service.size());
    if (c.refused_unit > 0) {
      const std::string refused = pos_id + "-" + std::to_string(c.refused_unit);
      // Looks for the exact identifier, such as pos_id-2, because a correct count alone would not
      // show which unit is absent.
      EXPECT_EQ(std::count(service.begin(), service.end(), refused), 0);
      EXPECT_EQ(service.size(), static_cast<size_t>(c.qty - 1));
    }
    // Failures reach the model separately from the placed units, merged per item code, so the
    // receipt can still tell how many units of the item were not posted.
    model.FailureAggregates().AddMergeFrom(batch);
    ASSERT_NE(model.FailureAggregates().GetByUPC(c.item_code), nullptr);
    EXPECT_EQ(model.FailureAggregates().GetByUPC(c.item_code)->QtyFailed, c.failed);
    // Empties the model so that this case's units and failure totals do not add to those of the
    // next.
    model.Clear();
  }
}

}  // namespace
}  // namespace kl::offers_it
