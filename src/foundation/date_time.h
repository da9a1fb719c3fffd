// Moments as the host's date-time values: days since 30 December 1899, the time of day as the
// fraction. "Never" is 31 December 1899, 00:00.
#pragma once

#include <optional>

namespace kl {

using TDateTime = double;
inline constexpr TDateTime kNever = 1.0;

// A valid date and time of day, else nothing.
std::optional<TDateTime> EncodeDateTime(int year, int month, int day, int hour, int minute);
struct TDateTimeParts {
  int year, month, day, hour, minute;
};
TDateTimeParts DecodeDateTime(TDateTime moment);
TDateTime Now();

}  // namespace kl
