// Text conversions at the module's boundaries. Inside, all text is UTF-8 std::string.
#pragma once

#include <string>
#include <string_view>

#include "platform/com.h"

namespace kl {

// COM strings are UTF-16 in OLECHAR units (wchar_t on Windows, char16_t on Linux).
using OleString = std::basic_string<OLECHAR>;
using OleStringView = std::basic_string_view<OLECHAR>;

OleString Utf8ToOle(std::string_view utf8);
std::string OleToUtf8(OleStringView ole);

// "Narrow text" is the system's ANSI code page: the process code page on Windows, Windows-1252
// on Linux. Characters the code page lacks become '?', as the Windows conversion does.
std::string Utf8ToAnsi(std::string_view utf8);
std::string AnsiToUtf8(std::string_view ansi);

// What survives a trip through narrow text, still as UTF-8.
inline std::string ThroughAnsi(std::string_view utf8) { return AnsiToUtf8(Utf8ToAnsi(utf8)); }

}  // namespace kl
