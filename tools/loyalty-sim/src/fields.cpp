/*
 * Reads single members out of a request and converts them, ending the request through Incomplete
 * when a value cannot be used. The required readers go through Member, which finds the value, and
 * then check or convert its type. The optional readers treat absent and null as not given, but
 * still refuse a value of the wrong kind.
 */
#include "fields.h"

#include <charconv>
#include <cstdlib>

namespace loyalty_sim {

namespace {

[[noreturn]] void Incomplete() { throw ServiceError(status::kIncompleteRequest); }

// Returns a reference into the request, so the request must outlive its use. Null is treated like
// an absent member.
const Json& Member(const Json& request, const char* name) {
  if (!request.is_object()) Incomplete();
  auto it = request.find(name);
  if (it == request.end() || it->is_null()) Incomplete();
  return *it;
}

std::optional<std::int64_t> ToInt(const Json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (value.is_number_float()) {
    double d = value.get<double>();
    auto i = static_cast<std::int64_t>(d);
    // Converting back shows whether anything was lost: 5.0 is taken as 5, while 5.5 gives no
    // value.
    if (static_cast<double>(i) == d) return i;
    return std::nullopt;
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    std::int64_t result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // The whole text must be used up: "12" gives 12, but "12a", " 12" and "+12" are refused.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return result;
  }
  return std::nullopt;
}

}  // namespace

std::int64_t RequireInt(const Json& request, const char* name) {
  auto value = ToInt(Member(request, name));
  if (!value) Incomplete();
  return *value;
}

double RequireNumber(const Json& request, const char* name) {
  const Json& value = Member(request, name);
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    char* end = nullptr;
    double result = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "3.5x" is refused because end falls
    // short of the text's end.
    if (!text.empty() && end == text.c_str() + text.size()) return result;
  }
  Incomplete();
}

std::string RequireString(const Json& request, const char* name) {
  const Json& value = Member(request, name);
  if (!value.is_string()) Incomplete();
  return value.get<std::string>();
}

std::string RequireNonEmpty(const Json& request, const char* name) {
  std::string value = RequireString(request, name);
  if (value.empty()) Incomplete();
  return value;
}

std::string OptionalString(const Json& request, const char* name) {
  if (!request.is_object()) return {};
  auto it = request.find(name);
  if (it == request.end() || it->is_null()) return {};
  if (it->is_string()) return it->get<std::string>();
  Incomplete();
}

std::optional<std::int64_t> OptionalInt(const Json& request, const char* name) {
  if (!request.is_object() || !request.contains(name) || request.at(name).is_null()) {
    return std::nullopt;
  }
  // A member that is present but unreadable ends the request; it does not fall back to "not
  // given".
  return RequireInt(request, name);
}

}  // namespace loyalty_sim
