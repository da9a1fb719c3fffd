// The receipt-item update plug-in doing the line work the receipt's windows ask for through the
// hub: Points rewards placed and taken off (percent-off lines following the subtotal), Frequent
// Buyer rewards claimed in a window, and the rebuild of the whole receipt. The plug-in is
// prepared on host-sim's receipt items the way the host prepares it; its receipt manager talks
// to loyalty-sim.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "adapter.h"
#include "platform/ui/automation.h"
#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "plugins/receipt_item_update_plugin.h"
#include "plugins/receipt_registry.h"
#include "receipt_lines_fixture.h"

namespace kl::receipt_it {
namespace {

constexpr DemoItem kMugItem{"11015", kGiftMug, 9.99};  // PR-MUG's free item
constexpr char kPointsItem[] = "17999";
constexpr DemoItem kPointsDemoItem{kPointsItem, "", 0};

// A points reward line as the plug-in places it.
HostLine PointsLine(double amount) { return {kPointsItem, 1, -amount, kLoyaltyReason}; }

class ItemUpdateHubTest : public ReceiptLinesTest {
 protected:
  void SetUp() override {
    ReceiptLinesTest::SetUp();
    CreateReceiptAndCommMngrList();
    plugin = new TKeltoLoyaltyReceiptItemUpdatePlugin();
    plugin->AddRef();
    ComPtr<IPluginAdapter> items(new hostsim::PluginAdapter(host, receipt->ItemsPtr()), false);
    plugin->SetAdapter(items.Get());
    plugin->DoPrepare();
  }
  void TearDown() override {
    plugin->DoCleanUp();
    plugin->Release();
    FreeReceiptAndCommMngrList();
    ReceiptLinesTest::TearDown();
  }

  TKeltoLoyaltyReceiptMngr& Mngr() { return *plugin->ReceiptMngr(); }
  TKeltoLoyaltyReceiptComm& Hub() { return *plugin->ReceiptComm(); }

  // The plug-in's receipt in store 001 with the customer loaded from the service.
  void LiveCustomer(std::int64_t customer) {
    TKeltoLoyaltySettings s = LineSettings();
    s.PointsItemSID = kPointsItem;
    receipt_sid = "5100000001";
    Mngr().InitReceipt("001", receipt_sid, s);
    Mngr().InitRPCustomer(HostCustomer(customer));
    const auto loaded = Mngr().LoadCustomerFromKelto();
    ASSERT_EQ(loaded.Status, TKeltoLoyaltyReceiptMngr::lcfas_Success) << loaded.ErrorMsg;
  }
  // A reward the balance does not afford in the fixture, put into the receipt's model.
  TKeltoReceiptPointsReward* AddPointsReward(const std::string& id, const std::string& type,
                                             const std::string& value) {
    return Mngr().Points().Rewards.Add(
        new TKeltoReceiptPointsReward(id, id, type, value, 0, false, 13, true, false));
  }
  void ClaimPoints(const std::string& id) {
    Hub().DoOnClaimPointsRewardOnReceipt(Mngr().Points().ClaimReward(id));
  }
  void UnclaimPoints(const std::string& id) {
    TKeltoReceiptPointsReward* reward = Mngr().Points().Rewards.GetByRewardID(id);
    Mngr().Points().UnclaimReward(id);
    Hub().DoOnUnclaimPointsRewardOnReceipt(reward);
  }

  TKeltoLoyaltyReceiptItemUpdatePlugin* plugin = nullptr;
};

// A percent-off line is the percentage of the subtotal without it, and follows every dollars-off
// reward placed or taken off after it.
TEST_F(ItemUpdateHubTest, PercentOffLinesFollowTheSubtotal) {
  LiveCustomer(kAlice);
  CommittedLine(kDogFoodItem, 4);  // 51.96
  AddPointsReward("PR-10PCT", "percentage_discount", "0.10");
  ClaimPoints("PR-10PCT");
  EXPECT_EQ(Lines(), (std::vector<HostLine>{Purchase(kDogFoodItem, 4), PointsLine(5.196)}));

  ClaimPoints("PR-5OFF");
  EXPECT_EQ(Lines(), (std::vector<HostLine>{Purchase(kDogFoodItem, 4), PointsLine(4.696),
                                            PointsLine(5.00)}));

  UnclaimPoints("PR-5OFF");
  EXPECT_EQ(Lines(), (std::vector<HostLine>{Purchase(kDogFoodItem, 4), PointsLine(5.196)}));

  UnclaimPoints("PR-10PCT");
  EXPECT_EQ(Lines(), std::vector<HostLine>{Purchase(kDogFoodItem, 4)});
  // Nothing is left to take off: a second unclaim changes nothing.
  Hub().DoOnUnclaimPointsRewardOnReceipt(Mngr().Points().Rewards.GetByRewardID("PR-10PCT"));
  EXPECT_EQ(Lines(), std::vector<HostLine>{Purchase(kDogFoodItem, 4)});
}

// A rebate worth more than the receipt comes to is not placed: the total would be negative. The
// cashier is told, and the claim does not stand, so nothing is redeemed at save.
TEST_F(ItemUpdateHubTest, APointsRebateBeyondTheSubtotalIsRefusedAndShown) {
  LiveCustomer(kAlice);
  CommittedLine(kDogFoodItem, 1);  // 12.99
  TKeltoReceiptPointsReward* big = AddPointsReward("PR-5000", "rebate", "5000");
  std::vector<std::string> dialogs;
  ui::Automation().AnswerNextModal([&dialogs](ui::UiAutomation& a, ui::WindowId w) {
    const auto shot = a.Snapshot(w);
    const ui::ControlSnapshot* message = shot ? shot->Find("lblMessage") : nullptr;
    dialogs.push_back(message != nullptr ? message->caption : "?");
    ui::AnswerWithButton("OK")(a, w);
  });
  ClaimPoints("PR-5000");
  EXPECT_EQ(Lines(), std::vector<HostLine>{Purchase(kDogFoodItem, 1)});
  EXPECT_FALSE(big->Claimed);
  EXPECT_EQ(big->QtyClaimed, 0);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_NE(dialogs[0].find("worth more than this receipt's subtotal"), std::string::npos)
      << dialogs[0];

  // One within the subtotal is placed as before.
  ClaimPoints("PR-5OFF");
  EXPECT_EQ(Lines(), (std::vector<HostLine>{Purchase(kDogFoodItem, 1), PointsLine(5.00)}));
}

// A status whose reward values cannot be placed (a rebate of -50, a discount of -3, a punch
// card needing -5 purchases) leaves those out; the cashier is told once, naming each.
TEST_F(ItemUpdateHubTest, RewardValuesThatCannotBePlacedAreLeftOutAndToldOnce) {
  TKeltoLoyaltyAPIWrapper api;
  const TKeltoAPISettings api_settings = APISettingsFrom(LineSettings());
  api.Initialize(&api_settings);
  ASSERT_TRUE(api.KeltoCustomerAPI()->GetCustomerStatus(kBob));
  Json status = Json::parse(api.KeltoCustomerAPI()->GetResponseContent()).at("returnData");
  status["keltoPointsEligibleRewards"] = Json::array({{{"kelto_points_reward_id", "PR-NEG"},
                                                       {"pointsRewardTitle", "Minus fifty"},
                                                       {"pointsRequired", 10},
                                                       {"reward_type", "rebate"},
                                                       {"reward_value", "-50"}},
                                                      {{"kelto_points_reward_id", "PR-NEGPCT"},
                                                       {"pointsRewardTitle", "Minus three"},
                                                       {"pointsRequired", 10},
                                                       {"reward_type", "percentage_discount"},
                                                       {"reward_value", "-3"}},
                                                      {{"kelto_points_reward_id", "PR-5OFF"},
                                                       {"pointsRewardTitle", "Five off"},
                                                       {"pointsRequired", 200},
                                                       {"reward_type", "rebate"},
                                                       {"reward_value", "5.00"}}});
  ASSERT_FALSE(status["keltoCardData"].empty());
  status["keltoCardData"][0]["card_purchase_required_count"] = -5;
  const std::string bad_card = status["keltoCardData"][0]["kelto_card_id"];
  Fault({{"resource", "customerStatus"},
         {"kind", "return_data"},
         {"return_data", status},
         {"times", 1}});

  LiveCustomer(kBob);
  EXPECT_EQ(Mngr().Points().Rewards.GetByRewardID("PR-NEG"), nullptr);
  EXPECT_EQ(Mngr().Points().Rewards.GetByRewardID("PR-NEGPCT"), nullptr);
  EXPECT_NE(Mngr().Points().Rewards.GetByRewardID("PR-5OFF"), nullptr);
  EXPECT_EQ(Mngr().FreqBuyer().Cards.GetByID(bad_card), nullptr);
  const std::string notice = Mngr().TakeCashierNotice();
  EXPECT_NE(notice.find("\"Minus fifty\" was not offered"), std::string::npos) << notice;
  EXPECT_NE(notice.find("\"Minus three\" was not offered"), std::string::npos) << notice;
  EXPECT_NE(notice.find("The card " + bad_card), std::string::npos) << notice;
  EXPECT_EQ(notice.find("Five off"), std::string::npos) << notice;

  CommittedLine(kDogFoodItem, 1);
  ClaimPoints("PR-NEG");
  EXPECT_EQ(Lines(), std::vector<HostLine>{Purchase(kDogFoodItem, 1)}) << "nothing to charge";
}

// A Points free item is a line of its own at price 0; an item the host cannot find places
// nothing and the claim does not stand, so a later claim of it redeems one unit, not two.
TEST_F(ItemUpdateHubTest, PointsFreeItemsGetLinesOnlyWhenTheHostKnowsTheItem) {
  LiveCustomer(kAlice);
  ClaimPoints("PR-MUG");
  EXPECT_EQ(Lines(), std::vector<HostLine>{FreeGood(kMugItem)});

  TKeltoReceiptPointsReward* unknown = AddPointsReward("PR-GHOST", "free_good", "099999999999");
  ClaimPoints("PR-GHOST");
  EXPECT_EQ(Lines(), std::vector<HostLine>{FreeGood(kMugItem)});
  EXPECT_FALSE(unknown->Claimed);
  EXPECT_EQ(unknown->QtyClaimed, 0);

  UnclaimPoints("PR-MUG");
  EXPECT_TRUE(Lines().empty());
}

// The rebuild carves claimed Points free items out of the purchase lines: a line with more units
// than claimed keeps the rest; a unit that is not on the receipt is unclaimed.
TEST_F(ItemUpdateHubTest, RebuildCarvesPointsFreeItemsOutOfPurchaseLines) {
  struct Case {
    const char* name;
    int mugs_on_receipt;
    std::vector<HostLine> lines;
    int claimed_after;
  };
  const Case cases[] = {
      {"more units than claimed",
       3,
       {Purchase(kMugItem, 1), FreeGood(kMugItem), FreeGood(kMugItem)},
       2},
      {"fewer units than claimed", 1, {FreeGood(kMugItem)}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    LiveCustomer(kAlice);
    CommittedLine(kMugItem, c.mugs_on_receipt);
    Mngr().Points().ClaimReward("PR-MUG");
    Mngr().Points().ClaimReward("PR-MUG");
    Hub().DoOnProcessReceiptLines();
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Mngr().Points().Rewards.GetByRewardID("PR-MUG")->QtyClaimed, c.claimed_after);
  }
}

// The rebuild puts claimed Points rebates and discounts back, each discount on the subtotal the
// lines before it leave, and posts the purchase lines, skipping a large quantity nobody approved.
TEST_F(ItemUpdateHubTest, RebuildPlacesPointsLinesAndSkipsUnapprovedLargeQuantities) {
  LiveCustomer(kAlice);
  CommittedLine(kDogFoodItem, 2);     // 25.98
  CommittedLine(kDogFoodItem, 150);   // not approved
  CommittedLine(kPointsDemoItem, 1);  // a stale points line, dropped by the rebuild
  Mngr().Points().ClaimReward("PR-5OFF");
  AddPointsReward("PR-10PCT", "percentage_discount", "0.10");
  Mngr().Points().ClaimReward("PR-10PCT");
  Hub().DoOnProcessReceiptLines();
  const double subtotal = 2 * 12.99 + 150 * 12.99 - 5.00;
  EXPECT_EQ(Lines(), (std::vector<HostLine>{Purchase(kDogFoodItem, 2), Purchase(kDogFoodItem, 150),
                                            PointsLine(5.00), PointsLine(0.10 * subtotal)}));
  EXPECT_EQ(InService(kAlice).punches, 2);
  EXPECT_EQ(Logged("Skipping line in OnProcessReceiptLines"),
            std::vector<std::string>{
                "Skipping line in OnProcessReceiptLines - quantity [150] for UPC "
                "[0012345678905] is above the confirmation threshold of 100 and was not "
                "cashier-approved."});
}

// A Frequent Buyer reward claimed in the cards window gets a free line of the chosen item, and
// loses it again when it is unclaimed there.
TEST_F(ItemUpdateHubTest, FrequentBuyerRewardClaimedInTheWindowGetsAFreeLine) {
  LiveCustomer(kBob);
  CommittedLine(kDogFoodItem, 3);
  ASSERT_TRUE(Mngr().AddPurchaseItems(kDogFood, kDogFoodItem.sid, "", 3));  // Bob's card is full
  TKeltoReceiptFreqBuyerReward* reward = Mngr().FreqBuyer().Rewards.GetByIndex(0);
  ASSERT_NE(reward, nullptr);
  std::string error;
  ASSERT_TRUE(
      Mngr().ClaimFreqBuyerReward(reward, reward->RewardItems.GetByFormattedUPC(kDogFood), error))
      << error;
  Hub().DoOnClaimFreqBuyerRewardOnReceipt(reward);
  EXPECT_EQ(Lines(), (std::vector<HostLine>{Purchase(kDogFoodItem, 3), FreeGood(kDogFoodItem)}));

  // The window takes the line off first, while the reward still knows its claimed item.
  Hub().DoOnUnclaimFreqBuyerRewardOnReceipt(reward);
  ASSERT_TRUE(Mngr().UnclaimFreqBuyerReward(reward, error)) << error;
  EXPECT_EQ(Lines(), std::vector<HostLine>{Purchase(kDogFoodItem, 3)});
}

// An Offers rebate unclaimed in the offers window gives its lines their price back, every unit
// of it, and takes their loyalty reason off.
TEST_F(ItemUpdateHubTest, OffersRebateUnclaimedInTheWindowRestoresItsLines) {
  LiveCustomer(kAlice);
  CommittedLine(kTowelsItem, 1);
  CommittedLine(kTowelsItem, 1);
  ASSERT_TRUE(Mngr().AddPurchaseItems(kPaperTowels, kTowelsItem.sid, "", 2));
  TKeltoReceiptOffersRewardItem* item = nullptr;
  TKeltoReceiptOffersRewards candidates(false);
  Mngr().GetOffersRewardsForUPC(kPaperTowels, item, candidates, ort_Rebate);
  ASSERT_EQ(candidates.Count(), 2);
  TKeltoReceiptOffersReward* reward = candidates.GetByIndex(0);
  std::string error;
  for (int unit = 0; unit < 2; ++unit) {
    ASSERT_TRUE(Mngr().ClaimOffersReward(reward, item, error)) << error;
    HostReprices(unit, kTowelsItem.price - reward->RebateAmount_Item);
    receipt->Items().Edit();
    receipt->Items().Set("Discount Reason Id", hostsim::Value(std::string(kLoyaltyReason)));
    receipt->Items().Post();
  }
  ASSERT_EQ(Lines(), (std::vector<HostLine>{Rebate(kTowelsItem, 1.50), Rebate(kTowelsItem, 1.50)}));

  Hub().DoOnUnclaimOffersRewardOnReceipt(reward);
  EXPECT_EQ(Lines(), (std::vector<HostLine>{Purchase(kTowelsItem, 1), Purchase(kTowelsItem, 1)}));
}

}  // namespace
}  // namespace kl::receipt_it
