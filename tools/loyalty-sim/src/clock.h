// The service's notion of "now": real time unless a test or the demo pins or shifts it.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace loyalty_sim {

// Seconds since the Unix epoch, UTC.
using UnixTime = std::int64_t;

class SimClock {
 public:
  UnixTime Now() const;
  // Pins the clock; it then moves only through Advance.
  void Set(UnixTime now);
  void Advance(std::int64_t seconds);
  // Back to following real time.
  void Release();
  bool IsPinned() const;

 private:
  mutable std::mutex mutex_;
  std::optional<UnixTime> pinned_;
  std::int64_t offset_ = 0;
};

// "2024-03-05"
std::string FormatDate(UnixTime t);
// "2024-03-05T10:15:00", the form the service writes its dates and times in.
std::string FormatDateTime(UnixTime t);
// Accepts "2024-03-05" and "2024-03-05T10:15:00" with an optional trailing "Z".
std::optional<UnixTime> ParseDateTime(const std::string& text);

constexpr std::int64_t kSecondsPerDay = 86400;

}  // namespace loyalty_sim
