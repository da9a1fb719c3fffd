// Windows-1252 stands in for the system code page on Linux.
#include "platform/text.h"

#include <array>

namespace kl {
namespace {

// Code points of bytes 0x80 to 0x9F; 0 marks the five bytes Windows-1252 leaves undefined.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char16_t ByteToUnit(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80] != 0 ? kHigh[b - 0x80] : char16_t{b};
  return b;
}

char UnitToByte(char16_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == u) return static_cast<char>(0x80 + i);
  }
  return '?';
}

}  // namespace

std::string Utf8ToAnsi(std::string_view utf8) {
  const OleString wide = Utf8ToOle(utf8);
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size(); ++i) {
    const char16_t u = wide[i];
    // A surrogate pair is one character and becomes one '?'.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < wide.size()) ++i;
    out.push_back(UnitToByte(u));
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  OleString wide;
  wide.reserve(ansi.size());
  for (char c : ansi) wide.push_back(ByteToUnit(static_cast<unsigned char>(c)));
  return OleToUtf8(wide);
}

}  // namespace kl
