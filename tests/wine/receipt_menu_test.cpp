// The receipt menu on real Win32 windows: for each set of programs a store can have, the menu
// opens in both orientations, its size and captions are read back from the real windows, and
// each state is photographed. Run under Wine with a virtual display (scripts/run-with-display).
// KL_MENU_SHOTS names the folder for the screenshots (as a Windows path).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/automation.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "ui/receipt_menu.h"

#include "menu_on_screen.h"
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

// A menu open on a receipt whose host customer has the given loyalty decision; each menu opens
// where the first one ever does, in the vertical orientation.
struct OpenMenu {
  OpenMenu(bool fb, bool offers, bool points, TOptStatus status, double balance = 0)
      : menu(fb, offers, points) {
    TKeltoLoyaltyRetailProCustomer customer;
    customer.ID = 1001;
    customer.OptStatus = status;
    customer.KeltoCustID = status == osOptIn ? "KC100001" : "";
    mngr.InitRPCustomer(customer);
    mngr.Points().PointsBalance = balance;
    menu.SetReceiptMngr(&mngr);
    menu.SetReceiptComm(&comm);
    menu.SetReceiptAdapter(TestHostAdapter());
    menu.ToggleVisibile();
  }
  ~OpenMenu() { menu.Hide(); }
  HWND Window() { return reinterpret_cast<HWND>(menu.Handle()); }
  // Photographs the menu in each orientation, vertical first, after checking it there.
  void InBothOrientations(const std::string& shot, const std::function<void(bool)>& check) {
    for (const bool vertical : {true, false}) {
      if (!vertical) {
        ASSERT_TRUE(Automation().Click(menu.Handle(), "btnResize"));
      }
      check(vertical);
      const std::string path = ShotPath(shot + (vertical ? "-vertical" : "-horizontal"));
      if (!path.empty()) {
        EXPECT_TRUE(Automation().SaveScreenshot(menu.Handle(), path));
      }
    }
  }

  MenuFreshStart fresh;
  TKeltoLoyaltyReceiptMngr mngr;
  TKeltoLoyaltyReceiptComm comm;
  StoreMenu menu;
};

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
    OpenMenu open(c.fb, c.offers, c.points, osOptUnknown);  // no loyalty decision yet
    ASSERT_TRUE(open.menu.Initialized());
    const HWND window = open.Window();
    ASSERT_TRUE(IsWindowVisible(window));
    open.InBothOrientations(c.shot, [&](bool vertical) {
      RECT r;
      GetWindowRect(window, &r);
      EXPECT_EQ(r.right - r.left, vertical ? 150 : c.horizontal_width);
      EXPECT_EQ(r.bottom - r.top, vertical ? c.vertical_height : 100);
      EXPECT_EQ(WindowText(window), "Kelto Loyalty");
      EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
      const auto shot = Automation().Snapshot(open.menu.Handle());
      ASSERT_TRUE(shot);
      EXPECT_EQ(shot->Find("btnCustomerFlyout")->caption, "<not assigned>");
      EXPECT_EQ(shot->Find("btnFreqBuyerFlyout")->visible, c.fb);
      EXPECT_EQ(shot->Find("btnOfferRewardsFlyout")->visible, c.offers);
      EXPECT_EQ(shot->Find("btnPointsFlyout")->visible, c.points);
    });
  }
}

// The program buttons with their longest everyday captions, enabled for an opted-in customer,
// and the customer button of one who opted out.
TEST(ReceiptMenuOnScreen, EachCustomerDecisionInBothOrientations) {
  struct Case {
    const char* shot;
    TOptStatus status;
    bool programs_enabled;
  };
  const Case cases[] = {
      {"opted-in", osOptIn, true},
      {"opted-out", osOptOut, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    OpenMenu open(true, true, true, c.status, 12500);
    open.InBothOrientations(c.shot, [&](bool) {
      const auto shot = Automation().Snapshot(open.menu.Handle());
      ASSERT_TRUE(shot);
      for (const char* program :
           {"btnFreqBuyerFlyout", "btnOfferRewardsFlyout", "btnPointsFlyout"}) {
        EXPECT_EQ(shot->Find(program)->enabled, c.programs_enabled) << program;
      }
      if (c.status == osOptIn) {
        EXPECT_EQ(shot->Find("btnFreqBuyerFlyout")->caption, "Cards: 0");
        EXPECT_EQ(shot->Find("btnOfferRewardsFlyout")->caption, "Available Offers: 0");
        EXPECT_EQ(shot->Find("btnPointsFlyout")->caption.rfind("Balance: 12", 0), 0u);
      } else {
        EXPECT_EQ(shot->Find("btnCustomerFlyout")->caption, "<opted out>");
      }
    });
  }
}

TEST(ReceiptMenuOnScreen, MoreFlyoutDropsDownBesideItsButton) {
  TKeltoLoyaltyReceiptMngr mngr;
  StoreMenu menu(true, true, true);
  menu.SetReceiptMngr(&mngr);
  menu.SetReceiptAdapter(TestHostAdapter());
  menu.ToggleVisibile();
  ASSERT_TRUE(Automation().Click(menu.Handle(), "btnMoreFlyout"));
  const HWND more = reinterpret_cast<HWND>(menu.MoreMenu().Handle());
  EXPECT_TRUE(IsWindowVisible(more));
  RECT r;
  GetWindowRect(more, &r);
  RECT m;
  GetWindowRect(reinterpret_cast<HWND>(menu.Handle()), &m);
  const ui::Point origin = menu.ClientOrigin();
  // Below a menu lying flat, under its button; beside an upright one, level with its button.
  if (m.right - m.left > m.bottom - m.top) {
    EXPECT_EQ(r.top, m.bottom);
    EXPECT_EQ(r.left, origin.x + menu.btnMoreFlyout.Bounds().left);
  } else {
    EXPECT_EQ(r.left, m.right);
    EXPECT_EQ(r.top, origin.y + menu.btnMoreFlyout.Bounds().top);
  }
  const std::string path = ShotPath("more-flyout");
  if (!path.empty()) {
    EXPECT_TRUE(Automation().SaveScreenshot(menu.MoreMenu().Handle(), path));
  }
  menu.MoreMenu().Close();
  EXPECT_FALSE(IsWindowVisible(more));
}

}  // namespace
}  // namespace kl
