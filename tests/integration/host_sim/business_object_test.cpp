// Receipt items and customers through the adapter: states, cursor and bookmarks, ADDLINEITEM,
// the host's own line values, and refusals that fail the call with a last error.
#include <gtest/gtest.h>

#include "host_error.h"
#include "test_host.h"

namespace hostsim::test {
namespace {

// Exercises receipt items and customers through kl::THostAdapter clients, so what is checked is
// what a caller of the adapter sees. Handle 0 addresses the object a client was made for; other
// objects are reached through handles answered by the adapter. ReceiptItemsTest keeps two clients
// over one receipt, so a line posted through items_ shows in the totals read through
// receipt_client_. CustomerTest starts from a client with no object and has to create, filter,
// open and edit one, in that order, before saving. Strings builds the parallel name and value
// arrays that both parts pass in.
kl::Variant Strings(const std::vector<std::string>& items, int32_t lower) {
  return kl::Variant::FromArray(kl::MakeBStrArray(items, lower), VT_BSTR);
}

class ReceiptItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    receipt_ = host_.NewReceipt();
    items_ = host_.Client(receipt_->ItemsPtr());
    receipt_client_ = host_.Client(receipt_);
  }
  // Appends a committed line the way the module does: ADDLINEITEM on the receipt.
  int32_t AddLine(const std::string& item_sid, int32_t lower = 0) {
    // ADDLINEITEM is a method of the receipt, not of the item list, so it runs on the root's
    // handle. Names and values pair up by position, and lower is the first index of both arrays.
    const int32_t receipt = items_->GetHandleForRootBO(0);
    return items_->BOExecuteMethod(receipt, "ADDLINEITEM", Strings({"Item_Sid", "Qty"}, lower),
                                   Strings({item_sid, "1"}, lower));
  }
  // Reads through handle 0, so the answer follows the cursor of items_ and changes with each move,
  // insert or delete.
  std::string Current(const char* attr) {
    return kl::VariantToText(items_->BOGetAttributeValueByName(0, attr).Get());
  }

  // Declared first and therefore destroyed last, after the adapters and the receipt obtained from
  // it.
  TestHost host_;
  std::shared_ptr<Receipt> receipt_;
  std::unique_ptr<kl::THostAdapter> items_, receipt_client_;
};

// The numbers checked are 1 while browsing, 2 in an insert and 3 in an edit. Both a post and a
// cancel lead back to 1.
TEST_F(ReceiptItemsTest, StatesMoveAsADatasetDoes) {
  EXPECT_EQ(1, items_->BOGetState(0));
  EXPECT_TRUE(items_->BOIsEmpty(0));
  items_->BOInsert(0);
  EXPECT_EQ(2, items_->BOGetState(0));
  items_->BOSetAttributeValueByName(0, "Lookup UPC", kl::Variant("012345678905"));
  items_->BOPost(0);
  EXPECT_EQ(1, items_->BOGetState(0));
  items_->BOEdit(0);
  EXPECT_EQ(3, items_->BOGetState(0));
  items_->BOSetAttributeValueByName(0, "Qty", kl::Variant(5));
  items_->BOCancel(0);
  EXPECT_EQ(1, items_->BOGetState(0));
  // The cancelled edit had set 5, so reading 1 shows that the posted value came back. No step set
  // that 1, which makes it the quantity a new line starts with.
  EXPECT_EQ("1", Current("Qty"));
  items_->BOInsert(0);
  items_->BOCancel(0);  // a cancelled insert leaves no line
  EXPECT_EQ(1,
            kl::VariantToLong(receipt_client_->BOGetAttributeValueByName(0, "Item Count").Get()));
}

TEST_F(ReceiptItemsTest, RefusedCallsFailWithTheHostsLastError) {
  struct Case {
    const char* what;
    std::function<void()> call;
    int32_t code;
  };
  // The cases share items_ and run in order. The empty-list and browsing cases have to come before
  // the one that starts an insert.
  const std::vector<Case> cases = {
      {"unknown handle", [&] { items_->BOFirst(42); }, kErrUnknownHandle},
      {"unknown attribute", [&] { items_->BOGetAttributeValueByName(0, "Colour"); },
       kErrUnknownAttribute},
      {"set while browsing", [&] { items_->BOSetAttributeValueByName(0, "Qty", kl::Variant(2)); },
       kErrWrongState},
      {"edit an empty list", [&] { items_->BOEdit(0); }, kErrNoCurrentRecord},
      {"move while inserting",
       [&] {
         // The move is refused while the new line is unposted. Nothing cancels this insert, so the
         // cases below start after it.
         items_->BOInsert(0);
         items_->BONext(0);
       },
       kErrWrongState},
      {"unknown method",
       [&] {
         // The receipt handle is valid, so the refusal comes from the method name alone.
         items_->BOExecuteMethod(items_->GetHandleForRootBO(0), "VOID", kl::Variant(),
                                 kl::Variant());
       },
       kErrUnknownMethod},
      {"unforced attribute", [&] { items_->BOGetAttributeValueByName(0, "RewardID"); },
       kErrUnknownAttribute},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, FailureCode(c.call)) << c.what;
  // The last case in the table leaves this code, so a case added at the end changes what is
  // expected here.
  EXPECT_EQ(kErrUnknownAttribute, items_->Get_LastErrorCode());
  // Forcing the attribute in turns the read that just failed into one that answers null.
  items_->BOIncludeAttrForced(0, "RewardID", true);
  EXPECT_TRUE(kl::VariantIsNull(items_->BOGetAttributeValueByName(0, "RewardID").Get()));
}

TEST_F(ReceiptItemsTest, AddLineItemAppendsALineThatBecomesCurrent) {
  EXPECT_EQ(-1, AddLine("11001"));
  // The arrays start at index 1 here and at 0 in the call above; both forms are accepted.
  EXPECT_EQ(-1, AddLine("11005", 1));
  // UPC and price belong to 11005, the second line added, which shows that the cursor moved to it.
  EXPECT_EQ("4006381333931", Current("UPC"));
  EXPECT_EQ("6.99", Current("Price"));
  EXPECT_EQ("1", Current("Qty"));
  // The points-item form: three pairs, the last one empty.
  const int32_t receipt = items_->GetHandleForRootBO(0);
  EXPECT_EQ(-1, items_->BOExecuteMethod(receipt, "ADDLINEITEM", Strings({"Item_Sid", "Qty", ""}, 0),
                                        Strings({"17999", "1", ""}, 0)));
  EXPECT_EQ("17999", Current("Item_SID"));
  EXPECT_EQ(3,
            kl::VariantToLong(receipt_client_->BOGetAttributeValueByName(0, "Item Count").Get()));
  // An item the host does not know fails the call, and the state read next is 1, so no half-made
  // insert stays open.
  EXPECT_EQ(kErrNotFound, FailureCode([&] { AddLine("424242"); }));
  EXPECT_EQ(1, items_->BOGetState(0));
}

// A database-backed host answers money as currency, large identifiers as 64-bit integers and
// dates as dates; the plain host answers doubles and texts. Both read the same as text.
TEST_F(ReceiptItemsTest, ValuesAreTypedAsTheHostsDatabaseTypesThem) {
  // With a single line of quantity 1, the subtotal equals the price, 12.99.
  AddLine("11001");
  struct Case {
    const char* attribute;
    bool on_receipt;
    VARTYPE database, plain;
    const char* text;
  } const cases[] = {
      {"Price", false, VT_CY, VT_R8, "12.99"},
      {"Orig Price", false, VT_CY, VT_R8, "12.99"},
      {"Disc Amt", false, VT_CY, VT_R8, "0"},
      {"Qty", false, VT_I4, VT_I4, "1"},
      {"Subtotal", true, VT_CY, VT_R8, "12.99"},
      {"Invoice Sid", true, VT_I8, VT_BSTR, "5100000001"},
      {"Item Count", true, VT_I4, VT_I4, "1"},
      {"Store Code", true, VT_BSTR, VT_BSTR, "001"},
  };
  for (const ValueTyping typing : {ValueTyping::kDatabase, ValueTyping::kPlain}) {
    // The clients were made in SetUp, before this assignment. The expected types therefore require
    // the host's typing to be applied when a value is read, not when a client is made.
    host_.typing = typing;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.attribute);
      // Both operands are unique_ptr lvalues of one type, so the conditional picks one in place
      // and no ownership moves.
      const kl::Variant v =
          (c.on_receipt ? receipt_client_ : items_)->BOGetAttributeValueByName(0, c.attribute);
      EXPECT_EQ(v.Get().vt, typing == ValueTyping::kDatabase ? c.database : c.plain);
      EXPECT_EQ(kl::VariantToText(v.Get()), c.text);
    }
    const kl::Variant created = receipt_client_->BOGetAttributeValueByName(0, "Created Date");
    EXPECT_EQ(created.Get().vt, typing == ValueTyping::kDatabase ? VT_DATE : VT_BSTR);
    EXPECT_EQ(kl::VariantToText(created.Get()).size(), 19u);  // yyyy-mm-dd hh:mm:ss
  }
}

TEST_F(ReceiptItemsTest, TheHostComputesDiscountsFromThePrice) {
  items_->BOInsert(0);
  // The UPC is given without its leading zero and still finds item 11001. The setter answers -1
  // when the lookup matches.
  EXPECT_EQ(-1, items_->BOSetAttributeValueByName(0, "Lookup UPC", kl::Variant("12345678905")));
  EXPECT_EQ("11001", Current("Item_Sid"));
  items_->BOSetAttributeValueByName(0, "Qty", kl::Variant("2"));
  // The item sells at 12.99, so a price of 10.99 makes a discount of 12.99 - 10.99 = 2.00 for one
  // unit. The subtotal is 2 x 10.99 = 21.98, so the discount amount is not multiplied by the
  // quantity.
  items_->BOSetAttributeValueByName(0, "Price", kl::Variant(10.99));
  items_->BOSetAttributeValueByName(0, "Discount Reason Id", kl::Variant("101"));
  items_->BOPost(0);
  EXPECT_DOUBLE_EQ(2.0,
                   kl::VariantToDouble(items_->BOGetAttributeValueByName(0, "Disc Amt").Get()));
  EXPECT_DOUBLE_EQ(
      21.98, kl::VariantToDouble(receipt_client_->BOGetAttributeValueByName(0, "Subtotal").Get()));
  // Clearing the discount percentage takes the whole discount, and its reason, off the line.
  items_->BOEdit(0);
  // Only the percentage is set; the host itself puts the price back from 10.99 to 12.99.
  items_->BOSetAttributeValueByName(0, "Disc Perc", kl::Variant(0));
  items_->BOPost(0);
  EXPECT_EQ("12.99", Current("Price"));
  EXPECT_EQ("", Current("Discount Reason Id"));

  items_->BOInsert(0);
  // An unknown UPC does not fail the call. The setter answers 0 and the open line keeps a null
  // item.
  EXPECT_EQ(0, items_->BOSetAttributeValueByName(0, "Lookup UPC", kl::Variant("999")));
  EXPECT_TRUE(kl::VariantIsNull(items_->BOGetAttributeValueByName(0, "Item_Sid").Get()));
}

TEST_F(ReceiptItemsTest, BookmarksSurviveInsertsAndDeletesOfOtherLines) {
  for (const char* sid : {"11001", "11002", "11003"}) AddLine(sid);
  items_->BOFirst(0);
  items_->BONext(0);
  // Remembers the current line for BOLocatePosition; -1 means that a line was there to remember.
  ASSERT_EQ(-1, items_->BOGetPosition(0));  // on 11002
  items_->BOFirst(0);
  // Deleting the first line moves 11002 from index 1 to index 0. A bookmark kept as an index would
  // now lead to 11003.
  items_->BODelete(0);  // removes 11001
  // Adding a line makes 11004 current, so the locate below has to move the cursor to succeed.
  AddLine("11004");
  EXPECT_EQ(-1, items_->BOLocatePosition(0));
  EXPECT_EQ("11002", Current("Item_Sid"));
  // The cursor stands on the bookmarked line, so this deletes the very line that the bookmark
  // refers to.
  items_->BODelete(0);
  EXPECT_EQ(0, items_->BOLocatePosition(0));  // its line is gone
}

TEST_F(ReceiptItemsTest, WalkingSetsEofAndBofAtTheEnds) {
  // An empty list is at both ends at once, so a loop in either direction ends before its first
  // read.
  EXPECT_TRUE(items_->Eof(0));
  EXPECT_TRUE(items_->Bof(0));
  for (const char* sid : {"11001", "11002"}) AddLine(sid);
  std::vector<std::string> seen;
  // Eof turns true only when BONext is called on the last line, not on arriving there. The loop
  // therefore reads the last line too, and Bof works the same way backwards.
  for (items_->BOFirst(0); !items_->Eof(0); items_->BONext(0)) seen.push_back(Current("Item_Sid"));
  EXPECT_EQ((std::vector<std::string>{"11001", "11002"}), seen);
  seen.clear();
  for (items_->BOLast(0); !items_->Bof(0); items_->BOPrior(0)) seen.push_back(Current("Item_Sid"));
  EXPECT_EQ((std::vector<std::string>{"11002", "11001"}), seen);
  // Disabling is counted, so two disables and one enable leave a count of 1 and the controls still
  // off.
  items_->BODisableDataSetControls(0, false);
  items_->BODisableDataSetControls(0, false);
  items_->BOEnableDataSetControls(0);
  EXPECT_EQ(1, receipt_->Items().ControlsDisabled());
}

TEST_F(ReceiptItemsTest, HandlesLeadToTheReceiptAndItsUniqueId) {
  const int32_t receipt = items_->GetHandleForRootBO(0);
  EXPECT_NE(0, receipt);
  // Asking again answers the same handle, so callers may fetch it each time they need it.
  EXPECT_EQ(receipt, items_->GetHandleForRootBO(0));
  // Both clients answer the same unique id for the receipt, and the item list at handle 0 answers
  // its receipt's id as well.
  EXPECT_EQ(items_->BOGetUniqueId(receipt), receipt_client_->BOGetUniqueId(0));
  EXPECT_EQ(items_->BOGetUniqueId(0), receipt_client_->BOGetUniqueId(0));
  EXPECT_NE(receipt_client_->BOGetUniqueId(0), host_.Client(host_.NewReceipt())->BOGetUniqueId(0));
  EXPECT_NE(0, receipt_client_->GetReferenceBOForAttribute(0, "Items"));
  // The handle that the items client was given also reads the receipt's own attributes.
  EXPECT_EQ("001",
            kl::VariantToText(items_->BOGetAttributeValueByName(receipt, "Store Code").Get()));
  // A new receipt has no customer, and the attribute answers null instead of failing.
  EXPECT_TRUE(
      kl::VariantIsNull(receipt_client_->BOGetAttributeValueByName(0, "Bill To Cust SID").Get()));
}

// The module's opt-in save: a customer object of its own, filtered, opened and edited, and the
// "KeltoLoyal" supplement located or inserted.
class CustomerTest : public ::testing::Test {
 protected:
  // Saves the opt status as the module does, then answers what the tables hold as list value,
  // slash, direct value, for example ACCEPTED/KC100003. Answers an empty text when no row is
  // found.
  std::string SaveOptStatus(const std::string& sbs, const std::string& cust_sid,
                            const std::string& list_value, const std::string& direct) {
    auto a = host_.Client(nullptr);
    const int32_t h = a->CreateBOByID(5);
    // State 0 is an object not yet opened. The filters and the forced attribute are set in this
    // state, ahead of BOOpen.
    EXPECT_EQ(0, a->BOGetState(h));
    a->BOSetFilterAttr(h, "Sbs No", kl::Variant(sbs.c_str()), 1, true, true);
    a->BOSetFilterAttr(h, "Cust SID", kl::Variant(cust_sid.c_str()), 1, true, true);
    a->BOIncludeAttrForced(h, "Supplements", true);
    a->BOOpen(h);
    // The customer has to be in an edit before its supplement is posted; without this, the post
    // below is refused with kErrWrongState.
    a->BOEdit(h);
    const int32_t supplements = a->GetReferenceBOForAttribute(h, "Supplements");
    // Eight slots are passed but only the first pair is filled. The locate has to disregard the
    // empty pairs, or a second save would never find the row of the first.
    std::vector<std::string> names(8), values(8);
    names[0] = "UDF Name";
    values[0] = "KeltoLoyal";
    if (a->BOLocateByAttributes(supplements, Strings(names, 1), Strings(values, 1))) {
      a->BOEdit(supplements);
    } else {
      a->BOInsert(supplements);
      a->BOSetAttributeValueByName(supplements, "UDF Name", kl::Variant("KeltoLoyal"));
    }
    a->BOSetAttributeValueByName(supplements, "UDF Value", kl::Variant(list_value.c_str()));
    a->BOSetAttributeValueByName(supplements, "UDF Direct Value", kl::Variant(direct.c_str()));
    // The supplement is posted first, while the customer is still in its edit; the customer's own
    // post follows.
    a->BOPost(supplements);
    a->BOPost(h);
    a->BOClose(h);
    // Reads the tables directly, past the adapter. COALESCE is needed because joining a null
    // direct value with || would make the whole text null.
    const QueryResult r = host_.Db().Query(
        "SELECT v.UDF_VALUE || '/' || COALESCE(s.UDF_VALUE, '') FROM CUST_SUPPL s JOIN UDF u ON "
        "u.UDF_ID = s.UDF_ID AND u.UDF_NAME = 'KeltoLoyal' JOIN UDF_VAL v ON v.UDF_ID = s.UDF_ID "
        "AND v.UDF_VAL_ID = s.UDF_VAL_ID WHERE s.CUST_SID = ?1",
        {NumberFromText(Value(cust_sid))});
    return r.rows.empty() ? "" : ToText(r.rows[0][0]);
  }

  TestHost host_;
};

TEST_F(CustomerTest, OptStatusIsInsertedThenUpdatedInPlace) {
  EXPECT_EQ("ACCEPTED/KC100003", SaveOptStatus("1", "5001003", "ACCEPTED", "KC100003"));
  EXPECT_EQ("DECLINED/", SaveOptStatus("1", "5001003", "DECLINED", ""));
  // One row after two saves shows that the second save located the first one's supplement and did
  // not insert another.
  EXPECT_EQ("1", ToText(host_.Db()
                            .Query("SELECT COUNT(*) FROM CUST_SUPPL WHERE CUST_SID = 5001003 "
                                   "AND UDF_ID = 301")
                            .rows[0][0]));
}

TEST_F(CustomerTest, ASubsidiaryWithoutTheFieldRefusesTheSupplement) {
  // FailureCode wraps the entire save, so the test fixes the error code but not which of the calls
  // raises it.
  EXPECT_EQ(kErrNotFound, FailureCode([&] { SaveOptStatus("2", "5002001", "ACCEPTED", "X"); }));
}

TEST_F(CustomerTest, SupplementsNeedTheCustomerInAnEdit) {
  auto a = host_.Client(nullptr);
  const int32_t h = a->CreateBOByID(5);
  a->BOSetFilterAttr(h, "Cust SID", kl::Variant("5001001"), 1, true, true);
  a->BOIncludeAttrForced(h, "Supplements", true);
  a->BOOpen(h);
  // Reading needs only the open; the customer stays in browse for the whole test.
  EXPECT_EQ("Anders", kl::VariantToText(a->BOGetAttributeValueByName(h, "Last Name").Get()));
  EXPECT_EQ("12 Elm Street", kl::VariantToText(a->BOGetAttributeValueByName(h, "Address1").Get()));
  const int32_t s = a->GetReferenceBOForAttribute(h, "Supplements");
  a->BOFirst(s);
  // The supplement accepts an edit and a new value without the customer's edit. Only the post is
  // wrapped in FailureCode, so the refusal has to come there.
  a->BOEdit(s);
  a->BOSetAttributeValueByName(s, "UDF Direct Value", kl::Variant("changed"));
  EXPECT_EQ(kErrWrongState, FailureCode([&] { a->BOPost(s); }));
}

}  // namespace
}  // namespace hostsim::test
