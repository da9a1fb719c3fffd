// The texts the reward fly-outs compute for their columns: amounts, dates and reward types.
#include <gtest/gtest.h>

#include "ui/flyout_parts.h"
#include "ui/points_flyout.h"

namespace kl {
namespace {

// Compares the two text functions and the date text with fixed expected strings; a failing table
// case prints the input that caused it.
TEST(FlyoutTexts, RebateValuesAreDollarsWithThousandsAndTwoDecimals) {
  // The double nearest 1.005 lies just below it, so rounding its binary value directly would give
  // $1.00, not $1.01. 999.999 carries into a new thousands group, and the minus sign goes before
  // the dollar sign.
  const struct {
    double amount;
    const char* text;
  } cases[] = {{1234.5, "$1,234.50"}, {3, "$3.00"},           {0, "$0.00"},
               {1.005, "$1.01"},      {999.999, "$1,000.00"}, {1234567.891, "$1,234,567.89"},
               {0.00004, "$0.00"},    {-2.5, "-$2.50"}};
  for (const auto& c : cases) EXPECT_EQ(flyout::CurrencyText(c.amount), c.text) << c.amount;
}

TEST(FlyoutTexts, DatesAreMonthDayYearAndNoDateIsBlank) {
  EXPECT_EQ(flyout::DateText(EncodeDateTime(2026, 3, 5, 14, 30)), "03/05/2026");
  EXPECT_EQ(flyout::DateText(0), "");
}

TEST(FlyoutTexts, PointsRewardTypesAreNamedIgnoringLetterCase) {
  const struct {
    const char* type;
    const char* desc;
  } cases[] = {{"free_good", "Free Item"},
               {"FREE_GOOD", "Free Item"},
               {"rebate", "Rebate"},
               {"Percentage_Discount", "Discount"},
               {"percentage_discount", "Discount"},
               {"bonus_points", "bonus_points"},
               {"", ""}};
  // A type with no name of its own, such as bonus_points, comes back unchanged.
  for (const auto& c : cases) EXPECT_EQ(PointsRewardTypeDesc(c.type), c.desc) << c.type;
}

}  // namespace
}  // namespace kl
