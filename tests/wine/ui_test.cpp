// The module's dialog and layout saver on real Win32 windows: each dialog kind opens as a real
// window, is photographed, and is answered through window messages; the layout saver writes and
// reads the real registry. Run under Wine with a virtual display (scripts/run-with-display).
// KL_DIALOG_SHOTS names the folder for the screenshots (as a Windows path).
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/com.h"
#include "platform/ui/automation.h"
#include "platform/ui/text_render.h"
#include "ui/kelto_dialog.h"
#include "ui/layout_saver.h"

#include "screenshot_path.h"

namespace kl {
namespace {

using ui::Automation;
using ui::UiAutomation;
using ui::WindowId;

std::string ShotPath(const std::string& name) { return ScreenshotPath("KL_DIALOG_SHOTS", name); }

// Runs the four dialog kinds through one loop. Each show call blocks until its window is answered,
// so the checks on the open window run inside the callback and the checks on the result after it.
TEST(DialogOnScreen, EachKindOpensAsARealWindowAndAnswersItsButton) {
  struct Case {
    const char* shot;
    // The four show functions share this signature, so a table row can name the one to call.
    ui::ModalResult (*show)(const std::string&, TMsgDlgBtn);
    TMsgDlgBtn button;
    const char* picture;
    const char* title;
    const char* press;
    ui::ModalResult result;
  };
  // The first three kinds are answered with btnTwo. The confirmation row has No as its default but
  // presses btnOne and expects mrYes, which shows that the pressed button decides the result and
  // not the default.
  const Case cases[] = {
      {"warning", &ShowWarningDialog, mbClose, "imgWarning", "Notice!", "btnTwo", ui::mrClose},
      {"error", &ShowErrorDialog, mbOK, "imgError", "Error!", "btnTwo", ui::mrOk},
      {"information", &ShowInformationDialog, mbOK, "imgNotice", "Information", "btnTwo", ui::mrOk},
      {"confirmation", &ShowConfirmationDialog, mbNo, "imgConfirmation", "Confirmation", "btnOne",
       ui::mrYes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shot);
    bool answered = false;
    // Registered before the dialog is shown, because the show call below does not return until
    // something answers it.
    Automation().AnswerNextModal([&](UiAutomation& automation, WindowId window) {
      // Set first, so that the check after the call can tell a callback that never ran from one
      // that stopped at a failed assertion. An ASSERT in here leaves only the lambda.
      answered = true;
      const auto open = automation.OpenWindows();
      // The dialog has to be the only open window, which relies on the previous case having left
      // none behind.
      ASSERT_EQ(open.size(), 1u);
      EXPECT_EQ(open[0].id, window);
      const auto dialog = automation.Snapshot(window);
      ASSERT_TRUE(dialog);
      EXPECT_TRUE(IsWindowVisible(reinterpret_cast<HWND>(window)));
      EXPECT_EQ(dialog->caption, "Kelto Loyalty");
      EXPECT_EQ(dialog->client, (ui::Size{528, 305}));
      EXPECT_TRUE(dialog->stay_on_top);
      EXPECT_TRUE(dialog->Find(c.picture)->visible);
      EXPECT_EQ(dialog->Find("lblTitle")->caption, c.title);
      EXPECT_TRUE(dialog->Find("lblTitle")->font.bold);
      EXPECT_EQ(dialog->Find("lblMessage")->caption, "The message.\r\n\r\nSecond paragraph.");
      const std::string shot = ShotPath(c.shot);
      if (!shot.empty()) {
        EXPECT_TRUE(automation.SaveScreenshot(window, shot));
      }
      std::fputs(ui::RenderWindowText(*dialog).c_str(), stdout);
      // This click ends the modal loop and lets the show call return, so everything that needs the
      // open window comes before it.
      EXPECT_TRUE(automation.Click(window, c.press));
    });
    EXPECT_EQ(c.show("The message.\r\n\r\nSecond paragraph.", c.button), c.result);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(Automation().OpenWindows().empty());
  }
}

// Enter goes to the default button, while Escape answers No even when Yes is the default.
TEST(DialogOnScreen, KeysReachTheDefaultAndCancelButtons) {
  struct Case {
    TMsgDlgBtn default_button;
    ui::Key key;
    bool handled;
    ui::ModalResult result;
  };
  const Case cases[] = {
      {mbYes, ui::Key::Enter, true, ui::mrYes},
      {mbNo, ui::Key::Enter, true, ui::mrNo},
      {mbYes, ui::Key::Escape, true, ui::mrNo},
      {mbCancel, ui::Key::Enter, false, ui::mrNo},  // no default: Enter does nothing
  };
  for (const Case& c : cases) {
    Automation().AnswerNextModal([&](UiAutomation& automation, WindowId window) {
      const auto dialog = automation.Snapshot(window);
      // For mbCancel both comparisons are false, so neither of the two buttons may be marked as
      // default.
      EXPECT_EQ(dialog->Find("btnOne")->is_default, c.default_button == mbYes);
      EXPECT_EQ(dialog->Find("btnTwo")->is_default, c.default_button == mbNo);
      EXPECT_EQ(automation.PressKey(window, c.key), c.handled);
      // An unhandled Enter leaves the dialog open. Escape closes it, which is why that row also
      // expects mrNo; without it the show call would go on waiting.
      if (!c.handled) automation.PressKey(window, ui::Key::Escape);
    });
    EXPECT_EQ(ShowConfirmationDialog("Apply?", c.default_button), c.result);
  }
}

// A plain top-level window of this program, standing for one of the host's windows.
class HostWindow {
 public:
  explicit HostWindow(int left) {
    // A window class name can be registered only once per process, and several of these windows
    // are made in one run, so the static initializer registers it for the first and the others
    // reuse it.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &DefWindowProcW;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = L"TestHostWindow";
      return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd = CreateWindowExW(0, L"TestHostWindow", L"Retail Pro", WS_OVERLAPPEDWINDOW, left, 0, 400,
                           300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(hwnd, SW_SHOW);
  }
  ~HostWindow() { DestroyWindow(hwnd); }
  // The destructor destroys the window, so a copy would destroy the same handle a second time.
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;
  bool Enabled() const { return IsWindowEnabled(hwnd) != FALSE; }

  HWND hwnd = nullptr;
};

// The host's window and the module's receipt menu behind the module's dialog.
class ModalityOnScreen : public ::testing::Test {
 protected:
  // Members are built in declaration order, so the host's window exists before the menu. They
  // stand side by side: the host covers 0 to 400 and the menu 420 to 580.
  ModalityOnScreen() : host(0) {
    SetActiveWindow(host.hwnd);
    ui::Control& claim = menu.Add(ui::ControlKind::Button, "btnFreqBuyer");
    claim.SetBounds({4, 4, 136, 30});
    claim.SetCaption("Frequent Buyer");
    // Counts the clicks that reach the handler, apart from what Click itself reports.
    claim.OnClick = [this](ui::Control&) { ++claims; };
    menu.SetBounds({420, 0, 160, 339});
    menu.Show();
  }

  bool MenuEnabled() { return IsWindowEnabled(reinterpret_cast<HWND>(menu.Handle())) != FALSE; }
  bool ClaimClicks() { return Automation().Click(menu.Handle(), "btnFreqBuyer"); }

  HostWindow host;
  ui::Window menu{"frmKeltoReceiptMenu", ui::WindowStyle::ToolWindow};
  int claims = 0;
};

TEST_F(ModalityOnScreen, HostAndModuleWindowsWaitBehindTheDialog) {
  // Disabled before the dialog opens, and expected to be still disabled after it: the dialog may
  // enable again only the windows it disabled itself.
  HostWindow disabled_before(600);
  EnableWindow(disabled_before.hwnd, FALSE);
  bool answered = false;
  Automation().AnswerNextModal([&](UiAutomation& automation, WindowId dialog) {
    answered = true;
    EXPECT_FALSE(host.Enabled());
    EXPECT_FALSE(MenuEnabled());
    EXPECT_FALSE(automation.Snapshot(menu.Handle())->enabled);
    // The click must be refused. The final count of one claim proves that it did not reach the
    // handler either, since only the click after the dialog adds to it.
    EXPECT_FALSE(ClaimClicks());
    EXPECT_FALSE(automation.PressKey(menu.Handle(), ui::Key::Tab));
    EXPECT_TRUE(IsWindowEnabled(reinterpret_cast<HWND>(dialog)));
    EXPECT_TRUE(automation.Click(dialog, "btnOne"));
  });
  EXPECT_EQ(ShowConfirmationDialog("Use the reward?", mbYes), ui::mrYes);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(host.Enabled());
  EXPECT_TRUE(MenuEnabled());
  EXPECT_FALSE(disabled_before.Enabled());
  EXPECT_TRUE(ClaimClicks());
  EXPECT_EQ(claims, 1);
}

TEST_F(ModalityOnScreen, WindowsAreEnabledAgainWhenTheDialogEndsByAnError) {
  TfrmKeltoDialog dialog;
  dialog.Prepare("Use the reward?", mtConfirmation, mbYes);
  // Throws from inside ShowModal at a point where the other windows are already disabled, so they
  // can come back only if the unwinding enables them.
  dialog.OnShow = [&](ui::Window&) {
    EXPECT_FALSE(host.Enabled());
    EXPECT_FALSE(MenuEnabled());
    throw std::runtime_error("the dialog failed");
  };
  EXPECT_THROW(dialog.ShowModal(), std::runtime_error);
  // The dialog object lives until the end of the test, so its handle is still there to be asked.
  EXPECT_FALSE(IsWindowVisible(reinterpret_cast<HWND>(dialog.Handle())));
  EXPECT_TRUE(host.Enabled());
  EXPECT_TRUE(MenuEnabled());
  EXPECT_TRUE(ClaimClicks());
}

TEST_F(ModalityOnScreen, NestedDialogsEachGiveBackWhatTheyTook) {
  Automation().AnswerNextModal([&](UiAutomation& automation, WindowId outer) {
    const HWND outer_hwnd = reinterpret_cast<HWND>(outer);
    // Registered from within the outer dialog's callback, just before the inner dialog opens, so
    // it answers the inner one. Two show calls are then waiting on the same stack.
    automation.AnswerNextModal([&](UiAutomation& inner_automation, WindowId inner) {
      EXPECT_FALSE(IsWindowEnabled(outer_hwnd));
      EXPECT_FALSE(inner_automation.Click(outer, "btnOne"));
      EXPECT_FALSE(host.Enabled());
      EXPECT_FALSE(MenuEnabled());
      EXPECT_TRUE(inner_automation.Click(inner, "btnTwo"));
    });
    EXPECT_EQ(ShowInformationDialog("The reward is claimed.", mbOK), ui::mrOk);
    // Closing the inner dialog gives back only the outer one. The host and the menu were taken by
    // the outer dialog and return when that one closes.
    EXPECT_TRUE(IsWindowEnabled(outer_hwnd));
    EXPECT_FALSE(host.Enabled());  // still behind the outer dialog
    EXPECT_FALSE(MenuEnabled());
    EXPECT_TRUE(automation.Click(outer, "btnOne"));
  });
  EXPECT_EQ(ShowConfirmationDialog("Use the reward?", mbYes), ui::mrYes);
  EXPECT_TRUE(host.Enabled());
  EXPECT_TRUE(MenuEnabled());
}

// The saver's Location and Section from MenuForm joined by a backslash; a change to either has to
// be made here too.
const char* const kKey =
    "Software\\KeltoLoyaltyPlugin\\KeltoLoyaltyReceiptPopup\\frmKeltoReceiptMenu";

// A form with a layout saver attached. Created comes last in the constructor, when the default
// bounds and the saver's registry path are set, so a stored layout can replace the defaults.
class MenuForm : public ui::Window {
 public:
  MenuForm() : ui::Window("frmKeltoReceiptMenu", ui::WindowStyle::ToolWindow), saver(this) {
    SetBounds({0, 0, 160, 339});
    saver.Location = "Software\\KeltoLoyaltyPlugin\\KeltoLoyaltyReceiptPopup";
    saver.Section = "frmKeltoReceiptMenu";
    saver.SetUseDefaultNames(false);
    Created();
  }
  // Runs in the destructor body, while the saver member still exists; members are destroyed only
  // after it.
  ~MenuForm() override { Destroying(); }
  TqvRegistryLayoutSaver saver;
};

// Gives nothing when the value is missing, has another type or does not fit in four bytes, so a
// comparison with a number fails in each of these cases.
std::optional<DWORD> StoredDword(const wchar_t* name) {
  DWORD type = 0;
  DWORD data = 0;
  DWORD bytes = sizeof data;
  // Widens the key one char at a time, which is right only while the key is plain ASCII.
  const std::wstring key(kKey, kKey + std::char_traits<char>::length(kKey));
  if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_ANY, &type, &data, &bytes) !=
          ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return data;
}

TEST(LayoutSaverOnRegistry, WritesAndReadsTheCurrentUsersKey) {
  // Removes what an earlier run stored, so the first form has to keep its default bounds. The
  // result is ignored because the key may not exist yet.
  RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\KeltoLoyaltyPlugin");
  {
    // The inner scope destroys the first form before the registry is read. Its new bounds differ
    // from the defaults in all four numbers, so a value that was not saved shows up.
    MenuForm first;
    EXPECT_EQ(first.Bounds(), (ui::Rect{0, 0, 160, 339}));
    first.Show();
    first.SetBounds({300, 40, 700, 110});
  }
  EXPECT_EQ(StoredDword(L"FormTop"), 40u);
  EXPECT_EQ(StoredDword(L"FormLeft"), 300u);
  EXPECT_EQ(StoredDword(L"FormWidth"), 700u);
  EXPECT_EQ(StoredDword(L"FormHeight"), 110u);
  EXPECT_EQ(StoredDword(L"FormMaximized"), 0u);

  MenuForm second;
  // Checked before Show: the stored bounds are already in place when the constructor returns.
  EXPECT_EQ(second.Bounds(), (ui::Rect{300, 40, 700, 110}));
  second.Show();
  RECT r;
  // Asks Windows itself for the rectangle. It gives edges and not sizes, so a left edge of 300 and
  // a width of 700 mean a right edge of 1000.
  GetWindowRect(reinterpret_cast<HWND>(second.Handle()), &r);
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 40);
  EXPECT_EQ(r.right - r.left, 700);
}

}  // namespace
}  // namespace kl
