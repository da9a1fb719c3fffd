/*
 * Compares the platform's text, GUID and path helpers with exact expected values; the tests share
 * no state. Text goes from UTF-8 to UTF-16 and back, and to and from the Windows code page, where
 * a character the page lacks turns into a question mark.
 */
#include <gtest/gtest.h>

#include "platform/guid.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kl {
namespace {

TEST(Text, Utf8RoundTripsThroughUtf16IncludingSurrogatePairs) {
  for (const std::string s : {"", "plain", "Caf\xC3\xA9", "\xF0\x9F\x98\x80 smile"}) {
    EXPECT_EQ(OleToUtf8(Utf8ToOle(s)), s);
  }
  // This character lies above U+FFFF, so UTF-16 needs two units for it.
  EXPECT_EQ(Utf8ToOle("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(Text, NarrowTextIsTheWindows1252CodePage) {
  struct Case {
    std::string utf8;
    std::string ansi;
  };
  const Case cases[] = {
      {"O'Neil", "O'Neil"},
      {"Caf\xC3\xA9", "Caf\xE9"},  // é is 0xE9
      {"\xE2\x82\xAC"
       "5",
       "\x80"
       "5"},                      // € is 0x80
      {"\xE4\xB8\xAD", "?"},      // not in the code page
      {"\xF0\x9F\x98\x80", "?"},  // one character, one '?'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
  }
  EXPECT_EQ(AnsiToUtf8("Caf\xE9 \x80"), "Caf\xC3\xA9 \xE2\x82\xAC");
}

TEST(Guid, RegistryFormatRoundTrips) {
  const GUID g = {0x3BE47FB7, 0xDCC2, 0x4D0A, {0x81, 0xCA, 0xA3, 0xA6, 0xDF, 0xEF, 0x27, 0x9A}};
  EXPECT_EQ(GuidToString(g), "{3BE47FB7-DCC2-4D0A-81CA-A3A6DFEF279A}");
  // Hex digits are accepted in either case, but the braces are required: without them the result
  // is empty.
  EXPECT_EQ(GuidFromString("{3be47fb7-dcc2-4d0a-81ca-a3a6dfef279a}"), g);
  EXPECT_FALSE(GuidFromString("3BE47FB7-DCC2-4D0A-81CA-A3A6DFEF279A").has_value());
}

TEST(Path, JoinUsesOneDelimiterAndAnEmptyPartYieldsTheOther) {
  const std::string d(1, kPathDelimiter);
  EXPECT_EQ(PathJoin("a", "b"), "a" + d + "b");
  EXPECT_EQ(PathJoin("a" + d, "b"), "a" + d + "b");
  EXPECT_EQ(PathJoin("", "b"), "b");
  // No delimiter is added when a part is empty, so "a" does not turn into a folder path.
  EXPECT_EQ(PathJoin("a", ""), "a");
  EXPECT_EQ(ExtractFilePath("x" + d + "y.log"), "x" + d);
  EXPECT_EQ(ExtractFilePath("y.log"), "");
}

}  // namespace
}  // namespace kl
