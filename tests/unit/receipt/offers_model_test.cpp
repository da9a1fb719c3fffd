// The offers receipt model: recording posted units on cards, the rewards they earn, forgetting
// removed units, the customer's earlier free goods, and claims.
#include <gtest/gtest.h>

#include "offers_test_support.h"

namespace kl::offers_test {
namespace {

// UPCs are padded with leading zeros to this length, so the twelve digits 725272730706 become
// 0725272730706, while a code of thirteen digits stays as it is.
constexpr int kUPCLength = 13;

// Adds the program to the store first and fills it in place. The returned pointer lets a caller
// set further fields, such as the master title.
TKeltoReceiptOffersProgram* StoreProgram(TKeltoReceiptOffersPrograms& store, const std::string& id,
                                         const std::string& title,
                                         TOffersProgramCalculationType type) {
  auto* program = store.Add(new TKeltoReceiptOffersProgram);
  program->ProgramID = id;
  program->ProgramTitle = title;
  program->ProgramCalculationType = type;
  return program;
}

// The store plays the part of the known offers, the posting holds the service's reply entries, and
// the model is what the tests examine. The three programs differ in calculation type because the
// rules for keeping, counting and dropping rewards depend on it.
class OffersModelTest : public ::testing::Test {
 protected:
  OffersModelTest() {
    StoreProgram(store, "OF-REB", "Towel Rebate", opct_Rebate);
    StoreProgram(store, "OF-XY", "Tissues and Wipes", opct_BuyXandYGetRebate)->MasterProgramTitle =
        "Spring";
    StoreProgram(store, "OF-ANY", "Any Treat", opct_BuyXGetYAnyProduct);
  }

  // Records the unit on the program's first card, or on a new one.
  TKeltoReceiptOffersCard* Record(const TOfferTransaction& element, const std::string& item_code,
                                  double item_rebate = 0) {
    const TKeltoOffersTransaction& entry = posting.Add(element, Item(item_code));
    // The model knows a program only once a unit has been recorded for it. The first unit
    // therefore passes a null card and the model makes one; later units of that program find the
    // card and join it.
    const TKeltoReceiptOffersProgram* program =
        model.Programs().GetByProgramID(element.KeltoProgramID);
    TKeltoReceiptOffersCard* card = program ? program->Cards.GetByIndex(0) : nullptr;
    return model.AddPurchasesToCard(posting.Group(element.KeltoProgramID), entry, card, store,
                                    item_rebate, kUPCLength, true, false);
  }

  TKeltoReceiptOffersPrograms store;
  Posting posting;
  // Declared last and so destroyed first, while the posting and the store it was filled from still
  // exist.
  TKeltoReceiptOffers model;
};

TEST_F(OffersModelTest, RebateUnitsReportingOneRewardRaiseItsClaimableUnits) {
  // The amount in the element is the reward's total so far, 2.0 and then 4.0, while the last
  // argument is the rebate per unit, 2.0 both times.
  Record(Element("OF1", "OF-REB", "RW1", "rebate", 2.0), "4006381333931", 2.0);
  TKeltoReceiptOffersCard* card =
      Record(Element("OF2", "OF-REB", "rw1", "rebate", 4.0), "4006381333931", 2.0);

  // "RW1" and "rw1" are the same reward, so the second unit raises the claimable count from 1 to 2
  // instead of adding a reward.
  ASSERT_EQ(model.Rewards().Count(), 1);
  const TKeltoReceiptOffersReward& rebate = *model.Rewards().GetByIndex(0);
  EXPECT_EQ(rebate.OffersRewardType, ort_Rebate);
  EXPECT_EQ(rebate.RebateQty_Claimable, 2);
  EXPECT_DOUBLE_EQ(rebate.RebateAmount_Item, 2.0);
  EXPECT_DOUBLE_EQ(rebate.RebateAmount_Aggregate, 4.0);
  EXPECT_FALSE(rebate.RebateAmount_IsFixed);
  EXPECT_EQ(rebate.Card, card);
  EXPECT_EQ(card->PurchasesCount(), 2);
  EXPECT_EQ(model.Cards().Count(), 1);
  // Both units were the same product, so the reward lists that item once.
  ASSERT_EQ(rebate.RewardItems.Count(), 1);
  EXPECT_EQ(rebate.RewardItems.GetByIndex(0)->FormattedItemUPC, "4006381333931");
}

TEST_F(OffersModelTest, ABuyXandYRebateIsOneFixedAmountWhateverTheItemsRebate) {
  // The reward id "-1" means that this unit earned nothing. The first two units just fill the
  // card, and the third brings the rebate.
  Record(Element("OF1", "OF-XY", "-1"), "0036000291452", 1.5);
  Record(Element("OF2", "OF-XY", "-1"), "0036000291452", 1.5);
  TKeltoReceiptOffersCard* card =
      Record(Element("OF3", "OF-XY", "RW7", "rebate", 5.0), "0037000127116", 1.5);

  ASSERT_EQ(model.Rewards().Count(), 1);
  const TKeltoReceiptOffersReward& rebate = *model.Rewards().GetByIndex(0);
  EXPECT_EQ(rebate.RebateQty_Claimable, 1);
  // The 1.5 passed for each unit plays no part. The 5.0 reported by the service is one amount for
  // the whole combination, so three units still make one claimable rebate.
  EXPECT_DOUBLE_EQ(rebate.RebateAmount_Item, 5.0);
  EXPECT_DOUBLE_EQ(rebate.RebateAmount_Aggregate, 5.0);
  EXPECT_TRUE(rebate.RebateAmount_IsFixed);
  EXPECT_EQ(card->PurchasesCount(), 3);
  EXPECT_EQ(card->OffersProgram->DisplayTitle(), "Spring - Tissues and Wipes");
}

TEST_F(OffersModelTest, FreeGoodsShareOneRewardItemPerUPC) {
  // RW1 can be taken as I3 or I4 and RW2 as I4 alone: three listings of two different products.
  TOfferTransaction first = Element("OF1", "OF-ANY", "RW1");
  first.KeltoEligibleRewardItemsArray = {{"I3", "Treats", "885909950805"},
                                         {"I4", "Chews", "725272730706"}};
  TOfferTransaction second = Element("OF2", "OF-ANY", "RW2");
  second.KeltoEligibleRewardItemsArray = {{"I4", "Chews", "725272730706"}};
  Record(first, "725272730706");
  Record(second, "725272730706");

  ASSERT_EQ(model.Rewards().Count(), 2);
  ASSERT_EQ(model.RewardItems().Count(), 2);
  const TKeltoReceiptOffersRewardItem* chews = model.RewardItems().GetByUPC("725272730706");
  ASSERT_NE(chews, nullptr);
  EXPECT_EQ(chews->Rewards.Count(), 2);
  EXPECT_EQ(chews->FormattedItemUPC, "0725272730706");
  EXPECT_EQ(model.RewardItems().GetByFormattedUPC("0885909950805")->KeltoItemID, "I3");
  EXPECT_EQ(model.Rewards().GetByIndex(0)->OffersRewardType, ort_FreeGood);
  // Compares pointers: the second reward refers to the same item object as the first, which is why
  // the item counts two rewards.
  EXPECT_EQ(model.Rewards().GetByIndex(1)->RewardItems.GetByIndex(0), chews);
}

TEST_F(OffersModelTest, ANewCardTakesItsProgramFromTheStoreOrFromThePosting) {
  CapturedLog log;
  // The reward type "mystery" is not recognised. The unit and its reward are recorded all the
  // same, with the type left unknown.
  Record(Element("OF1", "OF-REB", "RW1", "mystery"), "4006381333931");
  // The store has no OF-NEW, so the id and title come from the posting itself and the calculation
  // type stays unknown.
  Record(Element("OF2", "OF-NEW", "-1"), "111");

  ASSERT_EQ(model.Programs().Count(), 2);
  const TKeltoReceiptOffersProgram& known = *model.Programs().GetByIndex(0);
  EXPECT_EQ(known.ProgramTitle, "Towel Rebate");
  EXPECT_EQ(known.ProgramCalculationType, opct_Rebate);
  const TKeltoReceiptOffersProgram& unknown = *model.Programs().GetByIndex(1);
  EXPECT_EQ(unknown.ProgramID, "OF-NEW");
  EXPECT_EQ(unknown.ProgramTitle, "OF-NEW title");
  EXPECT_EQ(unknown.ProgramCalculationType, opct_Unknown);
  EXPECT_EQ(model.Cards().GetByIndex(1)->CardType, TKeltoReceiptOffersCard::ct_Current);
  EXPECT_EQ(model.Rewards().GetByIndex(0)->OffersRewardType, ort_Unknown);
  // One line is written for each new card, using the title that the program ended up with.
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"Offers: Add Card for Program: \"Towel Rebate\"",
                                      "Offers: Add Card for Program: \"OF-NEW title\""}));
  EXPECT_EQ(log.levels[0], logNORMAL);
}

TEST_F(OffersModelTest, ForgettingPurchasesDropsTheirRewards) {
  // A case posts its units, takes some back and states what must be left. It stays within one
  // program, whose units share a card, so the number of cards is also the number of programs
  // expected.
  struct Case {
    const char* name;
    std::vector<TOfferTransaction> posted;
    std::vector<std::string> removed;
    std::vector<std::string> still_reported;
    int cards, purchases, claimable;  // claimable of the only reward left, -1 when none
    double aggregate;
  };
  // The free good is reported by the third unit, so its case can take back a different unit from
  // the one that brought the reward.
  TOfferTransaction free_good = Element("OF3", "OF-ANY", "RW5");
  free_good.KeltoEligibleRewardItemsArray = {{"I4", "Chews", "725272730706"}};
  // For a plain rebate the count follows the units: taking back one of two leaves 1 claimable at
  // 2.0, even with nothing listed as still reported. A free good goes as soon as any unit of its
  // card does, here OF1, although OF3 reported it. A BuyXandY rebate depends on the service
  // instead: "rw9" in the reported list keeps RW9, whatever the letter case, and a list with only
  // RW8 drops it. An unknown unit changes nothing.
  const Case cases[] = {
      {"one of two rebate units",
       {Element("OF1", "OF-REB", "RW1", "rebate", 2), Element("OF2", "OF-REB", "RW1", "rebate", 4)},
       {"OF2"},
       {},
       1,
       1,
       1,
       2.0},
      {"both rebate units",
       {Element("OF1", "OF-REB", "RW1", "rebate", 2), Element("OF2", "OF-REB", "RW1", "rebate", 4)},
       {"OF2", "OF1"},
       {},
       0,
       0,
       -1,
       0},
      {"a unit of a free good's card",
       {Element("OF1", "OF-ANY"), Element("OF2", "OF-ANY"), free_good},
       {"OF1"},
       {},
       1,
       2,
       -1,
       0},
      {"a BuyXandY unit whose rebate the service still reports",
       {Element("OF1", "OF-XY"), Element("OF2", "OF-XY", "RW9", "rebate", 5)},
       {"OF2"},
       {"rw9"},
       1,
       1,
       1,
       5.0},
      {"a BuyXandY unit whose rebate the service no longer reports",
       {Element("OF1", "OF-XY"), Element("OF2", "OF-XY", "RW9", "rebate", 5)},
       {"OF2"},
       {"RW8"},
       1,
       1,
       -1,
       0},
      {"units never recorded",
       {Element("OF1", "OF-REB", "RW1", "rebate", 2)},
       {"OF7"},
       {},
       1,
       1,
       1,
       2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own posting and model so that nothing carries over; the fixture's store
    // is shared.
    Posting fresh;
    TKeltoReceiptOffers fresh_model;
    for (const TOfferTransaction& e : c.posted) {
      const TKeltoOffersTransaction& entry = fresh.Add(e, Item("4006381333931"));
      const auto* program = fresh_model.Programs().GetByProgramID(e.KeltoProgramID);
      // The 2.0 per unit is passed in every case. The BuyXandY cases still expect 5.0, as their
      // amount is fixed by the service.
      fresh_model.AddPurchasesToCard(fresh.Group(e.KeltoProgramID), entry,
                                     program ? program->Cards.GetByIndex(0) : nullptr, store, 2.0,
                                     kUPCLength, true, false);
    }
    fresh_model.RemovePurchases(fresh.Removal(c.removed), c.still_reported);
    EXPECT_EQ(fresh_model.Cards().Count(), c.cards);
    EXPECT_EQ(fresh_model.Programs().Count(), c.cards);
    EXPECT_EQ(fresh_model.Purchases().Count(), c.purchases);
    if (c.claimable < 0) {
      EXPECT_EQ(fresh_model.Rewards().Count(), 0);
      // Reward items must disappear with the last reward that lists them, and the card must not
      // keep a link to a removed reward.
      EXPECT_EQ(fresh_model.RewardItems().Count(), 0);
      if (c.cards > 0) {
        EXPECT_EQ(fresh_model.Cards().GetByIndex(0)->Rewards.Count(), 0);
      }
      continue;
    }
    ASSERT_EQ(fresh_model.Rewards().Count(), 1);
    EXPECT_EQ(fresh_model.Rewards().GetByIndex(0)->RebateQty_Claimable, c.claimable);
    EXPECT_DOUBLE_EQ(fresh_model.Rewards().GetByIndex(0)->RebateAmount_Aggregate, c.aggregate);
    EXPECT_EQ(fresh_model.Cards().GetByIndex(0)->Rewards.Count(), 1);
  }
}

// A BuyXandY card whose every unit went while the service still reports its rebate keeps the
// rebate claimable instead of leaving it without a card.
TEST_F(OffersModelTest, ACardKeepsARebateTheServiceStillReports) {
  Record(Element("OF1", "OF-XY", "RW9", "rebate", 5), "0037000127116");
  // OF1 was the only unit, so the card would normally go with it, as it does when both plain
  // rebate units are taken back. Listing RW9 as still reported is what keeps it.
  model.RemovePurchases(posting.Removal({"OF1"}), {"RW9"});
  ASSERT_EQ(model.Rewards().Count(), 1);
  ASSERT_EQ(model.Cards().Count(), 1);
  EXPECT_EQ(model.Cards().GetByIndex(0)->PurchasesCount(), 0);
  EXPECT_EQ(model.Rewards().GetByIndex(0)->Card, model.Cards().GetByIndex(0));
}

TEST_F(OffersModelTest, ARebateIsClaimedAndUnclaimedOneUnitAtATime) {
  Record(Element("OF1", "OF-REB", "RW1", "rebate", 2), "4006381333931", 2.0);
  // Two units make two claimable rebates on one reward, which the steps below claim and give back
  // one by one.
  Record(Element("OF2", "OF-REB", "RW1", "rebate", 4), "4006381333931", 2.0);
  TKeltoReceiptOffersReward* rebate = model.Rewards().GetByIndex(0);
  TKeltoReceiptOffersRewardItem* item = rebate->RewardItems.GetByIndex(0);

  model.ClaimReward(rebate, item);
  EXPECT_FALSE(rebate->RebateClaimedInFull());
  model.ClaimReward(rebate, item);
  model.ClaimReward(rebate, item);  // never beyond the claimable units
  EXPECT_EQ(rebate->RebateQty_Claimed, 2);
  EXPECT_TRUE(rebate->RebateClaimedInFull());
  // Counts rewards, not units: two claimed units of one reward count as one.
  EXPECT_EQ(model.ClaimedRewardCount(), 1);

  CapturedLog log;
  model.UnclaimReward(rebate, true);
  EXPECT_EQ(rebate->RebateQty_Claimed, 1);
  // One of two units is still claimed. The item therefore stays claimed, and the flag marks the
  // reward as partly given back.
  EXPECT_TRUE(rebate->RebateClaimBeingUnclaimed);
  EXPECT_EQ(rebate->ClaimedRewardItem, item);
  model.UnclaimReward(rebate, true);
  EXPECT_EQ(rebate->RebateQty_Claimed, 0);
  // With the last unit given back, the flag is cleared and the item moves from claimed to
  // rejected.
  EXPECT_FALSE(rebate->RebateClaimBeingUnclaimed);
  EXPECT_EQ(rebate->ClaimedRewardItem, nullptr);
  EXPECT_EQ(rebate->RejectedRewardItems.GetByIndex(0), item);
  // Two calls write three lines: each logs its decrement, and the second also logs the full
  // unclaim because the count has reached zero.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Offers: Unclaim Reward - Decremented claimed qty: RewardID [RW1]",
                           "Offers: Unclaim Reward - Decremented claimed qty: RewardID [RW1]",
                           "Offers: Unclaim Reward - Fulling unclaimed reward: RewardID [RW1]"}));

  model.ClaimReward(rebate, item);  // a claim takes the item off the rejected ones
  EXPECT_EQ(rebate->RejectedRewardItems.Count(), 0);
  // Resets the claimed quantity as well as the item, in one call, whereas UnclaimReward goes down
  // by a single unit.
  model.RemoveClaims();
  EXPECT_EQ(rebate->ClaimedRewardItem, nullptr);
  EXPECT_EQ(rebate->RebateQty_Claimed, 0);
  EXPECT_EQ(model.ClaimedRewardCount(), 0);
}

TEST_F(OffersModelTest, FreeGoodsUnclaimFullyAndUnknownRewardsNotAtAll) {
  TOfferTransaction good = Element("OF1", "OF-ANY", "RW1");
  good.KeltoEligibleRewardItemsArray = {{"I4", "Chews", "725272730706"}};
  Record(good, "725272730706");
  // "voucher" is no known reward type, so the reward gets no items.
  Record(Element("OF2", "OF-REB", "RW2", "voucher"), "4006381333931");
  TKeltoReceiptOffersReward* free_good = model.Rewards().GetByRewardID("rw1");
  TKeltoReceiptOffersReward* unknown = model.Rewards().GetByRewardID("RW2");
  TKeltoReceiptOffersRewardItem* chews = free_good->RewardItems.GetByIndex(0);

  model.ClaimReward(free_good, chews);
  // The item passed is null, as the list is empty and an index out of range gives null. Claiming
  // with it leaves the reward without a claimed item.
  model.ClaimReward(unknown, unknown->RewardItems.GetByIndex(0));
  CapturedLog log;
  model.UnclaimReward(free_good, false);
  model.UnclaimReward(unknown, false);
  EXPECT_EQ(free_good->ClaimedRewardItem, nullptr);
  EXPECT_EQ(free_good->RejectedRewardItems.GetByIndex(0), chews);
  EXPECT_EQ(unknown->OffersRewardType, ort_Unknown);
  EXPECT_EQ(unknown->ClaimedRewardItem, nullptr);  // the item of an unknown reward: none
  // One line for two calls: unclaiming the unknown reward does nothing and logs nothing. The free
  // good has no quantity to count down, so it is given back at once, without a decrement line.
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "Offers: Unclaim Reward - Fulling unclaimed reward: RewardID [RW1]"}));

  model.RejectRewardAndItem(free_good, chews);
  // Unclaiming had already put the item among the rejected ones, and rejecting it again does not
  // list it twice.
  EXPECT_EQ(free_good->RejectedRewardItems.Count(), 1);
  model.MarkRewardIsRedeemed(free_good, true);
  EXPECT_TRUE(free_good->IsRedeemed);
}

TEST_F(OffersModelTest, EarlierFreeGoodsBecomePreviousCards) {
  // With a master title, the program's display title is "Kleen Spring - Bolt Bars". That is the
  // text by which the status names it.
  StoreProgram(store, "OF-B", "Bolt Bars", opct_BuyXGetYSameProduct)->MasterProgramTitle =
      "Kleen Spring";
  TCustomerStatusResultRec status;
  // The first two entries name one offer in different letter case and share a card. The rebate is
  // passed over, although its title is in the store, because only free goods become previous
  // cards. The last title matches no store program and ends up under "Unknown". Four entries thus
  // give two programs and two cards.
  status.OfferRewards = {{"Kleen Spring - Bolt Bars", "", "free_good", "RW1"},
                         {"kleen spring - bolt bars", "", "FREE_GOOD", "RW2"},
                         {"Towel Rebate", "", "rebate", "RW3"},
                         {"Gone Offer", "", "free_good", "RW4"}};
  CapturedLog log;
  model.AssignFrom(status, store);

  ASSERT_EQ(model.Programs().Count(), 2);
  const TKeltoReceiptOffersProgram& bolt = *model.Programs().GetByIndex(0);
  EXPECT_EQ(bolt.ProgramID, "OF-B");
  EXPECT_EQ(bolt.ProgramCalculationType, opct_BuyXGetYSameProduct);
  EXPECT_EQ(model.Programs().GetByIndex(1)->ProgramID, "Unknown");
  ASSERT_EQ(model.Cards().Count(), 2);
  TKeltoReceiptOffersCard* card = model.Cards().GetByIndex(0);
  EXPECT_EQ(card->CardType, TKeltoReceiptOffersCard::ct_Previous);
  EXPECT_EQ(bolt.Cards.GetByIndex(0), card);
  // The log names the program's own title, not the display title with the master title in front.
  EXPECT_EQ(log.lines.front(), "Offers: Add Card for Program: \"Bolt Bars\"");

  TKeltoLoyaltyRewardItems eligible;
  eligible.KeltoRewardID = "RW1";
  eligible.CustomerEmailRequired = true;
  // The order of fields is id, UPC, description, unlike the eligible items of a reply element
  // above, which have the description second.
  eligible.EligibleItemArray = {{"I8", "799439112766", "Bolt Energy Bar"}};
  // The status made the card, but its reward is attached here. The zero is the rebate amount,
  // which a free good does not have.
  model.AssignRewardToCard(card, eligible, ort_FreeGood, 0, kUPCLength, true, false);
  ASSERT_EQ(card->Rewards.Count(), 1);
  const TKeltoReceiptOffersReward& reward = *card->Rewards.GetByIndex(0);
  EXPECT_EQ(reward.OffersRewardType, ort_FreeGood);
  EXPECT_TRUE(reward.EmailRequired);
  EXPECT_EQ(reward.RebateQty_Claimable, 0);
  EXPECT_EQ(reward.RewardItems.GetByIndex(0)->FormattedItemUPC, "0799439112766");
  // The list asks for an email as soon as a reward in it does, so the interface can question all
  // rewards at once.
  EXPECT_TRUE(model.Rewards().EmailRequired());
  EXPECT_FALSE(model.Rewards().AddressRequired());

  model.Clear();
  // Counts cannot be negative, so a sum of zero means that all four lists are empty.
  EXPECT_EQ(model.Cards().Count() + model.Programs().Count() + model.Rewards().Count() +
                model.RewardItems().Count(),
            0);
}

}  // namespace
}  // namespace kl::offers_test
