// The receipt's customer fly-out and the link selection on real Win32 windows: each state of the
// fly-out is dropped down beside a button, read back from the real window and photographed; the
// selection is answered through window messages. KL_CUSTOMER_SHOTS names the screenshot folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/com.h"
#include "platform/ui/automation.h"
#include "platform/ui/text_render.h"
#include "receipt/receipt_mngr.h"
#include "ui/customer_link_select.h"
#include "ui/receipt_customer.h"

#include "screenshot_path.h"

namespace kl {
namespace {

using ui::Automation;
using ui::UiAutomation;
using ui::WindowId;

// Drives both windows through Automation and compares what they report with a table of cases. For
// the fly-out, each case makes its own manager, customer and form, drops the form down from one
// shared menu button and closes it; a customer who is not opted in gets it a second time, to bring
// up the warning. A modal window holds up the call that opens it, so its answer is registered with
// AnswerNextModal beforehand and runs while that call waits.
std::string ShotPath(const std::string& name) { return ScreenshotPath("KL_CUSTOMER_SHOTS", name); }

TEST(CustomerFlyOutOnScreen, EachStateDropsDownBesideTheButtonWithItsAction) {
  struct Case {
    const char* shot;
    TOptStatus status;
    const char* link_button;
    bool opt_out_shown;
  };
  // An unknown status offers "Add" and an opted-out one "Opt In"; only the opted-in customer gets
  // "Update" together with a visible opt-out button.
  const Case cases[] = {
      {"flyout-add", osOptUnknown, "Add", false},
      {"flyout-opt-in", osOptOut, "Opt In", false},
      {"flyout-update", osOptIn, "Update", true},
  };
  ui::Window menu("frmMenu", ui::WindowStyle::ToolWindow);
  ui::Control& button = menu.Add(ui::ControlKind::DropDownButton, "btnCustomerFlyout");
  button.SetBounds({4, 4, 136, 64});
  button.SetTitle("Customer");
  menu.SetBounds({20, 20, 150, 339});
  menu.Show();
  // A name longer than the button's face: wrapped, and shrunk or cut off with an ellipsis.
  button.SetCaption("Christopher Montgomery-Smithson");
  const std::string long_name = ShotPath("button-long-name");
  if (!long_name.empty()) {
    EXPECT_TRUE(Automation().SaveScreenshot(menu.Handle(), long_name));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    // Declared before the fly-out, which is handed a pointer to it, so that it is destroyed after
    // the fly-out.
    TKeltoLoyaltyReceiptMngr mngr;
    TKeltoLoyaltyRetailProCustomer host;
    host.ID = 1003;
    host.FirstName = "Carol";
    host.LastName = "Chen";
    host.OptStatus = c.status;
    // Only the opted-in case carries a Kelto ID; the other two start without one.
    host.KeltoCustID = c.status == osOptIn ? "KC100003" : "";
    mngr.InitRPCustomer(host);
    TfrmKeltoReceiptCustomer flyout;
    flyout.SetReceiptMngr(&mngr);
    TfrmKeltoReceiptCustomer::TCustomerDetailsRec details;
    details.FirstName = "Carol";
    details.LastName = "Chen";
    details.Address = "3 Oak Avenue";
    details.City = "Shelbyville";
    details.State = "IL";
    details.Zip = "62565";
    details.Phone = "555-201-0003";
    flyout.DropDownFrom(button, details);

    const WindowId id = flyout.Handle();
    EXPECT_TRUE(IsWindowVisible(reinterpret_cast<HWND>(id)));
    const auto snap = Automation().Snapshot(id);
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->caption, "Retail Pro  <--> Kelto Loyalty Synchronize Customer");
    EXPECT_EQ(snap->client, (ui::Size{560, 320}));
    EXPECT_EQ(snap->bounds.left, menu.Bounds().Right());  // beside the upright menu
    // The button's bounds are relative to the menu's client area, so its top of 4 is added to the
    // screen position where that area begins.
    EXPECT_EQ(snap->bounds.top, menu.ClientOrigin().y + button.Bounds().top);
    EXPECT_EQ(snap->Find("lblCustName")->caption, "Carol Chen");
    EXPECT_EQ(snap->Find("lblRProCity")->caption, "Shelbyville");
    EXPECT_EQ(snap->Find("btnLink")->caption, c.link_button);
    EXPECT_EQ(snap->Find("btnOptOut")->visible, c.opt_out_shown);
    const std::string shot = ShotPath(c.shot);
    if (!shot.empty()) {
      EXPECT_TRUE(Automation().SaveScreenshot(id, shot));
    }
    std::fputs(ui::RenderWindowText(*snap).c_str(), stdout);

    EXPECT_TRUE(Automation().Click(id, "bbnClose"));
    // Closing hides the window but keeps it: the same handle is expected to be active again after
    // the second drop-down below.
    EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(id)));

    // The fly-out's own warning is answered on screen; the fly-out stays open under it and
    // closes up once the focus goes elsewhere.
    if (c.status != osOptIn) {
      // One missing name is enough for the warning: the last name stays "Chen". The changed
      // details reach the form through the new DropDownFrom call.
      details.FirstName.clear();
      flyout.DropDownFrom(button, details);
      ASSERT_EQ(GetActiveWindow(), reinterpret_cast<HWND>(id));
      std::string warning;
      bool open_under_warning = false;
      Automation().AnswerNextModal([&](UiAutomation& automation, WindowId window) {
        warning = automation.Snapshot(window)->Find("lblMessage")->caption;
        // Has to be read before Escape is pressed, while the warning is still the active window.
        open_under_warning = GetActiveWindow() == reinterpret_cast<HWND>(window) &&
                             IsWindowVisible(reinterpret_cast<HWND>(id));
        automation.PressKey(window, ui::Key::Escape);
      });
      EXPECT_TRUE(Automation().Click(id, "btnLink"));
      EXPECT_EQ(warning,
                "Both First and Last names are required to add a customer to the Kelto Loyalty "
                "program.");
      EXPECT_TRUE(open_under_warning);
      EXPECT_TRUE(IsWindowVisible(reinterpret_cast<HWND>(id)));
      EXPECT_EQ(GetActiveWindow(), reinterpret_cast<HWND>(id));
      // Making the menu active takes the activation from the fly-out, which must then close
      // without a click.
      SetActiveWindow(reinterpret_cast<HWND>(menu.Handle()));
      EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(id)));
    }
  }
}

TEST(CustomerLinkSelectOnScreen, TheSelectedRowIsTheCustomerReturned) {
  TKeltoSearchCustList list;
  list.Add(new TKeltoSearchCust("KC100005", "Erin", "Evans", "", "erin@example.com"));
  list.Add(new TKeltoSearchCust("KC100004", "Dan", "Diaz", "555-201-0004", ""));
  struct Case {
    const char* shot;
    const char* press;
    ui::ModalResult result;
    const char* selected;
  };
  // Row 1 is picked in all three cases, but only "btnSelect" may hand back a customer; the other
  // two buttons must leave the selection empty.
  const Case cases[] = {
      {"link-select", "btnSelect", ui::mrOk, "KC100004"},
      {"", "btnAdd", mrAddCustomer, ""},
      {"", "btnCancel", ui::mrCancel, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    Automation().AnswerNextModal([&](UiAutomation& automation, WindowId window) {
      const auto dialog = automation.Snapshot(window);
      ASSERT_TRUE(dialog);
      EXPECT_EQ(dialog->caption, "Kelto Loyalty Customer Selection");
      EXPECT_EQ(dialog->style, ui::WindowStyle::ToolWindow);
      const auto* grid = dialog->Find("grdCustomers");
      EXPECT_EQ(grid->columns, (std::vector<std::string>{"First", "Last", "Phone", "Email"}));
      EXPECT_EQ(grid->rows.size(), 2u);
      // The dialog opens on row 0, Erin, so getting "KC100004" back shows that the pick of row 1,
      // Dan, was used.
      EXPECT_EQ(grid->item_index, 0);
      EXPECT_TRUE(automation.Pick(window, "grdCustomers", 1));
      const std::string shot = ShotPath(c.shot);
      // The name is tested as well as the path, since two of the cases have no picture to save.
      if (c.shot[0] != '\0' && !shot.empty()) {
        EXPECT_TRUE(automation.SaveScreenshot(window, shot));
      }
      EXPECT_TRUE(automation.Click(window, c.press));
    });
    TKeltoSearchCust* selected = nullptr;
    EXPECT_EQ(TfrmKeltoCustomerLinkSelect::Execute(list, selected), c.result);
    // A null selection is compared as an empty string, which lets the table write "no customer" as
    // "".
    EXPECT_EQ(selected != nullptr ? selected->KeltoCustID() : "", c.selected);
  }
}

}  // namespace
}  // namespace kl
