// The administrator's outbox window over an outbox folder of the test's own: what it lists, how
// it tells of damage and of an outbox it cannot read, and what Retry and Discard do to the
// journal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/outbox.h"
#include "platform/ui/automation.h"
#include "receipt/outbox_sender.h"
#include "../../support/captured_log.h"
#include "ui/outbox_view.h"

namespace kl {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Builds an unsaved entry in which just the description and receipt vary. The kind stays a
// Frequent Buyer purchase whatever the description says, and no ID is set: adding it to an outbox
// fills that in.
TOutboxEntry Entry(const std::string& description, const std::string& receipt) {
  TOutboxEntry e;
  e.Kind = TOutboxKind::FreqBuyerPurchase;
  e.Qty = 2;
  e.Store = "002";  // a store this process never opened: the sender leaves its entries alone
  // A loopback address, so a request made from such an entry would not leave the machine.
  e.BaseURL = "http://127.0.0.1:9/api/json";
  e.ReceiptSID = receipt;
  e.CustomerID = 1002;
  e.Description = description;
  // A fixed time, so that whole grid rows and the discard question can be compared exactly.
  e.SavedAt = "2027-01-01 10:15:00";
  return e;
}

// Gives each test an outbox folder of its own and makes it the workstation's, which is how the
// form finds it: the form is built without arguments.
class OutboxViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture running side by side do not
    // share a journal.
    folder_ = (std::filesystem::path(::testing::TempDir()) /
               ("kl-outbox-view-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name())))
                  .string();
    // Clears what an earlier run that broke off may have left, since old entries would upset the
    // counts.
    std::filesystem::remove_all(folder_);
    SetWorkstationOutboxFolder(folder_);
  }
  void TearDown() override {
    // The sender is stopped first, with up to a second to finish, so that it is not at work in the
    // folder while the folder is deleted.
    TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + std::chrono::seconds(1));
    // An answer left unused would otherwise meet the next test's dialog, while holding references
    // to locals of a test that has ended.
    ui::Automation().SetModalResponder(nullptr);
    SetWorkstationOutboxFolder("");
    std::filesystem::remove_all(folder_);
  }

  // Adds the entries in order; the last `refused` of them are refused with the message.
  std::vector<TOutboxEntry> Prepare(std::vector<TOutboxEntry> entries, size_t refused = 0,
                                    const std::string& message = "Program No Longer Available") {
    TOutbox outbox(folder_);
    EXPECT_EQ(outbox.Add(entries), 0);
    // Starts at the first entry to refuse: with 3 entries and 1 refused, i begins at 2. refused
    // must not exceed the number of entries, or the unsigned subtraction wraps around and nothing
    // is refused.
    for (size_t i = entries.size() - refused; i < entries.size(); ++i) {
      EXPECT_EQ(outbox.MarkRefused(entries[i].ID, message), 0);
    }
    // Returned because Add has filled in the IDs, which the tests need to mark entries and to
    // recognize them in the journal.
    return entries;
  }
  // Reads through a new TOutbox on each call, so a test can compare what the journal holds with
  // what the form shows.
  TOutboxContents Journal() { return TOutbox(folder_).Read(); }
  void AppendToJournal(const std::string& text) {
    // Binary mode keeps the line ends as given, and appending leaves the good entries ahead of the
    // damage intact. The temporary stream closes at the end of the statement, so the text is
    // written before a form reads it.
    std::ofstream(TOutbox(folder_).JournalPath(), std::ios::app | std::ios::binary) << text;
  }
  // Looks for the text anywhere within a line, so whatever else the line holds does not matter.
  static bool Logged(const test::CapturedLog& log, const std::string& text) {
    return std::any_of(log.lines.begin(), log.lines.end(), [&](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

  std::string folder_;
};

TEST_F(OutboxViewTest, ListsWaitingAndRefusedEntriesWithAttemptsAndTheServicesAnswer) {
  // The last entry is the refused one, which leaves the first two waiting in the order they were
  // added.
  const auto entries = Prepare({Entry("2 Frequent Buyer purchase(s) of Dog Food", "5100000001"),
                                Entry("Points for a receipt total of 12.99", "5100000001"),
                                Entry("Offers purchase of Paper Towels", "5100000002")},
                               1);
  // Two attempts on the first entry, with no balance known, must show as "2" in its last column,
  // while the untouched second entry shows "0".
  TOutbox(folder_).MarkAttempt(entries[0].ID, std::nullopt);
  TOutbox(folder_).MarkAttempt(entries[0].ID, std::nullopt);

  TfrmKeltoOutbox form;
  EXPECT_EQ(form.lblWaiting.Caption(), "Waiting to be sent: 2");
  EXPECT_EQ(form.grdWaiting.Rows(), (Rows{{"2027-01-01 10:15:00", "002", "5100000001",
                                           "2 Frequent Buyer purchase(s) of Dog Food", "2"},
                                          {"2027-01-01 10:15:00", "002", "5100000001",
                                           "Points for a receipt total of 12.99", "0"}}));
  EXPECT_EQ(form.lblRefused.Caption(), "Refused by Kelto Loyalty: 1");
  EXPECT_EQ(form.grdRefused.Rows(),
            (Rows{{"2027-01-01 10:15:00", "002", "5100000002", "Offers purchase of Paper Towels",
                   "Program No Longer Available"}}));
  // The first refused row is selected from the start, so Retry and Discard have an entry to act on
  // without a pick.
  EXPECT_EQ(form.grdRefused.ItemIndex(), 0);
  EXPECT_TRUE(form.btnRetry.Enabled());
  EXPECT_TRUE(form.btnDiscard.Enabled());
  EXPECT_FALSE(form.lblDamaged.Visible());
  EXPECT_FALSE(form.lblReadError.Visible());
}

TEST_F(OutboxViewTest, WithNothingRefusedRetryAndDiscardAreOff) {
  Prepare({Entry("Points for a receipt total of 12.99", "5100000001")});
  TfrmKeltoOutbox form;
  EXPECT_EQ(form.grdRefused.Rows(), Rows{});
  // An index of -1 means no row is selected, and both buttons depend on a selection.
  EXPECT_EQ(form.grdRefused.ItemIndex(), -1);
  EXPECT_FALSE(form.btnRetry.Enabled());
  EXPECT_FALSE(form.btnDiscard.Enabled());
}

// Damaged lines are counted in plain words and listed with why, and the log names the journal
// they are in.
TEST_F(OutboxViewTest, DamagedLinesAreToldInPlainWords) {
  struct Case {
    std::string torn;
    std::string shown;
    Rows why;
  };
  // The reason shown for a complete line in the form used here. A line that breaks off gets the
  // "torn" reason instead.
  const std::string earlier =
      "written by an earlier version of the module, which cannot be authenticated";
  // The second case adds a line with no closing quote, brace or line end, as a write cut short
  // would leave it. It covers the plural wording and shows that the damaged lines keep their
  // journal order.
  for (const Case& c :
       {Case{"0badc0de {\"op\":\"add\"}\n",
             "1 line of the outbox is damaged (torn by a crash, or written outside the module) "
             "and never sent; it is listed below and kept aside for you.",
             {{"in the outbox", earlier, "0badc0de {\"op\":\"add\"}"}}},
        Case{"0badc0de {\"op\":\"add\"}\n{\"op\":\"add\",\"id\":\"cut",
             "2 lines of the outbox are damaged (torn by a crash, or written outside the module) "
             "and never sent; they are listed below and kept aside for you.",
             {{"in the outbox", earlier, "0badc0de {\"op\":\"add\"}"},
              {"in the outbox", "torn by a crash while it was written, or cut short",
               "{\"op\":\"add\",\"id\":\"cut"}}}}) {
    SCOPED_TRACE(c.shown);
    // SetUp runs once for the test, not for each case, so the folder is emptied here; otherwise
    // the second case would also count the first one's damage.
    std::filesystem::remove_all(folder_);
    Prepare({Entry("Points for a receipt total of 12.99", "5100000001")});
    AppendToJournal(c.torn);
    // Capturing starts before the form is built, because the form reads the outbox, and reports
    // damage, while it is being constructed.
    test::CapturedLog log;
    TfrmKeltoOutbox form;
    EXPECT_TRUE(form.lblDamaged.Visible());
    EXPECT_EQ(form.lblDamaged.Caption(), c.shown);
    EXPECT_TRUE(form.grdDamaged.Visible());
    EXPECT_EQ(form.grdDamaged.Rows(), c.why);
    // The good entry ahead of the damaged lines still counts as waiting: damage does not cost the
    // rest of the journal.
    EXPECT_EQ(form.lblWaiting.Caption(), "Waiting to be sent: 1");
    EXPECT_TRUE(Logged(log, TOutbox(folder_).JournalPath()));
  }
}

// An entry whose outcome cannot be told is listed with what is known; it is sent again only
// when the administrator says Yes to a question that warns of a double.
TEST_F(OutboxViewTest, AnEntryThatNeedsALookIsListedAndSentAgainOnlyOnYes) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    std::filesystem::remove_all(folder_);
    const auto entries = Prepare({Entry("Points for a receipt total of 12.99", "5100000001")});
    // One attempt with a balance of 40.0 before it, which the row below must show as "1
    // attempt(s), balance before 40.00" after the reason.
    TOutbox(folder_).MarkAttempt(entries[0].ID, 40.0);
    ASSERT_EQ(TOutbox(folder_).MarkNeedsLook(entries[0].ID,
                                             "The points transactions do not tell whether the "
                                             "request was applied"),
              0);
    TfrmKeltoOutbox form;
    form.Show();
    EXPECT_EQ(form.lblWaiting.Caption(), "Waiting to be sent: 0");
    EXPECT_EQ(form.lblNeedsLook.Caption(), "Needs a look (not sent again until you decide): 1");
    EXPECT_EQ(
        form.grdNeedsLook.Rows(),
        (Rows{{"2027-01-01 10:15:00", "002", "5100000001", "Points for a receipt total of 12.99",
               std::string("The points transactions do not tell whether the request was "
                           "applied; customer 1002, 1 attempt(s), balance before 40.00")}}));
    EXPECT_TRUE(form.btnRetryLook.Enabled());
    std::string asked;
    // Queued before the click, because DoClick opens the question and does not return until it is
    // answered.
    ui::Automation().AnswerNextModal([&](ui::UiAutomation& automation, ui::WindowId window) {
      asked = automation.Snapshot(window)->Find("lblMessage")->caption;
      ui::AnswerWithButton(yes ? "Yes" : "No")(automation, window);
    });
    ASSERT_TRUE(form.btnRetryLook.DoClick());
    EXPECT_NE(asked.find("may hold it already"), std::string::npos) << asked;
    // No leaves the entry where it is and Yes moves it to Waiting. It can still be counted there
    // because the sender leaves the entries of store 002 alone.
    EXPECT_EQ(Journal().NeedsLook.size(), yes ? 0u : 1u);
    EXPECT_EQ(Journal().Waiting.size(), yes ? 1u : 0u);
    EXPECT_EQ(form.grdNeedsLook.Rows().size(), yes ? 0u : 1u);
    // After Yes the list is empty, so the button goes off; after No the entry and the button both
    // remain.
    EXPECT_EQ(form.btnRetryLook.Enabled(), !yes);
    form.Hide();
  }
}

TEST_F(OutboxViewTest, AnOutboxThatCannotBeReadShowsWhy) {
  // The folder cannot be made: a file stands where its parent should be.
  std::filesystem::create_directories(folder_);
  std::ofstream(folder_ + "/file") << "x";
  // The workstation folder now lies beneath a regular file. It is still inside folder_, so
  // TearDown removes it with the rest.
  SetWorkstationOutboxFolder(folder_ + "/file/outbox");
  TfrmKeltoOutbox form;
  EXPECT_TRUE(form.lblReadError.Visible());
  EXPECT_NE(form.lblReadError.Caption().find("cannot be read"), std::string::npos)
      << form.lblReadError.Caption();
  EXPECT_NE(form.lblReadError.Caption().find(folder_ + "/file/outbox"), std::string::npos);
  // The lists stay empty when the read fails, and with no row to act on Retry is off.
  EXPECT_EQ(form.grdWaiting.Rows(), Rows{});
  EXPECT_FALSE(form.btnRetry.Enabled());
}

// Retry acts on the selected row's entry only, which waits again; the refused list shrinks.
TEST_F(OutboxViewTest, RetrySendsTheSelectedRefusedEntryAgain) {
  // Both entries are refused, so the test can tell the selected one from the first.
  const auto entries = Prepare({Entry("Offers purchase of Paper Towels", "5100000001"),
                                Entry("2 Frequent Buyer purchase(s) of Dog Food", "5100000002")},
                               2);
  test::CapturedLog log;
  TfrmKeltoOutbox form;
  form.Show();
  // Picks the second row, because the first is selected by default and would not prove that Retry
  // follows the selection.
  ASSERT_TRUE(form.grdRefused.DoPick(1));
  ASSERT_TRUE(form.btnRetry.DoClick());

  const TOutboxContents journal = Journal();
  ASSERT_EQ(journal.Waiting.size(), 1u);
  // entries[1] was picked and waits again, while entries[0] stays refused. The IDs are compared
  // because they tell the entries apart whatever the row order.
  EXPECT_EQ(journal.Waiting[0].ID, entries[1].ID);
  ASSERT_EQ(journal.Refused.size(), 1u);
  EXPECT_EQ(journal.Refused[0].ID, entries[0].ID);
  EXPECT_EQ(form.lblWaiting.Caption(), "Waiting to be sent: 1");
  EXPECT_EQ(form.grdRefused.Rows().size(), 1u);
  // The picked row 1 is gone and one row is left, so the selection must fall back to row 0 and not
  // point past the end.
  EXPECT_EQ(form.grdRefused.ItemIndex(), 0);
  EXPECT_TRUE(Logged(log,
                     "Outbox: the administrator sent \"2 Frequent Buyer purchase(s) of Dog Food\" "
                     "of receipt 5100000002, store 002"));
  form.Hide();
}

// The question names the entry; only Yes drops it, and only then is the discard logged.
TEST_F(OutboxViewTest, DiscardAsksNamingTheEntryAndOnlyYesDropsIt) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    // Each answer starts from a new folder, so the Yes pass finds one refused entry and not also
    // the one that No kept.
    std::filesystem::remove_all(folder_);
    Prepare({Entry("Offers purchase of Paper Towels", "5100000001")}, 1);
    test::CapturedLog log;
    TfrmKeltoOutbox form;
    form.Show();
    std::string asked;
    ui::Automation().AnswerNextModal([&](ui::UiAutomation& automation, ui::WindowId window) {
      // The question is read before it is answered, since the answer closes the window.
      asked = automation.Snapshot(window)->Find("lblMessage")->caption;
      ui::AnswerWithButton(yes ? "Yes" : "No")(automation, window);
    });
    ASSERT_TRUE(form.btnDiscard.DoClick());
    EXPECT_EQ(asked,
              "Discard \"Offers purchase of Paper Towels\" of receipt 5100000001, store 002, saved "
              "2027-01-01 10:15:00? Kelto Loyalty will never receive it.");
    // Checks the journal as well as the grid below, so a row that merely vanished from the window
    // would not pass as a discard.
    EXPECT_EQ(Journal().Refused.size(), yes ? 0u : 1u);
    EXPECT_EQ(form.grdRefused.Rows().size(), yes ? 0u : 1u);
    // Compared with yes itself, so the No pass also proves that nothing was logged.
    EXPECT_EQ(Logged(log,
                     "Outbox: the administrator discarded \"Offers purchase of Paper Towels\" "
                     "of receipt 5100000001, store 002"),
              yes);
    form.Hide();
  }
}

// What the sender settled meanwhile is gone from the window at the next Refresh.
TEST_F(OutboxViewTest, RefreshShowsTheOutboxAsItIsNow) {
  const auto entries = Prepare({Entry("Points for a receipt total of 12.99", "5100000001")});
  TfrmKeltoOutbox form;
  form.Show();
  EXPECT_EQ(form.grdWaiting.Rows().size(), 1u);
  // Settles the entry through a separate TOutbox, as the sender would, without the form being
  // told. The form goes on showing its earlier reading until the Refresh click reads the journal
  // again.
  TOutbox(folder_).MarkSettled(entries[0].ID);
  ASSERT_TRUE(form.btnRefresh.DoClick());
  EXPECT_EQ(form.lblWaiting.Caption(), "Waiting to be sent: 0");
  EXPECT_EQ(form.grdWaiting.Rows(), Rows{});
  form.Hide();
}

}  // namespace
}  // namespace kl
