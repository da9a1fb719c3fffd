// Item UPC formatting with stored UPC settings that no item code can have.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "foundation/plugin_utils.h"

namespace kl {
namespace {

// A stored UPC length of hundreds of millions padded every UPC with that many zeros: one
// allocation of that size per item code (found by fuzzing the settings record).
TEST(FormatUPC, ALengthNoItemCodeCanHaveLeavesTheUPCUnpadded) {
  for (int32_t length : {256, 1'000'000, 943'208'504, INT32_MAX}) {
    EXPECT_EQ(TKeltoPluginUtils::FormatUPC("12345", length, true, false), "12345") << length;
    EXPECT_EQ(TKeltoPluginUtils::FormatUPC("0123456789012", length, true, true), "123456789012")
        << length;
  }
}

TEST(FormatUPC, LongLengthsThatAnItemCodeCanHaveStillPad) {
  EXPECT_EQ(TKeltoPluginUtils::FormatUPC("12345", 14, true, false), "00000000012345");
  EXPECT_EQ(TKeltoPluginUtils::FormatUPC("12345", 255, true, false),
            std::string(250, '0') + "12345");
}

}  // namespace
}  // namespace kl
