/*
 * Converts between UTF-8 and UTF-16 one code point at a time. Utf8ToOle decodes each code point
 * and splits those above U+FFFF into surrogate pairs; OleToUtf8 joins the pairs again and encodes
 * the result. Neither direction reports errors: what cannot be decoded appears in the output as
 * U+FFFD.
 */
#include "platform/text.h"

namespace kl {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from utf8 at *pos; malformed input yields U+FFFD and moves on by one.
char32_t DecodeUtf8(std::string_view utf8, size_t* pos) {
  const auto lead = static_cast<unsigned char>(utf8[(*pos)++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t cp = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    return kReplacement;
  }
  if (*pos + extra > utf8.size()) {
    *pos = utf8.size();
    return kReplacement;
  }
  for (int i = 0; i < extra; ++i) {
    const auto c = static_cast<unsigned char>(utf8[*pos]);
    // The offending byte is not consumed, so the next call decodes it afresh as a lead byte.
    if ((c & 0xC0) != 0x80) return kReplacement;
    // Each continuation byte adds six bits: E2 82 AC goes 0x02, 0x82, 0x20AC.
    cp = (cp << 6) | (c & 0x3F);
    ++*pos;
  }
  // Three lead bits and three continuation bytes reach 0x1FFFFF, so the upper limit must be
  // tested.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

void EncodeUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

OleString Utf8ToOle(std::string_view utf8) {
  OleString out;
  // Enough for the whole result: no sequence gives more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const char32_t cp = DecodeUtf8(utf8, &pos);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction, giving the pair D83D DE00.
      out.push_back(static_cast<OLECHAR>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<OLECHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<OLECHAR>(cp));
    }
  }
  return out;
}

std::string OleToUtf8(OleStringView ole) {
  std::string out;
  out.reserve(ole.size());
  for (size_t i = 0; i < ole.size(); ++i) {
    char32_t cp = static_cast<uint16_t>(ole[i]);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < ole.size()) {
      const char32_t low = static_cast<uint16_t>(ole[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    // Joined pairs are above 0xFFFF by now, so only a lone half is still in this range.
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = kReplacement;
    EncodeUtf8(cp, &out);
  }
  return out;
}

}  // namespace kl
