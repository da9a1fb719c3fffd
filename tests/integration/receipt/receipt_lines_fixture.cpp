/*
 * Puts a receipt manager, a simulated host receipt and the add-items engine on the same set of
 * line items, so a test can change a line as the host does and compare the outcome. LiveReceipt
 * gets a customer loaded, the line helpers write through the adapter or straight to the host's
 * items, AddItemsAndPost runs the engine around the post, and Lines reads the result from the
 * host's own records. The engine is handed the manager as a raw pointer, so SetUp and NewReceipt
 * both initialize it again once the manager and adapter are in place.
 */
#include "receipt_lines_fixture.h"

#include <cmath>

#include "platform/ui/automation.h"

namespace kl::receipt_it {

bool HostLine::operator==(const HostLine& o) const {
  // Prices match within 0.00005 because computed ones such as 12.99 - 1.50 need not equal a
  // literal bit for bit; a difference of 0.0001 still counts.
  return item_sid == o.item_sid && qty == o.qty && std::fabs(price - o.price) < 0.00005 &&
         reason == o.reason;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in HostLine's namespace.
void PrintTo(const HostLine& line, std::ostream* os) {
  *os << "{" << line.item_sid << " x" << line.qty << " @" << line.price << " reason '"
      << line.reason << "'}";
}

HostLine Purchase(const DemoItem& item, std::int64_t qty) {
  return {item.sid, qty, item.price, ""};
}
HostLine FreeGood(const DemoItem& item) { return {item.sid, 1, 0, kLoyaltyReason}; }
// The rebate lowers the unit price: towels at 6.99 with a rebate of 1.50 are expected at 5.49.
HostLine Rebate(const DemoItem& item, double rebate) {
  return {item.sid, 1, item.price - rebate, kLoyaltyReason};
}

void ReceiptLinesTest::SetUp() {
  ReceiptMngrSimTest::SetUp();
  receipt = host.NewReceipt();
  adapter = host.Client(receipt->ItemsPtr());
  engine.Initialize(adapter, &claims, mngr.get(), &comm);
}

void ReceiptLinesTest::NewReceipt() {
  Reset();
  // This destroys the manager the engine still points to, so the engine must not be used again
  // until Initialize below.
  mngr = std::make_unique<TKeltoLoyaltyReceiptMngr>();
  receipt = host.NewReceipt();
  adapter = host.Client(receipt->ItemsPtr());
  claims.Clear();
  engine.Initialize(adapter, &claims, mngr.get(), &comm);
}

void ReceiptLinesTest::TearDown() {
  ui::Automation().SetModalResponder(nullptr);
  ReceiptMngrSimTest::TearDown();
}

TKeltoLoyaltySettings ReceiptLinesTest::LineSettings() {
  TKeltoLoyaltySettings s = AllPrograms();
  // Replaces the "KLR" of AllPrograms with the id that FreeGood and Rebate expect on loyalty
  // lines.
  s.RProDiscountReasonID = kLoyaltyReason;
  return s;
}

void ReceiptLinesTest::LiveReceipt(std::int64_t customer, const TKeltoLoyaltySettings& s) {
  StartReceipt(s);
  AssignCustomer(customer);
  // A fatal assertion leaves only this helper; the calling test runs on unless it checks for the
  // failure itself.
  ASSERT_TRUE(mngr->IsLive());
}

// Leaves the line unposted, so that AddItemsAndPost can run the engine before the host's post.
void ReceiptLinesTest::InsertLine(const DemoItem& item, std::int64_t qty) {
  adapter->BOInsert(0);
  adapter->BOSetAttributeValueByName(0, "Item_Sid", Variant(item.sid));
  adapter->BOSetAttributeValueByName(0, "Qty", Variant(qty));
}

void ReceiptLinesTest::CommittedLine(const DemoItem& item, std::int64_t qty) {
  InsertLine(item, qty);
  adapter->BOPost(0);
}

void ReceiptLinesTest::EditQty(std::int64_t qty) {
  adapter->BOEdit(0);
  adapter->BOSetAttributeValueByName(0, "Qty", Variant(qty));
}

void ReceiptLinesTest::HostRemovesLine(size_t index) {
  receipt->Items().MoveTo(index);
  receipt->Items().Delete();
}

void ReceiptLinesTest::HostReprices(size_t index, double price) {
  hostsim::ReceiptItems& items = receipt->Items();
  items.MoveTo(index);
  items.Edit();
  items.Set("Price", hostsim::Value(price));
  items.Post();
}

ReceiptLinesTest::Outcome ReceiptLinesTest::AddItemsAndPost(const DemoItem& item, int increase,
                                                            int previous, TClaimOrReject verdict) {
  Outcome o;
  o.add_items = engine.AddItems(0, item.sid, item.upc, increase, previous, verdict);
  // The post separates the two engine calls and happens even when AddItems answered false, so the
  // two flags in the outcome are independent.
  adapter->BOPost(0);
  o.add_remaining = engine.AddRemainingItems(0);
  return o;
}

std::vector<HostLine> ReceiptLinesTest::Lines() const {
  std::vector<HostLine> lines;
  for (const hostsim::Record& r : receipt->Items().Lines()) {
    // A field the record lacks reads as a default Value, so a line without a discount reason can
    // still be listed.
    auto get = [&r](const char* name) {
      const auto it = r.values.find(name);
      return it == r.values.end() ? hostsim::Value() : it->second;
    };
    lines.push_back({hostsim::ToText(get("Item_Sid")), hostsim::ToInt(get("Qty")),
                     hostsim::ToDouble(get("Price")), hostsim::ToText(get("Discount Reason Id"))});
  }
  return lines;
}

std::vector<std::string> ReceiptLinesTest::Logged(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const auto& [text, level] : log.lines) {
    if (level == logNORMAL && text.compare(0, prefix.size(), prefix) == 0) found.push_back(text);
  }
  return found;
}

}  // namespace kl::receipt_it
