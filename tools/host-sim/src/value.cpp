/*
 * Converts the host's values between text, numbers and COM variants. On the way out,
 * AttributeVariant picks money and date attributes by name and leaves the rest to ToVariant;
 * FromVariant is the way back in. The numeric readers give 0 for what they cannot read, whereas
 * NumberFromText hands such text back unchanged. Attribute names are compared through one ASCII
 * lower-casing helper, so equality and ordering agree.
 */
#include "value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <cstdio>

#include "platform/bstr.h"

namespace hostsim {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// "yyyy-mm-dd hh:mm:ss" as an automation date (days since 1899-12-30).
std::optional<double> OleDate(const std::string& text) {
  // Three fields are enough: a date without a time keeps zeros and means midnight. Fewer than
  // three yield no date.
  int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &y, &m, &d, &hh, &mm, &ss) < 3) return {};
  // Days from 1970-01-01 (proleptic Gregorian).
  const int yy = y - (m <= 2 ? 1 : 0);
  // Years are counted from March, so a leap day falls at the end of its year, and grouped in eras
  // of 400 years, which are 146097 days each. For 1970-01-01, yy is 1969, era 4, yoe 369, doy 306
  // and doe 135080, which makes days 0.
  const int era = (yy >= 0 ? yy : yy - 399) / 400;
  const int yoe = yy - era * 400;
  const int doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const int64_t days = int64_t{era} * 146097 + doe - 719468;
  // 1970-01-01 is day 25569 counted from 1899-12-30, and the time is a fraction of a day: noon on
  // that date gives 25569.5.
  return static_cast<double>(days + 25569) + (hh * 3600 + mm * 60 + ss) / 86400.0;
}

std::string FormatReal(double d) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, r.ptr);
}

}  // namespace

std::string ToText(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return FormatReal(*d);
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  return {};
}

double ToDouble(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    double out = 0;
    const auto r = std::from_chars(s->data(), s->data() + s->size(), out);
    // The whole text must be a number; "12 pcs" gives 0, not 12.
    return (r.ec == std::errc() && r.ptr == s->data() + s->size()) ? out : 0.0;
  }
  return 0.0;
}

int64_t ToInt(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  // Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and "-2.5" gives -3.
  return static_cast<int64_t>(std::llround(ToDouble(v)));
}

// Whole numbers are tried first, so "1" stays an integer. "1.5" stops that parse at the point and
// becomes a double, as do digits too many for 64 bits. "12a" stays text, empty text becomes null,
// and values that are not text pass through.
Value NumberFromText(const Value& v) {
  const auto* s = std::get_if<std::string>(&v);
  if (s == nullptr) return v;
  if (s->empty()) return {};
  int64_t i = 0;
  auto r = std::from_chars(s->data(), s->data() + s->size(), i);
  if (r.ec == std::errc() && r.ptr == s->data() + s->size()) return i;
  double d = 0;
  const auto rd = std::from_chars(s->data(), s->data() + s->size(), d);
  if (rd.ec == std::errc() && rd.ptr == s->data() + s->size()) return d;
  return v;
}

kl::Variant ToVariant(const Value& v, ValueTyping typing) {
  if (IsNull(v)) return kl::Variant::Null();
  if (const auto* i = std::get_if<int64_t>(&v)) {
    if (*i >= std::numeric_limits<int32_t>::min() && *i <= std::numeric_limits<int32_t>::max()) {
      return kl::Variant(static_cast<int32_t>(*i));
    }
    if (typing == ValueTyping::kDatabase) return kl::Variant(*i);
    // Under plain typing 3000000000 is answered as the text "3000000000".
    return kl::Variant(std::string_view(std::to_string(*i)));
  }
  if (const auto* d = std::get_if<double>(&v)) return kl::Variant(*d);
  return kl::Variant(std::string_view(std::get<std::string>(v)));
}

kl::Variant AttributeVariant(const std::string& attribute, const Value& v, ValueTyping typing) {
  if (typing == ValueTyping::kDatabase && !IsNull(v)) {
    for (const char* money : {"Price", "Disc Amt", "Orig Price", "Subtotal"}) {
      if (!SameName(attribute, money)) continue;
      kl::Variant currency;
      VARIANT* out = currency.Put();
      out->vt = VT_CY;
      // VT_CY holds a whole number of ten-thousandths, so 12.34 is stored as 123400. Rounding is
      // needed because the product of a double may fall just short of the whole number.
      out->cyVal.int64 = std::llround(ToDouble(v) * 10000.0);
      return currency;
    }
    if (SameName(attribute, "Created Date")) {
      // Text that does not parse as a date falls through to ToVariant and is answered as text.
      if (const auto date = OleDate(ToText(v))) {
        kl::Variant out;
        out.Put()->vt = VT_DATE;
        const_cast<VARIANT&>(out.Get()).date = *date;
        return out;
      }
    }
  }
  return ToVariant(v, typing);
}

Value FromVariant(const VARIANT& v) {
  if (kl::VariantIsNull(v)) return {};
  // The by-reference flag is masked off so that a reference is sorted by the type it refers to.
  switch (v.vt & ~VT_BYREF) {
    case VT_BSTR:
      return kl::VariantToText(v);
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
    case VT_DATE:
      // Currency, decimals and dates are read as doubles, which keeps their fractional part.
      return kl::VariantToDouble(v);
    default:
      try {
        return kl::VariantToInt64(v);
      } catch (const kl::EVariantConversion&) {
        return kl::VariantToText(v);
      }
  }
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

// Uses the same folding as SameName, so names differing only in case are equivalent keys in a
// container ordered by it.
bool NameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

}  // namespace hostsim
