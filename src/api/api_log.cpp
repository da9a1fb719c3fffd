/*
 * Masks secrets in log text by scanning for quoted strings instead of parsing JSON, so a body cut
 * off in the middle can be masked too. ApiLogReply shortens a body and passes it to ApiLog, which
 * masks tokens, then contact data, and hands the line to the logger. Both maskers work alike: the
 * input before `copied` is already dealt with in the output, the search runs ahead of it, and the
 * rest is appended at the end.
 */
#include "api/api_log.h"

#include <algorithm>
#include <array>

namespace kl {
namespace {

constexpr char kTokenMember[] = "\"access_token\"";
constexpr char kMask[] = "********";
constexpr char kEllipsis[] = "\xE2\x80\xA6";  // …

enum class TContact { kNone, kEmail, kPhone, kAddress };

struct TContactMember {
  std::string_view name;
  TContact kind;
};

// The array size must follow the list: an entry too many does not compile, and one too few leaves
// an empty name at the end. Names are compared exactly, case included.
constexpr std::array<TContactMember, 10> kContactMembers{{
    {"email_address", TContact::kEmail},
    {"customer_email_address", TContact::kEmail},
    {"email", TContact::kEmail},
    {"phone", TContact::kPhone},
    {"customer_phone", TContact::kPhone},
    {"address", TContact::kAddress},
    {"customer_address", TContact::kAddress},
    {"city", TContact::kAddress},
    {"customer_city", TContact::kAddress},
    {"customer_zip", TContact::kAddress},
}};

TContact ContactKindOf(std::string_view name) {
  if (name == "zip") return TContact::kAddress;
  const auto found = std::find_if(kContactMembers.begin(), kContactMembers.end(),
                                  [&](const TContactMember& m) { return m.name == name; });
  return found == kContactMembers.end() ? TContact::kNone : found->kind;
}

// Returns text.size() when only blanks are left, so callers test the bound before they read.
size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n')) {
    ++pos;
  }
  return pos;
}

// The end (one past the closing quote) of the JSON string starting at `open`.
size_t StringEnd(std::string_view text, size_t open) {
  // A backslash takes the next character with it, so an escaped quote does not end the string: for
  // "a\"b" the scan visits offsets 1, 2, 4 and 5 and returns 6. A trailing backslash can carry pos
  // past the end, which the return clamps.
  size_t pos = open + 1;
  while (pos < text.size() && text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
  return pos < text.size() ? pos + 1 : text.size();
}

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The last `count` characters of a UTF-8 text.
std::string_view LastCharacters(std::string_view text, size_t count) {
  size_t start = text.size();
  while (count > 0 && start > 0) {
    --start;
    // Counting down on a character's first byte keeps the cut from splitting a multi-byte
    // character.
    if (!IsContinuation(text[start])) --count;
  }
  return text.substr(start);
}

size_t CharacterCount(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

std::string Masked(std::string_view value, TContact kind) {
  if (value.empty()) return std::string();
  if (kind == TContact::kEmail) {
    const size_t at = value.rfind('@');
    size_t first = 1;
    while (first < value.size() && IsContinuation(value[first])) ++first;
    if (at == std::string_view::npos || at == 0) return std::string(kEllipsis);
    return std::string(value.substr(0, first)) + kEllipsis + std::string(value.substr(at));
  }
  // The phone 5551234567 becomes …4567 and the city Rome becomes …me, while the phone 1234 has
  // nothing to hide beyond its four kept characters and becomes the ellipsis alone.
  const size_t kept = kind == TContact::kPhone ? 4 : 2;
  // A value no longer than what would be kept is hidden whole.
  if (CharacterCount(value) <= kept) return std::string(kEllipsis);
  return kEllipsis + std::string(LastCharacters(value, kept));
}

}  // namespace

std::string MaskAccessTokens(const std::string& text) {
  std::string out;
  size_t copied = 0;
  size_t at = text.find(kTokenMember);
  while (at != std::string::npos) {
    size_t pos = SkipBlanks(text, at + sizeof kTokenMember - 1);
    if (pos < text.size() && text[pos] == ':') {
      pos = SkipBlanks(text, pos + 1);
      if (pos < text.size() && text[pos] == '"') {
        out.append(text, copied, pos - copied);
        out += '"';
        out += kMask;
        out += '"';
        // An unclosed value runs to the end of the text, so a token cut off by an excerpt is
        // replaced as well.
        copied = StringEnd(text, pos);
        pos = copied;
      }
    }
    at = text.find(kTokenMember, pos);
  }
  out.append(text, copied, std::string::npos);
  return out;
}

std::string MaskContactData(const std::string& text) {
  std::string out;
  size_t copied = 0;
  size_t at = text.find('"');
  while (at != std::string::npos) {
    const size_t name_end = StringEnd(text, at);
    size_t next = name_end;
    const size_t colon = SkipBlanks(text, name_end);
    // A lone quote at the very end of the text gives a length of 1, from which subtracting 2 would
    // wrap around.
    const TContact kind =
        name_end - at >= 2 ? ContactKindOf(std::string_view(text).substr(at + 1, name_end - at - 2))
                           : TContact::kNone;
    if (colon < text.size() && text[colon] == ':') {
      const size_t open = SkipBlanks(text, colon + 1);
      if (open < text.size() && text[open] == '"') {
        const size_t close = StringEnd(text, open);
        if (kind != TContact::kNone) {
          // The first test keeps a lone opening quote from passing as its own closing one. A real
          // closing quote stays outside the value and is copied with the next piece.
          const size_t value_end = close > open + 1 && text[close - 1] == '"' ? close - 1 : close;
          out.append(text, copied, open + 1 - copied);
          out += Masked(std::string_view(text).substr(open + 1, value_end - open - 1), kind);
          copied = value_end;
        }
        // The search resumes after the value, so its text is not read as a member name.
        next = close;
      }
    }
    at = text.find('"', next);
  }
  out.append(text, copied, std::string::npos);
  return out;
}

void ApiLog(const std::string& line, TLogLevel level) {
  if (KeltoLoyaltyLog == nullptr) return;
  KeltoLoyaltyLog->Add(MaskContactData(MaskAccessTokens(line)), level);
}

void ApiLogReply(const std::string& prefix, std::string_view body, TLogLevel level) {
  if (KeltoLoyaltyLog == nullptr) return;
  // Checked before the excerpt is built, since ApiLog would get the finished string too late to
  // save the copy.
  if (level == logDEBUG && KeltoLoyaltyLog->LogLevel.load() != logDEBUG) return;
  ApiLog(prefix + LogExcerpt(body, kLoggedReplyBytes), level);
}

bool ApiLogIsNormal() {
  return KeltoLoyaltyLog == nullptr || KeltoLoyaltyLog->LogLevel.load() == logNORMAL;
}

}  // namespace kl
