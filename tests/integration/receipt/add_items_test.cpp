// Units added to a receipt line become purchases and reward lines: what the host's receipt
// holds afterwards, what the receipt recorded as claimed, and what the service was told.
#include <gtest/gtest.h>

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
  // Bob's dog food card reaches `rewards` full cards (he starts at 7 of 10 punches).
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
    Reset();
    receipt = host.NewReceipt();
    adapter = host.Client(receipt->ItemsPtr());
    claims.Clear();
    engine.Initialize(adapter, &claims, mngr.get(), &comm);
    LiveReceipt(kBob);
    BobEarnsDogFoodRewards(2);
    if (c.previous > 0) {
      CommittedLine(kDogFoodItem, c.previous);
      EditQty(c.previous + 3);
    } else {
      InsertLine(kDogFoodItem, 3);
    }
    const int punches = Punches();

    const Outcome o = AddItemsAndPost(kDogFoodItem, 3, c.previous, TSlot::corClaim);

    EXPECT_TRUE(o.add_items);
    EXPECT_TRUE(o.add_remaining);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(Punches() - punches, 1);
    EXPECT_EQ(ClaimedUPCs(lp_FreqBuyer, rk_FreeGood),
              (std::vector<std::string>{kDogFood, kDogFood}));
    EXPECT_EQ(mngr->FreqBuyer().ClaimedRewardCount(), 2);
    EXPECT_TRUE(dialogs.empty());
  }
}

}  // namespace
}  // namespace kl::receipt_it
