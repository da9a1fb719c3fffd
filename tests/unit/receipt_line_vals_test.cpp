// What a receipt line is to the loyalty engine, read from a host that answers the line's
// attributes as the host does (texts, numbers, unset values).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "plugins/receipt_line_vals.h"
#include "receipt/receipt_mngr.h"
#include "support/captured_log.h"
#include "support/test_adapter.h"

namespace kl {
namespace {

constexpr char kLoyaltyReason[] = "KLR1";
constexpr char kPointsItem[] = "9000001";

class ReceiptLineTest : public ::testing::Test {
 protected:
  // Runs before each test and gives the manager its settings before a line is read, because the
  // loyalty reason and the points item that lines are judged by come from there.
  void SetUp() override {
    TKeltoLoyaltySettings settings;
    settings.RProDiscountReasonID = kLoyaltyReason;
    settings.PointsItemSID = kPointsItem;
    // The host answers with an 11-digit code. Padded with zeros to 13 digits, "12345678905"
    // becomes "0012345678905", the form the tests expect and search for.
    settings.RProItemUPCLength = 13;
    settings.RProItemUPCPrependZeros = true;
    mngr.InitReceipt("LINES", "1", settings);
    // The answer to a query is an array of rows, each itself an array of columns; this one has a
    // single row with a single column.
    Variant row = Variant::FromArray(MakeVariantArray({Variant("12345678905")}), VT_VARIANT);
    dispatch->sql_rows = Variant::FromArray(MakeVariantArray({row}), VT_VARIANT);
  }
  // The body of a destructor runs before the members are destroyed, so the fixture gives up its
  // reference to the host object while the adapter still exists.
  ~ReceiptLineTest() override { dispatch->Release(); }

  // A line with these attribute values; an attribute left out is unset.
  void Line(std::map<std::string, Variant> values) { dispatch->attributes = std::move(values); }

  // Each call loads into a new object, so nothing is carried over from an earlier line. The
  // invariant format keeps the reading of decimals independent of the machine's regional settings.
  TReceiptLineVals Loaded() {
    TReceiptLineVals vals;
    vals.Load(adapter.get(), 1, mngr, TFormatSettings::Invariant());
    return vals;
  }

  // Has to be declared before the adapter: members are initialized in the order of declaration,
  // and the adapter is built from this pointer.
  test::TestAdapter* dispatch = new test::TestAdapter();
  std::unique_ptr<THostAdapter> adapter = MakeDispatchHostAdapter(dispatch);
  TKeltoLoyaltyReceiptMngr mngr;
};

// The reason decides the type: the loyalty reason, in any letter case, makes a loyalty discount,
// another reason a different discount, and none a purchase. Price, quantity and item then settle
// the finer flags.
TEST_F(ReceiptLineTest, LinesAreClassifiedByReasonQuantityPriceAndItem) {
  struct Case {
    const char* name;
    const char* item;
    Variant qty;
    Variant price;
    const char* reason;
    // Text that is not a whole number loads as 0 without an exception, as "1.00" and "two" show. A
    // loaded 0 therefore need not mean that the line has a quantity of 0.
    int32_t want_qty;
    TReceiptLineType type;
    bool kelto, free_good, non_kelto, point_discount, point_item, purchase;
  } const cases[] = {
      {"a purchase", "100", Variant("2"), Variant(9.99), "", 2, rlt_Purchase, false, false, true,
       false, false, true},
      {"a free good within a hundredth of a cent of 0", "100", Variant("1"), Variant(0.00005),
       kLoyaltyReason, 1, rlt_KeltoDiscount, true, true, false, false, false, false},
      {"not free at 0.0002", "100", Variant("1"), Variant(0.0002), kLoyaltyReason, 1,
       rlt_KeltoDiscount, true, false, false, false, false, false},
      {"a quantity with decimals is no free good and loads as 0", "100", Variant("1.00"),
       Variant(0.0), kLoyaltyReason, 0, rlt_KeltoDiscount, true, false, false, false, false, false},
      {"the loyalty reason in another letter case", "100", Variant("1"), Variant(0.0), "klr1", 1,
       rlt_KeltoDiscount, true, true, false, false, false, false},
      {"another discount", "100", Variant("1"), Variant(5.0), "STAFF", 1, rlt_NonKeltoDiscount,
       false, false, true, false, false, false},
      {"a points reward", kPointsItem, Variant("1"), Variant(-5.0), kLoyaltyReason, 1,
       rlt_KeltoDiscount, true, false, false, true, true, false},
      {"the points item sold without the reason", kPointsItem, Variant("1"), Variant(5.0), "", 1,
       rlt_Purchase, false, false, true, false, true, true},
      {"quantity and price that are no numbers", "100", Variant("two"), Variant("n/a"), "", 0,
       rlt_Purchase, false, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Line({{"Item_Sid", Variant(c.item)},
          {"Qty", c.qty},
          {"Price", c.price},
          {"Discount Reason Id", Variant(c.reason)}});
    const TReceiptLineVals v = Loaded();
    EXPECT_EQ(v.ItemSID, c.item);
    EXPECT_EQ(v.UPC, "0012345678905");
    EXPECT_EQ(v.Qty, c.want_qty);
    EXPECT_EQ(v.ReceiptLineType, c.type);
    EXPECT_EQ(v.IsKeltoDiscount, c.kelto);
    // A free good needs the loyalty reason, a usable quantity and a price close to 0: 0.00005
    // passes and 0.0002 does not. The quantity "1.00" fails although its price is exactly 0.
    EXPECT_EQ(v.IsKeltoFreeGood, c.free_good);
    // In each case this is the plain opposite of IsKeltoDiscount, so it is true for purchases too.
    // To tell another discount from a purchase, use ReceiptLineType.
    EXPECT_EQ(v.IsNonKeltoDiscount, c.non_kelto);
    // Needs both the points item and the loyalty reason. The points item sold without the reason
    // sets IsPointItemSID but remains a purchase.
    EXPECT_EQ(v.IsPointDiscount, c.point_discount);
    EXPECT_EQ(v.IsPointItemSID, c.point_item);
    EXPECT_EQ(v.IsPurchase, c.purchase);
    // The free function reads the line from the host by itself. It has to come to the same type as
    // the loaded values, so a change to one needs the same change in the other.
    EXPECT_EQ(v.ReceiptLineType, GetReceiptLineType(adapter.get(), 1, mngr));
  }
}

TEST_F(ReceiptLineTest, AStoreWithoutLoyaltyReasonHasNoLoyaltyLines) {
  TKeltoLoyaltySettings settings;  // no reason, no points item
  // SetUp has already run, so this second call replaces the loyalty reason and the points item it
  // gave the manager.
  mngr.InitReceipt("NOREASON", "1", settings);
  Line({{"Item_Sid", Variant("100")},
        {"Qty", Variant("1")},
        {"Price", Variant(0.0)},
        {"Discount Reason Id", Variant("")}});
  const TReceiptLineVals v = Loaded();
  EXPECT_FALSE(v.IsKeltoDiscount);
  EXPECT_FALSE(v.IsKeltoFreeGood);
  EXPECT_FALSE(v.IsPointItemSID);
  EXPECT_TRUE(v.IsPurchase);
  EXPECT_FALSE(LineHasKeltoDiscountReason(adapter.get(), 1, mngr));
}

TEST_F(ReceiptLineTest, TheLineTestsLookAtTheCurrentLine) {
  Line({{"Item_Sid", Variant("100")},
        {"Qty", Variant("1")},
        {"Price", Variant(0.0)},
        {"Disc Amt", Variant(2.5)},
        {"Discount Reason Id", Variant(kLoyaltyReason)}});
  EXPECT_TRUE(LineIsFreeGoodForUPC(adapter.get(), 1, "0012345678905", mngr));
  EXPECT_FALSE(LineIsFreeGoodForUPC(adapter.get(), 1, "0012345678912", mngr));
  // Amounts are compared with a small tolerance: 2.5 and 2.50004 differ by 0.00004 and match,
  // while 2.6 is 0.1 away and does not.
  EXPECT_TRUE(LineIsRebateForUPC(adapter.get(), 1, "0012345678905", mngr, 2.50004));
  EXPECT_FALSE(LineIsRebateForUPC(adapter.get(), 1, "0012345678905", mngr, 2.6));
  EXPECT_FALSE(LineIsPurchaseForUPC(adapter.get(), 1, "0012345678905", mngr));

  // Line replaces the whole set of attributes, so the discount amount of the line before is unset
  // from here on.
  Line({{"Item_Sid", Variant(kPointsItem)},
        {"Qty", Variant("1")},
        {"Price", Variant(-5.0)},
        {"Discount Reason Id", Variant(kLoyaltyReason)}});
  EXPECT_TRUE(LineIsPointsDiscountAtPrice(adapter.get(), 1, mngr, -5.0));
  EXPECT_FALSE(LineIsPointsDiscountAtPrice(adapter.get(), 1, mngr, -4.0));

  // The reason is left out, and an unset reason counts as no discount, which makes the line a
  // purchase.
  Line({{"Item_Sid", Variant("100")}, {"Qty", Variant("3")}, {"Price", Variant(9.99)}});
  EXPECT_TRUE(LineIsPurchaseForUPC(adapter.get(), 1, "0012345678905", mngr));
  Line({{"Item_Sid", Variant("100")}, {"Qty", Variant("0")}, {"Price", Variant(9.99)}});
  // This test also wants a quantity other than 0. It is stricter than IsPurchase, which was true
  // above for a quantity that loaded as 0.
  EXPECT_FALSE(LineIsPurchaseForUPC(adapter.get(), 1, "0012345678905", mngr));
}

TEST_F(ReceiptLineTest, APriceThatIsNoNumberStopsALineTestButNotALoad) {
  Line({{"Item_Sid", Variant("100")},
        {"Qty", Variant("1")},
        {"Price", Variant("free")},
        {"Discount Reason Id", Variant(kLoyaltyReason)}});
  // The line tests convert the price strictly and let the conversion error out, whereas Load puts
  // 0 in its place. Callers of the line tests must be ready for the exception, and a loaded price
  // of 0 may stand for unreadable text.
  EXPECT_THROW(LineIsFreeGoodForUPC(adapter.get(), 1, "0012345678905", mngr), EVariantConversion);
  EXPECT_DOUBLE_EQ(Loaded().Price, 0.0);
}

TEST_F(ReceiptLineTest, AFailedStepIsLoggedByNameAndRaisedAgain) {
  Line({{"Item_Sid", Variant("100")}, {"Qty", Variant("2")}});
  // Only the next attribute read fails. Load reads Item_Sid first, so that is the step the log
  // must name, and ItemSID stays empty.
  dispatch->FailNext("BOGetAttributeValueByName", 5, "no attribute");
  test::CapturedLog log;
  TReceiptLineVals vals;
  EXPECT_THROW(vals.Load(adapter.get(), 1, mngr, TFormatSettings::Invariant()), Exception);
  EXPECT_EQ(vals.ItemSID, "");
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "TReceiptLineVals.Load failed while Getting Item_Sid");
  EXPECT_EQ(log.lines[1], "TReceiptLineVals.Load failed with error [no attribute]");
}

TEST(ReceiptLineArray, RebateSearchFindsTheLeastCoveringAmountAndDeleteAtChecksBounds) {
  auto rebate = [](double amount) {
    TReceiptLineVals v;
    v.UPC = "0012345678905";
    v.IsKeltoDiscount = true;
    v.DiscAmt = amount;
    return v;
  };
  TReceiptLineValsArrayWrapper lines;
  lines.Append(rebate(3.00));
  lines.Append(rebate(5.00));
  lines.Append(rebate(2.00));
  TReceiptLineVals free_good = rebate(0);
  // This line has the same UPC and the loyalty reason but is a free good, so the rebate search has
  // to pass over it and the free good search has to find it.
  free_good.IsKeltoFreeGood = true;
  lines.Append(free_good);

  // The lines hold 3.00, 5.00 and 2.00. For 2.50 both 3.00 and 5.00 are enough, and the smaller
  // one at index 0 wins; for 4.0 only 5.00 at index 1 is; for 6.00 nothing is, which gives -1. An
  // equal amount counts as enough.
  struct Case {
    double rebate;
    int want;
  } const cases[] = {{2.50, 0}, {6.00, -1}, {2.00, 2}, {1.0, 2}, {3.0, 0}, {4.0, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(lines.FindUPCAndLeastRebateAmount("0012345678905", c.rebate), c.want) << c.rebate;
  }
  EXPECT_EQ(lines.FindUPCAndLeastRebateAmount("0012345678912", 1.0), -1);
  EXPECT_EQ(lines.FindUPCAndFreeGood("0012345678905"), 3);

  // An index below 0 or equal to the length is ignored, so the length stays at 4.
  lines.DeleteAt(-1);
  lines.DeleteAt(lines.Length());
  EXPECT_EQ(lines.Length(), 4);
  // Later lines move down by one: 5.00 is now at index 0 and the free good goes from 3 to 2.
  // Indexes found before a deletion must be looked up again.
  lines.DeleteAt(0);
  EXPECT_EQ(lines.High(), 2);
  EXPECT_DOUBLE_EQ(lines.ReceiptLineValsArray[0].DiscAmt, 5.00);
  EXPECT_EQ(lines.FindUPCAndFreeGood("0012345678905"), 2);
}

}  // namespace
}  // namespace kl
