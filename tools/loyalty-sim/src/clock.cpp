/*
 * Gives the service its time and converts times to and from text. SimClock either returns a pinned
 * time or adds an offset to the system clock, and a mutex guards both values so threads can share
 * one clock. The text functions keep no state and work in UTC.
 */
#include "clock.h"

#include <chrono>
#include <cstdio>

namespace loyalty_sim {

namespace {

UnixTime RealNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::chrono::year_month_day CivilDay(UnixTime t) {
  // Rounding down, not towards zero, puts times before 1970 on the right day: -1 falls on
  // 1969-12-31.
  auto days =
      std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{t}});
  return std::chrono::year_month_day{days};
}

}  // namespace

UnixTime SimClock::Now() const {
  std::lock_guard lock(mutex_);
  return pinned_ ? *pinned_ : RealNow() + offset_;
}

void SimClock::Set(UnixTime now) {
  std::lock_guard lock(mutex_);
  pinned_ = now;
}

void SimClock::Advance(std::int64_t seconds) {
  std::lock_guard lock(mutex_);
  if (pinned_) {
    *pinned_ += seconds;
  } else {
    // Unpinned, the shift accumulates and real time keeps running on top of it.
    offset_ += seconds;
  }
}

void SimClock::Release() {
  std::lock_guard lock(mutex_);
  pinned_.reset();
  offset_ = 0;
}

bool SimClock::IsPinned() const {
  std::lock_guard lock(mutex_);
  return pinned_.has_value();
}

std::string FormatDate(UnixTime t) {
  auto ymd = CivilDay(t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
  return buf;
}

std::string FormatDateTime(UnixTime t) {
  // The remainder of a negative time is negative, so a day is added: -1 becomes 86399, or
  // 23:59:59.
  std::int64_t in_day = ((t % kSecondsPerDay) + kSecondsPerDay) % kSecondsPerDay;
  char buf[16];
  std::snprintf(buf, sizeof buf, "T%02d:%02d:%02d", static_cast<int>(in_day / 3600),
                static_cast<int>(in_day / 60 % 60), static_cast<int>(in_day % 60));
  return FormatDate(t) + buf;
}

std::optional<UnixTime> ParseDateTime(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char tail = 0;
  int fields =
      std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail);
  // The length test refuses trailing text, which three matched fields alone would let through.
  bool date_only = fields == 3 && text.size() == 10;
  bool date_time = fields == 6 || (fields == 7 && tail == 'Z');
  if (!date_only && !date_time) return std::nullopt;
  std::chrono::year_month_day ymd{std::chrono::year{y},
                                  std::chrono::month{static_cast<unsigned>(mo)},
                                  std::chrono::day{static_cast<unsigned>(d)}};
  // ok() refuses days such as 2023-02-29. Second 60 is allowed and counts as the next minute's
  // first second.
  if (!ymd.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;
  auto days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  return days * kSecondsPerDay + h * 3600 + mi * 60 + s;
}

}  // namespace loyalty_sim
