// Scenario features beyond plain receipt actions: stores' loyalty settings, dialogs that are
// expected, window steps, edits of several attributes, and the host's mends those rely on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dialogs.h"
#include "platform/host_adapter.h"
#include "platform/ui/control.h"
#include "platform/ui/timer.h"
#include "platform/ui/window.h"
#include "scenario.h"
#include "session.h"
#include "window_steps.h"

namespace hostsim::test {
namespace {

using nlohmann::json;
namespace ui = kl::ui;

// Plugin calls are traced because tests below look for event names such as .BeforeItemAdd in the
// printed output.
SessionOptions Options() {
  SessionOptions o;
  o.module_path = KL_MODULE_PATH;
  o.seed_path = HOSTSIM_SEED_SQL;
  o.trace_plugin_calls = true;
  return o;
}

// Runs a scenario built from steps (and top-level members) and keeps what host-sim printed.
struct Played {
  ScenarioResult result;
  std::string out;
};
// The scenario is taken by value, so adding the default name leaves the caller's JSON alone.
// Exceptions are not caught here; the test of bad settings depends on receiving them.
Played Play(json scenario, SessionOptions options = Options()) {
  if (!scenario.contains("name")) scenario["name"] = "test";
  std::ostringstream out;
  Played run;
  run.result = RunScenarioText(scenario.dump(), std::move(options), out);
  run.out = out.str();
  return run;
}

// Case and line breaks count, unlike in the matching of expected dialogs.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- Store settings ----------------------------------------------------------------------------

const json kStore001 = {
    {"StoreEnabled", true},        {"Username", "store001"},
    {"Password", "Demo001!"},      {"FrequentBuyerEnabled", true},
    {"OffersEnabled", true},       {"PointsEnabled", true},
    {"CouponEnabled", false},      {"RProRewardItemDiscountType", "Kelto Loyalty"},
    {"RProDiscountReasonID", 101}, {"PointsItemSID", "17999"},
    {"RProItemUPCLength", 12},     {"RProItemUPCCutLeadingZero", true},
    {"DebugLogging", true},        {"Default", true}};

TEST(StoreSettings, AreStoredAsTheModuleStoresThemWithTheOlderClearPassword) {
  std::ostringstream out;
  SessionOptions options = Options();
  // Each entry is the text of a JSON object keyed by store code; the session applies the entries
  // while it is constructed.
  options.store_settings.push_back(json{{"001", kStore001}}.dump());
  Session session(options, out);
  const auto rows = session.HostSideRows();
  // Finds a value by scanning the printed rows. The " |" after each name makes the match exact:
  // without it "KeltoLoyalty" would also match other names that begin that way. REC_VALUE= is 10
  // characters long, and the value is taken to run to the end of the row.
  const auto stored = [&](const std::string& vendor, const std::string& name) {
    for (const std::string& row : rows) {
      if (Has(row, "VENDOR_NAME=" + vendor + " |") && Has(row, "LOOKUP_KEY2=" + name + " |"))
        return row.substr(row.find("REC_VALUE=") + 10);
    }
    // A marker instead of an empty string, so a missing row differs from a row saved with an empty
    // value.
    return std::string("(none)");
  };
  EXPECT_EQ("Demo001!", stored("KeltoLoyalty-001", "EncryptedPassword"));
  EXPECT_EQ("True", stored("KeltoLoyalty-001", "StoreEnabled"));
  EXPECT_EQ("12", stored("KeltoLoyalty-001", "RProItemUPCLength"));
  // Stored names are the module's, not the property names.
  EXPECT_EQ("True", stored("KeltoLoyalty-001", "RProUPCCutLeadZeros"));
  EXPECT_EQ("101", stored("KeltoLoyalty-001", "RProDiscountReasonID"));
  // Members not given are saved with what a never-saved store loads.
  EXPECT_EQ("Address 4", stored("KeltoLoyalty-001", "RProCustCityField"));
  // The Default member is not kept with the store: it becomes the DefaultStoreCode row under the
  // vendor name without a store suffix.
  EXPECT_EQ("001", stored("KeltoLoyalty", "DefaultStoreCode"));
  // Just the presence of the row is checked, not its value.
  EXPECT_NE("(none)", stored("KeltoLoyalty-001", "DebugStartedDateStr"));
  // Coupons are switched off in kStore001, so they are not among the programs listed.
  EXPECT_TRUE(Has(out.str(), "programs Frequent Buyer, Offers, Points,"));
  EXPECT_TRUE(Has(out.str(), "-> usable"));
}

TEST(StoreSettings, ALaterSettingKeepsWhatItDoesNotNameAndTheStoredPassword) {
  std::ostringstream out;
  SessionOptions options = Options();
  options.store_settings.push_back(json{{"001", kStore001}}.dump());
  // The second entry for the same store names one member. Points drops out of the program list,
  // while the other programs, the user and the password stay from the first entry.
  options.store_settings.push_back(json{{"001", {{"PointsEnabled", false}}}}.dump());
  Session session(options, out);
  EXPECT_TRUE(Has(out.str(), "programs Frequent Buyer, Offers, discount")) << out.str();
  EXPECT_TRUE(Has(out.str(), "user \"store001\" with a password")) << out.str();
}

TEST(StoreSettings, BadSettingsStopTheRunBeforeAnyStep) {
  // Each message is a part of the expected exception text. The cases cover an unknown store,
  // unknown member names, values of the wrong type (the text "13" is not taken as a number) and a
  // stores member that is not an object.
  const struct {
    json stores;
    const char* message;
  } cases[] = {
      {{{"009", {{"StoreEnabled", true}}}}, "the host has no such store"},
      {{{"001", {{"StoreEnable", true}}}}, "is unknown"},
      {{{"001", {{"APIBaseURL", "http://x"}}}}, "is unknown"},
      {{{"001", {{"StoreEnabled", "yes"}}}}, "wrong type"},
      {{{"001", {{"RProItemUPCLength", "13"}}}}, "wrong type"},
      {{{"001", {{"Default", 1}}}}, "true or false"},
      {json::array(), "object of store codes"},
  };
  for (const auto& c : cases) {
    try {
      // The steps are empty, so the exception can't come from a step.
      Play({{"stores", c.stores}, {"steps", json::array()}});
      // Reached only when nothing was thrown; without it a setting wrongly accepted would pass
      // unnoticed.
      ADD_FAILURE() << c.stores.dump() << " was accepted";
    } catch (const std::exception& e) {
      EXPECT_TRUE(Has(e.what(), c.message)) << c.stores.dump() << ": " << e.what();
    }
  }
}

TEST(StoreSettings, TheServicePointsTheModuleThroughASettingsFileMadeForTheRun) {
  // A value inherited from the environment would defeat the check at the end that the variable is
  // gone.
  ASSERT_EQ(nullptr, std::getenv("KL_MODULE_SETTINGS"));
  // Declared outside the inner block so the file can still be looked for after the session has
  // been destroyed.
  std::string path;
  {
    std::ostringstream out;
    SessionOptions options = Options();
    options.service_url = "http://127.0.0.1:9/api/json";
    Session session(options, out);
    path = std::getenv("KL_MODULE_SETTINGS");
    // Declared after the session and so destroyed before it: the file is closed by the time the
    // session removes it, which matters on Windows, where an open file can block its deletion.
    std::ifstream in(path);
    const json settings = json::parse(in);
    EXPECT_EQ("http://127.0.0.1:9/api/json", settings.at("APIBaseURL"));
    // The test sets only the address; the client ID has to be put in the file by the session.
    EXPECT_EQ("KELTO-RPRO9-DEMO", settings.at("ClientID"));
  }
  // The end of the block destroyed the session, which must take back both the variable and the
  // file.
  EXPECT_EQ(nullptr, std::getenv("KL_MODULE_SETTINGS"));
  EXPECT_FALSE(std::ifstream(path).good());
}

// ---- Dialogs -----------------------------------------------------------------------------------

// A message dialog as the module shows one: a text and Yes/No buttons.
ui::ModalResult ShowDialog(const std::string& text) {
  ui::Window dialog("frmKeltoDialog", ui::WindowStyle::Dialog);
  dialog.SetCaption("Kelto Loyalty");
  dialog.Add(ui::ControlKind::Label, "lblMessage").SetCaption(text);
  auto& yes = dialog.Add(ui::ControlKind::Button, "btnYes");
  // The ampersand marks the access key. Expected dialogs name the button "Yes" and still match.
  yes.SetCaption("&Yes");
  // Pressing a button that has a modal result closes the dialog, and ShowModal returns that
  // result.
  yes.SetModalResult(ui::mrYes);
  auto& no = dialog.Add(ui::ControlKind::Button, "btnNo");
  no.SetCaption("&No");
  no.SetModalResult(ui::mrNo);
  no.SetCancel(true);  // Escape answers No, as in the module's dialog
  // Returns only once something has answered the dialog; in the tests that is the responder the
  // DialogBook installs.
  return dialog.ShowModal();
}

TEST(DialogBook, ExpectedDialogsAreAnsweredAndEverythingElseFailsWithBothTexts) {
  struct Case {
    const char* name;
    std::vector<std::string> positional;
    // The text may be a part of the dialog's text, and case does not count: "use the reward"
    // matches "Use the reward now?".
    std::vector<std::pair<std::string, std::string>> expected;  // text, button
    std::vector<std::string> shown;
    std::vector<ui::ModalResult> results;
    // The parts are looked for in all messages joined together, so one message can satisfy several
    // of them.
    std::vector<std::string> failures;  // parts of the failure messages, in order
    std::vector<std::string> unused;
  };
  // An unexpected dialog is still closed, with mrNo, so the run can go on and report it. In
  // "another dialog came" one wrong dialog gives two failures: "Network down" was not expected,
  // and the expectation stays open until the step ends. Positional answers are used up in the
  // order in which dialogs appear.
  const Case cases[] = {
      {"expected and answered",
       {},
       {{"use the reward", "No"}},
       {"Use the reward now?"},
       {ui::mrNo},
       {},
       {}},
      {"line breaks do not matter",
       {},
       {{"Use the reward now?", "Yes"}},
       {"Use the\nreward now?"},
       {ui::mrYes},
       {},
       {}},
      {"unexpected", {}, {}, {"Surprise!"}, {ui::mrNo}, {"unexpected dialog", "Surprise!"}, {}},
      {"never came",
       {},
       {{"Use the reward", "Yes"}},
       {},
       {},
       {"\"Use the reward\" never came during scan (dialogs shown: none)"},
       {}},
      {"another dialog came",
       {},
       {{"Use the reward", "Yes"}},
       {"Network down"},
       {ui::mrNo},
       {"unexpected dialog \"Kelto Loyalty | Network down", "while expecting a dialog with \"Use",
        "\"Use the reward\" never came during scan (dialogs shown: \"Kelto Loyalty | Network"},
       {}},
      {"no such button",
       {},
       {{"Use", "OK"}},
       {"Use it?"},
       {ui::mrNo},
       {"has no button \"OK\" to press (it has \"&Yes\", \"&No\")"},
       {}},
      {"positional answers", {"Yes", "No"}, {}, {"One?", "Two?"}, {ui::mrYes, ui::mrNo}, {}, {}},
      {"unused answer", {"Yes", "No"}, {}, {"One?"}, {ui::mrYes}, {}, {"answer 2 \"No\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream out;
    DialogBook book(out, c.positional);
    // Installs the book as responder on the automation object shared by the whole process, before
    // the first dialog is shown.
    book.AnswerOn(ui::Automation());
    for (const auto& [text, button] : c.expected) book.Expect(text, button);
    std::vector<ui::ModalResult> results;
    for (const std::string& text : c.shown) results.push_back(ShowDialog(text));
    // The book is local to this pass of the loop, so the shared automation must not keep a
    // responder that refers to it.
    ui::Automation().SetModalResponder({});
    EXPECT_EQ(c.results, results);
    // The step name given here is what the messages repeat, as in "never came during scan".
    // Expectations still open are reported at this point.
    const auto failures = book.EndStep("scan");
    ASSERT_EQ(c.failures.empty() ? 0u : failures.size(), failures.size());
    std::string all;
    for (const auto& f : failures) all += f + "\n";
    for (const auto& part : c.failures) EXPECT_TRUE(Has(all, part)) << all;
    if (c.failures.empty()) {
      EXPECT_TRUE(failures.empty()) << all;
    }
    const auto unused = book.Unused();
    // Stops the test on a different count, because the loop below indexes both lists together.
    // Answers are numbered from 1, so with one dialog and two answers the one left over is "answer
    // 2".
    ASSERT_EQ(c.unused.size(), unused.size());
    for (size_t i = 0; i < unused.size(); ++i) EXPECT_TRUE(Has(unused[i], c.unused[i]));
  }
}

TEST(ScenarioDialogs, AnExpectedDialogThatNeverComesAndAnUnusedAnswerFailTheScenario) {
  // The expect_dialog step comes before the scan that should raise the dialog, and it is judged
  // when the scan ends, not when the step itself is read.
  const Played run =
      Play({{"dialog_answers", {"Yes"}},
            {"steps",
             {{{"action", "open_receipt"}, {"receipt", "r"}, {"store", "001"}},
              {{"action", "expect_dialog"}, {"text", "Use the reward?"}, {"answer", "Yes"}},
              {{"action", "scan"}, {"receipt", "r"}, {"upc", "012345678905"}},
              {{"action", "cancel"}, {"receipt", "r"}}}}});
  EXPECT_FALSE(run.result.Passed());
  // One for the dialog that never came and one for the positional answer left at the end; the
  // receipt steps themselves add none.
  EXPECT_EQ(2, run.result.unmet) << run.out;
  EXPECT_TRUE(Has(run.out,
                  "UNMET: the expected dialog with \"Use the reward?\" never came "
                  "during scan (dialogs shown: none)"))
      << run.out;
  EXPECT_TRUE(Has(run.out, "UNMET: dialog answer 1 \"Yes\" was never used")) << run.out;
}

// ---- Window steps ------------------------------------------------------------------------------

// A modeless window of the test process, worked through the same automation as the module's.
class WindowStepsTest : public ::testing::Test {
 protected:
  WindowStepsTest() : window_("frmReceiptMenu", ui::WindowStyle::ToolWindow) {
    window_.SetCaption("Kelto Loyalty");
    auto& button = window_.Add(ui::ControlKind::Button, "btnCards");
    button.SetCaption("&Cards");
    button.OnClick = [this](ui::Control&) {
      ++clicks_;
      // The caption changes through a posted call, not in the click itself, so a test can tell the
      // effect of a click from the effect of deliver_posted.
      window_.Post([this] { window_.Find("lblStatus")->SetCaption("Refreshed"); });
    };
    window_.Add(ui::ControlKind::Label, "lblStatus").SetCaption("Alice Anders\n7 of 10 punches");
    window_.Add(ui::ControlKind::Edit, "edtSearch");
    window_.Add(ui::ControlKind::CheckBox, "chkAuto").SetCaption("Show automatically");
    auto& list = window_.Add(ui::ControlKind::ComboBox, "cboPhone");
    list.SetItems({"Phone 1", "Phone 2"});
    auto& grid = window_.Add(ui::ControlKind::Grid, "grdCards");
    grid.SetColumns({{"Program"}, {"Punches"}});
    grid.SetRows({{"FB1", "7"}, {"FB2", "1"}});
    auto& off = window_.Add(ui::ControlKind::Button, "btnOff");
    off.SetCaption("Off");
    // Gives the tests a control that exists and is showing but must refuse to be worked.
    off.SetEnabled(false);
    // No test waits for the interval of 300; the fire_timer step runs the timer directly. It has
    // to be enabled, since the step looks for a running timer.
    auto& timer = window_.AddTimer("tmrFlash", 300);
    timer.OnTimer = [this](ui::Timer&) { ++ticks_; };
    timer.SetEnabled(true);
    // Steps find only windows that are showing, so this has to happen before any step runs.
    window_.Show();
  }

  // Unlike Act, this adds no window, so each expectation has to name its own.
  std::vector<ServiceCheck> Expect(const json& step) { return steps_.Expect(step); }
  // Fills in the fixture's window when the step names none. On refusal it returns false and leaves
  // the reason in why.
  bool Act(const std::string& action, json step, std::string* why) {
    step["window"] = step.value("window", "Kelto Loyalty");
    return steps_.Act(action, step, why);
  }

  ui::Window window_;
  // Works on the process-wide automation object, so it reaches window_ by name or caption and not
  // through a pointer.
  WindowSteps steps_{&ui::Automation()};
  int clicks_ = 0;
  int ticks_ = 0;
};

TEST_F(WindowStepsTest, StepsWorkControlsNamedByNameOrCaption) {
  std::string why;
  // "Cards" finds the button captioned "&Cards": the access key mark is ignored in the lookup.
  EXPECT_TRUE(Act("click", {{"control", "Cards"}}, &why)) << why;
  EXPECT_EQ(1, clicks_);
  // The click has run, but the label keeps its old text until the posted call is delivered in the
  // next step.
  EXPECT_EQ("Alice Anders\n7 of 10 punches", window_.Find("lblStatus")->Caption());
  EXPECT_TRUE(Act("deliver_posted", json::object(), &why)) << why;
  EXPECT_EQ("Refreshed", window_.Find("lblStatus")->Caption());
  EXPECT_TRUE(Act("type", {{"control", "edtSearch"}, {"text", "Alice"}}, &why)) << why;
  EXPECT_TRUE(Act("tick", {{"control", "Show automatically"}}, &why)) << why;
  EXPECT_TRUE(Act("pick", {{"control", "cboPhone"}, {"item", "Phone 2"}}, &why)) << why;
  // In a grid, pick chooses a row by the text of a cell, here the second row.
  EXPECT_TRUE(Act("pick", {{"control", "grdCards"}, {"item", "FB2"}}, &why)) << why;
  // The same window is named by its own name this time, where Act otherwise uses the caption.
  EXPECT_TRUE(Act("fire_timer", {{"window", "frmReceiptMenu"}, {"timer", "tmrFlash"}}, &why))
      << why;
  EXPECT_EQ(1, ticks_);
  // The caption of an edit control is what was typed into it, so "Alice" checks the type step
  // above.
  for (const ServiceCheck& c : Expect({{"window", "Kelto Loyalty"},
                                       {"texts", {"Refreshed", "Show automatically"}},
                                       {"control", "edtSearch"},
                                       {"caption", "Alice"}})) {
    EXPECT_TRUE(c.met) << c.what;
  }
  // These read back what the earlier steps left behind; item_index counts from 0, so "Phone 2" is
  // 1. The rows are built with json::array because nlohmann::json would turn a plain braced list
  // of pairs such as {"FB1", "7"} into an object. The last step is met because a window that does
  // not exist counts as not open.
  for (const json& step :
       {json{{"window", "frmReceiptMenu"}, {"control", "chkAuto"}, {"state", {{"checked", true}}}},
        json{{"window", "frmReceiptMenu"}, {"control", "cboPhone"}, {"state", {{"item_index", 1}}}},
        json{{"window", "frmReceiptMenu"}, {"control", "Off"}, {"state", {{"enabled", false}}}},
        json{{"window", "frmReceiptMenu"},
             {"control", "grdCards"},
             {"rows", json::array({json::array({"FB1", "7"}), json::array({"FB2", "1"})})}},
        json{{"window", "Customer Search"}, {"open", false}}}) {
    for (const ServiceCheck& c : Expect(step)) EXPECT_TRUE(c.met) << c.what;
  }
}

TEST_F(WindowStepsTest, WhatCannotBeWorkedOrIsNotShownSaysWhy) {
  // Each reason is a part of the expected text. The cases separate a missing window, a missing
  // control, a control that can't be worked, an item not in the list, an unknown key and a timer
  // that isn't running.
  const struct {
    const char* action;
    json step;
    const char* why;
  } refused[] = {
      {"click",
       {{"window", "Customer Search"}, {"control", "OK"}},
       "no window \"Customer Search\""},
      {"click", {{"control", "btnNope"}}, "has no control \"btnNope\""},
      {"click", {{"control", "Off"}}, "cannot be worked (click)"},
      {"pick", {{"control", "cboPhone"}, {"item", "Phone 3"}}, "cannot be worked (pick)"},
      {"keys", {{"keys", {"F5"}}}, "unknown key \"F5\""},
      {"fire_timer", {{"timer", "tmrNone"}}, "no running timer \"tmrNone\""},
  };
  for (const auto& c : refused) {
    std::string why;
    EXPECT_FALSE(Act(c.action, c.step, &why)) << c.step.dump();
    EXPECT_TRUE(Has(why, c.why)) << why;
  }
  // A failed check says what was wanted and, where the window is there, what was found. A caption
  // is compared exactly, so "Cards" does not equal "&Cards" even though it finds the control.
  const struct {
    json step;
    const char* what;
  } unmet[] = {
      {{{"window", "Kelto Loyalty"}, {"texts", {"8 of 10"}}},
       "shows \"8 of 10\" (it shows: Kelto Loyalty | &Cards | Alice Anders\n7 of 10 punches"},
      {{{"window", "Kelto Loyalty"}, {"control", "Cards"}, {"caption", "Cards"}},
       "caption \"Cards\" (it is \"&Cards\")"},
      {{{"window", "Kelto Loyalty"},
        {"control", "grdCards"},
        {"rows", json::array({json::array({"FB1", "8"})})}},
       "rows [[\"FB1\",\"8\"]] (it has [[\"FB1\",\"7\"],[\"FB2\",\"1\"]])"},
      {{{"window", "Kelto Loyalty"}, {"control", "Off"}, {"state", {{"enabled", true}}}},
       "enabled true (it is false)"},
      {{{"window", "Kelto Loyalty"}, {"open", false}}, "is not showing"},
      {{{"window", "Customer Search"}}, "window \"Customer Search\" is showing"},
  };
  for (const auto& c : unmet) {
    const auto checks = Expect(c.step);
    // Each step here makes one claim and so yields one check; the assertion also guards the use of
    // checks[0].
    ASSERT_EQ(1u, checks.size()) << c.step.dump();
    EXPECT_FALSE(checks[0].met) << c.step.dump();
    EXPECT_TRUE(Has(checks[0].what, c.what)) << checks[0].what;
  }
}

TEST_F(WindowStepsTest, EnterPressesTheDefaultButton) {
  // The keys step below names no control, so Enter can reach the button's OnClick only through
  // this default flag.
  window_.Find("btnCards")->SetDefault(true);
  std::string why;
  EXPECT_TRUE(Act("keys", {{"keys", {"Enter"}}}, &why)) << why;
  EXPECT_EQ(1, clicks_);
}

TEST(ScenarioWindows, AWindowStepWithNoWindowFailsTheScenarioUnlessRefusalIsExpected) {
  const Played run =
      Play({{"steps",
             {{{"action", "click"}, {"window", "Kelto Loyalty"}, {"control", "OK"}},
              {{"action", "click"},
               {"window", "Kelto Loyalty"},
               {"control", "OK"},
               {"expect_refused", true}},
              {{"action", "expect_window"}, {"window", "Kelto Loyalty"}, {"open", false}}}}});
  // The same impossible click is given twice: the first counts as unmet, while the second is met
  // because it expects to be refused. The last step is met too, as no such window is open.
  EXPECT_EQ(1, run.result.unmet) << run.out;
  EXPECT_TRUE(Has(run.out, "UNMET: click: no window \"Kelto Loyalty\" is showing")) << run.out;
}

// ---- Edits and the host's mends ----------------------------------------------------------------

json Line(json fields) {
  // Turns the given expectations into a whole step for receipt "r". The argument is a copy, so
  // writing to it does not touch the caller's value.
  fields["action"] = "expect_receipt";
  fields["receipt"] = "r";
  return fields;
}

// A reason can be given by name or by number: "Kelto Loyalty" is read back as "101". A refused
// edit must change nothing at all, so after the tries with 104 and 201 the line still has price
// 11.69 and reason 103, although the first of them also carried a price of 5.
TEST(ScenarioEdits, OneEditChangesSeveralAttributesAndReasonsMustBeActiveInTheSubsidiary) {
  // The amounts follow from an undiscounted price of 12.99 for one piece: 12.99 - 10.99 leaves a
  // disc_amt of 2, which does not double with qty 2, and 10 percent off gives 11.691, rounded to
  // 11.69.
  const Played run = Play(
      {{"steps",
        {{{"action", "open_receipt"}, {"receipt", "r"}, {"store", "001"}},
         {{"action", "assign_customer"}, {"receipt", "r"}, {"customer_id", 1001}},
         {{"action", "scan"}, {"receipt", "r"}, {"upc", "012345678905"}},
         {{"action", "edit_line"},
          {"receipt", "r"},
          {"line", 1},
          {"qty", 2},
          {"price", 10.99},
          {"discount_reason", "Kelto Loyalty"}},
         Line({{"lines", {{{"qty", 2}, {"price", 10.99}, {"disc_amt", 2}, {"reason", "101"}}}}}),
         // Taking the reason off without a price change keeps the price.
         {{"action", "edit_line"}, {"receipt", "r"}, {"line", 1}, {"discount_reason", nullptr}},
         Line({{"lines", {{{"price", 10.99}, {"reason", nullptr}}}}}),
         {{"action", "edit_line"},
          {"receipt", "r"},
          {"line", 1},
          {"disc_perc", 10},
          {"discount_reason", 103}},
         Line({{"lines", {{{"price", 11.69}, {"reason", "103"}}}}}),
         // Inactive (104) and another subsidiary's (201) reasons are refused with the edit.
         {{"action", "edit_line"},
          {"receipt", "r"},
          {"line", 1},
          {"price", 5},
          {"discount_reason", 104},
          {"expect_refused", true}},
         {{"action", "edit_line"},
          {"receipt", "r"},
          {"line", 1},
          {"discount_reason", 201},
          {"expect_refused", true}},
         Line({{"lines", {{{"price", 11.69}, {"reason", "103"}}}}}),
         {{"action", "remove_customer"}, {"receipt", "r"}},
         {{"action", "save"}, {"receipt", "r"}}}}});
  EXPECT_TRUE(run.result.Passed()) << run.out;
  // The two texts are matched as one piece with a line break between them, so nothing may be
  // printed between the end of that plugin call and the save.
  EXPECT_TRUE(Has(run.out, "Assignment .HandleEvent -> true\nSave receipt")) << run.out;
}

TEST(ScenarioEdits, CancellingARecalledHeldReceiptLeavesItHeld) {
  // The second recall shows that the cancel of r2 left r held, since r3 could not be opened
  // otherwise. Saving r3 uses the held receipt up, so the recall as r4 must be refused.
  const Played run = Play({{"steps",
                            {{{"action", "open_receipt"}, {"receipt", "r"}, {"store", "001"}},
                             {{"action", "scan"}, {"receipt", "r"}, {"upc", "012345678905"}},
                             {{"action", "hold"}, {"receipt", "r"}},
                             {{"action", "reopen_held"}, {"receipt", "r2"}, {"from", "r"}},
                             {{"action", "cancel"}, {"receipt", "r2"}},
                             {{"action", "reopen_held"}, {"receipt", "r3"}, {"from", "r"}},
                             {{"action", "save"}, {"receipt", "r3"}},
                             {{"action", "reopen_held"},
                              {"receipt", "r4"},
                              {"from", "r"},
                              {"expect_refused", true}}}}});
  EXPECT_TRUE(run.result.Passed()) << run.out;
  EXPECT_TRUE(Has(run.out, "receipt r stays held")) << run.out;
}

TEST(SessionMends, ALineAddedFromAWindowIsCommittedWithTheEventsOfAScan) {
  std::ostringstream out;
  Session session(Options(), out);
  ASSERT_TRUE(session.OpenReceipt("r", "001", 0));
  Receipt* receipt = session.OpenReceiptObject("r");
  ASSERT_NE(nullptr, receipt);
  auto* adapter = new PluginAdapter(session, receipt->ItemsPtr());
  // From here on the ComPtr holds the adapter, which nothing in the test deletes by hand.
  kl::ComPtr<IDispatch> dispatch(static_cast<IDispatch*>(adapter), false);
  // The window side sees the receipt's items only through this wrapper around IDispatch, so the
  // calls below take the route a plugin window would take.
  auto window = kl::MakeDispatchHostAdapter(dispatch.Get());
  // Marks the end of the output so far, so events printed while the receipt was opened are not
  // taken for those of the new line.
  const size_t before = out.str().size();
  window->BOInsert(0);
  EXPECT_EQ(0, ToInt(receipt->Get("Item Count")));  // the new line is not committed yet
  // The UPC is set between insert and post, because the line needs its item before it is
  // committed.
  window->BOSetAttributeValueByName(0, "Lookup UPC",
                                    kl::Variant(std::string_view("4006381333931")));
  window->BOPost(0);
  EXPECT_EQ(1, ToInt(receipt->Get("Item Count")));
  const std::string events = out.str().substr(before);
  size_t at = 0;
  for (const char* event :
       {".BeforeItemAdd", ".BeforeInsert", ".AfterInsert", ".BeforeUpdate", ".BeforeNewItemCommit",
        ".AfterNewItemCommit", ".AfterUpdate", ".AfterItemAdd"}) {
    // Each search starts where the last event was found, so the events must appear in the listed
    // order, though other output may lie between them. When one is missing, at becomes npos and
    // the later searches fail as well, so the first failure is the one to read.
    at = events.find(event, at);
    EXPECT_NE(std::string::npos, at) << event << " in order in:\n" << events;
  }
}

}  // namespace
}  // namespace hostsim::test
