// Claims whose reward lines the host removed behind the module's back: the receipt's claims
// come from the add-items engine on a live receipt, the host then deletes or reprices lines on
// its own receipt, and the list reports per UPC what has no line left.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "plugins/missing_claims.h"
#include "receipt_lines_fixture.h"

namespace kl::receipt_it {

namespace {

using TSlot = TKeltoReceiptRewardSlot;

// One entry of the list, compared and printed for the tables below.
struct Entry {
  std::string upc;
  bool free_good = false;
  int count = 0;
  double amount = 0;
  bool operator==(const Entry& o) const {
    return upc == o.upc && free_good == o.free_good && count == o.count &&
           RebateAmountsMatch(amount, o.amount);
  }
};
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.upc << (e.free_good ? " free good" : " rebate") << " x" << e.count << " @"
      << e.amount << "}";
}

class MissingClaimsTest : public ReceiptLinesTest {
 public:
  // For the case tables' steps.
  using ReceiptLinesTest::claims;
  using ReceiptLinesTest::HostRemovesLine;
  using ReceiptLinesTest::HostReprices;

  // Two Frequent Buyer free goods of dog food and a purchase: lines FG, FG, purchase.
  void TwoDogFoodFreeGoods() {
    LiveReceipt(kBob);
    ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 13));
    InsertLine(kDogFoodItem, 3);
    AddItemsAndPost(kDogFoodItem, 3, 0, TSlot::corClaim);
    ASSERT_EQ(claims.Count(), 2);
  }
  // An Offers rebate of 1.50 claimed for three units of paper towels: three rebate lines.
  void ThreeTowelRebates() {
    LiveReceipt(kBob);
    InsertLine(kTowelsItem, 3);
    AddItemsAndPost(kTowelsItem, 3, 0, TSlot::corClaim);
    ASSERT_EQ(Lines().size(), 3u);
  }

 protected:
  std::vector<Entry> Missing() {
    list.Populate(adapter.get(), 0, TFormatSettings::System(), *mngr, claims);
    std::vector<Entry> found;
    for (int i = 0; i < list.Count(); ++i) {
      found.push_back({list[i].UPC, list[i].IsFreeGood, list[i].Count, list[i].RebateAmount});
    }
    return found;
  }

  TMissingClaimsList list;
};

Entry FreeGoodsOf(const char* upc, int count) { return {upc, true, count, 0}; }
Entry RebatesOf(const char* upc, int count, double amount) { return {upc, false, count, amount}; }

TEST_F(MissingClaimsTest, ClaimsWithoutTheirLinesAreCountedPerUPC) {
  struct Case {
    const char* name;
    std::function<void(MissingClaimsTest&)> receipt;
    std::function<void(MissingClaimsTest&)> host_change;
    std::vector<Entry> missing;
  };
  const Case cases[] = {
      {"every line in place",
       &MissingClaimsTest::TwoDogFoodFreeGoods,
       [](MissingClaimsTest&) {},
       {}},
      // One free-good line answers for one claim only.
      {"one of two free goods deleted",
       &MissingClaimsTest::TwoDogFoodFreeGoods,
       [](MissingClaimsTest& t) { t.HostRemovesLine(1); },
       {FreeGoodsOf(kDogFood, 1)}},
      {"both free goods deleted",
       &MissingClaimsTest::TwoDogFoodFreeGoods,
       [](MissingClaimsTest& t) {
         t.HostRemovesLine(1);
         t.HostRemovesLine(0);
       },
       {FreeGoodsOf(kDogFood, 2)}},
      // A free good repriced is no free good any more.
      {"a free good repriced",
       &MissingClaimsTest::TwoDogFoodFreeGoods,
       [](MissingClaimsTest& t) { t.HostReprices(0, 1.00); },
       {FreeGoodsOf(kDogFood, 1)}},
      {"every rebate line in place",
       &MissingClaimsTest::ThreeTowelRebates,
       [](MissingClaimsTest&) {},
       {}},
      // A smaller discount does not cover the rebate.
      {"one rebate line's discount cut to 1.00",
       &MissingClaimsTest::ThreeTowelRebates,
       [](MissingClaimsTest& t) { t.HostReprices(2, kTowelsItem.price - 1.00); },
       {RebatesOf(kPaperTowels, 1, 1.50)}},
      // A larger discount still covers it.
      {"one rebate line's discount raised to 2.00",
       &MissingClaimsTest::ThreeTowelRebates,
       [](MissingClaimsTest& t) { t.HostReprices(0, kTowelsItem.price - 2.00); },
       {}},
      {"two rebate lines deleted",
       &MissingClaimsTest::ThreeTowelRebates,
       [](MissingClaimsTest& t) {
         t.HostRemovesLine(0);
         t.HostRemovesLine(0);
       },
       {RebatesOf(kPaperTowels, 2, 1.50)}},
      // Points claims have lines of their own kind and are not compared.
      {"a points claim without a line",
       &MissingClaimsTest::TwoDogFoodFreeGoods,
       [](MissingClaimsTest& t) {
         t.claims.AddFrom("PR-MUG", kGiftMug, lp_Points, rk_FreeGood, 0, 0);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewReceipt();
    c.receipt(*this);
    c.host_change(*this);
    hostsim::ReceiptItems& items = receipt->Items();
    items.MoveTo(0);  // the cashier's line, away from where a walk ends
    const size_t position = items.Position();

    EXPECT_EQ(Missing(), c.missing);
    EXPECT_EQ(items.Position(), position);
    EXPECT_EQ(items.ControlsDisabled(), 0);
  }
}

// A reward claimed while its line could not be inserted (the item line was not browsing) is
// reported once the receipt is browsed.
TEST_F(MissingClaimsTest, ARewardLineNotInsertedIsReported) {
  LiveReceipt(kBob);
  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 13));
  InsertLine(kDogFoodItem, 2);
  ASSERT_TRUE(engine.AddItems(0, kDogFoodItem.sid, kDogFood, 2, 0, TSlot::corClaim));
  EXPECT_TRUE(engine.AddRemainingItems(0));  // still inserting: nothing is added
  adapter->BOPost(0);

  EXPECT_EQ(Lines(), (std::vector<HostLine>{FreeGood(kDogFoodItem)}));
  EXPECT_EQ(claims.Count(), 2);
  EXPECT_EQ(Missing(), (std::vector<Entry>{FreeGoodsOf(kDogFood, 1)}));
}

TEST_F(MissingClaimsTest, NothingIsComparedWithoutClaimsOrWhileALineIsChanged) {
  TwoDogFoodFreeGoods();
  HostRemovesLine(0);

  // Without claims the receipt is not even looked at: a handle the host does not know is fine.
  TClaimedRewardIDs none;
  list.Populate(adapter.get(), 999, TFormatSettings::System(), *mngr, none);
  EXPECT_EQ(list.Count(), 0);

  EXPECT_EQ(Missing().size(), 1u);
  adapter->BOEdit(0);
  EXPECT_EQ(Missing().size(), 0u);  // a list left from before is emptied
  adapter->BOCancel(0);
}

}  // namespace
}  // namespace kl::receipt_it
