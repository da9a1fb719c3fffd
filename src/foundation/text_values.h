// Reading numbers and names from stored or host text the way the module always has: text
// that is not wholly a number reads as 0, and names compare ignoring letter case.
#pragma once

#include <cctype>
#include <charconv>
#include <string_view>

namespace kl {

template <class N>
N ParseOrZero(std::string_view text) {
  N value{};
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() ? value : N{};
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
