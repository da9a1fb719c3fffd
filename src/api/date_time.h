// Dates as the service client hands them on: a day count since 1899-12-30 with the time of day
// as its fraction, the way the rest of the module reckons receipts and reward expiry. 0 (and any
// negative value) means "no date".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/date_time.h"

namespace kl {

// Reads an ISO 8601 date ("2024-03-05", "20240305") or date and time ("2024-03-05T10:00:00",
// with optional fraction). A zone designator ("Z", "+01:00") is accepted and the wall time kept
// as written. None when the text is no such date.
std::optional<TDateTime> ParseIso8601(std::string_view text);

// "yyyy-mm-dd" of the date part.
std::string FormatDate(TDateTime value);

}  // namespace kl
