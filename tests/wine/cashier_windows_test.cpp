// What a cashier working fast meets on real Win32 windows: fly-outs that open on the screen and
// above the menu, a menu that leaves the keyboard where it was, filters that take capitals as
// they are typed, grids that keep their selection in view, tooltips, the dialog keys and
// disabled controls that look disabled. Keys and characters go in as window messages through
// the thread's message loop, as a keyboard's do. Run under Wine with a virtual display
// (scripts/run-with-display); KL_CASHIER_SHOTS names the folder for the screenshots.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/automation.h"
#include "platform/ui/win32_common.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "ui/customer_link_select.h"
#include "ui/kelto_dialog.h"
#include "ui/plugin_config.h"
#include "ui/receipt_menu.h"

#include "menu_on_screen.h"
#include "screenshot_path.h"

namespace kl {
namespace {

using ui::Automation;
using ui::UiAutomation;
using ui::WindowId;

std::string ShotPath(const std::string& name) { return ScreenshotPath("KL_CASHIER_SHOTS", name); }

HWND Hwnd(ui::Window& w) { return reinterpret_cast<HWND>(w.Handle()); }

HWND ChildNamed(HWND parent, const std::string& name) {
  for (HWND h = GetWindow(parent, GW_CHILD); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    const ui::Control* c = ui::win32::ControlOf(h);
    if (c != nullptr && c->Name() == name) return h;
  }
  return nullptr;
}

std::string TextOf(HWND h) {
  wchar_t text[256] = {};
  GetWindowTextW(h, text, 256);
  return OleToUtf8(text);
}

// Runs what is queued for the thread, as the host's message loop does.
void Pump(int milliseconds = 0) {
  const DWORD until = GetTickCount() + static_cast<DWORD>(milliseconds);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (milliseconds > 0) Sleep(20);
  } while (GetTickCount() < until);
}

void PressKey(HWND to, WPARAM key) {
  PostMessageW(to, WM_KEYDOWN, key, 1);
  PostMessageW(to, WM_KEYUP, key, 1 | (3u << 30));
}

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
  RECT both;
  return IntersectRect(&both, &a, &b) != FALSE;
}

// Whether `upper` lies above `lower` in the z-order of the screen's windows.
bool Above(HWND upper, HWND lower) {
  for (HWND h = GetWindow(upper, GW_HWNDNEXT); h != nullptr; h = GetWindow(h, GW_HWNDNEXT)) {
    if (h == lower) return true;
  }
  return false;
}

// A picture of part of the screen as it is, other programs' windows (the host's, tooltips)
// included, as a BMP file.
void SaveScreen(const std::string& path, const RECT& area) {
  if (path.empty()) return;
  Pump(200);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
  SelectObject(memory, old);
  EXPECT_TRUE(ui::win32::SaveBitmap(memory, bitmap, width, height, path)) << path;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

void SaveWindow(ui::Window& w, const std::string& name) {
  const std::string path = ShotPath(name);
  if (!path.empty()) {
    EXPECT_TRUE(Automation().SaveScreenshot(w.Handle(), path)) << name;
  }
}

RECT WorkAreaOf(HWND h) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &info);
  return info.rcWork;
}

// The menu of a store with every program, without a host data store.
class StoreMenu : public TfrmKeltoReceiptMenu {
 protected:
  bool LoadStoreSettings(THostAdapter&) override {
    Settings().FrequentBuyerEnabled = Settings().OffersEnabled = Settings().PointsEnabled = true;
    return true;
  }
};

// A stand-in for the customer fly-out, of the size of the largest fly-out, with two buttons.
std::unique_ptr<ui::Window> StandInFlyout(const TReceiptFlyoutContext&) {
  auto flyout = std::make_unique<ui::Window>("frmStandInFlyout", ui::WindowStyle::DropDown);
  flyout->SetClientSize({560, 420});
  ui::Make(*flyout, ui::ControlKind::Button, "btnUpdate", {368, 380, 90, 28}, "Update");
  ui::Make(*flyout, ui::ControlKind::Button, "bbnClose", {464, 380, 90, 28}, "Close");
  return flyout;
}

// A receipt menu open on a receipt with a host customer, its customer button dropping down the
// stand-in; it opens where the first one ever does.
struct OpenMenu {
  struct FreshStart : MenuFreshStart {
    FreshStart() { RegisterReceiptFlyout(TReceiptFlyoutKind::Customer, {&StandInFlyout, nullptr}); }
  };

  explicit OpenMenu(const RECT* place = nullptr) {
    TKeltoLoyaltyRetailProCustomer customer;
    customer.ID = 1001;
    customer.OptStatus = osOptUnknown;
    mngr.InitRPCustomer(customer);
    menu.SetReceiptMngr(&mngr);
    menu.SetReceiptComm(&comm);
    menu.SetReceiptAdapter(TestHostAdapter());
    if (place != nullptr) {
      menu.SetBounds(
          {place->left, place->top, place->right - place->left, place->bottom - place->top});
    }
    menu.ToggleVisibile();
    Pump();
  }
  ~OpenMenu() {
    if (ui::Window* flyout = Flyout()) flyout->Close();
    menu.Hide();
    RegisterReceiptFlyout(TReceiptFlyoutKind::Customer, {});
  }
  ui::Window* Flyout() { return menu.Flyout(TReceiptFlyoutKind::Customer); }
  HWND Button(const char* name) { return ChildNamed(Hwnd(menu), name); }

  FreshStart fresh;
  TKeltoLoyaltyReceiptMngr mngr;
  TKeltoLoyaltyReceiptComm comm;
  StoreMenu menu;
};

TEST(FlyoutOnScreen, OpensWhollyOnTheWorkAreaAndAboveTheMenuWhereverTheMenuIs) {
  const RECT work = [] {
    RECT r{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    return r;
  }();
  struct Case {
    const char* shot;
    int width, height;  // the menu's shape gives its orientation
    bool right, bottom;
  };
  const Case cases[] = {
      {"flyout-vertical-top-left", 150, 339, false, false},
      {"flyout-vertical-top-right", 150, 339, true, false},
      {"flyout-vertical-bottom-left", 150, 339, false, true},
      {"flyout-vertical-bottom-right", 150, 339, true, true},
      {"flyout-horizontal-top-left", 700, 100, false, false},
      {"flyout-horizontal-top-right", 700, 100, true, false},
      {"flyout-horizontal-bottom-left", 700, 100, false, true},
      {"flyout-horizontal-bottom-right", 700, 100, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    const int left = c.right ? work.right - c.width : work.left;
    const int top = c.bottom ? work.bottom - c.height : work.top;
    const RECT place{left, top, left + c.width, top + c.height};
    OpenMenu open(&place);
    const HWND menu = Hwnd(open.menu);
    ASSERT_TRUE(Inside(WindowRect(menu), work));
    ASSERT_TRUE(Automation().Click(open.menu.Handle(), "btnCustomerFlyout"));
    Pump();
    ASSERT_NE(open.Flyout(), nullptr);
    const HWND flyout = Hwnd(*open.Flyout());
    ASSERT_TRUE(IsWindowVisible(flyout));
    const RECT shown = WindowRect(flyout);
    EXPECT_TRUE(Inside(shown, WorkAreaOf(menu)))
        << shown.left << "," << shown.top << " - " << shown.right << "," << shown.bottom;
    // Nothing of it lies under the menu, and the menu cannot come over it.
    EXPECT_FALSE(Overlap(shown, WindowRect(menu)));
    EXPECT_TRUE(Above(flyout, menu));
    EXPECT_EQ(GetWindow(flyout, GW_OWNER), menu);
    // The menu changing (a new caption) does not lift it over its fly-out.
    open.menu.SetCaption("SUSPENDED!");
    EXPECT_TRUE(Above(flyout, menu));
    SaveScreen(ShotPath(c.shot), work);
  }
}

TEST(MenuOnScreen, ShowingLeavesTheKeyboardFocusWhereItWas) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = &DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = L"TestHostReceipt";
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  const HWND host = CreateWindowExW(0, L"TestHostReceipt", L"Retail Pro - Receipt",
                                    WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 100, 600, 400, nullptr,
                                    nullptr, GetModuleHandleW(nullptr), nullptr);
  const HWND scan = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE, 20, 20,
                                    300, 24, host, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(host);
  SetActiveWindow(host);
  SetFocus(scan);
  Pump();
  ASSERT_EQ(GetFocus(), scan);
  {
    OpenMenu open;
    ASSERT_TRUE(IsWindowVisible(Hwnd(open.menu)));
    EXPECT_EQ(GetFocus(), scan);
    EXPECT_EQ(GetActiveWindow(), host);
    // A scanner's characters still reach the receipt.
    for (const wchar_t ch : std::wstring(L"012345678905")) {
      PostMessageW(GetFocus(), WM_CHAR, ch, 1);
    }
    Pump();
    EXPECT_EQ(TextOf(scan), "012345678905");
    EXPECT_TRUE(Above(Hwnd(open.menu), host));  // and the menu stays on top
    SaveScreen(ShotPath("menu-leaves-focus"), RECT{0, 0, 820, 520});
  }
  DestroyWindow(host);
}

TEST(ItemLookupOnScreen, TypingKeyByKeyGivesCapitalsInTheOrderTyped) {
  test::TestAdapter* adapter = nullptr;
  TfrmItemLookup lookup(TestHostAdapter(&adapter), 1);
  lookup.Show();
  for (const char* filter : {"edtVendor", "edtDCS"}) {
    SCOPED_TRACE(filter);
    const HWND edit = ChildNamed(Hwnd(lookup), filter);
    ASSERT_NE(edit, nullptr);
    SetFocus(edit);
    for (const char ch : std::string("acme")) {
      PostMessageW(edit, WM_CHAR, static_cast<WPARAM>(ch), 1);
      Pump();
    }
    EXPECT_EQ(TextOf(edit), "ACME");
    EXPECT_EQ(lookup.Find(filter)->Caption(), "ACME");
    DWORD start = 0, end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 4u);  // the caret after what was typed
  }
  // The query asked for what was typed, in capitals.
  bool asked = false;
  for (const auto& call : adapter->Calls()) {
    for (const auto& arg : call.args) {
      if (arg.find("VEND_CODE LIKE 'ACME%'") != std::string::npos) asked = true;
    }
  }
  EXPECT_TRUE(asked);
  SaveWindow(lookup, "item-lookup-typed");
  lookup.Hide();
}

TEST(GridOnScreen, ASelectedRowStaysSelectedAndInView) {
  ui::Window window("frmGrid", ui::WindowStyle::Dialog);
  window.SetCaption("Loyalty Activity");
  window.SetClientSize({416, 236});
  ui::Control& grid =
      ui::Make(window, ui::ControlKind::Grid, "grdPointsTransactions", {8, 8, 400, 220});
  grid.SetColumns({{"Description", 250}, {"Points", 120, ui::Alignment::Right}});
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < 60; ++i) {
    // Appended, not "literal" + string: GCC 12's i686 optimiser sees an overlap in the latter
    // that is not there (-Werror=restrict).
    std::string description = "Purchase ";
    description += std::to_string(i);
    rows.push_back({description, "10.00"});
  }
  grid.SetRows(rows);
  int picks = 0;
  grid.OnChange = [&](ui::Control&) { ++picks; };
  window.Show();
  Pump();
  const HWND list = ChildNamed(Hwnd(window), "grdPointsTransactions");
  auto selected = [&] {
    return static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  };
  auto in_view = [&](int row) {
    const auto top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    const auto count = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    return row >= top && row < top + count;
  };
  // The first row's full height lies below the column titles.
  const HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  RECT first{LVIR_BOUNDS, 0, 0, 0};
  SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  RECT titles = WindowRect(header);
  MapWindowPoints(nullptr, list, reinterpret_cast<POINT*>(&titles), 2);
  EXPECT_GE(first.top, titles.bottom);
  SaveScreen(ShotPath("grid-first-rows"), WindowRect(Hwnd(window)));
  ASSERT_TRUE(Automation().Pick(window.Handle(), "grdPointsTransactions", 40));
  Pump();
  EXPECT_EQ(grid.ItemIndex(), 40);
  EXPECT_EQ(selected(), 40);
  EXPECT_TRUE(in_view(40));
  // The arrow key moves on from there, the row stays in view and the grid keeps its rows.
  SetFocus(list);
  PressKey(list, VK_DOWN);
  Pump();
  EXPECT_EQ(grid.ItemIndex(), 41);
  EXPECT_EQ(selected(), 41);
  EXPECT_TRUE(in_view(41));
  EXPECT_EQ(picks, 2);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 60);
  SaveScreen(ShotPath("grid-row-41-in-view"), WindowRect(Hwnd(window)));
  window.Hide();
}

TEST(MenuOnScreen, EachToolButtonHasItsHintAsATooltip) {
  OpenMenu open;
  const HWND menu = Hwnd(open.menu);
  const auto tooltip = static_cast<HWND>(GetPropW(menu, ui::win32::kTooltipProp));
  ASSERT_NE(tooltip, nullptr);
  for (const char* name : {"btnResize", "btnRefresh", "btnRefreshReceipt", "btnMoreFlyout"}) {
    SCOPED_TRACE(name);
    const HWND button = open.Button(name);
    ASSERT_NE(button, nullptr);
    wchar_t text[128] = {};
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = menu;
    tool.uId = reinterpret_cast<UINT_PTR>(button);
    tool.lpszText = text;
    SendMessageW(tooltip, TTM_GETTEXTW, 128, reinterpret_cast<LPARAM>(&tool));
    EXPECT_FALSE(open.menu.Find(name)->Hint().empty());
    EXPECT_EQ(OleToUtf8(text), open.menu.Find(name)->Hint());
    EXPECT_EQ(Automation().Snapshot(open.menu.Handle())->Find(name)->hint, OleToUtf8(text));
  }
  // The mouse resting on the refresh button brings its tooltip up.
  const HWND refresh = open.Button("btnRefresh");
  RECT r = WindowRect(refresh);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  POINT inside{(r.right - r.left) / 2, (r.bottom - r.top) / 2};
  PostMessageW(refresh, WM_MOUSEMOVE, 0, MAKELPARAM(inside.x, inside.y));
  Pump(1500);
  EXPECT_TRUE(IsWindowVisible(tooltip));
  SaveScreen(ShotPath("menu-tooltip"), RECT{0, 0, 420, 420});
}

TEST(DialogOnScreen, EnterPressesTheFocusedButton) {
  struct Case {
    const char* shot;
    std::function<ui::ModalResult()> show;
    const char* focus;
    ui::ModalResult result;
  };
  const Case cases[] = {
      {"enter-cancel-link-selection",
       [] {
         TfrmKeltoCustomerLinkSelect dialog;
         dialog.grdCustomers.SetRows({{"Bob", "Brown", "555-201-0002", "bob@example.com"},
                                      {"Bobby", "Brown", "", "bobby@example.com"}});
         dialog.grdCustomers.SetItemIndex(0);
         return dialog.ShowModal();
       },
       "btnCancel", ui::mrCancel},
      {"enter-cancel-warning",
       [] {
         return ShowWarningDialog("Cannot claim reward. Selected reward has already been claimed.",
                                  mbCancel);
       },
       "btnTwo", ui::mrCancel},
      {"enter-no-confirmation", [] { return ShowConfirmationDialog("Use the reward?", mbYes); },
       "btnTwo", ui::mrNo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    Automation().AnswerNextModal([&](UiAutomation& automation, WindowId window) {
      const HWND button = ChildNamed(reinterpret_cast<HWND>(window), c.focus);
      ASSERT_NE(button, nullptr);
      SetFocus(button);
      Pump();
      EXPECT_TRUE(automation.Snapshot(window)->Find(c.focus)->focused);
      const std::string path = ShotPath(c.shot);
      if (!path.empty()) {
        EXPECT_TRUE(automation.SaveScreenshot(window, path));
      }
      PressKey(button, VK_RETURN);  // the modal loop takes it from here
    });
    EXPECT_EQ(c.show(), c.result);
  }
}

TEST(FlyoutOnScreen, TabMovesTheFocusAndEscapeClosesIt) {
  OpenMenu open;
  ASSERT_TRUE(Automation().Click(open.menu.Handle(), "btnCustomerFlyout"));
  Pump();
  ui::Window& flyout = *open.Flyout();
  const HWND shown = Hwnd(flyout);
  ASSERT_TRUE(IsWindowVisible(shown));
  EXPECT_EQ(GetActiveWindow(), shown);
  EXPECT_EQ(GetFocus(), ChildNamed(shown, "btnUpdate"));
  PressKey(GetFocus(), VK_TAB);
  Pump();
  EXPECT_EQ(GetFocus(), ChildNamed(shown, "bbnClose"));
  EXPECT_EQ(flyout.Focused(), flyout.Find("bbnClose"));
  SaveWindow(flyout, "flyout-tab-to-close");
  PressKey(GetFocus(), VK_ESCAPE);
  Pump();
  EXPECT_FALSE(IsWindowVisible(shown));
  EXPECT_FALSE(open.menu.btnCustomerFlyout.Pressed());
  SaveWindow(open.menu, "flyout-closed-by-escape");
}

void MouseButton(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof input);
}

// A press on the pressed button of an open fly-out takes the activation from the fly-out, which
// closes it up; the press's release must not drop it down again.
TEST(FlyoutOnScreen, PressingItsPressedButtonClosesIt) {
  OpenMenu open;
  ASSERT_TRUE(Automation().Click(open.menu.Handle(), "btnCustomerFlyout"));
  Pump();
  const HWND shown = Hwnd(*open.Flyout());
  ASSERT_TRUE(IsWindowVisible(shown));
  EXPECT_TRUE(open.menu.btnCustomerFlyout.Pressed());
  const RECT button = WindowRect(open.Button("btnCustomerFlyout"));
  SetCursorPos((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  Pump(100);
  MouseButton(MOUSEEVENTF_LEFTDOWN);
  Pump(100);
  MouseButton(MOUSEEVENTF_LEFTUP);
  Pump(300);
  EXPECT_FALSE(IsWindowVisible(shown));
  EXPECT_FALSE(open.menu.btnCustomerFlyout.Pressed());
  SaveScreen(ShotPath("flyout-closed-by-its-button"), RECT{0, 0, 420, 420});
  // The next press drops it down again.
  MouseButton(MOUSEEVENTF_LEFTDOWN);
  Pump(100);
  MouseButton(MOUSEEVENTF_LEFTUP);
  Pump(300);
  EXPECT_TRUE(IsWindowVisible(shown));
}

// How many pixels of a rectangle of a BMP screenshot are coloured (not grey).
int ColouredPixels(const std::string& bmp_path, const ui::Rect& area) {
  FILE* in = _wfopen(Utf8ToOle(bmp_path).c_str(), L"rb");
  if (in == nullptr) return -1;
  BITMAPFILEHEADER file{};
  BITMAPINFOHEADER info{};
  std::fread(&file, sizeof file, 1, in);
  std::fread(&info, sizeof info, 1, in);
  std::vector<BYTE> pixels(static_cast<size_t>(info.biWidth) * info.biHeight * 4);
  std::fseek(in, static_cast<long>(file.bfOffBits), SEEK_SET);
  std::fread(pixels.data(), 1, pixels.size(), in);
  std::fclose(in);
  int coloured = 0;
  for (int y = area.top; y < area.Bottom(); ++y) {
    for (int x = area.left; x < area.Right(); ++x) {
      const BYTE* p = &pixels[(static_cast<size_t>(info.biHeight - 1 - y) * info.biWidth + x) * 4];
      const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
      if (spread > 40) ++coloured;
    }
  }
  return coloured;
}

TEST(ControlsOnScreen, DisabledControlsDrawDisabled) {
  ui::Window window("frmDisabled", ui::WindowStyle::Dialog);
  window.SetCaption("Disabled controls");
  window.SetClientSize({420, 200});
  window.SetImages(&ReceiptMenuImages());
  ui::Control& prior =
      ui::Make(window, ui::ControlKind::ToolButton, "btnPriorCard", {8, 8, 30, 30});
  ui::Control& next = ui::Make(window, ui::ControlKind::ToolButton, "btnNextCard", {44, 8, 30, 30});
  for (ui::Control* b : {&prior, &next}) b->SetImageIndex(12);
  prior.SetEnabled(false);
  ui::Control& pages = ui::Make(window, ui::ControlKind::PageControl, "pgc", {8, 46, 404, 146});
  pages.SetPages({{"tabAccount", "Account"}});
  ui::Control& user =
      ui::Make(window, ui::ControlKind::Edit, "edtUsername", {20, 80, 200, 24}, "store001");
  ui::Control& tick = ui::Make(window, ui::ControlKind::CheckBox, "chkKeltoStoreEnabled",
                               {20, 112, 240, 24}, "Credentials Tested");
  ui::Control& label =
      ui::Make(window, ui::ControlKind::Label, "lblUsername", {230, 84, 120, 20}, "Username");
  for (ui::Control* c : {&user, &tick, &label}) c->SetContainer(&pages, 0);
  pages.SetEnabled(false);  // no store chosen yet
  window.Show();
  Pump();
  const HWND shown = Hwnd(window);
  for (const char* name : {"edtUsername", "chkKeltoStoreEnabled", "lblUsername", "btnPriorCard"}) {
    EXPECT_FALSE(IsWindowEnabled(ChildNamed(shown, name))) << name;
  }
  EXPECT_TRUE(IsWindowEnabled(ChildNamed(shown, "btnNextCard")));
  EXPECT_FALSE(Automation().Type(window.Handle(), "edtUsername", "other"));
  EXPECT_FALSE(Automation().Click(window.Handle(), "chkKeltoStoreEnabled"));
  // The disabled arrow's picture has lost its colour; the enabled one keeps it.
  const std::string path = ShotPath("disabled-controls");
  const std::string shot = path.empty() ? "disabled-controls.bmp" : path;
  ASSERT_TRUE(Automation().SaveScreenshot(window.Handle(), shot));
  const ui::Point origin = window.ClientOrigin();
  auto on_shot = [&](const ui::Control& c) {
    return ui::Rect{origin.x - window.Bounds().left + c.Bounds().left,
                    origin.y - window.Bounds().top + c.Bounds().top, c.Bounds().width,
                    c.Bounds().height};
  };
  EXPECT_EQ(ColouredPixels(shot, on_shot(prior)), 0);
  EXPECT_GT(ColouredPixels(shot, on_shot(next)), 50);
  if (path.empty()) DeleteFileW(Utf8ToOle(shot).c_str());
  // Enabled again, the page's controls come back.
  pages.SetEnabled(true);
  EXPECT_TRUE(IsWindowEnabled(ChildNamed(shown, "edtUsername")));
  window.Hide();
}

}  // namespace
}  // namespace kl
