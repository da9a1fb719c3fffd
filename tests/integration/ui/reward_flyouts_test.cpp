// The frequent-buyer cards, offers and points fly-outs driven through the UI automation as a
// cashier would, on a live receipt against loyalty-sim and host-sim's inventory: what they show,
// what a claim or unclaim changes in the receipt's loyalty state, which hub events ask for the
// receipt lines, and what reaches the service.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kelto_data_store.h"
#include "host_sim/test_host.h"
#include "platform/ui/automation.h"
#include "receipt/receipt_comm.h"
#include "receipt_mngr_fixture.h"
#include "ui/fb_cards_flyout.h"
#include "ui/offers_flyout.h"
#include "ui/points_flyout.h"
#include "ui/receipt_menu.h"

namespace kl {
namespace {

using receipt_it::Json;
using receipt_it::kAlice;
using receipt_it::kBob;
using receipt_it::kDogFood;
using receipt_it::kPaperTowels;
using ui::Automation;
using ui::UiAutomation;
using ui::WindowId;
using ui::WindowSnapshot;

// Compared whole with the caption the modal responder reads from lblMessage, so rewording the
// dialog fails the points test.
constexpr char kNotEnoughPoints[] = "There are not enough points left to claim this reward.";

// One message dialog a fly-out showed.
struct Shown {
  std::string title;
  std::string message;
};

// Drives one fly-out at a time against a live receipt manager. The hub callbacks and the modal
// responder only record what reaches them, and the tests compare those records with the window
// snapshots, the manager's state and the service's state. A claim made straight on the manager
// leaves the hub records empty; a claim clicked in a fly-out fills them.
class RewardFlyoutsTest : public receipt_it::ReceiptMngrSimTest {
 protected:
  void SetUp() override {
    // The base fixture comes first because the receipt, its adapter and the loyalty settings set
    // up below are handed to its StartReceipt.
    ReceiptMngrSimTest::SetUp();
    receipt_ = host_.NewReceipt();
    adapter_ = host_.Client(receipt_);
    settings_ = AllPrograms();
    StartReceipt(settings_);
    // This window plays the part of the receipt menu: it only owns the button that DropDownBeside
    // places a fly-out against, so it must be shown before Open and outlive the fly-out.
    anchor_ = std::make_unique<ui::Window>("frmAnchor", ui::WindowStyle::ToolWindow);
    anchor_->SetBounds({100, 100, 150, 339});
    button_ = &anchor_->Add(ui::ControlKind::DropDownButton, "btnFlyout");
    button_->SetBounds({4, 4, 136, 64});
    anchor_->Show();
    // The status arrives by reference and is copied into the vector, so a test can still read it
    // after the notifying call has returned.
    comm_.NotifyOnCustomerInfoChange(this, [this](TKeltoStatus& s) { info_changes_.push_back(s); });
    comm_.NotifyOnClaimFreqBuyerRewardOnReceipt(
        [this](TKeltoReceiptFreqBuyerReward* r) { fb_claims_.push_back(r); });
    comm_.NotifyOnUnclaimFreqBuyerRewardOnReceipt([this](TKeltoReceiptFreqBuyerReward* r) {
      // The reward still names its item while its line leaves the receipt.
      EXPECT_NE(r->ClaimedRewardItem, nullptr);
      fb_unclaims_.push_back(r);
    });
    comm_.NotifyOnUnclaimOffersRewardOnReceipt([this](TKeltoReceiptOffersReward* r) {
      EXPECT_NE(r->ClaimedRewardItem, nullptr);
      offers_unclaims_.push_back(r);
    });
    // Points rewards are recorded by ID, not by pointer as the other programs are, so claiming one
    // reward twice reads as the same ID twice, for example PR-MUG, PR-MUG.
    comm_.NotifyOnClaimPointsRewardOnReceipt(
        [this](TKeltoReceiptPointsReward* r) { points_claims_.push_back(r->KeltoPointsRewardID); });
    comm_.NotifyOnUnclaimPointsRewardOnReceipt([this](TKeltoReceiptPointsReward* r) {
      points_unclaims_.push_back(r->KeltoPointsRewardID);
    });
    // Answers each message dialog as it appears, so that no test waits for a cashier. The text has
    // to be read before Escape is pressed, because that key dismisses the dialog.
    Automation().SetModalResponder([this](UiAutomation& a, WindowId w) {
      const WindowSnapshot s = a.Snapshot(w).value();
      Shown shown;
      // A dialog lacking one of these labels is still recorded, with that text left empty, so the
      // number of dialogs stays right.
      if (const ui::ControlSnapshot* t = s.Find("lblTitle")) shown.title = t->caption;
      if (const ui::ControlSnapshot* m = s.Find("lblMessage")) shown.message = m->caption;
      shown_.push_back(shown);
      a.PressKey(w, ui::Key::Escape);
    });
  }
  void TearDown() override {
    // The responder captures this fixture, so it is replaced by an empty one before anything is
    // destroyed. The fly-out goes next, since it was dropped down beside a button the anchor owns
    // and holds a raw pointer to the manager; the base teardown comes last.
    Automation().SetModalResponder({});
    flyout_.reset();
    anchor_.reset();
    ReceiptMngrSimTest::TearDown();
  }

  // The fly-out as the receipt menu makes it, dropped down beside its button.
  template <class TFlyout>
  TFlyout& Open() {
    // The previous fly-out is destroyed before the next is made, so a reference returned by an
    // earlier Open is dead from here on and Id() cannot match the old window.
    flyout_.reset();
    auto flyout = std::make_unique<TFlyout>();
    flyout->SetReceiptAdapter(adapter_);
    flyout->SetReceiptMngr(mngr.get());
    flyout->SetReceiptComm(&comm_);
    // The names are copied at this moment, so the customer must be assigned before Open; the cards
    // test then reads them back as "Bob Brown".
    flyout->RProCustDetails.FirstName = mngr->Customer().FirstName;
    flyout->RProCustDetails.LastName = mngr->Customer().LastName;
    // Taken before the pointer moves into flyout_, which knows the object only as a ui::Window.
    // The object itself stays where it is, so the reference holds until the next Open or TearDown.
    TFlyout& f = *flyout;
    flyout_ = std::move(flyout);
    // The overload is chosen at compile time from TFlyout: the points fly-out gets its settings
    // and callback, and the others fall back to the empty ui::Window version. It runs before the
    // window drops down, because opening already raises one points update, which a test counts.
    PrepareBeforeShow(f);
    f.DropDownBeside(*button_);
    return f;
  }
  void PrepareBeforeShow(ui::Window&) {}
  void PrepareBeforeShow(TfrmReceiptPoints& f) {
    // The fly-out keeps a pointer to the fixture's settings, so later changes to settings_ are
    // visible through it.
    f.KeltoSettings = &settings_;
    f.OnPointsUpdate = [this] { ++points_updates_; };
  }
  // Finds the window by name on each call and needs an earlier Open, because it reads flyout_. The
  // menu tests never call Open and use WindowNamed instead. When the window is not open it records
  // a failure and returns 0, without ending the test.
  WindowId Id() {
    for (const WindowSnapshot& w : Automation().OpenWindows()) {
      if (w.name == flyout_->Name()) return w.id;
    }
    ADD_FAILURE() << "the fly-out is not shown";
    return 0;
  }
  // Returns a copy taken from a fresh snapshot. A value kept in a variable does not follow later
  // clicks, so call it again after each action. An unknown name records a failure and gives an
  // empty control, which spares the caller a null check.
  ui::ControlSnapshot Ctl(const char* name) {
    const WindowSnapshot s = Automation().Snapshot(Id()).value();
    const ui::ControlSnapshot* c = s.Find(name);
    EXPECT_NE(c, nullptr) << name;
    return c != nullptr ? *c : ui::ControlSnapshot{};
  }
  bool Click(const char* control) { return Automation().Click(Id(), control); }
  bool Pick(const char* control, int index) { return Automation().Pick(Id(), control, index); }
  // Lists all dialogs since shown_ was last cleared, oldest first. A test that expects one exact
  // message after an earlier dialog has to clear shown_ first.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const Shown& s : shown_) out.push_back(s.message);
    return out;
  }

  // Bob's card of 7 punches filled by 3 bags of dog food: one free good of FB1.
  TKeltoReceiptFreqBuyerReward* BobsReward() {
    AssignCustomer(kBob);
    // These are EXPECT checks because gtest's ASSERT macros can only be used in functions
    // returning void; callers check the returned pointer themselves. The count works out as 7
    // earlier punches plus 3 bags, 10 in all, which fills the card exactly once.
    EXPECT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 3));
    EXPECT_EQ(mngr->FreqBuyer().Rewards.Count(), 1);
    return mngr->FreqBuyer().Rewards.GetByIndex(0);
  }
  // Alice's two rolls of paper towels: one rebate of 2 units, 1.50 each.
  TKeltoReceiptOffersReward* AlicesRebate() {
    AssignCustomer(kAlice);
    EXPECT_TRUE(mngr->AddPurchaseItems(kPaperTowels, "", "", 2));
    EXPECT_EQ(mngr->Offers().Rewards().Count(), 1);
    return mngr->Offers().Rewards().GetByIndex(0);
  }
  // Reads the reward from the service's own state, so it shows what really arrived there and not
  // what the manager believes. An ID the service does not hold gives a null Json.
  Json ServiceReward(const std::string& id) {
    const Json state = Control("GET", "/state");
    EXPECT_TRUE(state.contains("rewards")) << state.dump().substr(0, 300);
    for (const Json& r : state["rewards"]) {
      if (r["id"] == id) return r;
    }
    return Json();
  }

  hostsim::test::TestHost host_;
  std::shared_ptr<hostsim::Receipt> receipt_;
  std::shared_ptr<THostAdapter> adapter_;
  TKeltoLoyaltySettings settings_;
  TKeltoLoyaltyReceiptComm comm_;
  std::unique_ptr<ui::Window> anchor_;
  // Owned by anchor_ and dangling once that is reset.
  ui::Control* button_ = nullptr;
  // Null until Open runs; the menu tests leave it null, since there the menu makes the fly-outs.
  std::unique_ptr<ui::Window> flyout_;
  std::vector<Shown> shown_;
  std::vector<TKeltoStatus> info_changes_;
  // Pointers to rewards that the manager owns, recorded so that a test can check by identity that
  // the event carried the very reward it holds.
  std::vector<TKeltoReceiptFreqBuyerReward*> fb_claims_, fb_unclaims_;
  std::vector<TKeltoReceiptOffersReward*> offers_unclaims_;
  std::vector<std::string> points_claims_, points_unclaims_;
  int points_updates_ = 0;
};

// ---- cards ----

TEST_F(RewardFlyoutsTest, CardsShowTheProgramThePunchesOutOfRequiredAndTheRecentPurchases) {
  AssignCustomer(kBob);
  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 1));  // 8 of 10
  TfrmReceiptCards& f = Open<TfrmReceiptCards>();
  const TKeltoReceiptFreqBuyerCard* card = mngr->FreqBuyer().Cards.GetByIndex(0);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(Ctl("lblProgTitle").caption, "Acme Dog Food Club");
  // The caption ends in a space, which is part of the expected text.
  EXPECT_EQ(Ctl("lblCardID").caption, "Card ID: " + card->ID + " ");
  EXPECT_EQ(Ctl("lblCustName").caption, "Bob Brown");
  EXPECT_TRUE(Ctl("lblCustName").font.underline);
  EXPECT_EQ(f.TopBar.lblCustName.Url(), mngr->Customer().CustomerURL);
  // The form has 12 circles and this card needs 10, so 1 to 8 show as punched, 9 and 10 as open,
  // and 11 and 12 are hidden. The control names count from 1, while the punchCircle array counts
  // from 0.
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    const std::string n = std::to_string(i);
    const ui::ControlSnapshot circle = Ctl(("punchCircle" + n).c_str());
    const ui::ControlSnapshot label = Ctl(("punchLabel" + n).c_str());
    EXPECT_EQ(circle.visible, i <= 10);
    EXPECT_EQ(label.visible, i <= 10);
    if (i > 10) continue;
    const bool punched = i <= 8;
    EXPECT_EQ(label.caption, punched ? "\xE2\x88\x9A" : n);
    EXPECT_EQ(label.font.bold, punched);
    // Subtracting the panel's top makes the check independent of where the fly-out dropped down.
    // The mark on a punched circle sits at 96, two lower than the number on an open one.
    EXPECT_EQ(label.bounds.top - f.pnlFreqBuyerCards.Bounds().top, punched ? 96 : 94);
    const ui::Color fill = f.punchCircle[i - 1]->OwnPicture()->shapes.at(0).fill;
    EXPECT_EQ(fill, punched ? (ui::Color{0, 255, 0}) : (ui::Color{255, 255, 255}));
  }
  // No reward yet: the purchases page, newest first, and no claim button.
  EXPECT_EQ(f.pgcCardDetails.ActivePage(), 0);
  const ui::ControlSnapshot purchases = Ctl("grdPurchases");
  EXPECT_TRUE(purchases.visible);
  // One row for each punch: the 7 the card started with and the bag just added.
  ASSERT_EQ(purchases.rows.size(), 8u);
  EXPECT_EQ(purchases.columns, (std::vector<std::string>{"Item Code", "Description", "Date"}));
  for (size_t i = 1; i < f.RecentPurchases().size(); ++i) {
    // Equal dates are allowed, so purchases made on the same day may stand in either order.
    EXPECT_GE(f.RecentPurchases()[i - 1].PurchaseDate, f.RecentPurchases()[i].PurchaseDate);
  }
  EXPECT_FALSE(Ctl("btnClaim").visible);
  // Without failures the page tabs are hidden and the Cards page is open.
  EXPECT_TRUE(Ctl("pgFreqBuyer").items.empty());
  EXPECT_EQ(Ctl("pgFreqBuyer").item_index, 0);
  EXPECT_FALSE(Ctl("pnlNoCards").visible);
  EXPECT_FALSE(Ctl("btnPriorCard").enabled);
  EXPECT_FALSE(Ctl("btnNextCard").enabled);
}

TEST_F(RewardFlyoutsTest, ACustomerWithoutCardsIsToldSo) {
  AssignCustomer(kAlice);
  Open<TfrmReceiptCards>();
  EXPECT_TRUE(Ctl("pnlNoCards").visible);
  EXPECT_EQ(Ctl("pnlNoCards").caption, "There are no Frequent Buyer cards currently active.");
  EXPECT_FALSE(Ctl("pnlFreqBuyerCards").visible);
  EXPECT_FALSE(Ctl("btnClaim").visible);
}

// Takes one reward through its whole cycle: claimed with the first item, refused a second time,
// unclaimed, claimed with the other item, then saved. The same button does both claim and unclaim,
// and its caption tells which one a click will do.
TEST_F(RewardFlyoutsTest, AFreeGoodIsClaimedAndUnclaimedInTheCardsFlyOutAndRedeemedAtSave) {
  TKeltoReceiptFreqBuyerReward* reward = BobsReward();
  ASSERT_NE(reward, nullptr);
  TfrmReceiptCards& f = Open<TfrmReceiptCards>();
  // A full card shows the reward's stocked items instead of its purchases.
  EXPECT_EQ(f.pgcCardDetails.ActivePage(), 1);
  EXPECT_EQ(Ctl("lblRewardsHdr").caption, "Reward ID " + reward->RewardID + " - Eligible Items:");
  EXPECT_FALSE(Ctl("lblNoRewards").visible);
  // The order matters below, where the rows are picked by index: 0 is the treats sample and 1 the
  // 5lb bag.
  const std::vector<std::vector<std::string>> items = {{"885909950805", "Acme Dog Treats Sample"},
                                                       {"012345678905", "Acme Dog Food 5lb"}};
  EXPECT_EQ(Ctl("grdRewardItems").rows, items);
  EXPECT_EQ(Ctl("btnClaim").caption, "Claim Reward");
  ASSERT_TRUE(Ctl("btnClaim").visible);

  ASSERT_TRUE(Pick("grdRewardItems", 0));
  ASSERT_TRUE(Click("btnClaim"));
  // The streamed front() is evaluated only when the check fails, which is exactly when shown_ has
  // an element to read.
  EXPECT_TRUE(shown_.empty()) << shown_.front().message;
  ASSERT_NE(reward->ClaimedRewardItem, nullptr);
  EXPECT_EQ(reward->ClaimedRewardItem->ItemUPC, "885909950805");
  EXPECT_EQ(fb_claims_, std::vector<TKeltoReceiptFreqBuyerReward*>{reward});
  ASSERT_EQ(info_changes_.size(), 1u);
  EXPECT_TRUE(info_changes_[0].IsOkay);
  EXPECT_EQ(Ctl("btnClaim").caption, "Unclaim Reward");
  // Claiming one item marks it as claimed and makes the other one unavailable, as the reward is
  // good for a single item.
  EXPECT_TRUE(f.RewardItems()[0].Claimed);
  EXPECT_FALSE(f.RewardItems()[1].Available);

  // Claiming it again is refused; the hub hears nothing more.
  f.actClaimRewardExecute();
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Cannot claim reward. Selected reward has already been claimed."});
  EXPECT_EQ(fb_claims_.size(), 1u);

  ASSERT_TRUE(Click("btnClaim"));  // Unclaim
  EXPECT_EQ(reward->ClaimedRewardItem, nullptr);
  EXPECT_EQ(fb_unclaims_, std::vector<TKeltoReceiptFreqBuyerReward*>{reward});
  EXPECT_EQ(info_changes_.size(), 2u);
  EXPECT_EQ(Ctl("btnClaim").caption, "Claim Reward");
  shown_.clear();
  // Called directly because the button now offers Claim, so no click could reach the unclaim
  // action in this state.
  f.actUnclaimRewardExecute();
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Cannot unclaim reward. Selected reward has not been claimed."});

  // The 5lb bag instead; the save redeems that item at the service.
  ASSERT_TRUE(Pick("grdRewardItems", 1));
  ASSERT_TRUE(Click("btnClaim"));
  ASSERT_NE(reward->ClaimedRewardItem, nullptr);
  EXPECT_EQ(reward->ClaimedRewardItem->ItemUPC, "012345678905");
  std::string error;
  // The save is what carries the claim to the service, so the service's state is read only after
  // it succeeds.
  ASSERT_TRUE(mngr->Update(error)) << error;
  const Json redeemed = ServiceReward(reward->RewardID);
  EXPECT_EQ(redeemed["redeemed"], true) << redeemed.dump();
  // The service names the item by its item ID, I001, where the receipt's reward used the UPC
  // 012345678905.
  EXPECT_EQ(redeemed["redeemed_item_id"], "I001") << redeemed.dump();
}

TEST_F(RewardFlyoutsTest, FailedPunchesOpenTheMessagesPageWithTheirText) {
  AssignCustomer(kBob);
  // The fault applies to one addTransaction call only, so the single purchase below fails and the
  // calls after it go through.
  Fault({{"resource", "addTransaction"}, {"kind", "status"}, {"status", 400}, {"times", 1}});
  EXPECT_FALSE(mngr->AddPurchaseItems(kDogFood, "", "", 1));
  TfrmReceiptCards& f = Open<TfrmReceiptCards>();
  const ui::ControlSnapshot pages = Ctl("pgFreqBuyer");
  // The tabs appear only because a punch failed; without failures the cards test finds the list
  // empty. The page with the failures is then the one opened first.
  EXPECT_EQ(pages.items, (std::vector<std::string>{"Cards", "Messages"}));
  EXPECT_EQ(pages.item_index, 1);
  const ui::ControlSnapshot grid = Ctl("grdFBFailures");
  EXPECT_EQ(grid.columns, (std::vector<std::string>{"UPC", "Error Message", "Qty"}));
  ASSERT_EQ(grid.rows.size(), 1u);
  EXPECT_EQ(grid.rows[0][0], "012345678905");
  EXPECT_EQ(grid.rows[0][1], "Incomplete Request");
  EXPECT_EQ(grid.rows[0][2], "1");
  ASSERT_TRUE(Pick("pgFreqBuyer", 0));
  EXPECT_TRUE(f.pnlFreqBuyerCards.Showing());
}

// ---- offers ----

TEST_F(RewardFlyoutsTest, OffersListTheStoresProgramsAndNoPendingRewardsBeforeAClaim) {
  // The rebate is earned here but not claimed, so it must not bring up the pending rewards tab.
  AlicesRebate();
  TfrmReceiptOffers& f = Open<TfrmReceiptOffers>();
  const TKeltoReceiptOffersPrograms& programs = mngr->StoreMngr()->ReceiptOffersPrograms();
  ASSERT_GT(programs.Count(), 0);
  const ui::ControlSnapshot grid = Ctl("grdAllOffers");
  ASSERT_EQ(static_cast<int>(grid.rows.size()), programs.Count());
  EXPECT_EQ(grid.rows[0][0], programs.GetByIndex(0)->ProgramTitle);
  EXPECT_EQ(Ctl("mmoOfferDesc").caption, programs.GetByIndex(0)->ProgramLongDesc);
  ASSERT_TRUE(Pick("grdAllOffers", 1));
  EXPECT_EQ(Ctl("mmoOfferDesc").caption, programs.GetByIndex(1)->ProgramLongDesc);
  EXPECT_FALSE(Ctl("pnlNoOffers").visible);
  // Nothing claimed: only the first tab, no Unclaim.
  EXPECT_EQ(Ctl("pgcOffers").items, std::vector<std::string>{"Manufacturer Offers for this Store"});
  EXPECT_EQ(f.pgcOffers.ActivePage(), TfrmReceiptOffers::shtAllOffers);
  EXPECT_FALSE(Ctl("btnUnclaim").visible);
}

TEST_F(RewardFlyoutsTest, ARebateIsClaimedOncePerUnitAndUnclaimedWholeInTheOffersFlyOut) {
  TKeltoReceiptOffersReward* rebate = AlicesRebate();
  ASSERT_NE(rebate, nullptr);
  ASSERT_EQ(rebate->OffersRewardType, ort_Rebate);
  // Each claim call takes one unit. The first two raise the claimed quantity to 2, and the third
  // is refused because nothing claimable is left.
  ASSERT_EQ(rebate->RebateQty_Claimable, 2);
  TKeltoReceiptOffersRewardItem* item = rebate->RewardItems.GetByIndex(0);
  std::string error;
  EXPECT_TRUE(mngr->ClaimOffersReward(rebate, item, error)) << error;
  EXPECT_TRUE(mngr->ClaimOffersReward(rebate, item, error)) << error;
  EXPECT_FALSE(mngr->ClaimOffersReward(rebate, item, error));
  EXPECT_EQ(error, "Reward [" + rebate->RewardID +
                       "] cannot be claimed because it has already been claimed.");
  EXPECT_EQ(rebate->RebateQty_Claimed, 2);

  TfrmReceiptOffers& f = Open<TfrmReceiptOffers>();
  EXPECT_EQ(f.pgcOffers.ActivePage(), TfrmReceiptOffers::shtPendingOfferRewards);
  // Both claimed units are shown as one row with their total, 2 x 1.50 = $3.00.
  EXPECT_EQ(Ctl("dbgPendingRewards").rows,
            (std::vector<std::vector<std::string>>{{"Kleen Towel Rebate", "$3.00"}}));
  ASSERT_TRUE(Ctl("btnUnclaim").visible);
  // Back to the programs page and again: Unclaim follows the page.
  ASSERT_TRUE(Pick("pgcOffers", 0));
  EXPECT_FALSE(Ctl("btnUnclaim").visible);
  ASSERT_TRUE(Pick("pgcOffers", 1));
  ASSERT_TRUE(Click("btnUnclaim"));

  EXPECT_TRUE(shown_.empty()) << shown_.front().message;
  EXPECT_EQ(offers_unclaims_, std::vector<TKeltoReceiptOffersReward*>{rebate});
  // One click gave back both units, 2 to 0, and raised a single unclaim event for the reward.
  EXPECT_EQ(rebate->RebateQty_Claimed, 0);
  EXPECT_EQ(rebate->ClaimedRewardItem, nullptr);
  EXPECT_TRUE(Ctl("dbgPendingRewards").rows.empty());
  // The two claims above went straight to the manager and asked for no receipt lines, so this one
  // comes from the unclaim alone.
  ASSERT_EQ(info_changes_.size(), 1u);
  EXPECT_TRUE(info_changes_[0].IsOkay);
}

// ---- points ----

TEST_F(RewardFlyoutsTest, PointsRewardsAreClaimedWhileTheBalanceLeftAffordsThem) {
  AssignCustomer(kAlice);  // 250 points
  TfrmReceiptPoints& f = Open<TfrmReceiptPoints>();
  // Opening the fly-out reports the points once, before any click.
  EXPECT_EQ(points_updates_, 1);
  EXPECT_EQ(f.lblCurrPtsBalance.Caption(), "Current Kelto Points Balance: 250");
  EXPECT_EQ(f.pgcPointsMgr.ActivePage(), TfrmReceiptPoints::tsRewardOptions);
  // Only rewards within the balance of 250 are listed; the 300 point percent-off reward shows up
  // in the next test, once the balance is 350.
  const std::vector<std::vector<std::string>> rewards = {{"Free Item", "Free gift mug", "100"},
                                                         {"Rebate", "$5 off your purchase", "200"}};
  EXPECT_EQ(Ctl("grdPointsRewards").rows, rewards);
  EXPECT_EQ(Ctl("grdPointsRewards").columns,
            (std::vector<std::string>{"Type", "Title", "Points Req'd"}));
  EXPECT_EQ(Ctl("btnClaim").picture, "Gift");
  EXPECT_EQ(Ctl("btnUnclaim").caption, "Unclaim Free Item");
  EXPECT_FALSE(Ctl("btnUnclaim").enabled);

  ASSERT_TRUE(Click("btnClaim"));
  ASSERT_TRUE(Click("btnClaim"));
  EXPECT_TRUE(shown_.empty()) << shown_.front().message;
  EXPECT_EQ(points_claims_, (std::vector<std::string>{"PR-MUG", "PR-MUG"}));
  EXPECT_EQ(mngr->Points().ClaimedRewardPoints(), 200);
  EXPECT_EQ(info_changes_.size(), 2u);
  // Two mugs at 100 each leave 250 - 200 = 50, less than a third one costs, so the click ends in a
  // dialog and no event.
  ASSERT_TRUE(Click("btnClaim"));  // 50 points left
  EXPECT_EQ(Messages(), std::vector<std::string>{kNotEnoughPoints});
  EXPECT_EQ(points_claims_.size(), 2u);

  // The rebate costs more than is left; while only the mug is claimed its Unclaim stays off.
  ASSERT_TRUE(Pick("grdPointsRewards", 1));
  EXPECT_EQ(Ctl("btnClaim").picture, "Money");
  EXPECT_EQ(Ctl("btnUnclaim").caption, "Unclaim Rebate/Discount");
  EXPECT_FALSE(Ctl("btnUnclaim").enabled);
  ASSERT_TRUE(Click("btnClaim"));
  // shown_ was not cleared after the first refusal, so this is the second entry.
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_.back().message, kNotEnoughPoints);

  ASSERT_TRUE(Pick("grdPointsRewards", 0));
  ASSERT_TRUE(Click("btnUnclaim"));
  EXPECT_EQ(points_unclaims_, std::vector<std::string>{"PR-MUG"});
  // Unlike a rebate, a points reward is unclaimed one unit at a time: the quantity drops from 2 to
  // 1 and the claimed points from 200 to 100.
  EXPECT_EQ(mngr->Points().Rewards.GetByRewardID("PR-MUG")->QtyClaimed, 1);
  EXPECT_EQ(mngr->Points().ClaimedRewardPoints(), 100);
}

TEST_F(RewardFlyoutsTest, AddedPointsBringThePercentOffRewardWhichIsThenClaimed) {
  AssignCustomer(kAlice);
  TfrmReceiptPoints& f = Open<TfrmReceiptPoints>();
  ASSERT_TRUE(Pick("pgcPointsMgr", TfrmReceiptPoints::tsAdjustPoints));
  ASSERT_TRUE(Automation().Type(Id(), "edtPointsAdjust", "100"));
  ASSERT_TRUE(Click("btnAddPoints"));
  EXPECT_TRUE(shown_.empty()) << shown_.front().message;
  EXPECT_EQ(Ctl("StatusBarPoints").caption, "");
  // The adjustment reaches the service at once, without a save of the receipt.
  EXPECT_EQ(InService(kAlice).points_balance, 350);
  EXPECT_EQ(f.lblCurrPtsBalance.Caption(), "Current Kelto Points Balance: 350");
  ASSERT_EQ(f.PointsRewards().size(), 3u);
  EXPECT_EQ(f.PointsRewards()[2].TypeDesc, "Discount");

  ASSERT_TRUE(Pick("pgcPointsMgr", TfrmReceiptPoints::tsRewardOptions));
  ASSERT_TRUE(Pick("grdPointsRewards", 2));
  EXPECT_EQ(Ctl("btnClaim").picture, "Discount");
  ASSERT_TRUE(Click("btnClaim"));
  EXPECT_EQ(points_claims_, std::vector<std::string>{"PR-10PCT"});
  // The reward costs 300, within the new balance of 350 but out of reach at the former 250.
  EXPECT_EQ(mngr->Points().ClaimedRewardPoints(), 300);
  EXPECT_TRUE(Ctl("btnUnclaim").enabled);

  // A refused adjustment shows the service's reason and leaves the balance.
  Fault({{"resource", "addPoints"}, {"kind", "status"}, {"status", 900}, {"times", 1}});
  ASSERT_TRUE(Pick("pgcPointsMgr", TfrmReceiptPoints::tsAdjustPoints));
  ASSERT_TRUE(Click("btnRemovePoints"));
  EXPECT_FALSE(Ctl("StatusBarPoints").caption.empty());
  // Claims do not lower PointsBalance: 300 points are claimed at this point and it still reads
  // 350. They are counted apart, in ClaimedRewardPoints.
  EXPECT_EQ(mngr->Points().PointsBalance, 350);
  EXPECT_EQ(InService(kAlice).points_balance, 350);
}

TEST_F(RewardFlyoutsTest, PointsActivityIsListedNewestFirst) {
  AssignCustomer(kAlice);
  std::string error;
  ASSERT_TRUE(mngr->Points().AdjustPointsBalance(settings_, 5, error)) << error;
  AssignCustomer(kAlice);  // reloaded with the adjustment in the history
  TfrmReceiptPoints& f = Open<TfrmReceiptPoints>();
  ASSERT_FALSE(f.PointsTrans().empty());
  for (size_t i = 1; i < f.PointsTrans().size(); ++i) {
    EXPECT_GE(f.PointsTrans()[i - 1].TransDate, f.PointsTrans()[i].TransDate);
  }
  const ui::ControlSnapshot grid = Ctl("grdPointsTransactions");
  EXPECT_EQ(grid.columns,
            (std::vector<std::string>{"Description", "Purchase Date", "Amount", "Points"}));
  ASSERT_EQ(grid.rows.size(), f.PointsTrans().size());
  // The adjustment of 5 made above is the latest activity, so it must stand in the first row;
  // column 3 is Points.
  EXPECT_EQ(grid.rows[0][3], "5.00");
}

// ---- a return receipt ----

TEST_F(RewardFlyoutsTest, OnASuspendedReceiptNoFlyOutOffersClaimOrUnclaim) {
  TKeltoReceiptFreqBuyerReward* reward = BobsReward();
  ASSERT_NE(reward, nullptr);
  std::string error;
  // Claimed before the receipt is suspended, so there is something to unclaim and only the
  // suspension can explain the hidden button.
  ASSERT_TRUE(mngr->ClaimFreqBuyerReward(reward, reward->RewardItems.GetByIndex(0), error));
  comm_.SuspendedPunchesAndClaims = true;

  Open<TfrmReceiptCards>();
  EXPECT_TRUE(Ctl("grdRewardItems").visible);
  EXPECT_FALSE(Ctl("btnClaim").visible);

  TKeltoReceiptOffersReward* rebate = AlicesRebate();
  // The manager still accepts a claim while the flag is set; it is the fly-outs that withhold the
  // buttons.
  ASSERT_TRUE(mngr->ClaimOffersReward(rebate, rebate->RewardItems.GetByIndex(0), error));
  Open<TfrmReceiptOffers>();
  EXPECT_EQ(Ctl("dbgPendingRewards").rows.size(), 1u);
  EXPECT_FALSE(Ctl("btnUnclaim").visible);
  // Switching pages normally brings Unclaim back, so the page is left and entered again to prove
  // that the suspension still holds.
  ASSERT_TRUE(Pick("pgcOffers", 0));
  ASSERT_TRUE(Pick("pgcOffers", 1));
  EXPECT_FALSE(Ctl("btnUnclaim").visible);

  Open<TfrmReceiptPoints>();
  EXPECT_EQ(Ctl("grdPointsRewards").rows.size(), 2u);
  EXPECT_FALSE(Ctl("pnlClaimUnclaim").visible);
  EXPECT_FALSE(Ctl("btnClaim").visible);
  EXPECT_TRUE(fb_claims_.empty());
  EXPECT_TRUE(points_claims_.empty());
  EXPECT_TRUE(offers_unclaims_.empty());
}

// ---- through the receipt menu ----

// The menu makes each program's fly-out through the factory registered at module start and
// drops it down from its button; a claim there is heard by the menu, which rewrites its caption.
class FlyoutsInTheMenuTest : public RewardFlyoutsTest {
 protected:
  void SetUp() override {
    RewardFlyoutsTest::SetUp();
    // The process ID in the name keeps test processes that run side by side from sharing one
    // registry file.
    registry_ = std::filesystem::temp_directory_path() /
                ("kl-flyouts-registry-" + std::to_string(::getpid()) + ".json");
    // Set before the settings are saved and the menu is made; TearDown unsets it so that later
    // tests in this process do not inherit the path.
    setenv("KL_REGISTRY_FILE", registry_.c_str(), 1);
    // The factories have to be in place before a menu button is pressed, since the menu makes its
    // fly-outs through them.
    RegisterCardsFlyout();
    RegisterOffersFlyout();
    RegisterPointsFlyout();
    TKeltoDataStore(adapter_, "001").Save(settings_);
    TKeltoLoyaltyRetailProCustomer alice = HostCustomer(kAlice);
    alice.OptStatus = osOptIn;
    mngr->InitRPCustomer(alice);
    ASSERT_EQ(mngr->LoadCustomerFromKelto().Status, TKeltoLoyaltyReceiptMngr::lcfas_Success);
    menu_ = std::make_unique<TfrmKeltoReceiptMenu>();
    menu_->SetReceiptMngr(mngr.get());
    menu_->SetReceiptComm(&comm_);
    menu_->SetReceiptAdapter(adapter_);
    ASSERT_TRUE(menu_->Initialized());
    menu_->Show();
    TKeltoStatus status;
    // The customer was loaded before the menu existed, so the change is announced by hand to bring
    // the menu up to date.
    comm_.DoOnCustomerChange(nullptr, status);
  }
  void TearDown() override {
    // The menu goes first, while the factories, the hub and the manager it points to still exist.
    // Work still posted to the UI is then run before the registry file and the base fixture are
    // taken away.
    menu_.reset();
    UnregisterPointsFlyout();
    UnregisterOffersFlyout();
    UnregisterCardsFlyout();
    Automation().ProcessPosted();
    unsetenv("KL_REGISTRY_FILE");
    std::filesystem::remove(registry_);
    RewardFlyoutsTest::TearDown();
  }
  // Returns 0 without recording a failure, unlike Id(), because the tests also use it to check
  // that a window has closed.
  WindowId WindowNamed(const std::string& name) {
    for (const WindowSnapshot& w : Automation().OpenWindows()) {
      if (w.name == name) return w.id;
    }
    return 0;
  }

  std::filesystem::path registry_;
  std::unique_ptr<TfrmKeltoReceiptMenu> menu_;
};

TEST_F(FlyoutsInTheMenuTest, EachProgramButtonDropsDownItsFlyOut) {
  const struct {
    const char* button;
    const char* flyout;
  } cases[] = {{"btnFreqBuyerFlyout", "frmReceiptCards"},
               {"btnOfferRewardsFlyout", "frmReceiptOffers"},
               {"btnPointsFlyout", "frmReceiptPoints"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    ASSERT_TRUE(Automation().Click(WindowNamed("frmKeltoReceiptMenu"), c.button));
    const WindowId id = WindowNamed(c.flyout);
    ASSERT_NE(id, 0u);
    const WindowSnapshot s = Automation().Snapshot(id).value();
    EXPECT_EQ(s.style, ui::WindowStyle::DropDown);
    EXPECT_EQ(s.Find("lblCustName")->font.underline, true);
    ASSERT_TRUE(Automation().Click(id, "bbnClose"));
    // Confirms that the close button really closed this fly-out before the next case opens
    // another.
    EXPECT_EQ(WindowNamed(c.flyout), 0u);
  }
}

TEST_F(FlyoutsInTheMenuTest, AClaimInThePointsFlyOutRewritesTheMenusBalance) {
  const WindowId menu = WindowNamed("frmKeltoReceiptMenu");
  // Takes a new snapshot on each call, so the same lambda reads the caption before and after the
  // claim.
  auto caption = [&] {
    return Automation().Snapshot(menu).value().Find("btnPointsFlyout")->caption;
  };
  EXPECT_EQ(caption(), "Balance: 250");
  ASSERT_TRUE(Automation().Click(menu, "btnPointsFlyout"));
  const WindowId points = WindowNamed("frmReceiptPoints");
  ASSERT_NE(points, 0u);
  ASSERT_TRUE(Automation().Click(points, "btnClaim"));
  EXPECT_EQ(points_claims_, std::vector<std::string>{"PR-MUG"});
  // The claim without a pick took the first reward, the mug at 100, so the menu shows what is
  // left: 250 - 100 = 150.
  EXPECT_EQ(caption(), "Balance: 150");
  // The menu's refresh leaves the fly-out the cashier works in open.
  EXPECT_NE(WindowNamed("frmReceiptPoints"), 0u);
}

}  // namespace
}  // namespace kl
