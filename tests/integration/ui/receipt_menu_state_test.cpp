// The receipt menu's plain words on the service and the outbox: what the cashier reads for each
// state of the store's service and of the workstation's outbox, with the window sized to show
// it, and when the menu looks again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/api_settings.h"
#include "api/service_reachability.h"
#include "foundation/kelto_data_store.h"
#include "foundation/outbox.h"
#include "host_sim/test_host.h"
#include "platform/ui/automation.h"
#include "receipt/receipt_comm.h"
#include "receipt_mngr_fixture.h"
#include "ui/receipt_menu.h"

namespace kl {
namespace {

using ui::Automation;
using ui::ControlSnapshot;
using ui::WindowId;
using ui::WindowSnapshot;

constexpr char kNotReachable[] = "Kelto Loyalty is not reachable";

class MenuServiceStateTest : public receipt_it::ReceiptMngrSimTest {
 protected:
  void SetUp() override {
    ReceiptMngrSimTest::SetUp();
    registry_ = std::filesystem::temp_directory_path() /
                ("kl-menu-state-registry-" + std::to_string(::getpid()) + ".json");
    std::filesystem::remove(registry_);
    setenv("KL_REGISTRY_FILE", registry_.c_str(), 1);
    // The check that would find the simulator answering stays far off while a test reads the
    // menu; each test says itself when the service answers again.
    TServiceReachability::Instance().SetTimes({std::chrono::seconds(60), std::chrono::seconds(60)});
    settings_ = AllPrograms();
    StartReceipt(settings_);
    adapter_ = host_.Client(host_.NewReceipt());
    TKeltoDataStore(adapter_, "001").Save(settings_);
    menu_ = std::make_unique<TfrmKeltoReceiptMenu>();
    menu_->SetReceiptMngr(mngr.get());
    menu_->SetReceiptComm(&comm_);
    menu_->SetReceiptAdapter(adapter_);
    ASSERT_TRUE(menu_->Initialized());
    menu_->Show();
  }
  void TearDown() override {
    menu_.reset();
    Automation().ProcessPosted();
    TServiceReachability::Instance().SetTimes(
        {std::chrono::milliseconds(100), std::chrono::milliseconds(400)});
    ForgetOutages();
    unsetenv("KL_REGISTRY_FILE");
    std::filesystem::remove(registry_);
    ReceiptMngrSimTest::TearDown();
  }

  void SetUnreachable(bool unreachable) {
    if (unreachable) {
      TServiceReachability::Instance().ReportUnreachable(APISettingsFrom(settings_),
                                                         "test: the network is down");
    } else {
      TServiceReachability::Instance().ReportAnswered(settings_.APIBaseURL());
    }
  }
  // The outbox holds `waiting` entries and one refused entry, which waits for the administrator,
  // not for the service. Store 002 is never opened here: the sender leaves them where they are.
  void FillOutbox(int waiting) {
    std::filesystem::remove(WorkstationOutbox().JournalPath());
    std::vector<TOutboxEntry> entries(static_cast<size_t>(waiting) + 1);
    for (TOutboxEntry& e : entries) {
      e.Store = "002";
      e.BaseURL = settings_.APIBaseURL();
      e.ReceiptSID = "5100000099";
      e.Description = "Points for a receipt total of 12.99";
    }
    TOutbox outbox(WorkstationOutbox().Folder());
    ASSERT_EQ(outbox.Add(entries), 0);
    ASSERT_EQ(outbox.MarkRefused(entries.back().ID, "Program No Longer Available"), 0);
  }

  WindowId MenuId() {
    for (const WindowSnapshot& w : Automation().OpenWindows()) {
      if (w.name == "frmKeltoReceiptMenu") return w.id;
    }
    ADD_FAILURE() << "the receipt menu is not open";
    return 0;
  }
  WindowSnapshot Shot() { return Automation().Snapshot(MenuId()).value_or(WindowSnapshot{}); }
  static ControlSnapshot Control(const WindowSnapshot& shot, const std::string& name) {
    const ControlSnapshot* c = shot.Find(name);
    EXPECT_NE(c, nullptr) << name;
    return c != nullptr ? *c : ControlSnapshot{};
  }
  // What the cashier reads below the buttons: each label's caption while it shows, else "".
  std::pair<std::string, std::string> Shown() {
    const WindowSnapshot shot = Shot();
    const ControlSnapshot state = Control(shot, "lblServiceState");
    const ControlSnapshot waiting = Control(shot, "lblOutboxWaiting");
    return {state.visible ? state.caption : "", waiting.visible ? waiting.caption : ""};
  }
  // Every showing control lies inside the window, standing upright and lying flat.
  void ExpectEverythingFits() {
    for (int turn = 0; turn < 2; ++turn) {
      const WindowSnapshot shot = Shot();
      for (const ControlSnapshot& c : shot.controls) {
        if (!c.visible || c.name == "pnlFlowBtns") continue;
        EXPECT_LE(c.bounds.Right(), shot.client.width) << c.name << " turn " << turn;
        EXPECT_LE(c.bounds.Bottom(), shot.client.height) << c.name << " turn " << turn;
      }
      ASSERT_TRUE(Automation().Click(MenuId(), "btnResize"));
    }
  }

  hostsim::test::TestHost host_;
  std::shared_ptr<THostAdapter> adapter_;
  TKeltoLoyaltySettings settings_;
  TKeltoLoyaltyReceiptComm comm_;
  std::unique_ptr<TfrmKeltoReceiptMenu> menu_;
  std::filesystem::path registry_;
};

// The menu's timer looks again: each state in turn, from any other, is what the cashier reads,
// and the window takes room for the words only while there are any.
TEST_F(MenuServiceStateTest, TheCashierReadsTheServiceAndOutboxStateInPlainWords) {
  struct Case {
    bool unreachable;
    int waiting;
    std::string state;
    std::string count;
  };
  const int plain_height = Shot().bounds.height;
  for (const Case& c :
       {Case{false, 2, "", "2 waiting to be sent"}, Case{true, 0, kNotReachable, ""},
        Case{true, 3, kNotReachable, "3 waiting to be sent"},
        Case{false, 1, "", "1 waiting to be sent"},
        Case{true, 1, kNotReachable, "1 waiting to be sent"}, Case{false, 0, "", ""}}) {
    SCOPED_TRACE(testing::Message() << c.unreachable << " " << c.waiting);
    SetUnreachable(c.unreachable);
    FillOutbox(c.waiting);
    ASSERT_TRUE(Automation().FireTimer(MenuId(), "tmrServiceState"));
    EXPECT_EQ(Shown(), std::make_pair(c.state, c.count));
    const bool words = !c.state.empty() || !c.count.empty();
    EXPECT_EQ(Shot().bounds.height > plain_height, words);
    ExpectEverythingFits();
  }
  EXPECT_EQ(Shot().bounds.height, plain_height);
}

// A receipt event refreshes the words at once, without waiting for the timer.
TEST_F(MenuServiceStateTest, AReceiptEventRefreshesTheStateAtOnce) {
  SetUnreachable(true);
  FillOutbox(2);
  TKeltoStatus status;
  comm_.DoOnCustomerInfoChange(nullptr, status);
  EXPECT_EQ(Shown(),
            std::make_pair(std::string(kNotReachable), std::string("2 waiting to be sent")));
}

// A hidden menu leaves the outbox alone; it shows the state as it is when it shows again.
TEST_F(MenuServiceStateTest, AHiddenMenuTakesUpTheStateWhenItShows) {
  ASSERT_TRUE(menu_->tmrServiceState.Enabled());
  menu_->Hide();
  SetUnreachable(true);
  FillOutbox(1);
  menu_->tmrServiceState.Fire();
  EXPECT_FALSE(menu_->lblServiceState.Visible());
  menu_->Show();
  EXPECT_EQ(Shown(),
            std::make_pair(std::string(kNotReachable), std::string("1 waiting to be sent")));
}

}  // namespace
}  // namespace kl
