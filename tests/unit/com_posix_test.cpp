// The Linux COM definitions must behave as Windows does where the module relies on it.
#include <gtest/gtest.h>

#include "platform/bstr.h"
#include "platform/variant.h"

namespace kl {
namespace {

TEST(BStr, CarriesItsByteLengthAndAllowsEmbeddedZeros) {
  // The zero in the middle would end a C string after one character, so the length 3 is passed
  // explicitly.
  const char16_t text[] = {u'a', 0, u'b'};
  BSTR b = SysAllocStringLen(text, 3);
  EXPECT_EQ(SysStringLen(b), 3u);
  // Two bytes for each UTF-16 unit, the terminator not counted: 3 units make 6 bytes.
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], 0);  // always terminated
  SysFreeString(b);
  // A null BSTR is by COM convention an empty string, so both the length and the conversion must
  // accept it.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(BStrToUtf8(nullptr), "");
}

TEST(SafeArray, KeepsLowerBoundsPerDimension) {
  // Each bound is the element count, then the lower bound: {3, 1} runs from 1 to 3 and {2, -1}
  // from -1 to 0.
  SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, -1}};  // leftmost first
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(ArrayBoundsOf(array, 1)->lower, 1);
  EXPECT_EQ(ArrayBoundsOf(array, 1)->upper, 3);
  EXPECT_EQ(ArrayBoundsOf(array, 2)->lower, -1);
  EXPECT_EQ(ArrayBoundsOf(array, 2)->upper, 0);
  EXPECT_FALSE(ArrayBoundsOf(array, 3).has_value());

  LONG at[2] = {3, 0};
  Variant value("corner");
  // A plain struct copy, needed because SafeArrayPutElement takes a non-const pointer. The array
  // stores its own copy of the string and value still owns this one, so raw must not be cleared.
  VARIANT raw = value.Get();
  ASSERT_EQ(SafeArrayPutElement(array, at, &raw), S_OK);
  Variant read;
  ASSERT_EQ(SafeArrayGetElement(array, at, read.Put()), S_OK);
  EXPECT_EQ(VariantToText(read.Get()), "corner");
  // One past the upper bound 3 of the first dimension, while the second index stays valid.
  LONG outside[2] = {4, 0};
  EXPECT_EQ(SafeArrayGetElement(array, outside, read.Put()), DISP_E_BADINDEX);
  SafeArrayDestroy(array);
}

TEST(SafeArray, RowsOfColumnArraysCopyDeeply) {
  // The host's query results: rows from 1, each an array of columns from 1.
  Variant row = Variant::FromArray(MakeVariantArray({Variant("A"), Variant::Null()}), VT_VARIANT);
  Variant rows = Variant::FromArray(MakeVariantArray({row}), VT_VARIANT);
  Variant copy = rows;
  rows = Variant();  // the copy must not share storage with the original
  SAFEARRAY* outer = VariantArray(copy.Get());
  ASSERT_NE(outer, nullptr);
  Variant first = ArrayElement(outer, 1);
  // Nothing here destroys columns: the array belongs to first, which has to stay in scope while
  // columns is read.
  SAFEARRAY* columns = VariantArray(first.Get());
  ASSERT_NE(columns, nullptr);
  EXPECT_EQ(VariantToText(ArrayElement(columns, 1).Get()), "A");
  EXPECT_TRUE(VariantIsNull(ArrayElement(columns, 2).Get()));
}

TEST(ErrorInfo, IsTakenOnceFromTheThreadSlot) {
  ComPtr<ICreateErrorInfo> create;
  ASSERT_EQ(CreateErrorInfo(create.Put()), S_OK);
  std::u16string text = u"it failed";
  create->SetDescription(text.data());
  SetErrorInfo(0, create.As<IErrorInfo>().Get());
  ComPtr<IErrorInfo> info;
  ASSERT_EQ(GetErrorInfo(0, info.Put()), S_OK);
  BStr description;
  info->GetDescription(description.Put());
  EXPECT_EQ(description.Utf8(), "it failed");
  // The first GetErrorInfo moved the object out of the slot, so a second call finds it empty and
  // an old error cannot be reported twice.
  EXPECT_EQ(GetErrorInfo(0, info.Put()), S_FALSE);
}

}  // namespace
}  // namespace kl
