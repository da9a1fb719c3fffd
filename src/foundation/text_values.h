// Reading numbers and names from stored or host text the way the module always has: text
// that is not wholly a number reads as 0, and names compare ignoring letter case.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

namespace kl {

template <class N>
N ParseOrZero(std::string_view text) {
  N value{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() ? value : N{};
}

// A whole decimal number as the C library reads one: white space and a sign may lead, and a
// number beyond N's range reads as its bound. False for empty text or anything after the digits.
template <class N>
bool ReadWholeNumber(const std::string& text, N& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long read = std::strtoll(text.c_str(), &end, 10);
  value = static_cast<N>(
      std::clamp<long long>(read, std::numeric_limits<N>::min(), std::numeric_limits<N>::max()));
  return end != nullptr && *end == '\0';
}

inline bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace kl
