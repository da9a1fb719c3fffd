#include "foundation/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace kl {
namespace {

constexpr int kDaysFrom1899To1970 = 25569;

// Days since 1 January 1970 of a proleptic Gregorian date.
int DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

std::optional<TDateTime> EncodeDateTime(int year, int month, int day, int hour, int minute) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59) {
    return std::nullopt;
  }
  return DaysFromCivil(year, month, day) + kDaysFrom1899To1970 + (hour * 60 + minute) / 1440.0;
}

TDateTimeParts DecodeDateTime(TDateTime moment) {
  const int days = static_cast<int>(std::floor(moment)) - kDaysFrom1899To1970;
  // Civil date from days since 1970.
  const int z = days + 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp + (mp < 10 ? 3 : -9);
  const int minutes = static_cast<int>(std::floor((moment - std::floor(moment)) * 1440.0 + 1e-6));
  return {yoe + era * 400 + (m <= 2), m, d, minutes / 60, minutes % 60};
}

TDateTime Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  const TDateTime day =
      *EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0);
  return day + (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
}

}  // namespace kl
