/*
 * Converts between calendar dates, Unix seconds and moments counted in days. Encoding adds the
 * time of day, as a fraction, to a whole day count; decoding splits the two again and keeps whole
 * minutes only. Unix times go through the local calendar first, so moments taken from the clock
 * are local time.
 */
#include "foundation/date_time.h"

#include <cmath>
#include <ctime>

namespace kl {

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  const double days = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay);
  // 06:00 gives 21600000 / 86400000 = 0.25.
  const double time =
      (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
  // Before the epoch day the fraction counts away from zero, as the day counts do.
  return days < 0 ? days - time : days + time;
}

std::optional<TDateTime> TryEncodeDateTime(int year, int month, int day, int hour, int minute) {
  // The tests short-circuit, so DaysInMonth is asked only about a year and month already in range.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    return std::nullopt;
  }
  return EncodeDateTime(year, month, day, hour, minute);
}

TDateTimeParts DecodeDateTime(TDateTime moment) {
  TDateTimeParts p{};
  CivilFromDays(static_cast<int64_t>(std::floor(moment)) - kUnixEpochDay, p.year, p.month, p.day);
  // The small addend keeps a fraction that rounding left just under a whole minute, such as
  // 614.9999999, from losing it: 615 gives 10:15.
  const int minutes = static_cast<int>(std::floor((moment - std::floor(moment)) * 1440.0 + 1e-6));
  p.hour = minutes / 60;
  p.minute = minutes % 60;
  return p;
}

std::tm LocalCalendarTime(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return local;
}

std::string LocalTimeStampNow() {
  const std::tm local = LocalCalendarTime(UnixNow());
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

TDateTime UnixToLocalDateTime(std::int64_t unix_seconds) {
  const std::tm local = LocalCalendarTime(unix_seconds);
  // std::tm counts years from 1900 and months from 0: January 2027 arrives as 127 and 0.
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

TDateTime Now() { return UnixToLocalDateTime(std::time(nullptr)); }

std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace kl
