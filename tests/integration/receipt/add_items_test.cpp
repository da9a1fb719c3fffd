// Units added to a receipt line become purchases and reward lines: what the host's receipt
// holds afterwards, what the receipt recorded as claimed, and what the service was told.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/automation.h"
#include "receipt/reward_prompts.h"
#include "receipt_lines_fixture.h"

namespace kl::receipt_it {
namespace {

using TSlot = TKeltoReceiptRewardSlot;

class AddItemsTest : public ReceiptLinesTest {
 protected:
  void TearDown() override {
    SetRewardPromptHandlers(nullptr, nullptr);
    ReceiptLinesTest::TearDown();
  }
  // Bob's card of the item reaches `rewards` full cards; he starts at 7 of 10 dog food punches.
  void BobEarnsDogFoodRewards(int rewards) {
    ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", rewards * 10 - 7));
  }
  // The dialogs a step shows, each answered with a button.
  std::vector<std::string> dialogs;
  void AnswerNextDialog(const std::string& button) {
    ui::Automation().AnswerNextModal([this, button](ui::UiAutomation& a, ui::WindowId w) {
      const auto shot = a.Snapshot(w);
      const ui::ControlSnapshot* message = shot ? shot->Find("lblMessage") : nullptr;
      dialogs.push_back(message != nullptr ? message->caption : "?");
      ui::AnswerWithButton(button)(a, w);
    });
  }
  std::vector<std::string> ClaimedUPCs(TLoyaltyProgram program, TRewardKind kind) const {
    std::vector<std::string> upcs;
    for (const TClaimedRewardID* c : claims) {
      if (c->LoyaltyProgram == program && c->RewardKind == kind) upcs.push_back(c->ClaimedUPC);
    }
    return upcs;
  }
  int RebateUnitsClaimed() {
    int units = 0;
    for (const TKeltoReceiptOffersReward* r : mngr->Offers().Rewards()) {
      if (r->ClaimedRewardItem != nullptr) units += r->RebateQty_Claimed;
    }
    return units;
  }
  // The line the host is changing: a new line of `increase` units, or a committed line of
  // `previous` units raised by `increase`.
  void LineGrows(const DemoItem& item, int previous, int increase) {
    if (previous > 0) {
      CommittedLine(item, previous);
      EditQty(previous + increase);
    } else {
      InsertLine(item, increase);
    }
  }
};

// Claimed free goods: the edited line keeps the units it had (or becomes the first reward when
// it had none), every other reward gets a line of its own, and the units left over are one
// purchase line, posted to the service once.
TEST_F(AddItemsTest, FreeGoodsClaimedForAddedUnitsBecomeLinesOfTheirOwn) {
  struct Case {
    int previous;
    std::vector<HostLine> lines;
  };
  const Case cases[] = {
      {0, {FreeGood(kDogFoodItem), FreeGood(kDogFoodItem), Purchase(kDogFoodItem, 1)}},
      {2,
       {Purchase(kDogFoodItem, 2), FreeGood(kDogFoodItem), FreeGood(kDogFoodItem),
        Purchase(kDogFoodItem, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previous);
    NewReceipt();
    LiveReceipt(kBob);
    BobEarnsDogFoodRewards(2);
    LineGrows(kDogFoodItem, c.previous, 3);
    const int punches = Punches();

    const Outcome o = AddItemsAndPost(kDogFoodItem, 3, c.previous, TSlot::corClaim);

    EXPECT_TRUE(o.add_items);
    EXPECT_TRUE(o.add_remaining);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Punches() - punches, 1);
    EXPECT_EQ(ClaimedUPCs(lp_FreqBuyer, rk_FreeGood),
              (std::vector<std::string>{kDogFood, kDogFood}));
    EXPECT_EQ(mngr->FreqBuyer().ClaimedRewardCount(), 2);
  }
}

// Rebates follow the purchases: every added unit is posted first, then each unit the service
// grants a rebate for is a line of its own at the reduced price.
TEST_F(AddItemsTest, RebatesAreClaimedAfterEveryUnitWasPosted) {
  struct Case {
    int previous, increase;
    std::vector<HostLine> lines;
  };
  const HostLine rebate = Rebate(kTowelsItem, 1.50);
  const Case cases[] = {
      {0, 1, {rebate}},
      {0, 3, {rebate, rebate, rebate}},
      {1, 1, {Purchase(kTowelsItem, 1), rebate}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.previous << "+" << c.increase);
    NewReceipt();
    LiveReceipt(kBob);
    LineGrows(kTowelsItem, c.previous, c.increase);

    const Outcome o = AddItemsAndPost(kTowelsItem, c.increase, c.previous, TSlot::corClaim);

    EXPECT_TRUE(o.add_items);
    EXPECT_TRUE(o.add_remaining);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(OfferUnits(), c.increase);
    EXPECT_EQ(RebateUnitsClaimed(), c.increase);
    EXPECT_EQ(ClaimedUPCs(lp_Offers, rk_DollarsOff), (std::vector<std::string>{kPaperTowels}));
    ASSERT_EQ(claims.Count(), 1);
    EXPECT_DOUBLE_EQ(claims.GetByIndex(0)->RebateAmount, 1.50);
  }
}

// A rebate the service sets above the item's price (100.00 on 6.99 towels) is not placed: the
// line would be -93.01. The cashier is told and the unit stays an ordinary purchase.
TEST_F(AddItemsTest, ARebateAboveTheItemsPriceIsRefusedAndShown) {
  NewReceipt();
  dialogs.clear();
  LiveReceipt(kBob);
  TKeltoPurchasableItems& catalogue = mngr->StoreMngr()->PurchasableItems();
  const TKeltoPurchasableItems::TLookup towels = catalogue.Lookup(kPaperTowels);
  ASSERT_EQ(towels.Answer, cla_Listed);
  towels.Item->OffersRebateItems.GetByProgramID("OF-REB")->RebateAmount = 100.0;
  LineGrows(kTowelsItem, 0, 1);
  AnswerNextDialog("Cancel");

  AddItemsAndPost(kTowelsItem, 1, 0, TSlot::corClaim);

  EXPECT_EQ(Lines(), std::vector<HostLine>{Purchase(kTowelsItem, 1)});
  EXPECT_EQ(RebateUnitsClaimed(), 0);
  EXPECT_TRUE(ClaimedUPCs(lp_Offers, rk_DollarsOff).empty());
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].find("more than the item's price"), std::string::npos) << dialogs[0];
}

// A claim the receipt manager refuses (the reward needs the customer's mailing address, which
// Bob lacks) is shown to the cashier; the unit is posted as a purchase and stays an ordinary
// line, whether it was the edited line or one placed afterwards.
TEST_F(AddItemsTest, ARefusedClaimIsShownAndTheUnitStaysAPurchase) {
  TKeltoLoyaltySettings fb_only = LineSettings();
  fb_only.OffersEnabled = false;  // the chews' offer would otherwise give its free goods first
  struct Case {
    int previous;
    bool add_items;
    std::vector<HostLine> lines;
  };
  const Case cases[] = {
      {0, false, {Purchase(kChewsItem, 1)}},
      {1, true, {Purchase(kChewsItem, 1), Purchase(kChewsItem, 1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.previous);
    NewReceipt();
    dialogs.clear();
    LiveReceipt(kBob, fb_only);
    ASSERT_TRUE(mngr->AddPurchaseItems(kChewsItem.upc, "", "", 5));  // a full card
    LineGrows(kChewsItem, c.previous, 1);
    const int punches = Punches();
    AnswerNextDialog("Cancel");

    const Outcome o = AddItemsAndPost(kChewsItem, 1, c.previous, TSlot::corClaim);

    EXPECT_EQ(o.add_items, c.add_items);
    EXPECT_TRUE(o.add_remaining);
    EXPECT_EQ(dialogs, (std::vector<std::string>{"This reward cannot be claimed without a "
                                                 "complete customer mailing address."}));
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Punches() - punches, 1);
    EXPECT_EQ(claims.Count(), 0);
    EXPECT_EQ(mngr->FreqBuyer().ClaimedRewardCount(), 0);
  }
}

// Without a verdict the Frequent Buyer reward goes to the cashier through the hub, as the
// receipt menu asks it; a turned-down reward leaves the unit a purchase and is not offered again
// for the item.
TEST_F(AddItemsTest, TheCashierDecidesAFreqBuyerRewardThroughTheHub) {
  struct Case {
    bool yes;
    std::vector<HostLine> lines;
    int punches, claimed;
  };
  const Case cases[] = {
      {true, {FreeGood(kDogFoodItem)}, 0, 1},
      {false, {Purchase(kDogFoodItem, 1)}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.yes);
    NewReceipt();
    int asked = 0;
    SetRewardPromptHandlers(nullptr, [&](const std::string&) {
      ++asked;
      return c.yes;
    });
    comm.NotifyOnPromptUserToClaimOrRejectRewards([this](TKeltoReceiptRewardSlots* slots) {
      slots->AssignInformPrompt(true, TSlot::corUnknown, mngr->RPCustomer(), mngr->Customer());
    });
    LiveReceipt(kBob);
    BobEarnsDogFoodRewards(1);
    InsertLine(kDogFoodItem, 1);
    const int punches = Punches();

    AddItemsAndPost(kDogFoodItem, 1, 0, TSlot::corUnknown);

    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Punches() - punches, c.punches);
    EXPECT_EQ(claims.Count(), c.claimed);

    // The next unit of the item: a reward turned down for it is not offered again.
    InsertLine(kDogFoodItem, 1);
    AddItemsAndPost(kDogFoodItem, 1, 0, TSlot::corUnknown);
    EXPECT_EQ(asked, 1);
    comm.UnnotifyOnPromptUserToClaimOrRejectRewards();
  }
}

// Turning down one more unit of a rebate the receipt already claimed for other units leaves
// those claims in place: they still have their lines and are redeemed when the receipt is saved.
TEST_F(AddItemsTest, TurningDownAFurtherRebateUnitKeepsTheUnitsAlreadyClaimed) {
  LiveReceipt(kBob);
  ASSERT_TRUE(mngr->AddPurchaseItems(kPaperTowels, "", "", 2));  // other lines of the receipt
  InsertLine(kTowelsItem, 1);
  AddItemsAndPost(kTowelsItem, 1, 0, TSlot::corClaim);
  ASSERT_EQ(RebateUnitsClaimed(), 1);

  InsertLine(kTowelsItem, 1);
  AddItemsAndPost(kTowelsItem, 1, 0, TSlot::corReject);

  EXPECT_EQ(Lines(), (std::vector<HostLine>{Rebate(kTowelsItem, 1.50), Purchase(kTowelsItem, 1)}));
  EXPECT_EQ(RebateUnitsClaimed(), 1);
  const int redeemed = InService(kBob).redeemed_rewards;
  std::string error;
  ASSERT_TRUE(mngr->Update(error)) << error;
  EXPECT_EQ(InService(kBob).redeemed_rewards - redeemed, 1);
}

TEST_F(AddItemsTest, OnlyQuantitiesAboveOneHundredAreTooBig) {
  struct Case {
    int qty;
    bool too_big;
    std::vector<std::string> logged;
  };
  const Case cases[] = {{100, false, {}}, {101, true, {"Qty Too Big: Scanning: Qty=[101]"}}};
  for (const Case& c : cases) {
    log.lines.clear();
    EXPECT_EQ(TKeltoLoyaltyReceiptAddItems::IsQtyTooBig("Scanning", c.qty), c.too_big) << c.qty;
    EXPECT_EQ(Logged("Qty Too Big"), c.logged);
  }
}

// A unit put back as a purchase without its line at hand leaves a trace of which branch set the
// edited line's quantity.
TEST_F(AddItemsTest, AnUnidentifiedItemTracesTheQuantityItSets) {
  struct Case {
    const DemoItem* item;
    int previous;
    std::vector<std::string> traced;
  };
  const Case cases[] = {
      {&kDogFoodItem,
       0,
       {"TKeltoLoyaltyReceiptAddItems.AddItems calling AddItems_DoPurchasesOrRewardSlot with "
        "ItemSID = ITEMSIDUnknown [1]",
        "TKeltoLoyaltyReceiptAddItems.AddItems_DoPurchasesOrRewardSlot [2] Setting Qty to [1]"}},
      {&kTowelsItem,
       2,
       {"TKeltoLoyaltyReceiptAddItems.AddItems calling AddItems_DoPurchasesOrRewardSlot with "
        "ItemSID = ITEMSIDUnknown [2]",
        "TKeltoLoyaltyReceiptAddItems.AddItems_DoPurchasesOrRewardSlot [1] Setting Qty to [2]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item->upc);
    NewReceipt();
    LiveReceipt(kBob);
    BobEarnsDogFoodRewards(1);
    LineGrows(*c.item, c.previous, 1);
    log.lines.clear();
    engine.AddItems(0, kItemSIDUnknown, c.item->upc, 1, c.previous, TSlot::corClaim);
    adapter->BOPost(0);
    EXPECT_EQ(Logged("TKeltoLoyaltyReceiptAddItems.AddItems"), c.traced);
  }
}

}  // namespace
}  // namespace kl::receipt_it
