// The frequent-buyer cards, offers and points fly-outs on real Win32 windows, filled from the
// native loyalty-sim over WinHTTP: each is dropped down beside a button in its typical state,
// read back from the real window and photographed. The simulator's API base URL is the
// program's first argument; KL_FLYOUT_SHOTS names the screenshot folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "platform/com.h"
#include "platform/ui/automation.h"
#include "platform/ui/text_render.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "receipt/store_manager.h"
#include "ui/fb_cards_flyout.h"
#include "ui/offers_flyout.h"
#include "ui/points_flyout.h"

#include "screenshot_path.h"

namespace kl {
namespace {

using ui::Automation;
using ui::WindowId;

// Filled by main before RUN_ALL_TESTS, since SetUpTestSuite copies it into the settings file.
std::string g_base_url;

std::string ShotPath(const std::string& name) { return ScreenshotPath("KL_FLYOUT_SHOTS", name); }

// The 13-digit item code length matches the code bought in the offers test, 4006381333931, which
// therefore has no room for leading zeros.
TKeltoLoyaltySettings Store001() {
  TKeltoLoyaltySettings s;
  s.StoreEnabled = true;
  s.FrequentBuyerEnabled = true;
  s.OffersEnabled = true;
  s.PointsEnabled = true;
  s.Username = "store001";
  s.SetPassword("Demo001!");
  s.RProItemUPCLength = 13;
  s.RProItemUPCPrependZeros = true;
  return s;
}

// The suite shares one settings file and one logger. Each test gets its own store manager list, a
// new receipt and a visible menu window, whose button is the anchor the fly-outs drop down beside.
class RewardFlyoutsOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The module's address override, as host-sim's --service writes it.
    if (FILE* f = std::fopen("kl-module-settings.json", "w")) {
      std::fprintf(f, "{\"APIBaseURL\": \"%s\", \"ClientID\": \"KELTO-RPRO9-DEMO\"}",
                   g_base_url.c_str());
      std::fclose(f);
    }
    // The variable and the file must both be in place before the reload, or the settings would be
    // read without the simulator's address.
    _putenv("KL_MODULE_SETTINGS=kl-module-settings.json");
    ReloadModuleSettings();
    KeltoLoyaltyLog = new TKeltoLoyaltyPluginLogger("FlyoutsOnScreen", "");
  }
  static void TearDownTestSuite() {
    delete KeltoLoyaltyLog;
    KeltoLoyaltyLog = nullptr;
  }
  void SetUp() override {
    // The list is made before the receipt starts and freed in TearDown only after the receipt
    // manager is cleared.
    CreateKeltoStoreMngrList();
    settings_ = Store001();
    // The counter is raised first, so the receipts of one run are 52000001, 52000002 and so on,
    // and no two tests share a number.
    mngr_.InitReceipt("001", "5200000" + std::to_string(++receipts_), settings_);
    menu_.SetBounds({20, 20, 150, 339});
    button_.SetBounds({4, 4, 136, 64});
    menu_.Show();
  }
  void TearDown() override {
    mngr_.Clear();
    FreeKeltoStoreMngrList();
  }
  // Plays the host's part: hands over an opted-in customer, then loads the matching loyalty
  // account, which must succeed before a fly-out has anything to show.
  void Customer(std::int64_t id, const char* first, const char* last) {
    TKeltoLoyaltyRetailProCustomer host;
    host.ID = id;
    host.SID = std::to_string(id);
    host.FirstName = first;
    host.LastName = last;
    host.OptStatus = osOptIn;
    mngr_.InitRPCustomer(host);
    ASSERT_EQ(mngr_.LoadCustomerFromKelto().Status, TKeltoLoyaltyReceiptMngr::lcfas_Success);
  }
  // Call after Customer, because the names are copied from the customer loaded at that moment, and
  // before DropDownBeside. The fly-out gets pointers to fixture members; as a local of the test
  // body it is gone before TearDown clears them.
  template <class TFlyout>
  void Prepare(TFlyout& flyout) {
    flyout.SetReceiptMngr(&mngr_);
    flyout.SetReceiptComm(&comm_);
    flyout.RProCustDetails.FirstName = mngr_.Customer().FirstName;
    flyout.RProCustDetails.LastName = mngr_.Customer().LastName;
  }
  // Reads the window back, photographs it and prints its text.
  ui::WindowSnapshot Photograph(ui::Window& flyout, const char* shot) {
    const WindowId id = flyout.Handle();
    EXPECT_TRUE(IsWindowVisible(reinterpret_cast<HWND>(id)));
    const auto snap = Automation().Snapshot(id);
    EXPECT_TRUE(snap);
    const std::string path = ShotPath(shot);
    // An empty path means no screenshot folder was named; the window is still read back and
    // checked.
    if (!path.empty()) {
      EXPECT_TRUE(Automation().SaveScreenshot(id, path));
    }
    if (snap) std::fputs(ui::RenderWindowText(*snap).c_str(), stdout);
    return snap ? *snap : ui::WindowSnapshot{};
  }

  // Static because the test framework builds a new fixture object for each test, which would start
  // a plain member at zero again.
  static inline int receipts_ = 0;
  TKeltoLoyaltySettings settings_;
  TKeltoLoyaltyReceiptMngr mngr_;
  TKeltoLoyaltyReceiptComm comm_;
  // Must stay declared before button_, whose initializer adds the button to this window.
  ui::Window menu_{"frmMenu", ui::WindowStyle::ToolWindow};
  ui::Control& button_ = menu_.Add(ui::ControlKind::DropDownButton, "btnFlyout");
};

TEST_F(RewardFlyoutsOnScreen, CardsShowBobsPunchesAndPurchases) {
  Customer(1002, "Bob", "Brown");  // 7 of 10 punches
  TfrmReceiptCards flyout;
  Prepare(flyout);
  flyout.DropDownBeside(button_);
  const ui::WindowSnapshot s = Photograph(flyout, "cards-punches");
  EXPECT_EQ(s.Find("lblProgTitle")->caption, "Acme Dog Food Club");
  // The card has ten places, so label 10 shows and label 11 stays hidden. With seven punches,
  // place 8 is the first open one and shows its own number, and the grid lists seven purchases.
  EXPECT_TRUE(s.Find("punchLabel10")->visible);
  EXPECT_FALSE(s.Find("punchLabel11")->visible);
  EXPECT_EQ(s.Find("punchLabel8")->caption, "8");
  EXPECT_EQ(s.Find("grdPurchases")->rows.size(), 7u);
  // Closing hides the window, and its handle can still be asked about afterwards.
  EXPECT_TRUE(Automation().Click(flyout.Handle(), "bbnClose"));
  EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(flyout.Handle())));
}

TEST_F(RewardFlyoutsOnScreen, OffersShowAClaimedRebate) {
  Customer(1001, "Alice", "Anders");
  ASSERT_TRUE(mngr_.AddPurchaseItems("4006381333931", "", "", 2));
  TKeltoReceiptOffersReward* rebate = mngr_.Offers().Rewards().GetByIndex(0);
  ASSERT_NE(rebate, nullptr);
  std::string error;
  // The claim is made before the fly-out opens, so the reward has to appear as pending from the
  // receipt's state alone.
  ASSERT_TRUE(mngr_.ClaimOffersReward(rebate, rebate->RewardItems.GetByIndex(0), error));
  TfrmReceiptOffers flyout;
  Prepare(flyout);
  flyout.DropDownBeside(button_);
  const ui::WindowSnapshot s = Photograph(flyout, "offers-pending");
  EXPECT_EQ(s.Find("dbgPendingRewards")->rows,
            (std::vector<std::vector<std::string>>{{"Kleen Towel Rebate", "$3.00"}}));
  EXPECT_TRUE(s.Find("btnUnclaim")->visible);
  EXPECT_TRUE(Automation().Pick(flyout.Handle(), "pgcOffers", 0));
  Photograph(flyout, "offers-programs");
}

TEST_F(RewardFlyoutsOnScreen, PointsShowAlicesRewardsAndBalance) {
  Customer(1001, "Alice", "Anders");
  TfrmReceiptPoints flyout;
  Prepare(flyout);
  // Prepare does not set this pointer, so it is given here, before the window drops down.
  flyout.KeltoSettings = &settings_;
  flyout.DropDownBeside(button_);
  const ui::WindowSnapshot s = Photograph(flyout, "points-rewards");
  EXPECT_EQ(s.Find("grdPointsRewards")->rows.size(), 2u);
  EXPECT_TRUE(s.Find("btnClaim")->visible);
  EXPECT_EQ(s.Find("btnUnclaim")->caption, "Unclaim Free Item");
  // Another page hides the claim panel, which sits on the first page, on screen too.
  EXPECT_TRUE(Automation().Pick(flyout.Handle(), "pgcPointsMgr", 2));
  // A snapshot is a copy of one moment, so the page change needs a second one; the first still
  // describes the rewards page.
  const ui::WindowSnapshot adjust = Photograph(flyout, "points-adjust");
  EXPECT_EQ(adjust.Find("lblCurrPtsBalance")->caption, "Current Kelto Points Balance: 250");
  EXPECT_FALSE(adjust.Find("btnClaim")->visible);
  EXPECT_FALSE(adjust.Find("grdPointsRewards")->visible);
}

}  // namespace
}  // namespace kl

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already taken its own flags out of argv, so what is left at index 1 is the
  // address, even when a test filter was passed as well.
  if (argc < 2) {
    std::fprintf(stderr, "usage: reward_flyouts_test <loyalty-sim API base URL>\n");
    return 2;
  }
  kl::g_base_url = argv[1];
  return RUN_ALL_TESTS();
}
