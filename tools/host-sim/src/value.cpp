#include "value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/bstr.h"

namespace hostsim {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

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
    return (r.ec == std::errc() && r.ptr == s->data() + s->size()) ? out : 0.0;
  }
  return 0.0;
}

int64_t ToInt(const Value& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i;
  return static_cast<int64_t>(std::llround(ToDouble(v)));
}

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

kl::Variant ToVariant(const Value& v) {
  if (IsNull(v)) return kl::Variant::Null();
  if (const auto* i = std::get_if<int64_t>(&v)) {
    if (*i >= std::numeric_limits<int32_t>::min() && *i <= std::numeric_limits<int32_t>::max()) {
      return kl::Variant(static_cast<int32_t>(*i));
    }
    return kl::Variant(std::string_view(std::to_string(*i)));
  }
  if (const auto* d = std::get_if<double>(&v)) return kl::Variant(*d);
  return kl::Variant(std::string_view(std::get<std::string>(v)));
}

Value FromVariant(const VARIANT& v) {
  if ((v.vt & VT_BYREF) != 0 && (v.vt & ~VT_BYREF) == VT_VARIANT) return FromVariant(*v.pvarVal);
  switch (v.vt & ~VT_BYREF) {
    case VT_EMPTY:
    case VT_NULL:
      return {};
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_BOOL:
      return static_cast<int64_t>(kl::VariantToLong(v));
    case VT_I8:
      return static_cast<int64_t>((v.vt & VT_BYREF) != 0 ? *static_cast<LONGLONG*>(v.byref)
                                                         : v.llVal);
    case VT_R4:
      return static_cast<double>((v.vt & VT_BYREF) != 0 ? *static_cast<FLOAT*>(v.byref) : v.fltVal);
    case VT_R8:
      return kl::VariantToDouble(v);
    default:
      return kl::VariantToText(v);
  }
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool NameLess::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

}  // namespace hostsim
