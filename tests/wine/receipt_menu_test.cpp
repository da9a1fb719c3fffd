// The receipt menu on real Win32 windows: for each set of programs a store can have, the menu
// opens in both orientations, its size and captions are read back from the real windows, and
// each state is photographed. Run under Wine with a virtual display (scripts/run-with-display).
// KL_MENU_SHOTS names the folder for the screenshots (as a Windows path).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/automation.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "support/test_adapter.h"
#include "ui/receipt_menu.h"

#include "screenshot_path.h"

namespace kl {
namespace {

using ui::Automation;

std::string ShotPath(const std::string& name) { return ScreenshotPath("KL_MENU_SHOTS", name); }

// The menu of a store with the given programs; there is no host data store in this program.
class StoreMenu : public TfrmKeltoReceiptMenu {
 public:
  StoreMenu(bool fb, bool offers, bool points) : fb_(fb), offers_(offers), points_(points) {}

 protected:
  bool LoadStoreSettings(THostAdapter&) override {
    Settings().FrequentBuyerEnabled = fb_;
    Settings().OffersEnabled = offers_;
    Settings().PointsEnabled = points_;
    return true;
  }

 private:
  bool fb_, offers_, points_;
};

std::string WindowText(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

TEST(ReceiptMenuOnScreen, EachProgramSetInBothOrientations) {
  struct Case {
    const char* shot;
    bool fb, offers, points;
    int vertical_height, horizontal_width;
  };
  const Case cases[] = {
      {"all-programs", true, true, true, 339, 700},
      {"no-frequent-buyer", false, true, true, 275, 564},
      {"no-offers", true, false, true, 275, 564},
      {"no-points", true, true, false, 275, 564},
      {"points-only", false, false, true, 211, 428},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    // Each menu opens where the first one ever does, in the vertical orientation.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KeltoLoyaltyPlugin");
    TKeltoLoyaltyReceiptMngr mngr;
    TKeltoLoyaltyReceiptComm comm;
    TKeltoLoyaltyRetailProCustomer customer;
    customer.ID = 1001;
    mngr.InitRPCustomer(customer);  // a host customer without a loyalty decision
    StoreMenu menu(c.fb, c.offers, c.points);
    menu.SetReceiptMngr(&mngr);
    menu.SetReceiptComm(&comm);
    auto* adapter = new test::TestAdapter();
    ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(adapter), false);
    menu.SetReceiptAdapter(MakeDispatchHostAdapter(dispatch.Get()));
    ASSERT_TRUE(menu.Initialized());
    menu.ToggleVisibile();
    const HWND window = reinterpret_cast<HWND>(menu.Handle());
    ASSERT_TRUE(IsWindowVisible(window));

    for (const bool vertical : {true, false}) {
      if (!vertical) {
        ASSERT_TRUE(Automation().Click(menu.Handle(), "btnResize"));
      }
      RECT r;
      GetWindowRect(window, &r);
      EXPECT_EQ(r.right - r.left, vertical ? 150 : c.horizontal_width);
      EXPECT_EQ(r.bottom - r.top, vertical ? c.vertical_height : 100);
      EXPECT_EQ(WindowText(window), "Kelto Loyalty");
      EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
      const auto shot = Automation().Snapshot(menu.Handle());
      ASSERT_TRUE(shot);
      EXPECT_EQ(shot->Find("btnCustomerFlyout")->caption, "<not assigned>");
      EXPECT_EQ(shot->Find("btnFreqBuyerFlyout")->visible, c.fb);
      EXPECT_EQ(shot->Find("btnOfferRewardsFlyout")->visible, c.offers);
      EXPECT_EQ(shot->Find("btnPointsFlyout")->visible, c.points);
      const std::string path =
          ShotPath(std::string(c.shot) + (vertical ? "-vertical" : "-horizontal"));
      if (!path.empty()) {
        EXPECT_TRUE(Automation().SaveScreenshot(menu.Handle(), path));
      }
    }
    menu.Hide();
  }
}

TEST(ReceiptMenuOnScreen, MoreFlyoutDropsDownBesideItsButton) {
  TKeltoLoyaltyReceiptMngr mngr;
  StoreMenu menu(true, true, true);
  menu.SetReceiptMngr(&mngr);
  auto* adapter = new test::TestAdapter();
  ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(adapter), false);
  menu.SetReceiptAdapter(MakeDispatchHostAdapter(dispatch.Get()));
  menu.ToggleVisibile();
  ASSERT_TRUE(Automation().Click(menu.Handle(), "btnMoreFlyout"));
  const HWND more = reinterpret_cast<HWND>(menu.MoreMenu().Handle());
  EXPECT_TRUE(IsWindowVisible(more));
  RECT r;
  GetWindowRect(more, &r);
  const ui::Point origin = menu.ClientOrigin();
  EXPECT_EQ(r.left, origin.x + menu.btnMoreFlyout.Bounds().Right());
  const std::string path = ShotPath("more-flyout");
  if (!path.empty()) {
    EXPECT_TRUE(Automation().SaveScreenshot(menu.MoreMenu().Handle(), path));
  }
  menu.MoreMenu().Close();
  EXPECT_FALSE(IsWindowVisible(more));
}

}  // namespace
}  // namespace kl
