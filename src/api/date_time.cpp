#include "api/date_time.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace kl {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian), after H. Hinnant.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * static_cast<unsigned>(m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

constexpr std::int64_t kUnixEpochDay = 25569;  // 1970-01-01 as a day count since 1899-12-30

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

// Reads exactly `count` digits at `pos`.
bool Digits(std::string_view text, size_t& pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (size_t i = 0; i < count; ++i) {
    char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  pos += count;
  return true;
}

bool Accept(std::string_view text, size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

bool ReadZone(std::string_view text, size_t& pos) {
  if (Accept(text, pos, 'Z') || Accept(text, pos, 'z')) return true;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    ++pos;
    int hh = 0, mm = 0;
    if (!Digits(text, pos, 2, hh)) return false;
    bool colon = Accept(text, pos, ':');
    if (pos < text.size() || colon) return Digits(text, pos, 2, mm);
    return true;
  }
  return true;
}

bool ReadTime(std::string_view text, size_t& pos, int& h, int& mi, int& s, int& ms) {
  bool extended = false;
  if (!Digits(text, pos, 2, h)) return false;
  extended = Accept(text, pos, ':');
  if (!Digits(text, pos, 2, mi)) return false;
  if ((extended && Accept(text, pos, ':')) ||
      (!extended && pos < text.size() && text[pos] >= '0' && text[pos] <= '9')) {
    if (!Digits(text, pos, 2, s)) return false;
    if (Accept(text, pos, '.') || Accept(text, pos, ',')) {
      int scale = 100;
      size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        ms += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      if (pos == start) return false;
    }
  }
  return h <= 24 && mi < 60 && s < 61;
}

}  // namespace

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                         int millisecond) {
  double days = static_cast<double>(DaysFromCivil(year, month, day) + kUnixEpochDay);
  double time = (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + millisecond) / 86400000.0;
  // Before the epoch day the fraction counts away from zero, as the day counts do.
  return days < 0 ? days - time : days + time;
}

std::optional<TDateTime> ParseIso8601(std::string_view text) {
  size_t pos = 0;
  int y = 0, m = 0, d = 0;
  if (!Digits(text, pos, 4, y)) return std::nullopt;
  bool extended = Accept(text, pos, '-');
  if (!Digits(text, pos, 2, m)) return std::nullopt;
  if (extended && !Accept(text, pos, '-')) return std::nullopt;
  if (!Digits(text, pos, 2, d)) return std::nullopt;
  if (m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m)) return std::nullopt;
  int h = 0, mi = 0, s = 0, ms = 0;
  if (Accept(text, pos, 'T') || Accept(text, pos, 't') || Accept(text, pos, ' ')) {
    if (!ReadTime(text, pos, h, mi, s, ms) || !ReadZone(text, pos)) return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  return EncodeDateTime(y, m, d, h, mi, s, ms);
}

std::string FormatDate(TDateTime value) {
  int y = 0, m = 0, d = 0;
  CivilFromDays(static_cast<std::int64_t>(std::trunc(value)) - kUnixEpochDay, y, m, d);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
  return buffer;
}

TDateTime UnixToLocalDateTime(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &t);
#else
  localtime_r(&t, &local);
#endif
  return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                        local.tm_min, local.tm_sec);
}

}  // namespace kl
