// The configuration window and the customer management on real Win32 windows: every page of each
// is shown, read back from the real window and photographed. KL_CONFIG_SHOTS names the
// screenshot folder. The windows are filled as they are for store 001 and an opted-in customer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/com.h"
#include "platform/ui/automation.h"
#include "platform/ui/text_render.h"
#include "ui/customer_mgmt.h"
#include "ui/plugin_config.h"

#include "screenshot_path.h"

namespace kl {
namespace {

using ui::Automation;
using ui::WindowId;

// Sample data goes straight into the controls of each form, which is then shown and read back as a
// snapshot through its window handle. After the checks on caption, size and layout, ShootPages
// walks the tabs: a name's position in the list is the page index, so the names must stand in tab
// order. Each page is picked, checked and printed as text; a picture is saved only when ShotPath
// gives a path that is not empty.
std::string ShotPath(const std::string& name) { return ScreenshotPath("KL_CONFIG_SHOTS", name); }

// Shows each page in turn and photographs it; the page's tab must be offered and chosen.
void ShootPages(ui::Window& window, const char* page_control,
                const std::vector<std::string>& shots) {
  const WindowId id = window.Handle();
  // A failed ASSERT in here leaves ShootPages only, not the calling test, so the form is still
  // hidden at the end.
  ASSERT_TRUE(IsWindowVisible(reinterpret_cast<HWND>(id)));
  for (size_t page = 0; page < shots.size(); ++page) {
    SCOPED_TRACE(shots[page]);
    ASSERT_TRUE(Automation().Pick(id, page_control, static_cast<int>(page)));
    // Taken after the pick, so item_index belongs to the page just chosen: for "config-programs",
    // the second name, both sides are 1.
    const auto snap = Automation().Snapshot(id);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->Find(page_control)->item_index, static_cast<int>(page));
    const std::string shot = ShotPath(shots[page]);
    if (!shot.empty()) {
      EXPECT_TRUE(Automation().SaveScreenshot(id, shot));
    }
    std::fputs(ui::RenderWindowText(*snap).c_str(), stdout);
  }
}

TEST(ConfigurationWindowOnScreen, EveryPageOfAnEnabledStoreShows) {
  TfrmKeltoLoyaltyPluginConfig form;
  form.linkbarStores.SetRows({{"Retail Pro Stores", ""},
                              {"001 - Main Street", "Default"},
                              {"002 - Riverside", "Enabled"},
                              {"1 - Outlet Mall", ""}});
  // Rows count from 0 and "Retail Pro Stores" is one of them, so 1 is "001 - Main Street", the
  // store the captions below name.
  form.linkbarStores.SetItemIndex(1);
  form.pgcKeltoLoyaltySettings.SetEnabled(true);
  // Pages 0 to 3 match the four names given to ShootPages, which needs each of these tabs to be
  // offered.
  for (int page = 0; page < 4; ++page) form.pgcKeltoLoyaltySettings.SetTabVisible(page, true);
  form.lblAccountGroup.SetCaption("Kelto Loyalty Account Credentials for 001");
  form.lblProgramsGroup.SetCaption("Kelto Loyalty Programs Enabled for 001");
  form.edtUsername.SetCaption("store001");
  form.edtPassword.SetCaption("Demo001!");
  form.chkKeltoStoreEnabled.SetChecked(true);
  form.chkKeltoStoreEnabled.SetCaption("Credentials Tested");
  form.chkKeltoStoreDefault.SetChecked(true);
  form.chkKeltoStoreDefault.SetCaption(
      "This is the Default Store used for Kelto Loyalty customer management");
  for (ui::Control* c : {&form.chkFrequentBuyer, &form.chkOffers, &form.chkPoints}) {
    c->SetChecked(true);
  }
  form.edtPointsItem.SetCaption(" Kelto Points Reward Points reward line");
  form.cboCity.SetItemIndex(1);
  form.cboState.SetItemIndex(1);
  form.cboPhone.SetItemIndex(0);
  form.cboDiscountType.SetItems({"Damaged Goods", "Employee Discount", "Kelto Loyalty"});
  // The index counts within the list set just above, so 2 is "Kelto Loyalty".
  form.cboDiscountType.SetItemIndex(2);
  form.chkAutoReceiptMenu.SetChecked(true);
  form.lblStatus.SetCaption("Settings saved for 001");
  form.lblHealth.SetCaption(
      "Last answer from Kelto Loyalty: 2027-01-04 10:15.\r\nOutbox: 2 waiting, the oldest saved "
      "2027-01-02 10:15:00.\r\nKelto Loyalty module version 1.8.2.");
  form.Show();

  const auto snap = Automation().Snapshot(form.Handle());
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->caption, "Kelto Loyalty Configuration");
  EXPECT_EQ(snap->client, (ui::Size{922, 372}));
  // The field was given the eight characters of "Demo001!", but the window must answer with
  // asterisks; the text printed for each page is made from a snapshot like this one.
  EXPECT_EQ(snap->Find("edtPassword")->caption, "********");
  EXPECT_EQ(snap->Find("btnSupportFile")->caption, "Save support file\u2026");
  // The health lines and the bottom row's buttons fit beside each other, inside the window.
  const auto* health = snap->Find("lblHealth");
  const auto* support = snap->Find("btnSupportFile");
  const auto* status = snap->Find("lblStatus");
  const auto* outbox = snap->Find("btnOutbox");
  // The bounds are read through these pointers next, so a control that is not found must end the
  // test here.
  ASSERT_TRUE(health && support && status && outbox);
  // The client area is 372 high, so a bottom edge of at most 328 leaves 44 below the health lines.
  EXPECT_LE(health->bounds.Bottom(), 328);
  EXPECT_LE(status->bounds.Right(), support->bounds.left);
  EXPECT_LE(support->bounds.Right(), outbox->bounds.left);
  ShootPages(form, "pgcKeltoLoyaltySettings",
             {"config-account", "config-programs", "config-customer", "config-options"});
  form.Hide();
}

TEST(CustomerManagementOnScreen, EveryPageOfAnOptedInCustomerShows) {
  TfrmKeltoLoyaltyCustMgr form;
  form.lblCustName.SetCaption("Bob Brown");
  form.lblKeltoIDValue.SetCaption("KC100002");
  form.lblPointsValue.SetCaption("40.00");
  form.lblRProAddress.SetCaption("12 Elm Street");
  form.lblRProCity.SetCaption("Springfield");
  form.lblRProState.SetCaption("IL");
  form.lblRProZip.SetCaption("62701");
  form.lblRProPhone.SetCaption("555-201-0002");
  form.lblRProEmail.SetCaption("bob@example.com");
  form.lblKeltoPhone.SetCaption("555-201-0002");
  form.lblKeltoEmail.SetCaption("bob@example.com");
  form.btnLink.SetCaption("Opt Out");
  form.ctrlsFreqBuyerCards.SetRows({{"Acme Dog Food Club", "Buy 10 bags, get one free",
                                     "Card ID: FB1-0001 ", PunchesText(CardPunches(10, 7))}});
  form.ctrlsFreqBuyerCards.SetItemIndex(0);
  form.grdFreqBuyerPurchases.SetRows({{"012345678905", "Acme Dog Food 5lb", "12/14/2026"}});
  // The grid's visibility and the button's caption are set separately, so they have to be kept in
  // step: "Hide Details" goes with a grid that is showing.
  form.grdFreqBuyerPurchases.SetVisible(true);
  form.btnFreqBuyerDetails.SetCaption("Hide Details");
  form.grdPointsPurchases.SetRows({{"Purchase", "12/14/2026", "1.00", "32.97"}});
  form.Show();

  const auto snap = Automation().Snapshot(form.Handle());
  ASSERT_TRUE(snap);
  EXPECT_EQ(snap->caption, "Kelto Loyalty Customer Management");
  EXPECT_EQ(snap->client, (ui::Size{600, 560}));
  EXPECT_TRUE(snap->stay_on_top);
  ShootPages(form, "pgcKeltoCustMgmt",
             {"custmgmt-contact", "custmgmt-frequent-buyer", "custmgmt-points"});
  form.Hide();
}

}  // namespace
}  // namespace kl
