// How the service client writes to the module's log. Every line passes through here so that no
// access token and no customer's contact data reach the log file, and a reply's body is logged
// by its first part only.
#pragma once

#include <string>
#include <string_view>

#include "foundation/plugin_logger.h"

namespace kl {

// Replaces the value of every "access_token" member in a JSON text with a fixed mask.
std::string MaskAccessTokens(const std::string& text);

// Masks the string values of the contact members of a JSON text (request parameters, replies):
// an e-mail address keeps its first character and its domain ("a…@example.com"), a phone its
// last four characters and a postal address, city or zip code its last two.
std::string MaskContactData(const std::string& text);

// Writes a line, masked, when the module's logger exists.
void ApiLog(const std::string& line, TLogLevel level);
// Writes `prefix` and the first kLoggedReplyBytes of a reply's body with its whole size, masked,
// when the level lets the line through; nothing of the body is copied otherwise.
void ApiLogReply(const std::string& prefix, std::string_view body, TLogLevel level);

// True when the logger writes normal lines only (debug logging off).
bool ApiLogIsNormal();

}  // namespace kl
