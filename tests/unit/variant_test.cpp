// How the module reads every automation type the host can hand. The same table runs against our
// own COM layer (Linux) and against the platform's (Windows, under Wine): both must answer alike.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/bstr.h"
#include "platform/variant.h"

namespace kl {
namespace {

// Builds variants of many automation types by writing their raw fields, then checks how they read
// as text, 32-bit, 64-bit and double. Of sets payload and type word, and the small makers on top
// of it feed the table in Cases. The first test walks that table, expecting a value or
// EVariantConversion from the numeric readers. By-reference rows point into a second variant that
// the row itself keeps alive. The other tests cover locale-dependent text and which kinds count as
// numeric.
template <class Fill>
Variant Of(VARTYPE vt, Fill fill) {
  Variant v;
  VARIANT* p = v.Put();
  fill(*p);
  p->vt = vt;  // after the fill: a DECIMAL overwrites the type word
  return v;
}

// Currency is a 64-bit integer scaled by 10,000, so 125000 stands for 12.5 and 1299 for 0.1299.
Variant Currency(int64_t ten_thousandths) {
  return Of(VT_CY, [&](VARIANT& v) { v.cyVal.int64 = ten_thousandths; });
}

// The magnitude is the 96-bit integer with hi above lo, divided by ten to the power of scale; the
// sign is kept apart. Decimal(0, 1250, 2, false) is 1250 / 100 = 12.50.
Variant Decimal(uint32_t hi, uint64_t lo, BYTE scale, bool negative) {
  return Of(VT_DECIMAL, [&](VARIANT& v) {
    v.decVal.Hi32 = hi;
    v.decVal.Lo64 = lo;
    v.decVal.scale = scale;
    v.decVal.sign = negative ? DECIMAL_NEG : 0;
  });
}

// Dates count days from 1899-12-30 with the time of day as the fraction: 46370.75 is 2026-12-14 at
// 18:00.
Variant Date(double date) {
  return Of(VT_DATE, [&](VARIANT& v) { v.date = date; });
}

// A variant by reference to the value held in target, which must outlive it.
Variant ByRef(Variant& target) {
  VARIANT& held = const_cast<VARIANT&>(target.Get());
  return Of(static_cast<VARTYPE>(held.vt | VT_BYREF), [&](VARIANT& v) {
    if (held.vt == VT_DECIMAL) {
      v.pdecVal = &held.decVal;
    } else {
      // The other payloads share one address in the union, so the address of lVal serves whatever
      // their width. A DECIMAL needs its own branch because it starts at the type word, not at the
      // union's payload.
      v.byref = &held.lVal;
    }
  });
}

Variant ByRefVariant(Variant& target) {
  return Of(VT_BYREF | VT_VARIANT,
            [&](VARIANT& v) { v.pvarVal = const_cast<VARIANT*>(&target.Get()); });
}

struct Case {
  std::string name;
  Variant value;
  std::string text;
  std::optional<int32_t> as_long;  // nullopt: reading raises
  std::optional<int64_t> as_int64;
  std::optional<double> as_double;
  std::shared_ptr<Variant> target = nullptr;  // what a by-reference value points to
};

// The target moves to the heap before the reference is taken, so its address stays the same when
// the finished Case is moved or copied into the table. A reference to the parameter itself would
// dangle once this function returns.
Case Ref(std::string name, Variant target, std::string text, std::optional<int32_t> l,
         std::optional<int64_t> i, std::optional<double> d, bool as_variant = false) {
  auto held = std::make_shared<Variant>(std::move(target));
  Variant ref = as_variant ? ByRefVariant(*held) : ByRef(*held);
  return {std::move(name), std::move(ref), std::move(text), l, i, d, held};
}

std::vector<Case> Cases() {
  const auto none = std::nullopt;
  std::vector<Case> cases;
  // Empty and null read as zero, while the empty text further down raises.
  cases.push_back({"empty", Variant(), "", 0, 0, 0.0});
  cases.push_back({"null", Variant::Null(), "", 0, 0, 0.0});
  cases.push_back({"text number", Variant("12.50"), "12.50", 12, 12, 12.5});
  cases.push_back({"text with blanks", Variant(" 7 "), " 7 ", 7, 7, 7.0});
  cases.push_back({"text exponent", Variant("-3.25e2"), "-3.25e2", -325, -325, -325.0});
  cases.push_back({"text no number", Variant("abc"), "abc", none, none, none});
  cases.push_back({"empty text", Variant(""), "", none, none, none});
  // The value is above 2147483647, so a 32-bit read must raise rather than wrap.
  cases.push_back(
      {"large text id", Variant("5100000001"), "5100000001", none, 5100000001, 5100000001.0});
  cases.push_back({"I1", Of(VT_I1, [](VARIANT& v) { v.cVal = -5; }), "-5", -5, -5, -5.0});
  cases.push_back({"I2", Of(VT_I2, [](VARIANT& v) { v.iVal = -300; }), "-300", -300, -300, -300.0});
  cases.push_back(
      {"I4", Variant(int32_t{2147483647}), "2147483647", 2147483647, 2147483647, 2147483647.0});
  cases.push_back({"INT", Of(VT_INT, [](VARIANT& v) { v.intVal = -7; }), "-7", -7, -7, -7.0});
  cases.push_back(
      {"I8 large SID", Variant(int64_t{5100000001}), "5100000001", none, 5100000001, 5100000001.0});
  cases.push_back({"UI1", Of(VT_UI1, [](VARIANT& v) { v.bVal = 200; }), "200", 200, 200, 200.0});
  cases.push_back(
      {"UI2", Of(VT_UI2, [](VARIANT& v) { v.uiVal = 65000; }), "65000", 65000, 65000, 65000.0});
  cases.push_back({"UI4", Of(VT_UI4, [](VARIANT& v) { v.ulVal = 4000000000u; }), "4000000000", none,
                   4000000000, 4000000000.0});
  cases.push_back({"UINT", Of(VT_UINT, [](VARIANT& v) { v.uintVal = 7; }), "7", 7, 7, 7.0});
  // UINT64_MAX does not fit a signed 64-bit integer either; as a double it rounds to 2^64.
  cases.push_back({"UI8 max", Of(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }),
                   "18446744073709551615", none, none, 18446744073709551615.0});
  // The text is the float's own short form, but the double is the widened float, about
  // 0.100000001, hence the cast instead of a plain 0.1.
  cases.push_back({"R4", Of(VT_R4, [](VARIANT& v) { v.fltVal = 0.1f; }), "0.1", 0, 0,
                   static_cast<double>(0.1f)});
  cases.push_back({"R8 whole UPC", Variant(4000000000000.0), "4000000000000", none, 4000000000000,
                   4000000000000.0});
  cases.push_back({"R8 small", Variant(0.0001), "0.0001", 0, 0, 0.0001});
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -13.5 gives -14.
  cases.push_back({"R8 half rounds to even", Variant(2.5), "2.5", 2, 2, 2.5});
  cases.push_back({"R8 odd half rounds up", Variant(3.5), "3.5", 4, 4, 3.5});
  cases.push_back({"R8 negative half", Variant(-2.5), "-2.5", -2, -2, -2.5});
  cases.push_back({"CY price", Currency(125000), "12.5", 12, 12, 12.5});
  cases.push_back({"CY quantity 1", Currency(10000), "1", 1, 1, 1.0});
  cases.push_back({"CY cents", Currency(1299), "0.1299", 0, 0, 0.1299});
  cases.push_back({"CY negative half", Currency(-135000), "-13.5", -14, -14, -13.5});
  cases.push_back({"CY negative whole", Currency(-120000), "-12", -12, -12, -12.0});
  cases.push_back({"CY zero", Currency(0), "0", 0, 0, 0.0});
  cases.push_back({"DECIMAL 12.50", Decimal(0, 1250, 2, false), "12.5", 12, 12, 12.5});
  cases.push_back({"DECIMAL -0.005", Decimal(0, 5, 3, true), "-0.005", 0, 0, -0.005});
  cases.push_back({"DECIMAL large id", Decimal(0, 5100000001, 0, false), "5100000001", none,
                   5100000001, 5100000001.0});
  cases.push_back({"DECIMAL 96 bits", Decimal(0xFFFFFFFFu, UINT64_MAX, 0, false),
                   "79228162514264337593543950335", none, none, 79228162514264337593543950335.0});
  cases.push_back({"DATE day", Date(46370.0), "2026-12-14", 46370, 46370, 46370.0});
  // Reading as an integer rounds instead of cutting off the time, so 18:00 lands on the next day's
  // number.
  cases.push_back(
      {"DATE with time", Date(46370.75), "2026-12-14 18:00:00", 46371, 46371, 46370.75});
  cases.push_back({"DATE zero", Date(0.0), "1899-12-30", 0, 0, 0.0});
  // The fraction counts forward in time even for negative dates: -1.25 is day -1, 1899-12-29, plus
  // a quarter day. As a plain number it rounds to -1.
  cases.push_back({"DATE before zero", Date(-1.25), "1899-12-29 06:00:00", -1, -1, -1.25});
  // Automation's true has all bits set, so it reads as -1 and not 1.
  cases.push_back({"BOOL true", Variant(true), "True", -1, -1, -1.0});
  cases.push_back({"BOOL false", Variant(false), "False", 0, 0, 0.0});
  cases.push_back(Ref("BYREF I4", Variant(int32_t{42}), "42", 42, 42, 42.0));
  cases.push_back(
      Ref("BYREF I8", Variant(int64_t{5100000001}), "5100000001", none, 5100000001, 5100000001.0));
  cases.push_back(Ref("BYREF CY", Currency(125000), "12.5", 12, 12, 12.5));
  cases.push_back(Ref("BYREF DECIMAL", Decimal(0, 1250, 2, false), "12.5", 12, 12, 12.5));
  cases.push_back(Ref("BYREF DATE", Date(46370.0), "2026-12-14", 46370, 46370, 46370.0));
  cases.push_back(Ref("BYREF BSTR", Variant("Anders"), "Anders", none, none, none));
  cases.push_back(
      Ref("BYREF R4", Of(VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }), "1.5", 2, 2, 1.5));
  cases.push_back(Ref("BYREF UI2", Of(VT_UI2, [](VARIANT& v) { v.uiVal = 9; }), "9", 9, 9, 9.0));
  cases.push_back(Ref("BYREF BOOL", Variant(true), "True", -1, -1, -1.0));
  cases.push_back(Ref("BYREF VARIANT R8", Variant(4000000000000.0), "4000000000000", none,
                      4000000000000, 4000000000000.0, true));
  cases.push_back(Ref("BYREF VARIANT null", Variant::Null(), "", 0, 0, 0.0, true));
  return cases;
}

TEST(VariantReading, EveryAutomationTypeReadsAsTextAndNumbers) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const VARIANT& v = c.value.Get();
    EXPECT_EQ(VariantToText(v), c.text);
    // This tests for presence, not value: an expected 0 is a filled optional and is still
    // compared.
    if (c.as_long) {
      EXPECT_EQ(VariantToLong(v), *c.as_long);
    } else {
      EXPECT_THROW(VariantToLong(v), EVariantConversion);
    }
    if (c.as_int64) {
      EXPECT_EQ(VariantToInt64(v), *c.as_int64);
    } else {
      EXPECT_THROW(VariantToInt64(v), EVariantConversion);
    }
    if (c.as_double) {
      EXPECT_DOUBLE_EQ(VariantToDouble(v), *c.as_double);
    } else {
      EXPECT_THROW(VariantToDouble(v), EVariantConversion);
    }
  }
}

// German text uses the comma for decimals and the dot for grouping, the invariant locale the
// reverse, so 1.234,5 and 1,234.5 both read as 1234.5.
TEST(VariantReading, TextIsReadWithTheGivenFormatSettings) {
  constexpr LCID kGerman = 0x0407;
  struct {
    const char* text;
    LCID locale;
    double value;
  } const cases[] = {
      {"12,50", kGerman, 12.5},
      {"1.234,5", kGerman, 1234.5},
      {"-0,25", kGerman, -0.25},
      {"12.50", LOCALE_INVARIANT, 12.5},
      {"1,234.5", LOCALE_INVARIANT, 1234.5},
      {".5", LOCALE_INVARIANT, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Variant v(c.text);
    EXPECT_DOUBLE_EQ(VariantToDouble(v.Get(), TFormatSettings::Create(c.locale)), c.value);
  }
  EXPECT_EQ(VariantToLong(Variant("12,50").Get(), TFormatSettings::Create(kGerman)), 12);
  // Without its grouping dots the text is 5100000001, which needs the 64-bit reader.
  EXPECT_EQ(VariantToInt64(Variant("5.100.000.001").Get(), TFormatSettings::Create(kGerman)),
            5100000001);
  // Numbers that are no text do not depend on the format.
  EXPECT_DOUBLE_EQ(VariantToDouble(Currency(125000).Get(), TFormatSettings::Create(kGerman)), 12.5);
}

// Being readable as a number is not enough: in the table above number-like text, null and dates
// convert without raising, yet here they are not numeric.
TEST(VariantReading, NumericKindsAreTold) {
  EXPECT_TRUE(VariantIsNumeric(Currency(1).Get()));
  EXPECT_TRUE(VariantIsNumeric(Decimal(0, 1, 0, false).Get()));
  EXPECT_TRUE(VariantIsNumeric(Variant(int64_t{1}).Get()));
  EXPECT_FALSE(VariantIsNumeric(Variant("1").Get()));
  EXPECT_FALSE(VariantIsNumeric(Variant::Null().Get()));
  EXPECT_FALSE(VariantIsNumeric(Date(1).Get()));
}

}  // namespace
}  // namespace kl
