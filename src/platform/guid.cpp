/*
 * Converts GUIDs to and from their 38-character registry text; text that does not parse gives
 * nullopt, not an error.
 */
#include "platform/guid.h"

#include <cstdio>

namespace kl {

std::string GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::optional<GUID> GuidFromString(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
  unsigned d1 = 0, d2 = 0, d3 = 0, b[8] = {};
  int consumed = 0;
  const std::string s(text);
  // The 11 counts the hexadecimal fields; %n is not included. It is stored only after the closing
  // brace has matched, so consumed stays 0 if the text breaks off earlier.
  if (std::sscanf(s.c_str(), "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}%n", &d1, &d2, &d3, &b[0],
                  &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &consumed) != 11 ||
      consumed != 38) {
    return std::nullopt;
  }
  GUID g{d1, static_cast<uint16_t>(d2), static_cast<uint16_t>(d3), {}};
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<uint8_t>(b[i]);
  return g;
}

}  // namespace kl
