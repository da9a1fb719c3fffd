// The receipt menu and the receipt side button over a live receipt: the receipt manager against
// loyalty-sim, the menu's adapter from host-sim's adapter on a receipt, and the menu read and
// driven through the UI automation as a cashier would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/kelto_data_store.h"
#include "platform/ui/automation.h"
#include "plugins/receipt_side_button.h"
#include "receipt/receipt_comm.h"
#include "receipt_mngr_fixture.h"
#include "test_host.h"
#include "ui/receipt_menu.h"

namespace kl::receipt_it {
namespace {

using ui::Automation;
using ui::ControlSnapshot;
using ui::UiAutomation;
using ui::WindowId;
using ui::WindowSnapshot;

// The dialogs a step showed: their message text, each answered with a button.
struct Dialogs {
  // Grows across all calls of Answer on the same object, so a test's second dialog is at index 1.
  std::vector<std::string> texts;
  // Arms the answer for one dialog only, so it is called again before each step that shows one.
  // The handler keeps a pointer to this object, which must therefore live until the dialog has
  // been answered.
  void Answer(const std::string& button) {
    Automation().AnswerNextModal([this, button](UiAutomation& automation, WindowId window) {
      const auto shot = automation.Snapshot(window);
      const ControlSnapshot* message = shot ? shot->Find("lblMessage") : nullptr;
      // The placeholder keeps the number of texts equal to the number of dialogs even when one has
      // no message label.
      texts.push_back(message != nullptr ? message->caption : std::string("?"));
      // The text is read first, because pressing the button ends the dialog.
      ui::AnswerWithButton(button)(automation, window);
    });
  }
};

// Joins a receipt manager, a TKeltoLoyaltyReceiptComm and the menu as a live receipt would have
// them. Tests change the manager directly and then raise the matching comm event by hand, which is
// what makes the menu redraw; a change without its event leaves the old captions standing.
class ReceiptMenuTest : public ReceiptMngrSimTest {
 protected:
  void SetUp() override {
    ReceiptMngrSimTest::SetUp();
    // One registry file for each test name, so a layout saved by one test cannot move or turn the
    // window of another. Within a test the file outlives the menu, which the layout test relies
    // on.
    registry_ =
        std::filesystem::temp_directory_path() /
        ("kl-menu-registry-" +
         std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json");
    // Removes what a run that stopped before TearDown may have left behind.
    std::filesystem::remove(registry_);
    setenv("KL_REGISTRY_FILE", registry_.c_str(), 1);
    comm = std::make_unique<TKeltoLoyaltyReceiptComm>();
  }
  void TearDown() override {
    // Goes first, because a responder may hold references to locals of the test body, which are
    // gone by now.
    Automation().SetModalResponder(nullptr);
    // The menu was given raw pointers to the comm and the manager, so it is destroyed before both.
    // Destroying it also saves its layout, so the registry variable must still be set here.
    menu.reset();
    comm.reset();
    // Empties the queue so that a message posted during this test is not delivered in the next
    // one.
    Automation().ProcessPosted();
    unsetenv("KL_REGISTRY_FILE");
    std::filesystem::remove(registry_);
    ReceiptMngrSimTest::TearDown();
  }

  // Saves the store's settings where the menu loads them and gives the menu the receipt's
  // adapter (store code as given).
  void OpenMenu(const TKeltoLoyaltySettings& settings = AllPrograms(),
                const std::string& store = "001") {
    adapter = host.Client(host.NewReceipt(store));
    // The settings are saved under "001" whatever store code the receipt carries, and before the
    // menu gets the adapter, so that it finds them.
    TKeltoDataStore(adapter, "001").Save(settings);
    NewMenu();
    // The menu is still hidden after this; a test shows it with ToggleVisibile or CheckAutoShow.
    menu->SetReceiptAdapter(adapter);
  }
  void NewMenu() {
    // The assignment builds the new menu before it destroys the old one. Tests that open a second
    // menu therefore reset the first, so that its layout is saved and its window gone by then.
    menu = std::make_unique<TfrmKeltoReceiptMenu>();
    menu->SetReceiptMngr(mngr.get());
    menu->SetReceiptComm(comm.get());
  }
  // The host customer, opted in, assigned and loaded from the service.
  void LiveCustomer(std::int64_t id) {
    TKeltoLoyaltyRetailProCustomer customer = HostCustomer(id);
    customer.OptStatus = osOptIn;
    mngr->InitRPCustomer(customer);
    // A failed assertion leaves only this helper; the calling test runs on and fails at its own
    // checks.
    ASSERT_EQ(mngr->LoadCustomerFromKelto().Status, TKeltoLoyaltyReceiptMngr::lcfas_Success);
    TKeltoStatus status;
    // The manager was called directly, so the event that refreshes the menu is raised here.
    comm->DoOnCustomerChange(nullptr, status);
  }

  // Looks the window up by name on each call, because a test may replace the menu and with it the
  // window.
  WindowId MenuId() {
    for (const WindowSnapshot& w : Automation().OpenWindows()) {
      if (w.name == "frmKeltoReceiptMenu") return w.id;
    }
    ADD_FAILURE() << "the receipt menu is not open";
    return 0;
  }
  // A copy of the window at this moment; after a click it has to be taken again to see the change.
  WindowSnapshot Shot() {
    auto shot = Automation().Snapshot(MenuId());
    return shot ? *shot : WindowSnapshot{};
  }
  ControlSnapshot Control(const std::string& name) {
    // Find returns a pointer into the snapshot, so the snapshot is held in a local until the
    // control has been copied out.
    const WindowSnapshot shot = Shot();
    const ControlSnapshot* c = shot.Find(name);
    EXPECT_NE(c, nullptr) << name;
    return c != nullptr ? *c : ControlSnapshot{};
  }
  std::string Caption(const std::string& name) { return Control(name).caption; }
  // Returns false when the click is not carried out, as for a disabled button.
  bool Click(const std::string& control) { return Automation().Click(MenuId(), control); }
  bool FlashRunning() { return menu->tmrBtnFlash.Enabled(); }
  static TKeltoLoyaltySettings Programs(bool fb, bool offers, bool points) {
    TKeltoLoyaltySettings s = AllPrograms();
    s.FrequentBuyerEnabled = fb;
    s.OffersEnabled = offers;
    s.PointsEnabled = points;
    return s;
  }

  // The module always has its logger; so does each test.
  CapturedLog log;
  hostsim::test::TestHost host;
  std::shared_ptr<THostAdapter> adapter;
  std::unique_ptr<TKeltoLoyaltyReceiptComm> comm;
  std::unique_ptr<TfrmKeltoReceiptMenu> menu;

 private:
  std::filesystem::path registry_;
};

// The window's size follows the programs the store has: each hidden program button takes its
// height off the column and its width off the row.
TEST_F(ReceiptMenuTest, SizeFollowsTheStoresPrograms) {
  // Sizes expected for one set of programs. A hidden program button takes 64 off the height and
  // 136 off the width: with two hidden, 339 - 128 = 211 and 700 - 272 = 428; with one hidden, 275
  // and 564.
  struct Case {
    bool fb, offers, points;
    int vertical_height, horizontal_width;
  };
  for (const Case& c : {Case{true, true, true, 339, 700}, Case{false, false, true, 211, 428},
                        Case{true, true, false, 275, 564}, Case{false, true, false, 211, 428}}) {
    SCOPED_TRACE(testing::Message() << c.fb << c.offers << c.points);
    // The manager and the menu take their settings by separate ways, so both are given the same
    // programs.
    StartReceipt(Programs(c.fb, c.offers, c.points));
    OpenMenu(Programs(c.fb, c.offers, c.points));
    ASSERT_TRUE(menu->Initialized());
    menu->ToggleVisibile();
    WindowSnapshot shot = Shot();
    EXPECT_EQ(shot.caption, "Kelto Loyalty");
    EXPECT_TRUE(shot.stay_on_top);
    EXPECT_EQ(shot.style, ui::WindowStyle::ToolWindow);
    EXPECT_EQ(shot.bounds.height, c.vertical_height);
    EXPECT_EQ(shot.bounds.width, 150);
    EXPECT_TRUE(shot.Find("btnCustomerFlyout")->visible);
    EXPECT_EQ(shot.Find("btnFreqBuyerFlyout")->visible, c.fb);
    EXPECT_EQ(shot.Find("btnOfferRewardsFlyout")->visible, c.offers);
    EXPECT_EQ(shot.Find("btnPointsFlyout")->visible, c.points);
    EXPECT_EQ(shot.Find("btnResize")->image_index, 11);  // offers the horizontal orientation

    ASSERT_TRUE(Click("btnResize"));
    shot = Shot();
    EXPECT_EQ(shot.bounds.height, 100);
    EXPECT_EQ(shot.bounds.width, c.horizontal_width);
    EXPECT_EQ(shot.Find("btnResize")->image_index, 10);
    // Every showing button fits inside the window.
    for (const ControlSnapshot& control : shot.controls) {
      if (!control.visible || control.name == "pnlFlowBtns") continue;
      // Measured against the client area, since the window's outer size includes its frame.
      EXPECT_LE(control.bounds.Right(), shot.client.width) << control.name;
      EXPECT_LE(control.bounds.Bottom(), shot.client.height) << control.name;
    }
    // Turning back also matters for the next case: the orientation is saved with the layout, and
    // each case expects to start vertical.
    ASSERT_TRUE(Click("btnResize"));
    EXPECT_EQ(Shot().bounds.height, c.vertical_height);
    menu.reset();
  }
}

TEST_F(ReceiptMenuTest, ControlsCarryTheirTitlesHintsAndImages) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  struct Expect {
    const char* name;
    const char* title;
    const char* hint;
    int image;
  };
  // The wide buttons carry a title and no hint, the small ones a hint and no title.
  for (const Expect& e :
       {Expect{"btnCustomerFlyout", "Customer", "", 0},
        Expect{"btnFreqBuyerFlyout", "Frequent Buyer", "", 3},
        Expect{"btnOfferRewardsFlyout", "Mfg Offers", "", 4},
        Expect{"btnPointsFlyout", "Points", "", 6},
        Expect{"btnRefresh", "", "Refresh Loyalty Programs", 12},
        Expect{"btnRefreshReceipt", "", "Refresh Receipt", 15},
        Expect{"btnResize", "", "Orient Window", 11}, Expect{"btnMoreFlyout", "", "More", -1}}) {
    const ControlSnapshot c = Control(e.name);
    // The title is the fixed label. The summary that changes with the customer, such as "Cards:
    // 1", is the caption.
    EXPECT_EQ(c.title, e.title) << e.name;
    EXPECT_EQ(c.hint, e.hint) << e.name;
    EXPECT_EQ(c.image_index, e.image) << e.name;
    EXPECT_TRUE(c.visible) << e.name;
  }
  const ControlSnapshot customer = Control("btnCustomerFlyout");
  // The same 136 by 64 that the window loses for each hidden program button.
  EXPECT_EQ(customer.bounds.width, 136);
  EXPECT_EQ(customer.bounds.height, 64);
}

TEST_F(ReceiptMenuTest, WithoutAStoreCodeTheMenuNeverShows) {
  StartReceipt();
  // Settings exist for "001", but the receipt's adapter has no store code to find them by, so the
  // menu stays uninitialized.
  OpenMenu(AllPrograms(), "");
  EXPECT_FALSE(menu->Initialized());
  // Both ways of showing the menu are tried, and neither may open it.
  menu->ToggleVisibile();
  menu->CheckAutoShow();
  EXPECT_FALSE(menu->Visible());
  std::vector<std::string> texts;
  for (const auto& [text, level] : log.lines) texts.push_back(text);
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "ERROR - Receipt Menu could not get the store from the adapter."),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(),
                      "Receipt Menu not initialized: TfrmKeltoReceiptMenu.CheckAutoShow"),
            texts.end());
}

TEST_F(ReceiptMenuTest, AutoShowFollowsTheStoreSetting) {
  // The setting reaches the menu through the saved store settings, so each pass saves its own and
  // opens a new menu.
  for (bool automatic : {true, false}) {
    TKeltoLoyaltySettings s = AllPrograms();
    s.AutoReceiptMenu = automatic;
    StartReceipt(s);
    OpenMenu(s);
    menu->CheckAutoShow();
    EXPECT_EQ(menu->Visible(), automatic);
    menu->CheckAutoShow();  // a shown menu stays shown
    EXPECT_EQ(menu->Visible(), automatic);
    menu.reset();
  }
}

// Bob (FB1 card with 7 punches, 40 points) opted in: the four summaries; two more dog-food
// purchases make his 10th punch earn a reward, which flashes the frequent-buyer button.
TEST_F(ReceiptMenuTest, SummariesOfALiveCustomerAndTheRewardFlash) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  EXPECT_EQ(Caption("btnCustomerFlyout"), "");
  LiveCustomer(kBob);
  EXPECT_EQ(Caption("btnCustomerFlyout"), "Bob Brown");
  EXPECT_EQ(Caption("btnFreqBuyerFlyout"), "Cards: 1");
  // The number of offers depends on the simulator's data, so the expected caption is built from
  // the manager's own count, and the check for more than 0 keeps the comparison meaningful.
  const int offers = mngr->StoreMngr()->ReceiptOffersPrograms().Count();
  ASSERT_GT(offers, 0);
  EXPECT_EQ(Caption("btnOfferRewardsFlyout"), "Available Offers: " + std::to_string(offers));
  EXPECT_EQ(Caption("btnPointsFlyout"), "Balance: 40");
  for (const char* b : {"btnFreqBuyerFlyout", "btnOfferRewardsFlyout", "btnPointsFlyout"}) {
    EXPECT_TRUE(Control(b).enabled) << b;
  }

  // A new customer flashes once: six 300 ms steps from pressed end pressed.
  EXPECT_TRUE(Control("btnFreqBuyerFlyout").pressed);
  EXPECT_EQ(menu->tmrBtnFlash.Interval(), 300);
  std::vector<bool> steps;
  // Fires the timer by hand instead of waiting. The loop ends when the menu switches the timer
  // off, and the assertion leaves the test if the timer cannot be fired, so it cannot spin without
  // making a step.
  while (FlashRunning()) {
    ASSERT_TRUE(Automation().FireTimer(MenuId(), "tmrBtnFlash"));
    steps.push_back(Control("btnFreqBuyerFlyout").pressed);
  }
  EXPECT_EQ(steps, (std::vector<bool>{false, true, false, true, false, true}));
  TKeltoStatus status;
  comm->DoOnCustomerInfoChange(nullptr, status);
  EXPECT_FALSE(FlashRunning()) << "the same reward count flashes only once";

  // Purchases refresh after the engine's call, through the posted message.
  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 3));
  // The purchase was for three units, which take the card from 7 punches to 10 and earn one
  // reward. The event only posts the refresh, so the caption is still the old one until the queue
  // is processed.
  comm->DoOnAddPurchase(nullptr);
  EXPECT_EQ(Caption("btnFreqBuyerFlyout"), "Cards: 1");
  Automation().ProcessPosted();
  EXPECT_EQ(Caption("btnFreqBuyerFlyout"), "Cards: 1 Rewards: 1");
  // The reward count went from 0 to 1, so the button flashes again for the same customer.
  EXPECT_TRUE(FlashRunning());
}

TEST_F(ReceiptMenuTest, CustomerButtonStates) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  struct Case {
    TOptStatus status;
    const char* caption;
  };
  // Neither customer is loaded from the service. The button then shows the opt status in angle
  // brackets instead of a name, and the points button stays blank and disabled.
  for (const Case& c : {Case{osOptUnknown, "<not assigned>"}, Case{osOptOut, "<opted out>"}}) {
    TKeltoLoyaltyRetailProCustomer customer = HostCustomer(kAlice);
    customer.OptStatus = c.status;
    mngr->InitRPCustomer(customer);
    TKeltoStatus status;
    comm->DoOnCustomerChange(nullptr, status);
    EXPECT_EQ(Caption("btnCustomerFlyout"), c.caption);
    EXPECT_EQ(Caption("btnPointsFlyout"), "");
    EXPECT_FALSE(Control("btnPointsFlyout").enabled);
  }
}

TEST_F(ReceiptMenuTest, SuspensionBlanksTheProgramsAndTheRefreshWarns) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  LiveCustomer(kAlice);
  // The flag holds the state and the event on the next line makes the menu look at it, so both are
  // needed, here and when the suspension is lifted.
  comm->SuspendedPunchesAndClaims = true;
  comm->DoOnSuspendedPunchesAndClaimsChange(nullptr);
  EXPECT_EQ(Shot().caption, "SUSPENDED!");
  EXPECT_EQ(Caption("btnFreqBuyerFlyout"), "");
  EXPECT_EQ(Caption("btnOfferRewardsFlyout"), "");
  // Points go on counting during a suspension, so their balance stays while the other two
  // summaries are blanked.
  EXPECT_EQ(Caption("btnPointsFlyout"), "Balance: 250");
  EXPECT_EQ(Control("btnRefresh").image_index, 14);
  // A refresh of the display keeps the programs blank while suspended.
  TKeltoStatus status;
  comm->DoOnCustomerInfoChange(nullptr, status);
  EXPECT_EQ(Caption("btnFreqBuyerFlyout"), "");

  Dialogs dialogs;
  // Armed before the click, because the dialog opens and is answered inside it.
  dialogs.Answer("OK");
  ASSERT_TRUE(Click("btnRefresh"));
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0],
            "The Kelto Loyalty plugin has limited functionality once a receipt has been switched "
            "to a \"Return\" receipt; Points balance will be affected but no rewards can be "
            "claimed until the receipt is canceled or saved and a new receipt is started.");

  comm->SuspendedPunchesAndClaims = false;
  comm->DoOnSuspendedPunchesAndClaimsChange(nullptr);
  EXPECT_EQ(Shot().caption, "Kelto Loyalty");
  EXPECT_EQ(Control("btnRefresh").image_index, 12);
}

TEST_F(ReceiptMenuTest, ReceiptClearEmptiesTheSummaries) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  LiveCustomer(kAlice);
  ASSERT_EQ(Caption("btnCustomerFlyout"), "Alice Anders");
  // Only the event is raised and the manager is not cleared, so the blank captions must come from
  // the menu's handling of the event.
  comm->DoOnReceiptClear(nullptr);
  for (const char* b :
       {"btnCustomerFlyout", "btnFreqBuyerFlyout", "btnOfferRewardsFlyout", "btnPointsFlyout"}) {
    EXPECT_EQ(Caption(b), "") << b;
  }
}

TEST_F(ReceiptMenuTest, RefreshOfTheProgramsReportsSuccessAndFailure) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  LiveCustomer(kAlice);
  Dialogs dialogs;
  dialogs.Answer("OK");
  ASSERT_TRUE(Click("btnRefresh"));
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0],
            "The Kelto Loyalty Frequent Buyer and Offers programs for which this store is "
            "currently participating have been refreshed.\r\n\r\nYou should remove and re-add "
            "any items currenly on the receipt in case they were affected by the updated loyalty "
            "programs.");

  // The fault covers ten requests so that it outlasts the click: the direct refresh further down
  // has to fail in the same way to supply the expected error text.
  Fault({{"kind", "status"}, {"status", 500}, {"times", 10}});
  dialogs.Answer("OK");
  ASSERT_TRUE(Click("btnRefresh"));
  ASSERT_EQ(dialogs.texts.size(), 2u);
  // The warning carries what the receipt manager reports for the failed refresh.
  std::string error;
  // Run after the click, while the fault still applies, to obtain the message the warning should
  // have quoted.
  ASSERT_FALSE(mngr->RefreshStoreInfo(error));
  EXPECT_EQ(dialogs.texts[1],
            "While attempting to refresh the current Frequent Buyer and Offers programs for this "
            "store, the following error was returned: " +
                error);
}

TEST_F(ReceiptMenuTest, MoreFlyoutOpensTheInformation) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  ASSERT_TRUE(Click("btnMoreFlyout"));
  std::optional<WindowSnapshot> more;
  for (const WindowSnapshot& w : Automation().OpenWindows()) {
    // Keeps a copy, since the list of open windows lasts only as long as the loop.
    if (w.name == "frmReceiptMoreMenu") more = w;
  }
  ASSERT_TRUE(more.has_value());
  EXPECT_EQ(more->caption, "More Kelto Menu Options");
  EXPECT_EQ(more->style, ui::WindowStyle::DropDown);
  EXPECT_EQ(more->Find("btnInformation")->title, "Information");
  EXPECT_EQ(more->Find("btnInformation")->image_index, 13);

  Dialogs dialogs;
  dialogs.Answer("OK");
  ASSERT_TRUE(Automation().Click(more->id, "btnInformation"));
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0],
            "Kelto Loyalty vr. 1.8.2\r\nReal-time integration with Kelto Loyalty in Retail Pro 9"
            "\r\n");
  // Choosing an entry also closes the fly-out, so the next click on More opens it afresh.
  EXPECT_FALSE(menu->MoreMenu().Visible());

  // Closing the More fly-out any other way shows nothing.
  ASSERT_TRUE(Click("btnMoreFlyout"));
  menu->MoreMenu().Close();
  EXPECT_EQ(dialogs.texts.size(), 1u);
}

// Fly-outs come from their registered factories; the program fly-outs open only for a customer
// loaded from the service.
TEST_F(ReceiptMenuTest, FlyoutButtonsDropDownTheirRegisteredFlyouts) {
  std::vector<std::string> details;
  // Registered before OpenMenu, so that the menu created there finds the factory. The first
  // function builds the window and the second receives the detail record when the fly-out opens.
  RegisterReceiptFlyout(
      TReceiptFlyoutKind::Points,
      {[](const TReceiptFlyoutContext& context) {
         EXPECT_NE(context.Settings, nullptr);
         EXPECT_TRUE(static_cast<bool>(context.UpdatePointsCaption));
         return std::make_unique<ui::Window>("frmPointsStandIn", ui::WindowStyle::DropDown);
       },
       [&details](ui::Window&, const auto& rec) { details.push_back(std::to_string(rec.ID)); }});
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  ASSERT_NE(menu->Flyout(TReceiptFlyoutKind::Points), nullptr);
  EXPECT_FALSE(Click("btnPointsFlyout")) << "disabled without a customer";
  LiveCustomer(kAlice);
  ASSERT_TRUE(Click("btnPointsFlyout"));
  EXPECT_TRUE(menu->Flyout(TReceiptFlyoutKind::Points)->Visible());
  EXPECT_TRUE(Control("btnPointsFlyout").pressed);
  // Opening the fly-out hands over the detail record once.
  EXPECT_EQ(details.size(), 1u);
  menu->Flyout(TReceiptFlyoutKind::Points)->Close();
  EXPECT_FALSE(Control("btnPointsFlyout").pressed);
  // The registration is not tied to this test's menu, and its handler refers to the local details,
  // so an empty entry replaces it before the test ends.
  RegisterReceiptFlyout(TReceiptFlyoutKind::Points, {});
}

TEST_F(ReceiptMenuTest, LayoutIsKeptAndDecidesTheOrientation) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  EXPECT_EQ(Shot().bounds.left, 0);
  EXPECT_EQ(Shot().bounds.top, 0);
  ASSERT_TRUE(Click("btnResize"));  // horizontal
  // Starts from the current bounds so that only the position changes and the horizontal size is
  // kept.
  ui::Rect moved = menu->Bounds();
  moved.left = 220;
  moved.top = 140;
  menu->SetBounds(moved);
  menu.reset();  // saves the layout

  OpenMenu();
  menu->ToggleVisibile();
  WindowSnapshot shot = Shot();
  EXPECT_EQ(shot.bounds.left, 220);
  EXPECT_EQ(shot.bounds.top, 140);
  EXPECT_EQ(shot.bounds.height, 100);
  EXPECT_EQ(shot.bounds.width, 700);
  // Saves a vertical layout for the last part, which opens the menu with fewer programs.
  ASSERT_TRUE(Click("btnResize"));  // vertical
  menu.reset();

  OpenMenu(Programs(false, false, true));
  menu->ToggleVisibile();
  shot = Shot();
  EXPECT_EQ(shot.bounds.left, 220);
  EXPECT_EQ(shot.bounds.width, 150);
  // Position and orientation come from the saved layout, but the size is worked out again from the
  // programs: with two buttons hidden it is 339 - 128 = 211, not the saved 339.
  EXPECT_EQ(shot.bounds.height, 211);
}

// ---- the side button -------------------------------------------------------------------------

TEST_F(ReceiptMenuTest, SideButtonShowsAndHidesTheMenu) {
  StartReceipt();
  adapter = host.Client(host.NewReceipt());
  TKeltoDataStore(adapter, "001").Save(AllPrograms());
  // The adapter is deliberately not handed over here; the first click has to do that, and so
  // initialize the menu, before showing it. The second click finds it visible and hides it.
  NewMenu();
  ReceiptSideButtonClick(*mngr, *menu, adapter);
  EXPECT_TRUE(menu->Initialized());
  EXPECT_TRUE(menu->Visible());
  EXPECT_EQ(menu->ReceiptAdapter(), adapter.get());
  ReceiptSideButtonClick(*mngr, *menu, adapter);
  EXPECT_FALSE(menu->Visible());
}

TEST_F(ReceiptMenuTest, SideButtonWarnsWhenTheStoreHasNoPrograms) {
  StartReceipt(Programs(false, false, false));
  OpenMenu(Programs(false, false, false));
  Dialogs dialogs;
  dialogs.Answer("Close");
  // With all three programs off, the click leads to the notice, which is answered with its Close
  // button.
  ReceiptSideButtonClick(*mngr, *menu, adapter);
  ASSERT_EQ(dialogs.texts.size(), 1u);
  EXPECT_EQ(dialogs.texts[0],
            "This store is not configured to use any Kelto Loyalty programs.\r\n\r\nPlease go to "
            "Options > Workstation Preferences > User Interface Plug-Ins, and click on Kelto "
            "Loyalty Plugin to configure.");
}

// The hold button takes back what the receipt posted, then clears the receipt's loyalty state.
TEST_F(ReceiptMenuTest, HoldRevertsTheReceiptsActivityInTheService) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  LiveCustomer(kBob);
  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 2));
  // The two units are in the service before the hold, so there is something to take back. The
  // count covers what was posted here, not the 7 punches already on Bob's card.
  ASSERT_EQ(InService(kBob).punches, 2);
  Dialogs dialogs;
  // A standing responder instead of Answer: it records any dialog that should not appear and
  // closes it, so the test fails on the text instead of waiting.
  Automation().SetModalResponder([&dialogs](UiAutomation& a, WindowId w) {
    dialogs.texts.push_back("unexpected");
    ui::AnswerWithButton("OK")(a, w);
  });
  ReceiptHoldButtonClick(*mngr, *comm, nullptr);
  EXPECT_TRUE(dialogs.texts.empty()) << "no claimed reward, no notice";
  EXPECT_EQ(InService(kBob).punches, 0);
  EXPECT_FALSE(mngr->RPCustomerInitialized());
  EXPECT_EQ(Caption("btnCustomerFlyout"), "");
}

TEST_F(ReceiptMenuTest, HoldOfASuspendedReceiptKeepsItsActivityAndLiftsTheSuspension) {
  StartReceipt();
  OpenMenu();
  menu->ToggleVisibile();
  LiveCustomer(kBob);
  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 1));
  comm->SuspendedPunchesAndClaims = true;
  comm->DoOnSuspendedPunchesAndClaimsChange(nullptr);
  ReceiptHoldButtonClick(*mngr, *comm, nullptr);
  // The punch is still in the service, where the hold of an unsuspended receipt would have
  // reverted it.
  EXPECT_EQ(InService(kBob).punches, 1);
  // The hold resets the flag itself, and the caption below shows that the menu was told.
  EXPECT_FALSE(comm->SuspendedPunchesAndClaims);
  EXPECT_EQ(Shot().caption, "Kelto Loyalty");
}

TEST_F(ReceiptMenuTest, HoldWithoutUsableLoyaltyDoesNothing) {
  // The receipt never started: nothing is reverted, nothing cleared.
  bool cleared = false;
  // Listens for the clear event, with the fixture's address as the key for removing the listener
  // later.
  comm->NotifyOnReceiptClear(this, [&cleared] { cleared = true; });
  ReceiptHoldButtonClick(*mngr, *comm, nullptr);
  EXPECT_FALSE(cleared);
  // The listener refers to the local flag, so it is removed before the flag goes out of scope; the
  // comm itself lives on until TearDown.
  comm->UnnotifyOnReceiptClear(this);
}

}  // namespace
}  // namespace kl::receipt_it
