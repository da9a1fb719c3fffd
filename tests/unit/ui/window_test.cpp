// The retained window model on the headless backend, driven through the UI automation.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/shell.h"
#include "platform/ui/automation.h"
#include "platform/ui/system.h"
#include "platform/ui/text_render.h"
#include "platform/ui/window.h"

namespace kl::ui {
namespace {

// A small settings window: a page control with two pages, an edit and a check box on the first,
// a grid on the second, a list, and OK/Cancel.
class Fixture : public ::testing::Test {
 protected:
  // The controls are references returned by window.Add, so they stay valid as long as the window
  // does. Nothing is shown here, which lets each test choose between a modeless and a modal run.
  Fixture()
      : window("frmSample", WindowStyle::ToolWindow),
        pages(window.Add(ControlKind::PageControl, "pgc")),
        name(window.Add(ControlKind::Edit, "edtName")),
        enabled(window.Add(ControlKind::CheckBox, "chkEnabled")),
        grid(window.Add(ControlKind::Grid, "grd")),
        list(window.Add(ControlKind::ComboBox, "cmbStore")),
        ok(window.Add(ControlKind::Button, "btnOK")),
        cancel(window.Add(ControlKind::Button, "btnCancel")) {
    window.SetCaption("Sample");
    pages.SetBounds({0, 0, 300, 200});
    pages.SetPages({{"tsAccount", "Account", true}, {"tsMessages", "Messages", true}});
    // The second argument is the page index: 0 puts a control on Account, 1 on Messages. Bounds
    // alone would not tie a control to a page.
    name.SetContainer(&pages, 0);
    name.SetBounds({10, 30, 120, 22});
    name.SetMaxLength(5);
    enabled.SetContainer(&pages, 0);
    enabled.SetBounds({10, 60, 120, 22});
    enabled.SetCaption("Enabled");
    grid.SetContainer(&pages, 1);
    grid.SetBounds({10, 30, 280, 100});
    grid.SetColumns({{"UPC", 80, Alignment::Left}, {"Qty", 40, Alignment::Right}});
    grid.SetRows({{"0123", "1"}, {"0456", "2"}});
    list.SetBounds({10, 210, 120, 22});
    list.SetItems({"001", "002"});
    ok.SetBounds({100, 240, 80, 26});
    ok.SetCaption("OK");
    // A click on a button with a modal result ends ShowModal with that value.
    ok.SetModalResult(mrOk);
    ok.SetDefault(true);
    cancel.SetBounds({190, 240, 80, 26});
    cancel.SetCaption("Cancel");
    cancel.SetModalResult(mrCancel);
    cancel.SetCancel(true);
  }

  // Shows the window before reading its handle, and returns that handle as the id the automation
  // calls take.
  WindowId ShowModeless() {
    window.Show();
    return window.Handle();
  }

  UiAutomation& automation = Automation();
  // Must stay above the references below: members are initialised in declaration order, and each
  // of these references comes from a call on this window.
  Window window;
  Control& pages;
  Control& name;
  Control& enabled;
  Control& grid;
  Control& list;
  Control& ok;
  Control& cancel;
};

using WindowModel = Fixture;

// Page 0 is active at first, so the edit can be reached and the grid cannot; picking page 1 swaps
// the two. Refused automation calls return false instead of throwing.
TEST_F(WindowModel, ControlsOnInactivePagesAndHiddenTabsAreOutOfReach) {
  const WindowId id = ShowModeless();
  EXPECT_TRUE(automation.Snapshot(id)->Find("edtName")->visible);
  EXPECT_FALSE(automation.Snapshot(id)->Find("grd")->visible);
  EXPECT_FALSE(automation.Pick(id, "grd", 1));

  EXPECT_TRUE(automation.Pick(id, "pgc", 1));
  EXPECT_FALSE(automation.Type(id, "edtName", "abc"));
  EXPECT_TRUE(automation.Pick(id, "grd", 1));
  EXPECT_EQ(grid.ItemIndex(), 1);

  pages.SetTabVisible(0, false);
  EXPECT_EQ(automation.Snapshot(id)->Find("pgc")->items, std::vector<std::string>{"Messages"});
  // Index 0 still means the hidden Account page, although Messages is now the first entry in the
  // snapshot's items. Indexes therefore count all pages, not just the visible tabs.
  EXPECT_FALSE(automation.Pick(id, "pgc", 0));
}

TEST_F(WindowModel, DisabledHiddenAndOutOfRangeAreRefused) {
  const WindowId id = ShowModeless();
  int clicks = 0;
  enabled.OnClick = [&](Control&) { ++clicks; };
  EXPECT_TRUE(automation.Tick(id, "chkEnabled", true));
  EXPECT_TRUE(enabled.Checked());
  EXPECT_TRUE(automation.Tick(id, "chkEnabled", true));  // already ticked: no new event
  EXPECT_EQ(clicks, 1);
  enabled.SetEnabled(false);
  EXPECT_FALSE(automation.Click(id, "chkEnabled"));
  pages.SetEnabled(false);  // a disabled container disables what it holds
  // The edit itself was not disabled; the refusal comes from its page control.
  EXPECT_FALSE(automation.Type(id, "edtName", "x"));
  list.SetVisible(false);
  EXPECT_FALSE(automation.Pick(id, "cmbStore", 0));
  list.SetVisible(true);
  // The list has two items, so 0 and 1 are valid and 2 is one past the end. The pick of 1 that
  // follows shows that the index was refused, not the list.
  EXPECT_FALSE(automation.Pick(id, "cmbStore", 2));
  EXPECT_TRUE(automation.Pick(id, "cmbStore", 1));
  EXPECT_FALSE(automation.Click(id, "noSuchControl"));
}

TEST_F(WindowModel, EditsKeepTheirMaximumLengthAndMaskPasswords) {
  const WindowId id = ShowModeless();
  int changes = 0;
  name.OnChange = [&](Control&) { ++changes; };
  EXPECT_TRUE(automation.Type(id, "edtName", "abcdefgh"));
  EXPECT_EQ(name.Caption(), "abcde");
  // Typing the text the edit already holds succeeds but raises no second OnChange. The first call
  // also counted once, for the whole cut text and not for each character.
  EXPECT_TRUE(automation.Type(id, "edtName", "abcde"));
  EXPECT_EQ(changes, 1);
  name.SetPasswordChar('*');
  // The snapshot gives one mask character for each character held, here five, so the password's
  // text does not reach whoever reads the snapshot.
  EXPECT_EQ(automation.Snapshot(id)->Find("edtName")->caption, "*****");
}

// A link with an address opens it through the shell when clicked; one without does nothing.
TEST(LinkLabel, ClickOpensItsAddressThroughTheShell) {
  std::vector<std::string> opened;
  SetShellOpenHandler([&](const std::string& target) {
    opened.push_back(target);
    return true;
  });
  Window window("frmLink", WindowStyle::ToolWindow);
  Control& link = window.Add(ControlKind::LinkLabel, "lblCustName");
  link.SetBounds({0, 0, 100, 20});
  link.SetCaption("Bob Brown");
  int clicks = 0;
  link.OnClick = [&](Control&) { ++clicks; };
  window.Show();
  // No address is set yet: the click counts and runs OnClick, but adds nothing to opened. That is
  // why two clicks end with a single opened address.
  EXPECT_TRUE(link.DoClick());
  link.SetUrl("https://loyalty.example/customers/KC100002");
  EXPECT_TRUE(link.DoClick());
  window.Hide();
  // The handler captures the local list by reference and is registered outside this test, so it
  // has to be removed before the list goes out of scope.
  SetShellOpenHandler({});
  EXPECT_EQ(opened, std::vector<std::string>{"https://loyalty.example/customers/KC100002"});
  EXPECT_EQ(clicks, 2);
}

// Each answer is registered before ShowModal, because ShowModal returns only once the callback has
// answered. The same window is run four times, each run starting from a hidden window.
TEST_F(WindowModel, EnterEscapeAndTab) {
  Automation().AnswerNextModal([](UiAutomation& a, WindowId id) {
    EXPECT_EQ(a.Snapshot(id)->Find("btnOK")->focused, true);  // the default takes the focus
    EXPECT_TRUE(a.PressKey(id, Key::Enter));
  });
  EXPECT_EQ(window.ShowModal(), mrOk);
  // Enter presses the focused button, as in the system's dialogs: Tab takes the focus on to
  // Cancel, and Enter then answers Cancel, not the default.
  Automation().AnswerNextModal([](UiAutomation& a, WindowId id) {
    EXPECT_TRUE(a.PressKey(id, Key::Tab));
    EXPECT_TRUE(a.Snapshot(id)->Find("btnCancel")->focused);
    EXPECT_TRUE(a.PressKey(id, Key::Enter));
  });
  EXPECT_EQ(window.ShowModal(), mrCancel);
  EXPECT_FALSE(window.Visible());

  Automation().AnswerNextModal([](UiAutomation& a, WindowId id) { a.PressKey(id, Key::Escape); });
  EXPECT_EQ(window.ShowModal(), mrCancel);

  // With neither role assigned, both keys find no button to press and PressKey returns false. The
  // callback must then click OK itself, or the run would end unanswered.
  ok.SetDefault(false);
  cancel.SetCancel(false);
  window.SetFocus(&name);  // Enter in an edit goes to the default button, and there is none
  Automation().AnswerNextModal([](UiAutomation& a, WindowId id) {
    EXPECT_FALSE(a.PressKey(id, Key::Enter));
    EXPECT_FALSE(a.PressKey(id, Key::Escape));
    a.Click(id, "btnOK");
  });
  EXPECT_EQ(window.ShowModal(), mrOk);
}

TEST_F(WindowModel, ClosingAModalWindowAnswersCancel) {
  // No button is pressed here; closing the window is itself an answer, and the caller gets the
  // same value as from the Cancel button.
  Automation().AnswerNextModal([this](UiAutomation&, WindowId) { window.Close(); });
  EXPECT_EQ(window.ShowModal(), mrCancel);
}

TEST_F(WindowModel, UnansweredModalWindowIsAnErrorAndEndsHidden) {
  // The callback returns without answering. ShowModal reports this by throwing instead of waiting,
  // and must still leave the window hidden and no longer modal.
  Automation().AnswerNextModal([](UiAutomation&, WindowId) {});
  EXPECT_THROW(window.ShowModal(), std::exception);
  EXPECT_FALSE(window.Visible());
  EXPECT_FALSE(window.IsModal());
}

TEST_F(WindowModel, TimersFireOnlyWhileEnabled) {
  Timer& flash = window.AddTimer("tmrFlash", 300);
  int ticks = 0;
  flash.OnTimer = [&](Timer& t) {
    // The timer switches itself off in its second tick. The loop below sees true, true, then
    // false, so it ends with ticks at 2.
    if (++ticks == 2) t.SetEnabled(false);
  };
  const WindowId id = ShowModeless();
  // A newly added timer is disabled, so firing it is refused until SetEnabled(true).
  EXPECT_FALSE(automation.FireTimer(id, "tmrFlash"));
  flash.SetEnabled(true);
  while (automation.FireTimer(id, "tmrFlash")) {
  }
  EXPECT_EQ(ticks, 2);
}

TEST_F(WindowModel, PostedCallsRunAfterTheCurrentEvent) {
  std::string order;
  ok.OnClick = [&](Control&) {
    // Posted before "click " is appended on purpose: if Post ran the function at once, the order
    // would read "posted click ".
    window.Post([&] { order += "posted "; });
    order += "click ";
  };
  const WindowId id = ShowModeless();
  automation.Click(id, "btnOK");
  // Even after Click has returned the posted call is still waiting; it runs when ProcessPosted is
  // called.
  EXPECT_EQ(order, "click ");
  automation.ProcessPosted();
  EXPECT_EQ(order, "click posted ");
}

// A fly-out opens beside an upright menu and below (or above) one lying flat, never over it,
// aligned with its button, and wholly on the work area (1024 by 768 here) wherever the menu is.
TEST(DropDownWindow, ShowsBesideItsMenuOnTheScreen) {
  // Upright menus: the left edge is the menu's right side, 100 + 150 = 250. At the right edge 874
  // + 150 = 1024 leaves no room, so the fly-out goes to the other side, 874 - 400 = 474. At the
  // bottom the button's top is 429 + 30 + 192 = 651, and 300 more would pass 768, so the top moves
  // up to 768 - 300 = 468.
  struct Case {
    const char* where;
    Rect menu;
    Point button;  // in the menu's client area
    // Flat menus: left is 100 + 3 + 144 = 247 and top is the menu's bottom, 100. At the screen's
    // bottom the fly-out goes above, 668 - 300 = 368. At the right edge 324 + 3 + 548 = 875 plus
    // 400 would pass 1024, so left becomes 1024 - 400 = 624.
    Rect expected;
  };
  // Frames of a tool window: 3 pixels, 30 for the caption.
  const Case cases[] = {
      {"upright at the left", {100, 50, 150, 339}, {4, 64}, {250, 50 + 30 + 64, 400, 300}},
      {"upright at the right edge", {874, 50, 150, 339}, {4, 64}, {474, 50 + 30 + 64, 400, 300}},
      {"upright at the bottom", {0, 429, 150, 339}, {4, 192}, {150, 468, 400, 300}},
      {"flat at the top", {100, 0, 700, 100}, {144, 0}, {247, 100, 400, 300}},
      {"flat at the bottom", {100, 668, 700, 100}, {144, 0}, {247, 368, 400, 300}},
      {"flat at the right edge", {324, 0, 700, 100}, {548, 0}, {624, 100, 400, 300}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    Window menu("frmMenu", WindowStyle::ToolWindow);
    menu.SetStayOnTop(true);
    menu.SetBounds(c.menu);
    Control& button = menu.Add(ControlKind::DropDownButton, "btnCards");
    button.SetBounds({c.button.x, c.button.y, 136, 64});
    // Declared after the menu so that it is destroyed first, while the menu it has as owner still
    // exists.
    Window flyout("frmCards", WindowStyle::DropDown);
    flyout.SetBounds({0, 0, 400, 300});
    menu.Show();
    flyout.DropDownBeside(button);
    EXPECT_EQ(flyout.Bounds(), c.expected);
    EXPECT_EQ(flyout.Owner(), &menu);
    // The fly-out was not set to stay on top here; it takes this over from its menu.
    EXPECT_TRUE(flyout.StayOnTop());
  }
}

TEST(DropDownWindow, ShowsBesideItsButtonAndClosesUp) {
  Window menu("frmMenu", WindowStyle::ToolWindow);
  menu.SetBounds({100, 50, 160, 339});
  Control& button = menu.Add(ControlKind::DropDownButton, "btnCards");
  button.SetBounds({4, 64, 136, 64});
  button.SetTitle("Frequent Buyer");
  Window flyout("frmCards", WindowStyle::DropDown);
  flyout.SetBounds({0, 0, 400, 300});
  int closed = 0;
  flyout.OnCloseUp = [&](Window&) { ++closed; };

  menu.Show();
  flyout.DropDownBeside(button);
  EXPECT_TRUE(flyout.Visible());
  EXPECT_TRUE(Automation().PressKey(flyout.Handle(), Key::Escape));
  EXPECT_FALSE(flyout.Visible());
  flyout.DropDownBeside(button);
  flyout.ScreenDeactivated();  // losing the focus closes it up too
  // One close-up from Escape and one from the lost focus, each reported once. Neither was a press
  // on the button, so the next check is false.
  EXPECT_EQ(closed, 2);
  EXPECT_FALSE(flyout.ClosedUpByPressOn(button));
  // Closed up by a press on its own button: that press's click must not drop it down again,
  // the next one does.
  flyout.DropDownBeside(button);
  flyout.ScreenDeactivated(/*by_press_on_anchor=*/true);
  EXPECT_FALSE(flyout.Visible());
  EXPECT_TRUE(flyout.ClosedUpByPressOn(button));
  // Asking uses the record up: the first call answers true and clears it, the second answers
  // false. Code handling a click must therefore ask once and keep the answer.
  EXPECT_FALSE(flyout.ClosedUpByPressOn(button));
}

// A drop-down's own question takes the focus without closing it up; the focus going anywhere
// else afterwards still does.
TEST(DropDownWindow, StaysOpenUnderItsOwnModalDialog) {
  Window flyout("frmCards", WindowStyle::DropDown);
  flyout.SetBounds({0, 0, 400, 300});
  Control& ask = flyout.Add(ControlKind::Button, "btnAsk");
  ask.SetBounds({10, 10, 100, 30});
  Window question("frmQuestion", WindowStyle::Dialog);
  Control& no = question.Add(ControlKind::Button, "btnNo");
  no.SetBounds({10, 10, 80, 26});
  no.SetModalResult(mrNo);
  ask.OnClick = [&](Control&) { question.ShowModal(); };
  flyout.Show();

  // Starts false and is set inside the callback, so the later check also fails if the question did
  // not come up.
  bool open_under_question = false;
  Automation().AnswerNextModal([&](UiAutomation& a, WindowId id) {
    flyout.ScreenDeactivated();  // the question took the focus
    open_under_question = flyout.Visible();
    a.Click(id, "btnNo");
  });
  // The question runs inside OnClick, so this call returns only after btnNo has answered it.
  EXPECT_TRUE(Automation().Click(flyout.Handle(), "btnAsk"));
  EXPECT_TRUE(open_under_question);
  EXPECT_TRUE(flyout.Visible());
  flyout.ScreenDeactivated();
  EXPECT_FALSE(flyout.Visible());
}

// Modality: a host window and the module's tool window stay behind a modal question.
class Modality : public ::testing::Test {
 protected:
  Modality() {
    host.SetBounds({0, 0, 800, 600});
    menu.SetBounds({810, 0, 160, 339});
    Control& claim = menu.Add(ControlKind::Button, "btnClaim");
    claim.SetBounds({4, 4, 136, 30});
    claim.OnClick = [this](Control&) { ++claims; };
    Control& yes = question.Add(ControlKind::Button, "btnYes");
    yes.SetBounds({10, 10, 80, 26});
    yes.SetModalResult(mrYes);
    Control& no = question.Add(ControlKind::Button, "btnNo");
    no.SetBounds({100, 10, 80, 26});
    no.SetModalResult(mrNo);
    // Makes Escape answer mrNo in the question.
    no.SetCancel(true);
    host.Show();
    menu.Show();
  }

  // What a cashier can do with a window: its enabled state as the automation reports it, and
  // whether a click on the menu's button gets through.
  static bool Usable(Window& w) {
    auto snapshot = Automation().Snapshot(w.Handle());
    // A window without a snapshot counts as not usable.
    return snapshot && snapshot->enabled;
  }
  // Goes through the automation, which refuses disabled windows, so the result reflects the menu's
  // enabled state.
  bool ClaimClicks() { return Automation().Click(menu.Handle(), "btnClaim"); }

  Window host{"frmHost", WindowStyle::ToolWindow};
  Window menu{"frmKeltoReceiptMenu", WindowStyle::ToolWindow};
  Window question{"frmQuestion", WindowStyle::Dialog};
  int claims = 0;
};

TEST_F(Modality, EveryOtherWindowIsDisabledWhileTheModalWindowIsUp) {
  Window hidden("frmHidden", WindowStyle::ToolWindow);
  // Held by pointer so that it can be destroyed while the question is still up.
  auto flyout = std::make_unique<Window>("frmCards", WindowStyle::DropDown);
  flyout->Show();
  Automation().AnswerNextModal([&](UiAutomation& a, WindowId id) {
    EXPECT_FALSE(Usable(host));
    EXPECT_FALSE(Usable(menu));
    EXPECT_FALSE(ClaimClicks());
    EXPECT_FALSE(a.PressKey(menu.Handle(), Key::Tab));
    EXPECT_TRUE(hidden.Enabled());  // not shown: nothing to keep the cashier from
    EXPECT_TRUE(a.Snapshot(id)->enabled);
    flyout.reset();  // a window that goes away meanwhile is simply not enabled again
    EXPECT_TRUE(a.Click(id, "btnYes"));
  });
  EXPECT_EQ(question.ShowModal(), mrYes);
  EXPECT_TRUE(Usable(host));
  EXPECT_TRUE(Usable(menu));
  EXPECT_TRUE(ClaimClicks());
  // The click refused during the question did not reach the handler; just the one after it did.
  EXPECT_EQ(claims, 1);
}

TEST_F(Modality, AWindowDisabledBeforeStaysDisabled) {
  host.SetEnabled(false);
  Automation().AnswerNextModal([](UiAutomation& a, WindowId id) { a.PressKey(id, Key::Escape); });
  EXPECT_EQ(question.ShowModal(), mrNo);
  // The modal run gives back what it disabled itself. Enabling every window at the end would
  // wrongly enable the host.
  EXPECT_FALSE(Usable(host));
  EXPECT_TRUE(Usable(menu));
}

TEST_F(Modality, WindowsAreEnabledAgainWhenTheModalRunEndsByAnError) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // The order matters: the OnShow handler set by the second case stays on the shared question, and
  // would throw in the first case too if it came earlier.
  const Case cases[] = {
      {"left without an answer",
       [this] {
         Automation().AnswerNextModal(
             [this](UiAutomation&, WindowId) { EXPECT_FALSE(Usable(host)); });
       }},
      {"raised while showing",
       [this] {
         question.OnShow = [this](Window&) {
           // Other windows are already disabled when OnShow runs, so an error raised there has to
           // undo that as well.
           EXPECT_FALSE(Usable(host));
           throw std::runtime_error("no picture");
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_THROW(question.ShowModal(), std::exception);
    EXPECT_FALSE(question.Visible());
    EXPECT_FALSE(question.IsModal());
    EXPECT_TRUE(Usable(host));
    EXPECT_TRUE(ClaimClicks());
  }
}

TEST_F(Modality, NestedModalWindowsEachGiveBackWhatTheyTook) {
  Window inner("frmInner", WindowStyle::Dialog);
  Control& ok = inner.Add(ControlKind::Button, "btnOK");
  ok.SetModalResult(mrOk);
  Automation().AnswerNextModal([&](UiAutomation& a, WindowId outer) {
    // The inner answer is registered from within the outer one, just before inner.ShowModal needs
    // it.
    a.AnswerNextModal([&](UiAutomation& a2, WindowId inner_id) {
      EXPECT_FALSE(a2.Snapshot(outer)->enabled);
      EXPECT_FALSE(a2.Click(outer, "btnYes"));
      EXPECT_FALSE(Usable(menu));
      EXPECT_TRUE(a2.Click(inner_id, "btnOK"));
    });
    EXPECT_EQ(inner.ShowModal(), mrOk);
    // The inner run disabled the outer window and gives it back. The menu and host were already
    // disabled when it began, so they wait for the outer run to end.
    EXPECT_TRUE(a.Snapshot(outer)->enabled);
    EXPECT_FALSE(Usable(menu));  // still behind the outer window
    EXPECT_FALSE(Usable(host));
    EXPECT_TRUE(a.Click(outer, "btnYes"));
  });
  EXPECT_EQ(question.ShowModal(), mrYes);
  EXPECT_TRUE(Usable(menu));
  EXPECT_TRUE(Usable(host));
}

TEST(Hourglass, NestsAndIsRestoredWhenLeftByAnError) {
  EXPECT_FALSE(HourglassShown());
  try {
    ScopedHourglass outer;
    { ScopedHourglass inner; }
    // The inner scope has ended, but the outer one still holds the hourglass.
    EXPECT_TRUE(HourglassShown());
    throw std::runtime_error("service failed");
  } catch (const std::runtime_error&) {
  }
  // Unwinding destroyed the outer scope before the handler was entered, so no explicit restore is
  // needed.
  EXPECT_FALSE(HourglassShown());
}

TEST_F(WindowModel, TextRenderingLaysControlsOutInRows) {
  enabled.SetChecked(true);
  name.SetCaption("Store");
  list.SetItemIndex(1);
  const std::string text = RenderWindowText(*automation.Snapshot(ShowModeless()));
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the title line.
  EXPECT_EQ(text.rfind("+- Sample -", 0), 0u) << text;
  for (const char* part :
       {"| Account | Messages |", "[Store", "[x] Enabled", "[002 v]", "[[ OK ]]  [ Cancel ]"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
  }
  EXPECT_EQ(text.find("UPC"), std::string::npos) << "the grid is on the inactive page\n" << text;
  pages.SetActivePage(1);
  // The text is made from a snapshot, so a new one is taken after the page change.
  const std::string second = RenderWindowText(*automation.Snapshot(window.Handle()));
  EXPECT_NE(second.find("  UPC  | Qty |"), std::string::npos) << second;
  EXPECT_NE(second.find("> 0123 | 1   |"), std::string::npos) << second;
}

}  // namespace
}  // namespace kl::ui
