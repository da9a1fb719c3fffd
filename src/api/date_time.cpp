#include "api/date_time.h"

#include <cmath>
#include <cstdio>

namespace kl {
namespace {

// Reads exactly `count` digits at `pos`.
bool Digits(std::string_view text, size_t& pos, size_t count, int& out) {
  // On failure pos stays where it was, but out may hold a partial number: "1x" read for two digits
  // leaves 1.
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
    // Minutes may be left out, so "+01", "+0100" and "+01:00" pass while "+01:" does not. The
    // offset is read to check its form and then dropped.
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
  // Seconds are optional, and s and ms are then left alone, so the caller has to pass both in as
  // 0.
  if ((extended && Accept(text, pos, ':')) ||
      (!extended && pos < text.size() && text[pos] >= '0' && text[pos] <= '9')) {
    if (!Digits(text, pos, 2, s)) return false;
    if (Accept(text, pos, '.') || Accept(text, pos, ',')) {
      int scale = 100;
      size_t start = pos;
      while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        // Digits past the third add nothing: ".25" gives 200 + 50 = 250 and ".1239" gives 123.
        ms += (text[pos] - '0') * scale;
        scale /= 10;
        ++pos;
      }
      if (pos == start) return false;
    }
  }
  // Lets through hour 24 and second 60, the leap second.
  return h <= 24 && mi < 60 && s < 61;
}

}  // namespace

std::optional<TDateTime> ParseIso8601(std::string_view text) {
  size_t pos = 0;
  int y = 0, m = 0, d = 0;
  if (!Digits(text, pos, 4, y)) return std::nullopt;
  bool extended = Accept(text, pos, '-');
  if (!Digits(text, pos, 2, m)) return std::nullopt;
  // The first hyphen commits to the second, so "2024-0305" is refused.
  if (extended && !Accept(text, pos, '-')) return std::nullopt;
  if (!Digits(text, pos, 2, d)) return std::nullopt;
  // The month is tested before DaysInMonth uses it. 2024-02-29 passes and 2023-02-29 does not.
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
  // Shifts the count to days since 1970-01-01: 45356.75 is cut to 45356 and gives "2024-03-05".
  CivilFromDays(static_cast<std::int64_t>(std::trunc(value)) - kUnixEpochDay, y, m, d);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", y, m, d);
  return buffer;
}

}  // namespace kl
