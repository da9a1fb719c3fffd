// Moments as the host's date-time values: days since 30 December 1899, the time of day as the
// fraction. "Never" is 31 December 1899, 00:00.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/civil_date.h"

namespace kl {

using TDateTime = double;
inline constexpr TDateTime kNever = 1.0;
// 1970-01-01 as a day count.
inline constexpr int64_t kUnixEpochDay = 25569;

// The moment of a date and time, without checking them.
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int millisecond = 0);
// The moment of a valid date and time of day, else nothing.
std::optional<TDateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute);

struct TDateTimeParts {
  int year, month, day, hour, minute;
};
TDateTimeParts DecodeDateTime(TDateTime moment);
// A Unix time in seconds as the local wall-clock time.
TDateTime UnixToLocalDateTime(std::int64_t unix_seconds);
// The same as the local calendar's parts (thread-safe, unlike std::localtime).
std::tm LocalCalendarTime(std::int64_t unix_seconds);
// Now as local time for people and files: "2027-01-01 10:15:00".
std::string LocalTimeStampNow();
TDateTime Now();
// The current Unix time in seconds.
std::int64_t UnixNow();

}  // namespace kl
