// The whole-number reader that both the host's line quantities and the stored quantities go
// through: the C library's reading, with the number held within the caller's type.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/text_values.h"

namespace kl {
namespace {

struct WholeNumberCase {
  std::string text;
  bool whole;
  long long value;
};

TEST(ReadWholeNumber, ReadsAsTheCLibraryDoes) {
  const WholeNumberCase cases[] = {{"12", true, 12},     {"-3", true, -3},
                                   {"+7", true, 7},      {" 5", true, 5},
                                   {"007", true, 7},     {"0", true, 0},
                                   {"5 ", false, 5},     {"1.5", false, 1},
                                   {"12abc", false, 12}, {"abc", false, 0},
                                   {" ", false, 0},      {"-", false, 0},
                                   {"0x10", false, 0},   {"9223372036854775808", true, INT64_MAX}};
  for (const WholeNumberCase& c : cases) {
    long long value = -99;
    EXPECT_EQ(ReadWholeNumber(c.text, value), c.whole) << '"' << c.text << '"';
    EXPECT_EQ(value, c.value) << '"' << c.text << '"';
  }
}

TEST(ReadWholeNumber, EmptyTextIsNoNumberAndLeavesTheValue) {
  long long value = -99;
  EXPECT_FALSE(ReadWholeNumber("", value));
  EXPECT_EQ(value, -99);
}

// A 32-bit reader (the shipped module's long) holds a larger number at its bound, as strtol does.
TEST(ReadWholeNumber, ANumberBeyondTheTypeReadsAsItsBound) {
  int32_t value = 0;
  EXPECT_TRUE(ReadWholeNumber("3000000000", value));
  EXPECT_EQ(value, INT32_MAX);
  EXPECT_TRUE(ReadWholeNumber("-3000000000", value));
  EXPECT_EQ(value, INT32_MIN);
}

}  // namespace
}  // namespace kl
