// The reward notice and question as the cashier meets them: through the module's dialog,
// answered through the window layer's automation.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/automation.h"
#include "receipt/reward_slots.h"
#include "reward_test_support.h"
#include "ui/reward_prompt_dialogs.h"

namespace kl {
namespace {

using Slot = TKeltoReceiptRewardSlot;
using testing_rewards::FreqBuyerReward;
using testing_rewards::LoyaltyCustomer;
using ui::Automation;
using ui::UiAutomation;
using ui::WindowId;
using ui::WindowSnapshot;

const char kAvailable[] =
    "An Kelto Loyalty Reward is available to be used for the item(s) just placed on the receipt.";

// Installs the module's dialogs before each test and removes them after it, also when an ASSERT
// ends the test early. A test queues its answers with Answer, then calls Settle, which runs the
// prompts; after that seen holds what was shown, in order.
class RewardPromptDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallRewardPromptDialogs(); }
  void TearDown() override { RemoveRewardPromptDialogs(); }

  // Queues an answer for the next dialog and keeps what it showed.
  void Answer(ui::ModalResponder act) {
    Automation().AnswerNextModal([this, act](UiAutomation& automation, WindowId window) {
      // The snapshot has to come first, because the act may close the window.
      seen.push_back(*automation.Snapshot(window));
      act(automation, window);
    });
  }
  // A missing control and an invisible one both give (hidden), so the tests check what the cashier
  // can see.
  static std::string Caption(const WindowSnapshot& w, const char* control) {
    const ui::ControlSnapshot* c = w.Find(control);
    return c != nullptr && c->visible ? c->caption : "(hidden)";
  }

  // One Frequent Buyer slot per reward, settled as the receipt menu settles them.
  std::vector<Slot::TClaimOrReject> Settle(std::vector<FreqBuyerReward>& rewards,
                                           const TKeltoLoyaltyRetailProCustomer& rp,
                                           const LoyaltyCustomer& customer) {
    TKeltoReceiptRewardSlots slots;
    // The slots get pointers into rewards, so the vector must not grow while they live.
    for (FreqBuyerReward& r : rewards) slots.CandidateFreqBuyerRewards().Add(&r);
    slots.Initialize(static_cast<int>(rewards.size()), nullptr, nullptr);
    // Shows the dialogs and returns once they are answered, so the answers must be queued before
    // and the verdicts can be read right after.
    slots.AssignInformPrompt(true, Slot::corUnknown, rp, customer);
    std::vector<Slot::TClaimOrReject> verdicts;
    for (const Slot* s : slots) verdicts.push_back(s->ClaimOrReject);
    return verdicts;
  }

  std::vector<WindowSnapshot> seen;
};

TEST_F(RewardPromptDialogTest, MissingContactDataIsAnInformationNoticeTheCashierCloses) {
  std::vector<FreqBuyerReward> rewards{FreqBuyerReward(true, true)};
  TKeltoLoyaltyRetailProCustomer rp;
  // The e-mail is set in this record while LoyaltyCustomer is empty, and the notice still asks for
  // it: an e-mail held here alone does not meet the requirement.
  rp.EmailAddr = "pat@example.com";
  Answer(ui::AnswerWithButton("OK"));
  EXPECT_EQ(Settle(rewards, rp, LoyaltyCustomer{}),
            std::vector<Slot::TClaimOrReject>{Slot::corReject});
  ASSERT_EQ(seen.size(), 1u);
  const WindowSnapshot& notice = seen[0];
  EXPECT_EQ(Caption(notice, "lblTitle"), "Information");
  EXPECT_TRUE(notice.Find("imgNotice")->visible);
  EXPECT_EQ(Caption(notice, "lblMessage"),
            std::string(kAvailable) +
                "\n\nIn order to redeem this item, the loyalty program requires the customer's "
                "email and address.\n\nPlease enter the required information in the customer's "
                "record in Retail Pro. Then, claim the reward in the Kelto Receipt Menu or "
                "re-scan the purchasable item(s) and eligible reward item.");
  // A notice with one button uses btnTwo and hides btnOne.
  EXPECT_EQ(Caption(notice, "btnOne"), "(hidden)");
  EXPECT_EQ(Caption(notice, "btnTwo"), "OK");
}

TEST_F(RewardPromptDialogTest, TheQuestionDefaultsToYesAndOnlyYesClaims) {
  struct Case {
    const char* what;
    ui::ModalResponder act;
    Slot::TClaimOrReject verdict;
  };
  // Turns a key into a responder and fails the test if the window does not take the key.
  auto press = [](ui::Key key) {
    return [key](UiAutomation& automation, WindowId window) {
      EXPECT_TRUE(automation.PressKey(window, key));
    };
  };
  const Case cases[] = {
      {"Enter", press(ui::Key::Enter), Slot::corClaim},
      {"Yes", ui::AnswerWithButton("Yes"), Slot::corClaim},
      {"No", ui::AnswerWithButton("No"), Slot::corReject},
      {"Escape", press(ui::Key::Escape), Slot::corReject},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptied per case so that the size check below counts this case's dialog alone.
    seen.clear();
    std::vector<FreqBuyerReward> rewards{FreqBuyerReward(false, true)};
    TKeltoLoyaltyRetailProCustomer rp;  // no e-mail in Retail Pro
    Answer(c.act);
    EXPECT_EQ(Settle(rewards, rp, LoyaltyCustomer{"pat@example.com", false}),
              std::vector<Slot::TClaimOrReject>{c.verdict});
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Caption(seen[0], "lblTitle"), "Confirmation");
    EXPECT_EQ(Caption(seen[0], "lblMessage"),
              std::string(kAvailable) + "\n\nWould you like to use this reward?");
    // This is why Enter claims: it presses the default button.
    EXPECT_TRUE(seen[0].Find("btnOne")->is_default);
    // The ampersand marks the access key in the caption; AnswerWithButton is given the plain No.
    EXPECT_EQ(Caption(seen[0], "btnTwo"), "&No");
  }
}

TEST_F(RewardPromptDialogTest, EachSlotIsAskedOnItsOwn) {
  std::vector<FreqBuyerReward> rewards(3);
  // Answers are used in the order they are queued, one per dialog. Yes, No, Yes must give claim,
  // reject, claim; asking once for all three slots would give three equal verdicts and one
  // snapshot.
  Answer(ui::AnswerWithButton("Yes"));
  Answer(ui::AnswerWithButton("No"));
  Answer(ui::AnswerWithButton("Yes"));
  EXPECT_EQ(Settle(rewards, TKeltoLoyaltyRetailProCustomer{}, LoyaltyCustomer{}),
            (std::vector<Slot::TClaimOrReject>{Slot::corClaim, Slot::corReject, Slot::corClaim}));
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_TRUE(Automation().OpenWindows().empty());
}

}  // namespace
}  // namespace kl
