/*
 * Hides access tokens in log lines before they reach the logger. MaskAccessTokens scans the raw
 * text without parsing it as JSON, so it also works on a line that merely contains JSON or was cut
 * short. Text outside the masked strings is copied unchanged.
 */
#include "api/api_log.h"

namespace kl {
namespace {

constexpr char kTokenMember[] = "\"access_token\"";
constexpr char kMask[] = "********";

size_t SkipBlanks(const std::string& text, size_t pos) {
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) {
    ++pos;
  }
  return pos;
}

// The end (one past the closing quote) of the JSON string starting at `open`.
size_t StringEnd(const std::string& text, size_t open) {
  // A backslash skips two characters, so an escaped quote does not end the string. That step can
  // pass the end of the text, and an unclosed string is therefore masked up to the end.
  size_t pos = open + 1;
  while (pos < text.size() && text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
  return pos < text.size() ? pos + 1 : text.size();
}

}  // namespace

std::string MaskAccessTokens(const std::string& text) {
  std::string out;
  size_t copied = 0;
  size_t at = text.find(kTokenMember);
  while (at != std::string::npos) {
    // sizeof counts the terminating null, hence the minus one.
    size_t pos = SkipBlanks(text, at + sizeof kTokenMember - 1);
    if (pos < text.size() && text[pos] == ':') {
      pos = SkipBlanks(text, pos + 1);
      if (pos < text.size() && text[pos] == '"') {
        out.append(text, copied, pos - copied);
        out += '"';
        out += kMask;
        out += '"';
        copied = StringEnd(text, pos);
        pos = copied;
      }
    }
    at = text.find(kTokenMember, pos);
  }
  out.append(text, copied, std::string::npos);
  return out;
}

void ApiLog(const std::string& line, TLogLevel level) {
  if (KeltoLoyaltyLog == nullptr) return;
  KeltoLoyaltyLog->Add(MaskAccessTokens(line), level);
}

bool ApiLogIsNormal() {
  return KeltoLoyaltyLog == nullptr || KeltoLoyaltyLog->LogLevel == logNORMAL;
}

}  // namespace kl
