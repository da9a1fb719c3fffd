/*
 * Checks JSON values in both directions: text read into a tree and a tree rendered as text.
 * ParseJson gives a result that tests false for anything that is not one complete JSON text, so
 * the tests check it before they use the value. Numbers keep the digits they were read with, which
 * lets a reply be rendered again without changing an amount. Values can also be built in code, and
 * their output must survive being parsed again.
 */
#include "api/json_value.h"

#include <gtest/gtest.h>

namespace kl {
namespace {

TEST(JsonValueTest, ScalarsKeepTheirKindAndText) {
  struct Case {
    const char* json;
    JsonKind kind;
    const char* text;
  };
  const Case cases[] = {
      {"12.50", JsonKind::kNumber, "12.50"},
      {"1e3", JsonKind::kNumber, "1e3"},
      {"-7", JsonKind::kNumber, "-7"},
      {"18446744073709551615", JsonKind::kNumber, "18446744073709551615"},
      {"123456789012345678901234567890", JsonKind::kNumber, "123456789012345678901234567890"},
      {"true", JsonKind::kTrue, ""},
      {"false", JsonKind::kFalse, ""},
      {"null", JsonKind::kNull, ""},
      {R"("a\"b\u00e9")", JsonKind::kString, "a\"b\xC3\xA9"},
  };
  for (const auto& c : cases) {
    auto v = ParseJson(c.json);
    ASSERT_TRUE(v) << c.json;
    EXPECT_EQ(v->kind(), c.kind) << c.json;
    EXPECT_EQ(v->text(), c.text) << c.json;
  }
}

TEST(JsonValueTest, TextsThatAreNotJsonGiveNothing) {
  // A cut-off object, a trailing comma and a second value after the first are all refused, so a
  // damaged reply is not read in part.
  for (const char* text : {"", "<html></html>", R"({"a":1)", "{'a':1}", "[1,]", "1 2"}) {
    EXPECT_FALSE(ParseJson(text)) << text;
  }
}

// Values hold their elements, so each level of nesting is one more frame when a value is freed
// or rendered: a reply of a million brackets, whole or cut off, overflowed the stack (found by
// fuzzing the replies). Nesting that deep is no reply; it reads as a text that is not JSON.
TEST(JsonValueTest, NestingBeyondAnyReplyIsNotJson) {
  const size_t depth = 1'000'000;
  // The brackets come unclosed, closed, and inside an object, so the depth limit has to hold on
  // each of these paths.
  for (const std::string& text :
       {std::string(depth, '['), std::string(depth, '[') + std::string(depth, ']'),
        R"({"returnData":)" + std::string(depth, '[')}) {
    EXPECT_FALSE(ParseJson(text)) << text.substr(0, 20);
  }
  // A hundred levels must still be read, which keeps the limit from being set too low.
  const std::string deepest_read = std::string(100, '[') + std::string(100, ']');
  ASSERT_TRUE(ParseJson(deepest_read));
  EXPECT_EQ(ParseJson(deepest_read)->Compact(), deepest_read);
}

// Members stay in the order of the text and are not sorted; in the indented form, empty objects
// and arrays stay on one line.
TEST(JsonValueTest, RendersMembersInTheirOrderCompactAndIndented) {
  auto v = ParseJson(R"({"z":12.50,"a":[true,null,{}],"m":{"k":"v"},"e":[]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Compact(), R"({"z":12.50,"a":[true,null,{}],"m":{"k":"v"},"e":[]})");
  EXPECT_EQ(v->Indented(),
            "{\n"
            "    \"z\": 12.50,\n"
            "    \"a\": [\n"
            "        true,\n"
            "        null,\n"
            "        {}\n"
            "    ],\n"
            "    \"m\": {\n"
            "        \"k\": \"v\"\n"
            "    },\n"
            "    \"e\": []\n"
            "}");
}

TEST(JsonValueTest, FindGivesTheFirstMemberOfAName) {
  auto v = ParseJson(R"({"a":1,"a":2})");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->Find("a")->text(), "1");
  EXPECT_EQ(v->Find("b"), nullptr);
  // Looking up a name in an array gives null as well, so callers need not check the kind first.
  EXPECT_EQ(ParseJson("[1]")->Find("a"), nullptr);
}

TEST(JsonValueTest, BuiltValuesRenderEscapedAndWithShortestNumbers) {
  JsonValue v = JsonValue::Object();
  v.Add("s", JsonValue::String("quote\" slash\\ tab\t ctl\x01"));
  v.Add("d", JsonValue::Double(12.5));
  v.Add("w", JsonValue::Double(100));
  v.Add("f", JsonValue::Double(0.1));
  // This lies just past 2^53 = 9007199254740992, where a double can no longer hold every integer;
  // the last digit would change if the value passed through one.
  v.Add("i", JsonValue::Integer(-9007199254740993));
  EXPECT_EQ(v.Compact(), R"({"s":"quote\" slash\\ tab\t ctl\u0001","d":12.5,"w":100,"f":0.1,)"
                         R"("i":-9007199254740993})");
  EXPECT_EQ(ParseJson(v.Compact())->Compact(), v.Compact());
}

TEST(JsonValueTest, KindNames) {
  EXPECT_STREQ(JsonKindName(JsonKind::kString), "TJSONString");
  EXPECT_STREQ(JsonKindName(JsonKind::kNumber), "TJSONNumber");
  EXPECT_STREQ(JsonKindName(JsonKind::kTrue), "TJSONTrue");
  EXPECT_STREQ(JsonKindName(JsonKind::kFalse), "TJSONFalse");
  EXPECT_STREQ(JsonKindName(JsonKind::kNull), "TJSONNull");
  EXPECT_STREQ(JsonKindName(JsonKind::kObject), "TJSONObject");
  EXPECT_STREQ(JsonKindName(JsonKind::kArray), "TJSONArray");
}

}  // namespace
}  // namespace kl
