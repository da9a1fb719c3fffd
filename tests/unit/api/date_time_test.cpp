/*
 * Checks that ISO 8601 text becomes a day-count date, that malformed text gives nothing, and that
 * a date is written back as year-month-day.
 */
#include "api/date_time.h"

#include <gtest/gtest.h>

namespace kl {
namespace {

TEST(DateTimeTest, ReadsIso8601DatesAndTimes) {
  struct Case {
    const char* text;
    TDateTime expected;
  };
  // A zone is accepted but shifts nothing: 10:30:15+01:00 stays 10:30:15.
  const Case cases[] = {
      {"1899-12-30", 0},
      {"2024-03-05", EncodeDateTime(2024, 3, 5)},
      {"20240305", EncodeDateTime(2024, 3, 5)},
      {"2024-03-05T10:30:00", EncodeDateTime(2024, 3, 5, 10, 30)},
      {"2024-03-05 10:30", EncodeDateTime(2024, 3, 5, 10, 30)},
      {"2024-03-05T10:30:15.250Z", EncodeDateTime(2024, 3, 5, 10, 30, 15, 250)},
      {"2024-03-05T10:30:15+01:00", EncodeDateTime(2024, 3, 5, 10, 30, 15)},
      {"2024-02-29", EncodeDateTime(2024, 2, 29)},
  };
  for (const auto& c : cases) {
    auto v = ParseIso8601(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_NEAR(*v, c.expected, 1e-9) << c.text;
  }
  // Days count from 1899-12-30, the zero of the first row.
  EXPECT_DOUBLE_EQ(EncodeDateTime(2024, 3, 5), 45356);
}

// The calendar is checked too: 2023 has no 29 February.
TEST(DateTimeTest, RejectsWhatIsNoDate) {
  for (const char* text : {"", "2024", "2024-13-01", "2023-02-29", "2024-03-05T", "abc",
                           "2024-03-05x", "05.03.2024", "2024-3-5"}) {
    EXPECT_FALSE(ParseIso8601(text)) << text;
  }
}

TEST(DateTimeTest, FormatsTheDatePart) {
  // One minute before midnight must not round up to the next day.
  EXPECT_EQ(FormatDate(EncodeDateTime(2024, 3, 5, 23, 59)), "2024-03-05");
  EXPECT_EQ(FormatDate(EncodeDateTime(1999, 12, 31)), "1999-12-31");
}

}  // namespace
}  // namespace kl
