// Readers for members of a request's jsonData. A required member that is absent or of the
// wrong kind ends the request with "Incomplete Request", as the live service does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "status.h"

namespace loyalty_sim {

// Accepts a JSON number or a text holding a decimal integer.
std::int64_t RequireInt(const Json& request, const char* name);
// Accepts a JSON number or a text holding a decimal number.
double RequireNumber(const Json& request, const char* name);
// A JSON string; the empty text counts as given.
std::string RequireString(const Json& request, const char* name);
// A JSON string that must not be empty.
std::string RequireNonEmpty(const Json& request, const char* name);
// Absent and null both give the empty text.
std::string OptionalString(const Json& request, const char* name);
std::optional<std::int64_t> OptionalInt(const Json& request, const char* name);

}  // namespace loyalty_sim
