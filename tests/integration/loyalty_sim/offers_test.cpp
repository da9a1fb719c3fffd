// Offers: every calculation type earning its reward, removal, expiry and limits.
#include <set>

#include "sim_harness.h"

namespace sim_test {
namespace {

class OffersTest : public SimTest {
 protected:
  // Posts one unit the way the module does: one request per unit under its own id.
  Json Unit(std::int64_t customer, const std::string& item, int n, const std::string& offer = "") {
    // The id is made from the item and n, for example 001-90-4006381333931-1. Callers must raise n
    // for each further unit of an item; repeating a pair posts a duplicate.
    Json request = {{"customerID", customer},
                    {"transactionID", "001-90-" + item + "-" + std::to_string(n)},
                    {"item_code", item},
                    {"item_qty", 1}};
    // Without an offer id the service finds the program from the item code.
    if (!offer.empty()) request["kelto_offer_id"] = offer;
    Json reply = Call("addOfferTransaction", request);
    // Checks the envelope only. A refusal of the unit, such as 510 or 755, is in the returned
    // element and is left to the caller.
    EXPECT_EQ(StatusOf(reply), 100) << reply.dump();
    // One unit gives one element, so the first is the whole result.
    return reply["returnData"][0];
  }
  Json OfferRewards(std::int64_t customer) {
    return Call("customerStatus", {{"customerID", customer}})["returnData"]["keltoOfferRewards"];
  }
};

TEST_F(OffersTest, ListOffersWithSubProgramsAndCalculationTypes) {
  Json list = Call("listOffers", Json::object())["returnData"]["program_list"];
  // Points into list, so list must stay alive and unchanged while spring is used.
  const Json* spring = nullptr;
  for (const auto& p : list) {
    if (p["kelto_program_id"] == "OF-SPRING") spring = &p;
    EXPECT_NE(p["kelto_program_id"], "OF-OLD") << "ended offers are not listed";
  }
  // Must stop the test when the program was not found, because the pointer is dereferenced next.
  ASSERT_NE(spring, nullptr);
  EXPECT_EQ((*spring)["kelto_mfg_name"], "Kleen Home");
  ASSERT_EQ((*spring)["subProgramArray"].size(), 2u);
  EXPECT_EQ((*spring)["subProgramArray"][1]["sub_program_id"], "OF-SPRING-B");
  EXPECT_EQ((*spring)["subProgramArray"][1]["sub_program_title"], "Bolt Bars");

  // A sub-program id is accepted here just like a program id, and the calculation type is read at
  // that level.
  Json details = Call("mfgProgramDetails", {{"kelto_program_id", "OF-SPRING-A"}});
  EXPECT_EQ(details["returnData"]["kelto_mfg_program_id"], "OF-SPRING-A");
  EXPECT_EQ(details["returnData"]["program_calculation_type"], "BuyXandYGetRebate");
  EXPECT_EQ(StatusOf(Call("mfgProgramDetails", {{"kelto_program_id", "NOPE"}})), 410);
}

TEST_F(OffersTest, EachCalculationTypeEarnsItsReward) {
  // One offer with the units to post in order and the reward expected after the last of them. The
  // rebate is 0 for free goods, and reward_upcs is empty for rebates.
  struct Case {
    const char* program;
    const char* calculation_type;
    std::vector<const char*> units;
    const char* reward_type;
    double rebate;
    std::set<std::string> reward_upcs;
  };
  // Rebates add up per unit: two units at 1.50 give the 3.0 of the first case. The free-good cases
  // list exactly the units needed, so the reward has to appear on the last unit and not before.
  const Case cases[] = {
      {"OF-REB", "Rebate", {"4006381333931", "4006381333931"}, "rebate", 3.0, {}},
      {"OF-SPRING-A",
       "BuyXandYGetRebate",
       {"0036000291452", "0036000291452", "0037000127116"},
       "rebate",
       2.0,
       {}},
      {"OF-ANY",
       "BuyXGetYAnyProduct",
       {"725272730706", "725272730706"},
       "free_good",
       0,
       {"885909950805", "725272730706"}},
      {"OF-FIZZ",
       "BuyAnyXGetAnyOtherY",
       {"5012345678900", "5012345678917"},
       "free_good",
       0,
       {"5012345678924"}},
      {"OF-SPRING-B",
       "BuyXGetYSameProduct",
       {"0799439112766", "0799439112766", "0799439112766"},
       "free_good",
       0,
       {"0799439112766"}},
      {"OF-TRAIL", "BuyXGetY", {"041234567891", "041234567891"}, "free_good", 0, {"041234567808"}},
      // The type as the service spells it for this program; it counts ignoring letter case.
      {"OF-SPONGE",
       "buyxgetysameproduct",
       {"036000291476", "036000291476"},
       "free_good",
       0,
       {"036000291476"}},
      // Units of another item of the program do not count toward this item's reward.
      {"OF-SPONGE",
       "buyxgetysameproduct",
       {"036000291483", "036000291476", "036000291476"},
       "free_good",
       0,
       {"036000291476"}},
  };
  // The cases share one customer, so each has to start from a freshly reset service.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calculation_type);
    EXPECT_EQ(Call("mfgProgramDetails",
                   {{"kelto_program_id", c.program}})["returnData"]["program_calculation_type"],
              c.calculation_type);
    Json last;
    for (std::size_t i = 0; i < c.units.size(); ++i) {
      // Numbering by position keeps the transaction ids distinct even when the same item is posted
      // repeatedly.
      last = Unit(1001, c.units[i], static_cast<int>(i) + 1, c.program);
      EXPECT_EQ(last["transaction_status"], 100);
      EXPECT_EQ(last["kelto_program_id"], c.program);
      // Limited to free goods, because a per-unit rebate already exists after the first unit. The
      // value "-1" is the reply's way of saying that no reward was earned.
      if (i + 1 < c.units.size() && std::string(c.reward_type) == "free_good") {
        EXPECT_EQ(last["kelto_reward_id"], "-1");
      }
    }
    ASSERT_NE(last["kelto_reward_id"], "-1");
    EXPECT_EQ(last["program_type"], c.reward_type);
    EXPECT_DOUBLE_EQ(last["rebate_amount"].get<double>(), c.rebate);
    // Compared as a set, so the order in which the service lists the items does not matter.
    std::set<std::string> upcs;
    for (const auto& item : last["kelto_eligible_reward_items"]) upcs.insert(item["item_upc"]);
    EXPECT_EQ(upcs, c.reward_upcs);
    // Without the reset, the two OF-SPONGE cases would collide: both post 036000291476 with n = 2,
    // and the second post would be a duplicate id.
    Control("POST", "/reset");
    // A new token is fetched after the reset, in the same order as in SetUp, so that the next case
    // can make its calls.
    authorization_ = "bearer " + Token("store001", "Demo001!")["access_token"].get<std::string>();
  }
}

TEST_F(OffersTest, AnUnknownCalculationTypeTakesUnitsButEarnsNothing) {
  EXPECT_EQ(Call("mfgProgramDetails",
                 {{"kelto_program_id", "OF-MYSTERY"}})["returnData"]["program_calculation_type"],
            "BuyXGetYHalfOff");
  // The count keeps rising from 1 to 4 while the reward id stays "-1": units are recorded
  // normally, and only the reward is left out.
  for (int i = 1; i <= 4; ++i) {
    Json element = Unit(1001, "041234567907", i);
    EXPECT_EQ(element["transaction_status"], 100);
    EXPECT_EQ(element["transaction_count"], i);
    EXPECT_EQ(element["kelto_reward_id"], "-1");
  }
  EXPECT_TRUE(OfferRewards(1001).empty());
}

TEST_F(OffersTest, FreePunchPutsAPunchOnTheLinkedCard) {
  Json element = Unit(1002, "071234567898", 1);
  EXPECT_EQ(element["kelto_program_id"], "OF-PUNCH");
  // The benefit is a punch on a card, not an offer reward, so there is no reward id to return.
  EXPECT_EQ(element["kelto_reward_id"], "-1");
  Json card = Call("customerStatus", {{"customerID", 1002}})["returnData"]["keltoCardData"][0];
  // The seeded card holds 7 punches and the offer adds the eighth.
  EXPECT_EQ(card["cardPurchases"].size(), 8u);
  // The id is the one Unit builds for this item and n = 1. Removing the offer unit must also take
  // back the punch it gave, which returns the card to 7.
  ASSERT_EQ(StatusOf(Call("removeOfferTransaction",
                          {{"customerID", 1002}, {"transactionID", "001-90-071234567898-1"}})),
            100);
  card = Call("customerStatus", {{"customerID", 1002}})["returnData"]["keltoCardData"][0];
  EXPECT_EQ(card["cardPurchases"].size(), 7u);
}

TEST_F(OffersTest, StatusListsEarnedRewardsUnderTheDisplayTitle) {
  // Three units earn the free good of OF-SPRING-B, here without naming the offer.
  for (int i = 1; i <= 3; ++i) Unit(1001, "0799439112766", i);
  Json rewards = OfferRewards(1001);
  ASSERT_EQ(rewards.size(), 1u);
  // The part after the dash is the sub-program title that listOffers reports for OF-SPRING-B.
  EXPECT_EQ(rewards[0]["offer_title"], "Kleen Spring - Bolt Bars");
  EXPECT_EQ(rewards[0]["offer_type"], "free_good");
  EXPECT_TRUE(rewards[0].contains("offer_expires"));
  Json items = Call("eligibleRewardItems",
                    {{"customerID", 1001}, {"kelto_reward_id", rewards[0]["offer_reward_id"]}});
  // Offer rewards and card rewards share this lookup; the source member tells them apart and
  // decides whether addOfferRedemption or addRedemption is used.
  EXPECT_EQ(items["returnData"]["kelto_reward_source"], "offer");
}

TEST_F(OffersTest, RemovingAUnitWithdrawsOrShrinksTheReward) {
  Unit(1001, "041234567891", 1);
  // The second unit earns the free good, so its element carries the reward id.
  std::string reward = Unit(1001, "041234567891", 2)["kelto_reward_id"];
  Json removed = Call("removeOfferTransaction",
                      {{"customerID", 1001}, {"transactionID", "001-90-041234567891-2"}});
  ASSERT_EQ(StatusOf(removed), 100);
  EXPECT_EQ(removed["returnData"][0]["transactionDeleted"], true);
  // One unit is not enough for this offer, so the reward goes away entirely instead of shrinking.
  EXPECT_TRUE(OfferRewards(1001).empty());
  EXPECT_EQ(
      StatusOf(Call("eligibleRewardItems", {{"customerID", 1001}, {"kelto_reward_id", reward}})),
      700);

  // A rebate behaves differently: two units are worth 3.00, and taking one back leaves a single
  // reward of 1.50.
  Unit(1003, "4006381333931", 1);
  Unit(1003, "4006381333931", 2);
  Call("removeOfferTransaction",
       {{"customerID", 1003}, {"transactionID", "001-90-4006381333931-1"}});
  Json rewards = OfferRewards(1003);
  ASSERT_EQ(rewards.size(), 1u);
  EXPECT_DOUBLE_EQ(rewards[0]["rebate_amount"].get<double>(), 1.5);
  EXPECT_EQ(
      StatusOf(Call("removeOfferTransaction", {{"customerID", 1003}, {"transactionID", "nope"}})),
      520);
}

TEST_F(OffersTest, RedemptionExpiryAndLimits) {
  Unit(1003, "041234567891", 1);
  std::string reward = Unit(1003, "041234567891", 2)["kelto_reward_id"];
  Json redeem = {{"customerID", 1003}, {"kelto_reward_id", reward}, {"kelto_item_id", "I013"}};
  // Refused for the missing address, which leaves the reward unused, so the completed request
  // below can still succeed.
  EXPECT_EQ(StatusOf(Call("addOfferRedemption", redeem)), 710) << "this offer needs an address";
  // Merges the address into the request and keeps the customer, reward and item already set.
  redeem.update({{"customer_address", "3 Oak Avenue"},
                 {"customer_city", "Shelbyville"},
                 {"customer_state", "IL"},
                 {"customer_zip", "62565"}});
  EXPECT_EQ(StatusOf(Call("addOfferRedemption", redeem)), 100);
  EXPECT_EQ(StatusOf(Call("addOfferRedemption", redeem)), 740);
  // Once the reward is redeemed, the units that earned it can no longer be removed, the same rule
  // as for punch cards.
  EXPECT_EQ(StatusOf(Call("removeOfferTransaction",
                          {{"customerID", 1003}, {"transactionID", "001-90-041234567891-1"}})),
            600);

  for (int i = 1; i <= 3; ++i) Unit(1001, "0799439112766", i);
  // The first three units earned the reward; the fourth is over the limit. The envelope is still
  // 100, as Unit checks, and 755 is in the element.
  Json over = Unit(1001, "0799439112766", 4);
  EXPECT_EQ(over["transaction_status"], 755);
  EXPECT_EQ(over["transaction_status_message"], "Max Eligibility Reached");

  // Read before the clock moves, because an expired reward is no longer listed.
  std::string bolt = OfferRewards(1001)[0]["offer_reward_id"];
  // Moves 31 days, or 2678400 seconds, ahead, which is past the life of the reward.
  Control("POST", "/clock", {{"advance_seconds", 31 * 86400}});
  // The jump also outlives the old token with its 3600 seconds. Without a new one, the next call
  // would fail on the token before reaching the reward.
  authorization_ = "bearer " + Token("store001", "Demo001!")["access_token"].get<std::string>();
  EXPECT_EQ(
      StatusOf(Call("addOfferRedemption",
                    {{"customerID", 1001}, {"kelto_reward_id", bolt}, {"kelto_item_id", "I008"}})),
      745);
  EXPECT_TRUE(OfferRewards(1001).empty()) << "expired rewards leave the status";
}

TEST_F(OffersTest, PostingRefusals) {
  // An ended offer is reported in the element, whereas the unknown offer id and the item without
  // an offer below are reported in the envelope.
  Json ended = Call("addOfferTransaction", {{"customerID", 1001},
                                            {"transactionID", "t-1"},
                                            {"item_code", "012345678929"},
                                            {"kelto_offer_id", "OF-OLD"}});
  EXPECT_EQ(ended["returnData"][0]["transaction_status"], 560);
  EXPECT_EQ(StatusOf(Call("addOfferTransaction", {{"customerID", 1001},
                                                  {"transactionID", "t-2"},
                                                  {"item_code", "4006381333931"},
                                                  {"kelto_offer_id", "NOPE"}})),
            410);
  EXPECT_EQ(StatusOf(Call(
                "addOfferTransaction",
                {{"customerID", 1001}, {"transactionID", "t-3"}, {"item_code", "012345678905"}})),
            550);
  Unit(1001, "4006381333931", 1);
  // The same item and n give the same transaction id, so the second post is refused as a
  // duplicate.
  EXPECT_EQ(Unit(1001, "4006381333931", 1)["transaction_status"], 510);
}

}  // namespace
}  // namespace sim_test
