// The outbox's sender on its background sequence, against loyalty-sim.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "api/api_settings.h"
#include "foundation/outbox.h"
#include "receipt/outbox_sender.h"
#include "receipt_sim_fixture.h"
#include "support/captured_log.h"

namespace kl::receipt_it {
namespace {

using namespace std::chrono_literals;

class OutboxSenderTest : public ReceiptSimTest {
 protected:
  // A punch kept for store 001, as a save in an outage keeps it.
  static TOutboxEntry KeptPunch(const std::string& pos_transaction_id) {
    TOutboxEntry entry;
    entry.Kind = TOutboxKind::FreqBuyerPurchase;
    entry.Store = "001";
    entry.BaseURL = APISettingsFrom(StoreSettings()).APIBaseURL;
    entry.CustomerID = 1002;
    entry.Description = "1 x Acme Dog Food 15lb";
    entry.POSTransID = pos_transaction_id;
    entry.ItemCode = "012345678912";
    entry.Qty = 1;
    return entry;
  }

  // Until the waiting entry has been attempted `times` times; false when time ran out.
  static bool WaitForAttempts(int times) {
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
      const TOutboxContents contents = WorkstationOutbox().Read();
      if (!contents.Waiting.empty() && contents.Waiting.front().Attempts >= times) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
};

// Settings that cannot sign in (the password of another workstation's settings key reads
// empty) make the send raise where the request is prepared. The till lives: the failure is
// logged with the entry, tried again, and the entry goes out once the store can sign in.
TEST_F(OutboxSenderTest, ASendThatRaisesIsLoggedAndTriedAgainAndTheHostLives) {
  test::CapturedLog log;
  std::vector<TOutboxEntry> entries{KeptPunch("throw-1")};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  TOutboxSender::Instance().KnowStore("001", StoreSettings("store001", ""));
  ASSERT_TRUE(WaitForAttempts(2)) << "the send was not tried again";
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(RequestsOf("addTransaction"), 0);
  EXPECT_TRUE(std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
    return line.find("could not send") != std::string::npos &&
           line.find("Invalid or missing API Connection settings") != std::string::npos;
  }));

  TOutboxSender::Instance().KnowStore("001", StoreSettings());
  EXPECT_TRUE(WaitForOutbox());
  // The sender logs what it sent: it stops before the test's log goes.
  TOutboxSender::Instance().Stop(std::chrono::steady_clock::now() + 1s);
  EXPECT_EQ(RequestsOf("addTransaction"), 1);
  EXPECT_EQ(PunchesOn("throw-1").size(), 1u);
}

}  // namespace
}  // namespace kl::receipt_it
