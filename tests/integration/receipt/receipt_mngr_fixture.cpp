/*
 * Puts one receipt manager in front of the simulator and tallies what the service recorded for a
 * receipt. A test starts a receipt first, then assigns a customer, which also loads it from the
 * service. Starting a receipt replaces receipt_sid, and the tally filters by that id, so its
 * punches and offer units are those of the latest receipt, whoever the customer was. Rewards and
 * points are picked by customer instead and span receipts.
 */
#include "receipt_mngr_fixture.h"

#include <algorithm>

namespace kl::receipt_it {

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The -1 default lets an entry without a customer_id be passed over instead of throwing.
std::string KeltoCustomerOf(const Json& state, std::int64_t customer_id) {
  for (const Json& c : state["customers"]) {
    if (c.value("customer_id", std::int64_t{-1}) == customer_id) {
      return c["kelto_customer_id"].get<std::string>();
    }
  }
  return std::string();
}

}  // namespace

void ReceiptMngrSimTest::SetUp() {
  ReceiptSimTest::SetUp();
  CreateKeltoStoreMngrList();
  mngr = std::make_unique<TKeltoLoyaltyReceiptMngr>();
}

void ReceiptMngrSimTest::TearDown() {
  // The manager goes before the store list it was created after.
  mngr.reset();
  FreeKeltoStoreMngrList();
}

TKeltoLoyaltySettings ReceiptMngrSimTest::AllPrograms() {
  TKeltoLoyaltySettings s = StoreSettings();
  s.PointsEnabled = true;
  s.RProDiscountReasonID = "KLR";
  return s;
}

TKeltoLoyaltyRetailProCustomer ReceiptMngrSimTest::HostCustomer(std::int64_t id) {
  TKeltoLoyaltyRetailProCustomer c;
  c.ID = id;
  c.SID = std::to_string(id);
  c.FirstName = id == kAlice ? "Alice" : "Bob";
  c.LastName = id == kAlice ? "Anders" : "Brown";
  return c;
}

void ReceiptMngrSimTest::StartReceipt(const TKeltoLoyaltySettings& settings) {
  // The counter belongs to the fixture object, which gtest builds anew per test, so a test's first
  // receipt is 51000001.
  receipt_sid = "5100000" + std::to_string(++receipts_);
  mngr->InitReceipt("001", receipt_sid, settings);
  // As a receipt some time after the store's first finds it: what the store reads in the
  // background is there.
  if (mngr->StoreMngr() != nullptr) mngr->StoreMngr()->WaitForBackgroundLoad();
}

void ReceiptMngrSimTest::AssignCustomer(std::int64_t id) {
  mngr->InitRPCustomer(HostCustomer(id));
  const auto result = mngr->LoadCustomerFromKelto();
  // A failed ASSERT leaves only this helper; the calling test carries on.
  ASSERT_EQ(result.Status, TKeltoLoyaltyReceiptMngr::lcfas_Success) << result.ErrorMsg;
}

ReceiptInService ReceiptMngrSimTest::InService(std::int64_t customer_id) {
  const Json state = Control("GET", "/state");
  // The closing dash keeps receipt 51000001 from also matching 510000010.
  const std::string prefix = "001-" + receipt_sid + "-";
  const std::string kelto_customer = KeltoCustomerOf(state, customer_id);
  ReceiptInService in;
  std::map<std::string, int> per_transaction;
  for (const Json& p : state["punches"]) {
    const std::string id = p["transaction_id"].get<std::string>();
    if (StartsWith(id, prefix)) ++per_transaction[id];
  }
  // Transactions with 3 and 1 punches give 4 in total and 3 as the most on one.
  for (const auto& [id, count] : per_transaction) {
    in.punches += count;
    in.most_punches_on_one_transaction = std::max(in.most_punches_on_one_transaction, count);
  }
  for (const Json& u : state["offer_units"]) {
    if (StartsWith(u["transaction_id"].get<std::string>(), prefix)) ++in.offer_units;
  }
  for (const Json& r : state["rewards"]) {
    if (r["kelto_customer_id"] == kelto_customer && r["redeemed"].get<bool>()) {
      ++in.redeemed_rewards;
    }
  }
  for (const Json& c : state["customers"]) {
    if (c["kelto_customer_id"] == kelto_customer) in.points_balance = c["points_balance"];
  }
  for (const Json& t : state["points_transactions"]) {
    if (t["kelto_customer_id"] == kelto_customer) ++in.points_transactions;
  }
  return in;
}

}  // namespace kl::receipt_it
