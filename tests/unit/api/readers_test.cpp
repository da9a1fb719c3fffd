// The member readers and their conversion rules.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "api/api_exception.h"
#include "api/return_data.h"

namespace kl {
namespace {

using R = TKeltoLoyaltyAPIReturnData;

// Parsed once on the first call and then shared by const reference, so no row can change what a
// later row reads. The name "absent" must stay out of this object, because several rows rely on
// that member being missing.
const JsonValue& Sample() {
  static const JsonValue v = *ParseJson(R"({
    "price": 12.50, "nul": null, "text": "abc", "int": 42, "intText": "42", "big": 9000000000,
    "t": true, "f": false, "one": 1, "zero": 0, "two": 2, "oneText": "1", "zeroText": "0",
    "upper": "TRUE", "lower": "true", "mixedFalse": "False", "yes": "yes", "twoText": "2",
    "halfText": "2.5", "padded": " true ", "paddedOne": " 1", "mixed": "tRuE", "dbl": "3.75", "comma": "3,75", "neg": -7,
    "date": "2024-03-05", "dateTime": "2024-03-05T10:30:00", "dateNum": 20240305,
    "obj": {"a": 1}, "arr": [1, 2], "empty": ""})");
  return v;
}

// What a reader gives, or the message it raises, as text.
std::string Outcome(const std::function<std::string()>& read) {
  // Turning the exception into text lets one expected column hold both values and failures. Only
  // EKeltoAPIException is caught; another exception type leaves this function and fails the whole
  // test instead of one row.
  try {
    return read();
  } catch (const EKeltoAPIException& e) {
    return std::string("raises: ") + e.what();
  }
}

// The branches need if constexpr, since the bool branch would not compile for a string. The stream
// keeps its default six significant digits, so 12.50 comes out as "12.5" and 45356.4375 as
// "45356.4"; expected texts must be written in that rounded form.
template <typename T>
std::string Text(T v) {
  if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else {
    std::ostringstream out;
    out << v;
    return out.str();
  }
}

// The reader name picks a branch in ReadAs, and expected holds either the value as text or the
// "raises: " text that Outcome builds.
struct Case {
  const char* reader;
  const char* member;
  std::string expected;
};

std::string ReadAs(const Case& c) {
  const JsonValue& in = Sample();
  const std::string name = c.member;
  const std::string reader = c.reader;
  // The return type is spelled out because the branches return std::string and the last line a
  // char pointer, which would defeat deduction.
  return Outcome([&]() -> std::string {
    if (reader == "String") return Text(R::ReadString(name, in));
    if (reader == "StringOr") return Text(R::ReadStringOr(name, in, "dflt"));
    if (reader == "Integer") return Text(R::ReadInteger(name, in));
    if (reader == "Int64") return Text(R::ReadInt64(name, in));
    if (reader == "Double") return Text(R::ReadDouble(name, in));
    // The fallback -1 differs from the sample's price of 12.5, so a row can tell a value that was
    // read from one that was defaulted.
    if (reader == "DoubleOr") return Text(R::ReadDoubleOr(name, in, -1));
    if (reader == "Date") return Text(R::ReadDate(name, in));
    if (reader == "DateOr") return Text(R::ReadDateOr(name, in, -1));
    if (reader == "Boolean") return Text(R::ReadBoolean(name, in));
    // With true as the fallback, the row for "f" expecting "false" proves that a present member
    // wins over the default.
    if (reader == "BooleanOr") return Text(R::ReadBooleanOr(name, in, true));
    // A misspelled reader name in the table ends here and matches no expected text, so the row
    // fails rather than being skipped.
    return "unknown reader";
  });
}

// Dates compare as day counts: 2024-03-05 is day 45356, and 10:30 adds 0.4375. For Boolean, a
// number other than 0 or 1, even as text such as "2.5", gets the "cannot be converted" message,
// while text that is no number, or is padded like " 1", is "not a valid Boolean".
TEST(ReadersTest, ConversionTable) {
  // Rows append the quoted member name and a full stop to this prefix.
  const std::string missing = "raises: Parse error: Could not find JSON pair having the name ";
  const Case cases[] = {
      // Strings: numbers keep their text, null is empty, objects fail.
      {"String", "price", "12.50"},
      {"String", "nul", ""},
      {"String", "t", "true"},
      {"String", "f", "false"},
      {"String", "absent", missing + "\"absent\"."},
      {"String", "obj",
       "raises: Conversion error: Conversion from TJSONObject to string is not supported. JSON "
       "name is \"obj\"."},
      {"StringOr", "absent", "dflt"},
      {"StringOr", "nul", "dflt"},
      {"StringOr", "empty", ""},
      // Integers.
      {"Integer", "int", "42"},
      {"Integer", "intText", "42"},
      {"Integer", "t", "1"},
      {"Integer", "f", "0"},
      {"Integer", "neg", "-7"},
      {"Integer", "big",
       "raises: Conversion error: Value \"9000000000\" of a TJSONNumber is not a valid Integer. "
       "JSON name is \"big\"."},
      {"Integer", "price",
       "raises: Conversion error: Value \"12.50\" of a TJSONNumber is not a valid Integer. JSON "
       "name is \"price\"."},
      {"Integer", "nul",
       "raises: Conversion error: Conversion from TJSONNull to Integer is not supported. JSON "
       "name is \"nul\"."},
      {"Integer", "absent", missing + "\"absent\"."},
      {"Int64", "big", "9000000000"},
      {"Int64", "text",
       "raises: Conversion error: Value \"abc\" of a TJSONString is not a valid Int64. JSON name "
       "is \"text\"."},
      // Floating point.
      {"Double", "price", "12.5"},
      {"Double", "dbl", "3.75"},
      {"Double", "t", "1"},
      {"Double", "comma",
       "raises: Conversion error: Value \"3,75\" of a TJSONString is not a valid Double. JSON "
       "name is \"comma\"."},
      {"DoubleOr", "absent", "-1"},
      {"DoubleOr", "nul", "-1"},
      {"DoubleOr", "price", "12.5"},
      // Dates.
      {"Date", "date", "45356"},
      {"Date", "dateTime", "45356.4"},
      {"Date", "dateNum", "45356"},
      {"Date", "t",
       "raises: Conversion error: Conversion from TJSONTrue to TDate is not supported. JSON name "
       "is \"t\"."},
      {"Date", "text",
       "raises: Conversion error: Value \"abc\" of a TJSONString is not a valid TDate. JSON name "
       "is \"text\"."},
      {"DateOr", "absent", "-1"},
      {"DateOr", "nul", "-1"},
      // Booleans.
      {"Boolean", "t", "true"},
      {"Boolean", "f", "false"},
      {"Boolean", "one", "true"},
      {"Boolean", "zero", "false"},
      {"Boolean", "oneText", "true"},
      {"Boolean", "zeroText", "false"},
      {"Boolean", "upper", "true"},
      {"Boolean", "lower", "true"},
      {"Boolean", "mixedFalse", "false"},
      {"Boolean", "mixed", "true"},
      {"Boolean", "padded",
       "raises: Conversion error: Value \" true \" of a TJSONString is not a valid Boolean. JSON "
       "name is \"padded\"."},
      {"Boolean", "paddedOne",
       "raises: Conversion error: Value \" 1\" of a TJSONString is not a valid Boolean. JSON "
       "name is \"paddedOne\"."},
      {"Boolean", "yes",
       "raises: Conversion error: Value \"yes\" of a TJSONString is not a valid Boolean. JSON "
       "name is \"yes\"."},
      {"Boolean", "two",
       "raises: Conversion error: Value of a TJSONNumber cannot be converted to a Boolean. JSON "
       "Name is \"two\". JSON value is \"2\"."},
      {"Boolean", "twoText",
       "raises: Conversion error: Value of a TJSONString cannot be converted to a Boolean. JSON "
       "Name is \"twoText\". JSON value is \"2\"."},
      {"Boolean", "halfText",
       "raises: Conversion error: Value of a TJSONString cannot be converted to a Boolean. JSON "
       "Name is \"halfText\". JSON value is \"2.5\"."},
      {"Boolean", "nul",
       "raises: Conversion error: Conversion from TJSONNull to Boolean is not supported. JSON "
       "name is \"nul\"."},
      {"BooleanOr", "absent", "true"},
      {"BooleanOr", "nul", "true"},
      {"BooleanOr", "f", "false"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run shows every failing row, labelled
  // like Integer(big).
  for (const auto& c : cases) {
    EXPECT_EQ(ReadAs(c), c.expected) << c.reader << "(" << c.member << ")";
  }
}

TEST(ReadersTest, MembersAreOnlyLookedUpInObjects) {
  // The only element does hold "a", which shows that the lookup does not descend into array
  // elements: the strict reader raises and the Or reader falls back.
  JsonValue array = *ParseJson(R"([{"a":"x"}])");
  EXPECT_THROW(R::ReadString("a", array), EKeltoAPIException);
  EXPECT_EQ(R::ReadStringOr("a", array, "d"), "d");
}

TEST(ReadersTest, ArraysFromArraysObjectsAndNull) {
  JsonValue in = *ParseJson(R"({"arr":[{"i":1},{"i":2}],"one":{"i":3},"nul":null,"s":"abc"})");
  EXPECT_EQ(R::GetJSONValueAsArray("arr", in).size(), 2u);
  // A lone object is wrapped as an array of one. The size is asserted first because one[0] would
  // be out of range on an empty result.
  auto one = R::GetJSONValueAsArray("one", in);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]->Find("i")->text(), "3");
  EXPECT_TRUE(R::GetJSONValueAsArray("nul", in).empty());
  // The Or form differs from the strict one only for a missing member here; null gives an empty
  // array in both.
  EXPECT_TRUE(R::GetJSONValueAsArrayOr("absent", in).empty());
  EXPECT_TRUE(R::GetJSONValueAsArrayOr("nul", in).empty());
  try {
    R::GetJSONValueAsArray("s", in);
    // Reached only if nothing was raised; without it the test would pass silently in that case.
    FAIL() << "a string is no array";
  } catch (const EKeltoAPIException& e) {
    EXPECT_STREQ(e.what(),
                 "Conversion error: Conversion from TJSONString to TJSONValueArray is not "
                 "supported. JSON name is \"s\".");
  }
  EXPECT_THROW(R::GetJSONValueAsArray("absent", in), EKeltoAPIException);
  // The Or form forgives absence and null, not a wrong type, so a string still raises.
  EXPECT_THROW(R::GetJSONValueAsArrayOr("s", in), EKeltoAPIException);
}

}  // namespace
}  // namespace kl
