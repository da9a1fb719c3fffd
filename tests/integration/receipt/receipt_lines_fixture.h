// A live receipt with lines: the receipt manager against loyalty-sim and host-sim's receipt, whose
// items the module reaches through host-sim's adapter as the item-update plug-in does (handle 0
// is the receipt's items). Lines are read back from host-sim's business objects.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "plugins/receipt_add_items.h"
#include "receipt/claimed_rewards.h"
#include "receipt/receipt_comm.h"
#include "receipt_mngr_fixture.h"
#include "test_host.h"

namespace kl::receipt_it {

// The demo host's loyalty discount reason of subsidiary 1.
inline constexpr char kLoyaltyReason[] = "101";

// Demo inventory of subsidiary 1: host item id, formatted UPC and price.
struct DemoItem {
  const char* sid;
  const char* upc;
  double price;
};
inline constexpr DemoItem kDogFoodItem{"11001", kDogFood, 12.99};      // FB1 item and reward
inline constexpr DemoItem kChewsItem{"11004", "0725272730706", 4.49};  // FB2: contact data
inline constexpr DemoItem kTowelsItem{"11005", kPaperTowels, 6.99};    // OF-REB: 1.50 rebate

// One receipt line as the host holds it.
struct HostLine {
  std::string item_sid;
  std::int64_t qty = 0;
  double price = 0;
  std::string reason;  // discount reason id, empty for none

  bool operator==(const HostLine& o) const;
};
void PrintTo(const HostLine& line, std::ostream* os);

// An ordinary purchase line and a loyalty line of a demo item.
HostLine Purchase(const DemoItem& item, std::int64_t qty);
HostLine FreeGood(const DemoItem& item);
HostLine Rebate(const DemoItem& item, double rebate);

class ReceiptLinesTest : public ReceiptMngrSimTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Every program, the UPC format of the demo, and the host's loyalty discount reason.
  static TKeltoLoyaltySettings LineSettings();
  // A new receipt whose customer is loaded from the service.
  void LiveReceipt(std::int64_t customer, const TKeltoLoyaltySettings& s = LineSettings());
  // For a table's next case: the service back to its fixture, an empty host receipt, an empty
  // claimed-reward list and the engine on them.
  void NewReceipt();

  // The host's side: a line being inserted, a committed line, a committed line being edited.
  void InsertLine(const DemoItem& item, std::int64_t qty);
  void CommittedLine(const DemoItem& item, std::int64_t qty);
  void EditQty(std::int64_t qty);
  // What the host does behind the module's back, on its own receipt items.
  void HostRemovesLine(size_t index);
  void HostReprices(size_t index, double price);

  // The item-update plug-in's two calls around the host's post of the line being changed.
  struct Outcome {
    bool add_items = false;
    bool add_remaining = false;
  };
  Outcome AddItemsAndPost(const DemoItem& item, int increase, int previous, TClaimOrReject verdict);

  std::vector<HostLine> Lines() const;
  int Punches() { return InService(kBob).punches; }
  int OfferUnits() { return InService(kBob).offer_units; }
  // Log lines at the normal level that start with the prefix.
  std::vector<std::string> Logged(const std::string& prefix) const;

  CapturedLog log;
  hostsim::test::TestHost host;
  std::shared_ptr<hostsim::Receipt> receipt;
  std::shared_ptr<THostAdapter> adapter;
  TKeltoLoyaltyReceiptComm comm;
  TClaimedRewardIDs claims;
  TKeltoLoyaltyReceiptAddItems engine;
};

}  // namespace kl::receipt_it
