// How the service client writes to the module's log. Every line passes through here so that no
// access token reaches the log file.
#pragma once

#include <string>

#include "foundation/plugin_logger.h"

namespace kl {

// Replaces the value of every "access_token" member in a JSON text with a fixed mask.
std::string MaskAccessTokens(const std::string& text);

// Writes a line, masked, when the module's logger exists.
void ApiLog(const std::string& line, TLogLevel level);

// True when the logger writes normal lines only (debug logging off).
bool ApiLogIsNormal();

}  // namespace kl
