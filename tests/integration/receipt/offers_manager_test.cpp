// The offers manager of one receipt against loyalty-sim: the store's offers, placement by
// calculation type, claims, unclaims, redemption at save, and abandoning the receipt.
#include "offers_sim_fixture.h"
#include "receipt/offers_manager.h"
#include "receipt/pos_transaction_id.h"

namespace kl::offers_it {
namespace {

// The fixture drives a complete offers manager rather than the bare ledger and model of its base
// class. Tests that loop over a table call SetUp again for each row.
class OffersManagerTest : public OffersSimTest {
 protected:
  // The order matters: the settings feed the wrapper, the wrapper and store cache feed the
  // manager, and the store's programs are loaded before the customer, whose cards refer to them.
  void SetUp() override {
    OffersSimTest::SetUp();
    api_settings = APISettingsFrom(settings);
    // The wrapper receives a pointer to the settings, which is why they are a member of the
    // fixture and not a local of this method.
    wrapper.Initialize(&api_settings);
    manager.Initialize("001", "4321", settings, wrapper, store_cache);
    ASSERT_TRUE(manager.LoadStoreInfoFromKelto()) << manager.LastError();
    ASSERT_TRUE(wrapper.KeltoCustomerAPI()->GetCustomerStatus(kCustomer));
    // The status is kept as a member so that a test can load the customer again without another
    // customerStatus request. One test counts those requests.
    status = wrapper.KeltoCustomerAPI()->StatusResult();
    customer.AssignFrom(status);
    std::string error;
    ASSERT_TRUE(manager.InitializeCustomer(&customer, status, error)) << error;
    rp_customer.ID = kCustomer;
  }

  // A catalogue item whose entry for the program carries a rebate per unit.
  const TKeltoPurchasableItem& OfferItem(const std::string& code, const std::string& desc,
                                         const std::string& program_id, double rebate) {
    TKeltoPurchasableItem& item = Item(code, desc);
    // The rebate item below keeps the address of this program. Holding each program through its
    // own unique_ptr keeps that address valid when the vector grows; storing the programs directly
    // in the vector would not.
    auto& program = *pi_programs.emplace_back(std::make_unique<TKeltoOffersPIProgram>());
    program.ProgramID = program_id;
    item.OffersRebateItems.Add(new TKeltoOffersRebateItem(&program, rebate));
    return item;
  }

  TKeltoReceiptOffers& Model() { return manager.ReceiptData(); }
  ::testing::AssertionResult ManagerMatchesService() {
    // The manager has its own model and ledger, so they are passed explicitly. The form without
    // arguments would look at the fixture's own pair, which the manager does not fill.
    return MatchesService(Model(), manager.Purchases());
  }
  // Returns the number of units on each card in the model's card order, so a single comparison
  // covers how many cards there are and how the units are spread over them.
  std::vector<int> CardPurchases() {
    std::vector<int> counts;
    for (const TKeltoReceiptOffersCard* card : Model().Cards()) {
      counts.push_back(card->PurchasesCount());
    }
    return counts;
  }

  TKeltoAPISettings api_settings;
  TKeltoLoyaltyAPIWrapper wrapper;
  TKeltoReceiptOffersPrograms store_cache;
  TCustomerStatusResultRec status;
  TKeltoReceiptCustomer customer;
  TKeltoLoyaltyRetailProCustomer rp_customer;
  std::vector<std::unique_ptr<TKeltoOffersPIProgram>> pi_programs;
  // Members are destroyed in reverse order of declaration. Being last, the manager goes before the
  // wrapper, store cache and customer it was given, so keep it below them.
  TKeltoLoyaltyReceiptOffersMngr manager;
};

// The store list is loaded by SetUp, then reloaded twice under faults. The second part shows a
// partial failure, and the third a failure of the list itself.
TEST_F(OffersManagerTest, TheStoreListKnowsEverySubProgramAndItsCalculationType) {
  const struct {
    const char* title;
    const char* id;
    TOffersProgramCalculationType type;
  } expected[] = {
      {"Kleen Towel Rebate", "OF-REB", opct_Rebate},
      {"Kleen Spring - Tissues and Wipes", "OF-SPRING-A", opct_BuyXandYGetRebate},
      {"kleen spring - bolt bars", "OF-SPRING-B", opct_BuyXGetYSameProduct},
      {"Sunny Any Treat", "OF-ANY", opct_BuyXGetYAnyProduct},
      {"Fizz Mix and Match", "OF-FIZZ", opct_BuyAnyXGetAnyOtherY},
      {"Trail Mix Deal", "OF-TRAIL", opct_BuyXGetY},
      {"Cat Food Bonus Punch", "OF-PUNCH", opct_FreePunch},
      {"Kleen Sponge Pair", "OF-SPONGE", opct_BuyXGetYSameProduct},  // sent in lower case
      {"Trail Mystery Deal", "OF-MYSTERY", opct_Unknown},
  };
  // The count equals the number of rows above, so a program that the table does not mention would
  // be noticed as well.
  ASSERT_EQ(store_cache.Count(), 9);
  for (const auto& e : expected) {
    const TKeltoReceiptOffersProgram* program = store_cache.GetByProgramTitle(e.title);
    ASSERT_NE(program, nullptr) << e.title;
    EXPECT_EQ(program->ProgramID, e.id);
    EXPECT_EQ(program->ProgramCalculationType, e.type) << e.title;
  }

  // A program whose details cannot be read stays of unknown type; the others are read.
  Fault({{"resource", "mfgProgramDetails"}, {"kind", "status"}, {"status", 410}, {"times", 1}});
  // The call returns false because of one unreadable program, yet the cache remains usable. The
  // fault hits the first details request, so the program at index 0 is unknown while index 1 has
  // its type.
  EXPECT_FALSE(manager.LoadStoreInfoFromKelto());
  EXPECT_EQ(manager.LastKeltoStatus(), 410);
  EXPECT_EQ(manager.LastError(), "No Program Found");
  EXPECT_EQ(store_cache.GetByIndex(0)->ProgramCalculationType, opct_Unknown);
  EXPECT_EQ(store_cache.GetByIndex(1)->ProgramCalculationType, opct_BuyXandYGetRebate);

  Fault({{"resource", "listOffers"}, {"kind", "status"}, {"status", 1000}, {"times", 1}});
  EXPECT_FALSE(manager.LoadStoreInfoFromKelto());
  EXPECT_EQ(manager.LastMainAPIStatus(), mas_KeltoStatusError);
  // When the list itself fails, the programs of the previous load are dropped too, so an outdated
  // list is not left in place.
  EXPECT_EQ(store_cache.Count(), 0);
}

struct Purchase {
  const char* code;
  const char* desc;
  const char* program_id;
  int qty;
  double catalogue_rebate;
};

// The two card vectors run in parallel: entry i of card_purchases and of card_rewards describe the
// same card. For example, {2, 1} with {1, 0} means a first card with two units and a reward, and a
// second with one unit and none.
struct PlacementFlow {
  const char* name;
  std::vector<Purchase> purchases;
  bool details_fail;  // the first program's details cannot be read: its type is unknown
  std::vector<int> card_purchases;
  std::vector<int> card_rewards;
  std::vector<std::string> first_codes;  // of each card's first purchase; empty: not checked
  int claims;  // successful claims of the last reward before it counts as claimed
  double aggregate;
};

// Each flow passes through the whole life of a reward: units are placed on cards, the reward is
// claimed until it is used up, and the claim is redeemed. Agreement with the service is checked
// after each stage.
TEST_F(OffersManagerTest, UnitsArePlacedByTheOffersCalculationTypeClaimedAndRedeemed) {
  // The sponge flow shows the card rules best. The single scrub sponge takes a card of its own. Of
  // the three other sponges, two fill a card and earn the reward, and the third starts a new card,
  // giving {1, 2, 1} units and {0, 1, 0} rewards. With an unknown type the second towel also goes
  // to a new card, because the first already has a reward, but that reward still grows to 2 x 1.50
  // = 3.00.
  const PlacementFlow flows[] = {
      {"Rebate: units of one rebate on one card",
       {{"4006381333931", "Kleen Paper Towels", "OF-REB", 2, 1.50}},
       false,
       {2},
       {1},
       {},
       2,
       3.00},
      {"BuyXandYGetRebate: every unit on the one card the service collects them on",
       {{"0036000291452", "Kleen Tissues", "OF-SPRING-A", 2, 0.75},
        {"0037000127116", "Kleen Wipes", "OF-SPRING-A", 1, 0.75}},
       false,
       {3},
       {1},
       {},
       1,
       2.00},
      {"BuyXGetYSameProduct: the units of one item fill one card",
       {{"0799439112766", "Bolt Energy Bar", "OF-SPRING-B", 3, 0}},
       false,
       {3},
       {1},
       {"0799439112766"},
       1,
       0},
      {"BuyXGetYSameProduct: another item code starts a card of its own",
       {{"036000291483", "Kleen Sponges Scrub", "OF-SPONGE", 1, 0},
        {"036000291476", "Kleen Sponges", "OF-SPONGE", 3, 0}},
       false,
       {1, 2, 1},
       {0, 1, 0},
       {"036000291483", "036000291476", "036000291476"},
       1,
       0},
      {"BuyXGetYAnyProduct: a card that earned its reward takes no more units",
       {{"725272730706", "Sunny Treats Chews", "OF-ANY", 3, 0}},
       false,
       {2, 1},
       {1, 0},
       {},
       1,
       0},
      {"BuyAnyXGetAnyOtherY",
       {{"5012345678900", "Fizz Soda Cola", "OF-FIZZ", 1, 0},
        {"5012345678917", "Fizz Soda Lime", "OF-FIZZ", 1, 0}},
       false,
       {2},
       {1},
       {},
       1,
       0},
      {"BuyXGetY",
       {{"041234567891", "Trail Mix Original", "OF-TRAIL", 2, 0}},
       false,
       {2},
       {1},
       {},
       1,
       0},
      {"FreePunch: units without rewards share a card",
       {{"071234567898", "Acme Cat Food", "OF-PUNCH", 2, 0}},
       false,
       {2},
       {0},
       {},
       0,
       0},
      {"a calculation type the module does not know: units share the first card without rewards",
       {{"041234567907", "Trail Mix Spicy", "OF-MYSTERY", 3, 0}},
       false,
       {3},
       {0},
       {},
       0,
       0},
      {"unknown type: a rebate keeps its amount per unit",
       {{"4006381333931", "Kleen Paper Towels", "OF-REB", 2, 1.50}},
       true,
       {1, 1},
       {1, 0},
       {},
       2,
       3.00},
  };
  for (const PlacementFlow& flow : flows) {
    SCOPED_TRACE(flow.name);
    SetUp();
    if (flow.details_fail) {
      // The towel rebate is the first program in the store list, so the single fault leaves
      // exactly that program without a type. The customer is then loaded again on top of the
      // reloaded programs.
      Fault({{"resource", "mfgProgramDetails"}, {"kind", "status"}, {"status", 410}, {"times", 1}});
      ASSERT_FALSE(manager.LoadStoreInfoFromKelto());
      std::string error;
      ASSERT_TRUE(manager.InitializeCustomer(&customer, status, error));
    }
    for (const Purchase& p : flow.purchases) {
      ASSERT_TRUE(manager.AddPurchases(OfferItem(p.code, p.desc, p.program_id, p.catalogue_rebate),
                                       p.program_id, p.qty))
          << manager.LastError();
    }
    EXPECT_EQ(CardPurchases(), flow.card_purchases);
    std::vector<int> rewards;
    for (const TKeltoReceiptOffersCard* card : Model().Cards()) {
      rewards.push_back(card->Rewards.Count());
    }
    EXPECT_EQ(rewards, flow.card_rewards);
    if (!flow.first_codes.empty()) {
      std::vector<std::string> codes;
      for (const TKeltoReceiptOffersCard* card : Model().Cards()) {
        // Every card in the model holds at least one unit, and its first purchase shows which item
        // started it. This is needed where the unit counts alone would not reveal two item codes
        // on one card.
        codes.push_back(card->Purchases.GetByIndex(0)->ItemCode);
      }
      EXPECT_EQ(codes, flow.first_codes);
    }
    EXPECT_EQ(manager.Purchases().POSPurchases().Count(), Model().Purchases().Count());
    EXPECT_TRUE(ManagerMatchesService());
    // Flows without rewards stop here, since the claim steps below dereference the first reward
    // and its first item.
    if (flow.claims == 0) {
      EXPECT_EQ(Model().Rewards().Count(), 0);
      continue;
    }

    // Claims until the reward is claimed in full, then one more is refused.
    ASSERT_GE(Model().Rewards().Count(), 1);
    TKeltoReceiptOffersReward* reward = Model().Rewards().GetByIndex(0);
    EXPECT_DOUBLE_EQ(reward->RebateAmount_Aggregate, flow.aggregate);
    TKeltoReceiptOffersRewardItem* item = reward->RewardItems.GetByIndex(0);
    std::string error;
    // A rebate is claimed one unit at a time, so two towels take two claims. A fixed rebate or a
    // free good is used up by a single claim, whatever the number of units that earned it.
    for (int i = 0; i < flow.claims; ++i) {
      EXPECT_TRUE(manager.ClaimReward(rp_customer, reward, item, error)) << error;
    }
    EXPECT_FALSE(manager.ClaimReward(rp_customer, reward, item, error));
    EXPECT_EQ(error, "Reward [" + reward->RewardID +
                         "] cannot be claimed because it has already been claimed.");
    EXPECT_TRUE(ManagerMatchesService());

    // The count is taken first so that only the redemption's own requests are measured. One
    // request is expected even for the rebate that was claimed twice, so claimed units of a reward
    // are redeemed together.
    const long before = RequestsOf("addOfferRedemption");
    ASSERT_TRUE(manager.RedeemClaimedRewards(rp_customer, error)) << error;
    EXPECT_TRUE(reward->IsRedeemed);
    EXPECT_EQ(RequestsOf("addOfferRedemption"), before + 1);
    EXPECT_TRUE(ManagerMatchesService());
    // A repeated save succeeds and has nothing to send, because the reward is already marked as
    // redeemed. The unchanged count on the next line proves it.
    ASSERT_TRUE(manager.RedeemClaimedRewards(rp_customer, error));  // never twice
    EXPECT_EQ(RequestsOf("addOfferRedemption"), before + 1);
  }
}

// One earned reward is reused for every case. Its requirement flags are overwritten directly, so
// the test covers combinations that the service did not send for this program.
TEST_F(OffersManagerTest, ContactDataTheRewardNeedsComesFromEitherCustomer) {
  ASSERT_TRUE(manager.AddPurchases(OfferItem("041234567891", "Trail Mix Original", "OF-TRAIL", 0),
                                   "OF-TRAIL", 2));
  TKeltoReceiptOffersReward* reward = Model().Rewards().GetByIndex(0);
  ASSERT_TRUE(reward->AddressRequired);
  TKeltoReceiptOffersRewardItem* item = reward->RewardItems.GetByIndex(0);
  // This copy is the complete account. The cases clear fields of customer itself, and each one
  // starts by restoring them from here.
  const TKeltoReceiptCustomer loyalty = customer;  // full address and e-mail
  TKeltoLoyaltyRetailProCustomer host_full;
  host_full.Address = "9 Side Rd";
  host_full.City = "Townville";
  host_full.State = "CA";
  host_full.Zip = "90001";
  host_full.EmailAddr = "host@example.com";

  const struct {
    const char* name;
    bool needs_address, needs_email;
    bool host_has, loyalty_has;  // contact data on the host customer / the loyalty account
    const char* error;           // empty: the claim stands
  } cases[] = {
      {"address on the loyalty account only", true, false, false, true, ""},
      {"address on the host customer only", true, false, true, false, ""},
      {"no address anywhere", true, false, false, false,
       "This reward cannot be claimed without a complete customer mailing address."},
      {"no e-mail anywhere", false, true, false, false,
       "This reward cannot be claimed without a customer email address."},
      {"neither anywhere", true, true, false, false,
       "This reward cannot be claimed without a customer email address and a complete customer "
       "mailing address."},
      {"e-mail on the loyalty account only", false, true, false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reward->AddressRequired = c.needs_address;
    reward->EmailRequired = c.needs_email;
    // A default-constructed host customer stands for one without contact data.
    const TKeltoLoyaltyRetailProCustomer host =
        c.host_has ? host_full : TKeltoLoyaltyRetailProCustomer();
    // The manager was given the address of customer in SetUp and reads it when a claim is made, so
    // changing the object here is enough and the customer need not be loaded again.
    customer = loyalty;
    if (!c.loyalty_has) {
      // An empty postal code alone makes the address incomplete; street, city and state are left
      // filled. The test thus also shows that a partial address does not count.
      customer.Zip.clear();
      customer.Email.clear();
    }
    std::string error;
    // The expected result follows from the expected text: an empty error means that the claim must
    // succeed.
    EXPECT_EQ(manager.ClaimReward(host, reward, item, error), std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
    // A successful claim would make the next case fail as already claimed, before its contact data
    // is looked at. Removing the claims resets the reward.
    Model().RemoveClaims();
  }

  // The redemption sends the host customer's address when it has one.
  customer = loyalty;
  reward->AddressRequired = true;
  reward->EmailRequired = false;
  std::string error;
  ASSERT_TRUE(manager.ClaimReward(host_full, reward, item, error));
  ASSERT_TRUE(manager.RedeemClaimedRewards(host_full, error)) << error;
  // The request data has to be read right after the redemption, before another offers call can
  // replace it.
  const std::string sent = wrapper.KeltoOffersAPI()->GetJSONDataParamValue();
  EXPECT_NE(sent.find("\"customer_address\":\"9 Side Rd\""), std::string::npos) << sent;
  // The host customer does have an e-mail address, but the reward no longer requires one, so it
  // must not be sent.
  EXPECT_EQ(sent.find("customer_email_address"), std::string::npos) << sent;
  EXPECT_TRUE(reward->IsRedeemed);
  EXPECT_TRUE(ManagerMatchesService());
}

// Two units are claimed and given back one by one. The calls before the first claim and after the
// last unclaim must both be refused, which marks the lower limit of the claimed quantity.
TEST_F(OffersManagerTest, UnclaimingTakesBackOneRebateUnitAtATime) {
  ASSERT_TRUE(manager.AddPurchases(OfferItem("4006381333931", "Kleen Paper Towels", "OF-REB", 1.5),
                                   "OF-REB", 2));
  TKeltoReceiptOffersReward* rebate = Model().Rewards().GetByIndex(0);
  TKeltoReceiptOffersRewardItem* item = rebate->RewardItems.GetByIndex(0);
  std::string error;
  EXPECT_FALSE(manager.UnclaimReward(rebate, false, error));
  EXPECT_EQ(error, "Reward [" + rebate->RewardID +
                       "] cannot be unclaimed because it has not been claimed.");
  ASSERT_TRUE(manager.ClaimReward(rp_customer, rebate, item, error));
  ASSERT_TRUE(manager.ClaimReward(rp_customer, rebate, item, error));
  // The first unclaim takes the quantity from 2 to 1, so the reward still counts as claimed.
  // Passing true leaves it marked as being unclaimed.
  EXPECT_TRUE(manager.UnclaimReward(rebate, true, error));
  EXPECT_EQ(rebate->RebateQty_Claimed, 1);
  EXPECT_TRUE(rebate->RebateClaimBeingUnclaimed);
  EXPECT_TRUE(manager.UnclaimReward(rebate, false, error));
  // With the last unit given back the chosen item is cleared as well. That is the state in which a
  // further unclaim is refused.
  EXPECT_EQ(rebate->ClaimedRewardItem, nullptr);
  EXPECT_FALSE(manager.UnclaimReward(rebate, false, error));
  EXPECT_TRUE(ManagerMatchesService());
}

TEST_F(OffersManagerTest, FailedUnitsAreTakenBackFirstWithoutARequest) {
  const TKeltoPurchasableItem& towels =
      OfferItem("4006381333931", "Kleen Paper Towels", "OF-REB", 1.5);
  Fault({{"resource", "addOfferTransaction"}, {"kind", "status"}, {"status", 400}, {"times", 1}});
  // The first of three units is refused and the other two are posted. The call reports an error,
  // and the failed unit is remembered under the item's code.
  EXPECT_FALSE(manager.AddPurchases(towels, "OF-REB", 3));
  EXPECT_EQ(manager.LastError(), "Error(s) occurred when making purchases for Offers in Kelto");
  ASSERT_NE(Model().FailureAggregates().GetByUPC("4006381333931"), nullptr);
  EXPECT_EQ(Model().FailureAggregates().GetByUPC("4006381333931")->QtyFailed, 1);

  // Two units are to be removed. The first is covered by the failed unit, which was never on the
  // service, so only the second needs a request. Of the two posted units one remains, with 1 x
  // 1.50 as its rebate.
  EXPECT_TRUE(manager.RemovePurchases(towels, 2, true));
  EXPECT_EQ(RequestsOf("removeOfferTransaction"), 1);
  EXPECT_EQ(Model().FailureAggregates().GetByUPC("4006381333931"), nullptr);
  EXPECT_EQ(ServiceUnits().size(), 1u);
  EXPECT_EQ(Model().Rewards().GetByIndex(0)->RebateQty_Claimable, 1);
  EXPECT_DOUBLE_EQ(Model().Rewards().GetByIndex(0)->RebateAmount_Aggregate, 1.5);
  EXPECT_TRUE(ManagerMatchesService());

  // This item was never bought, so there is neither a failed nor a posted unit to remove. The call
  // fails and leaves everything else as it was.
  EXPECT_FALSE(manager.RemovePurchases(OfferItem("725272730706", "Chews", "OF-ANY", 0), 1, true));
  EXPECT_EQ(manager.LastError(), "Error(s) occurred when removing purchases for Offers in Kelto");
  EXPECT_TRUE(ManagerMatchesService());
}

// The manager obtains the service's rewards itself during a removal, so unlike the ledger tests
// nothing is passed in. The rebate must survive the loss of a spare tissue unit and go with the
// wipes.
TEST_F(OffersManagerTest, ABuyXandYRebateLeavesWhenTheServiceWithdrawsIt) {
  const TKeltoPurchasableItem& tissues =
      OfferItem("0036000291452", "Kleen Tissues", "OF-SPRING-A", 0);
  const TKeltoPurchasableItem& wipes = OfferItem("0037000127116", "Kleen Wipes", "OF-SPRING-A", 0);
  ASSERT_TRUE(manager.AddPurchases(tissues, "OF-SPRING-A", 3));
  ASSERT_TRUE(manager.AddPurchases(wipes, "OF-SPRING-A", 1));
  ASSERT_EQ(Model().Rewards().Count(), 1);
  ASSERT_TRUE(manager.RemovePurchases(tissues, 1, false));
  EXPECT_EQ(Model().Rewards().Count(), 1);
  EXPECT_TRUE(ManagerMatchesService());
  // Both removal steps depend on a fresh status, because only the service can tell whether the
  // combination still holds. One extra request shows that the first removal asked for it once.
  EXPECT_EQ(RequestsOf("customerStatus"), 2);  // the set-up's and the removal's
  ASSERT_TRUE(manager.RemovePurchases(wipes, 1, false));
  EXPECT_EQ(Model().Rewards().Count(), 0);
  EXPECT_TRUE(ManagerMatchesService());
}

// Before reverting, the receipt has units of two programs, a failed unit and a claimed rebate, so
// each kind of state has something to lose.
TEST_F(OffersManagerTest, RevertingTakesEverythingBackAndForgetsClaims) {
  ASSERT_TRUE(manager.AddPurchases(OfferItem("4006381333931", "Kleen Paper Towels", "OF-REB", 1.5),
                                   "OF-REB", 2));
  const TKeltoPurchasableItem& chews = OfferItem("725272730706", "Sunny Treats Chews", "OF-ANY", 0);
  Fault({{"resource", "addOfferTransaction"}, {"kind", "status"}, {"status", 400}, {"times", 1}});
  // One of the three units is refused, so two reach the service and one is kept as a failure.
  // Together with the towels, four units have to be taken back.
  EXPECT_FALSE(manager.AddPurchases(chews, "OF-ANY", 3));
  std::string error;
  TKeltoReceiptOffersReward* rebate = Model().Rewards().GetByIndex(0);
  ASSERT_TRUE(manager.ClaimReward(rp_customer, rebate, rebate->RewardItems.GetByIndex(0), error));
  EXPECT_TRUE(ManagerMatchesService());

  // Reverting empties the model, so the rebate pointer obtained above must not be used after this
  // call.
  manager.RevertActivity(error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(ServiceUnits(), std::vector<std::string>{});
  EXPECT_EQ(Model().Purchases().Count() + Model().Rewards().Count() + Model().Cards().Count() +
                Model().FailureAggregates().Count(),
            0);
  EXPECT_EQ(Model().ClaimedRewardCount(), 0);
  EXPECT_TRUE(ManagerMatchesService());
}

TEST_F(OffersManagerTest, AFreeGoodEarnedEarlierIsAPreviousCardToClaim) {
  ASSERT_TRUE(manager.AddPurchases(OfferItem("0799439112766", "Bolt Energy Bar", "OF-SPRING-B", 0),
                                   "OF-SPRING-B", 3));
  // The ID is copied as text so that the reward loaded by the second manager can be compared with
  // it later.
  const std::string earned = Model().Rewards().GetByIndex(0)->RewardID;
  EXPECT_TRUE(ManagerMatchesService());

  // The next receipt of the same customer.
  TKeltoLoyaltyReceiptOffersMngr next;
  next.Initialize("001", "4322", settings, wrapper, store_cache);
  // The status has to be requested again, because the one from SetUp was read before the reward
  // was earned. The second manager shares the wrapper and store cache but has its own receipt
  // number.
  ASSERT_TRUE(wrapper.KeltoCustomerAPI()->GetCustomerStatus(kCustomer));
  TCustomerStatusResultRec later = wrapper.KeltoCustomerAPI()->StatusResult();
  std::string error;
  // A failed request for the reward's items fails the loading of the customer.
  Fault({{"resource", "eligibleRewardItems"}, {"kind", "status"}, {"status", 700}, {"times", 1}});
  EXPECT_FALSE(next.InitializeCustomer(&customer, later, error));
  EXPECT_EQ(error, "No Reward Found");
  EXPECT_EQ(next.LastKeltoStatus(), 700);
  ASSERT_TRUE(next.InitializeCustomer(&customer, later, error)) << error;
  // The failed loading just before must leave nothing behind: after the second attempt there is
  // one card, not two.
  ASSERT_EQ(next.ReceiptData().Cards().Count(), 1);
  const TKeltoReceiptOffersCard& card = *next.ReceiptData().Cards().GetByIndex(0);
  // The card comes from the customer's status and not from a purchase on this receipt, so it is
  // marked as previous. Its reward can be claimed like one that was earned now.
  EXPECT_EQ(card.CardType, TKeltoReceiptOffersCard::ct_Previous);
  EXPECT_EQ(card.OffersProgram->ProgramID, "OF-SPRING-B");
  ASSERT_EQ(card.Rewards.Count(), 1);
  TKeltoReceiptOffersReward* reward = card.Rewards.GetByIndex(0);
  EXPECT_EQ(reward->RewardID, earned);
  EXPECT_EQ(reward->OffersRewardType, ort_FreeGood);
  ASSERT_EQ(reward->RewardItems.Count(), 1);
  EXPECT_EQ(reward->RewardItems.GetByIndex(0)->FormattedItemUPC, "0799439112766");

  ASSERT_TRUE(next.ClaimReward(rp_customer, reward, reward->RewardItems.GetByIndex(0), error));
  Fault({{"resource", "addOfferRedemption"}, {"kind", "status"}, {"status", 740}, {"times", 1}});
  EXPECT_FALSE(next.RedeemClaimedRewards(rp_customer, error));
  EXPECT_EQ(error, "Could not redeem item [Bolt Energy Bar]. Offers Reward [" + earned +
                       "]. Error [Reward Already Redeemed].");
  EXPECT_FALSE(reward->IsRedeemed);
  // This comparison names the receipt explicitly by store and number, since the units the same
  // customer bought on the first receipt do not belong to this manager.
  EXPECT_TRUE(MatchesService(next.ReceiptData(), next.Purchases(), "001-4322"));
  // The claim is still in place after the refused redemption, so saving again is enough; the
  // reward does not have to be claimed a second time.
  ASSERT_TRUE(next.RedeemClaimedRewards(rp_customer, error)) << error;
  EXPECT_TRUE(reward->IsRedeemed);
  EXPECT_TRUE(MatchesService(next.ReceiptData(), next.Purchases(), "001-4322"));
}

TEST_F(OffersManagerTest, NoPostingWithoutAReceiptAndAStore) {
  const TKeltoPurchasableItem& towels =
      OfferItem("4006381333931", "Kleen Paper Towels", "OF-REB", 1.5);
  // In the second row both values are empty and the message names the receipt number, which fixes
  // the order of the two checks: number first, then store.
  const struct {
    const char* store;
    const char* sid;
    const char* message;
  } cases[] = {
      {"001", "", "Cannot create Kelto Transaction ID: current receipt SID not set"},
      {"", "", "Cannot create Kelto Transaction ID: current receipt SID not set"},
      {"", "4321", "Cannot create Kelto Transaction ID: current receipt store not set"},
  };
  for (const auto& c : cases) {
    TKeltoLoyaltyReceiptOffersMngr bare;
    bare.Initialize(c.store, c.sid, settings, wrapper, store_cache);
    std::string error;
    bare.InitializeCustomer(&customer, status, error);
    try {
      bare.AddPurchases(towels, "OF-REB", 1);
      // This line is reached only when no exception was thrown, so a posting that goes through
      // silently is reported as a failure with the values that caused it.
      ADD_FAILURE() << "no error for store [" << c.store << "] SID [" << c.sid << "]";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // The exception has to come before anything is sent. A request without a valid identifier could
  // not be matched to its receipt later.
  EXPECT_EQ(RequestsOf("addOfferTransaction"), 0);
  const std::string id = MakePOSTransactionID("001", "4321");
  EXPECT_EQ(id.size(), std::string("001-4321-").size() + 32);
  // The prefix 001-4321- has 9 characters, so the check for hexadecimal digits starts at index 9.
  // With the 32 digits that follow, the whole identifier has 41 characters.
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF", 9), std::string::npos);
  // A random GUID: version 4, standard variant.
  EXPECT_EQ(id[9 + 12], '4');
  // The GUID is written without dashes, so its version is the digit at offset 12 and its variant
  // the digit at offset 16. The variant's two top bits are 10, which leaves 8, 9, A or B.
  EXPECT_NE(std::string("89AB").find(id[9 + 16]), std::string::npos);
  // The same store and receipt number give a different identifier on each call, so two purchases
  // on one receipt do not share unit identifiers.
  EXPECT_NE(id, MakePOSTransactionID("001", "4321"));
}

}  // namespace
}  // namespace kl::offers_it
