// The attribute readers over values of the types a database-backed host answers.
#include <gtest/gtest.h>

#include "foundation/retail_pro_lookups.h"
#include "support/test_adapter.h"

namespace kl {
namespace {

// VT_CY holds a 64-bit integer scaled by 10,000, so 125000 stands for 12.5 and 10000 for 1. Get()
// gives read-only access, hence the cast to write the payload after the type is set.
Variant Currency(int64_t ten_thousandths) {
  Variant v;
  v.Put()->vt = VT_CY;
  const_cast<VARIANT&>(v.Get()).cyVal.int64 = ten_thousandths;
  return v;
}

TEST(AttributeReaders, ReadEveryValueTypeTheHostAnswers) {
  auto* dispatch = new test::TestAdapter();
  dispatch->attributes = {{"Price", Currency(125000)},
                          {"Qty", Currency(10000)},
                          {"Invoice Sid", Variant(int64_t{5100000001})},
                          {"UPC", Variant(4000000000000.0)},
                          {"Item Count", Variant(int32_t{3})},
                          {"Typed Price", Variant("12,50")},
                          {"Word", Variant("abc")},
                          {"Unset", Variant::Null()}};
  auto adapter = MakeDispatchHostAdapter(dispatch);
  // Gives up the test's own reference. The loop below reaches the attributes through the adapter
  // alone.
  dispatch->Release();
  const TFormatSettings comma_decimal = TFormatSettings::Create(0x0407);
  struct Case {
    const char* name;
    const char* text;
    // Zero unless the value is a whole number that fits 32 bits: 12.5 gives 0 rather than 12, and
    // 5100000001 gives 0 because it is above 2147483647.
    int32_t integer;
    // The 64-bit reader drops a fraction, so 12.5 gives 12, but the text "12,50" still gives 0.
    int64_t number;
    double as_float;     // with the invariant format
    double comma_float;  // with a comma-decimal format
  } const cases[] = {
      {"Price", "12.5", 0, 12, 12.5, 12.5},
      {"Qty", "1", 1, 1, 1.0, 1.0},
      {"Invoice Sid", "5100000001", 0, 5100000001, 5100000001.0, 5100000001.0},
      {"UPC", "4000000000000", 0, 4000000000000, 4000000000000.0, 4000000000000.0},
      {"Item Count", "3", 3, 3, 3.0, 3.0},
      {"Typed Price", "12,50", 0, 0, 1250.0, 12.5},  // the invariant format groups thousands
      {"Word", "abc", 0, 0, 0.0, 0.0},
      {"Unset", "", 0, 0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAttrText(adapter.get(), 0, c.name), c.text);
    EXPECT_EQ(ReadAttrInteger(adapter.get(), 0, c.name), c.integer);
    EXPECT_EQ(ReadAttrNumber(adapter.get(), 0, c.name), c.number);
    EXPECT_DOUBLE_EQ(ReadAttrFloat(adapter.get(), 0, c.name, TFormatSettings::Invariant()),
                     c.as_float);
    // The format matters for text only. The seven other rows expect the same number from both
    // calls.
    EXPECT_DOUBLE_EQ(ReadAttrFloat(adapter.get(), 0, c.name, comma_decimal), c.comma_float);
  }
}

}  // namespace
}  // namespace kl
