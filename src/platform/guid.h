// GUIDs in registry format: "{" + 8-4-4-4-12 upper-case hexadecimal digits + "}".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com.h"

namespace kl {

std::string GuidToString(const GUID& guid);
std::optional<GUID> GuidFromString(std::string_view text);

// A new random GUID (version 4, the standard variant): the system's own on Windows.
GUID NewGuid();

}  // namespace kl
