#pragma once

// The magnitude of a DECIMAL: a whole number of up to 96 bits, least significant word first.
// Shared by the value conversions and the Linux COM runtime's text-to-decimal parsing, so both
// do their exact arithmetic the same way.

#include <cstdint>
#include <string>

namespace kl {

struct TDecimalWords {
  uint32_t w[3] = {0, 0, 0};

  static TDecimalWords Of(uint64_t v) {
    TDecimalWords m;
    m.w[0] = static_cast<uint32_t>(v);
    m.w[1] = static_cast<uint32_t>(v >> 32);
    return m;
  }

  // False when the result would not fit in 96 bits (the number is then unchanged).
  bool MultiplyAdd(uint32_t factor, uint32_t add) {
    uint64_t carry = add;
    uint32_t out[3];
    for (int i = 0; i < 3; ++i) {
      const uint64_t v = uint64_t{w[i]} * factor + carry;
      out[i] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry != 0) return false;
    for (int i = 0; i < 3; ++i) w[i] = out[i];
    return true;
  }
  // Divides in place and answers the remainder.
  uint32_t DivideBy10() {
    uint64_t rem = 0;
    for (int i = 2; i >= 0; --i) {
      const uint64_t v = (rem << 32) | w[i];
      w[i] = static_cast<uint32_t>(v / 10);
      rem = v % 10;
    }
    return static_cast<uint32_t>(rem);
  }
  bool IsZero() const { return w[0] == 0 && w[1] == 0 && w[2] == 0; }
  bool IsOdd() const { return (w[0] & 1) != 0; }
  void Increment() { MultiplyAdd(1, 1); }
  // Decimal digits without leading zeros ("0" for zero).
  std::string Digits() const {
    if (IsZero()) return "0";
    TDecimalWords m = *this;
    std::string digits;
    while (!m.IsZero()) digits.push_back(static_cast<char>('0' + m.DivideBy10()));
    return std::string(digits.rbegin(), digits.rend());
  }
};

}  // namespace kl
