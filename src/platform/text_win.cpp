#include "platform/text.h"

namespace kl {

std::string Utf8ToAnsi(std::string_view utf8) {
  const OleString wide = Utf8ToOle(utf8);
  if (wide.empty()) return {};
  // No best fit: it turns look-alikes into the characters they resemble (U+FF07, U+02BC, U+02B9
  // and U+2032 into an apostrophe), so a text quoted for SQL before it is narrowed would gain
  // quotes the quoting never saw. A character the code page lacks becomes '?' instead.
  constexpr DWORD kFlags = WC_NO_BEST_FIT_CHARS;
  const int n = WideCharToMultiByte(CP_ACP, kFlags, wide.data(), static_cast<int>(wide.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, kFlags, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  if (ansi.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  OleString wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
  return OleToUtf8(wide);
}

}  // namespace kl
