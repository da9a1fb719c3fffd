/*
 * Converts Automation VARIANT values to text, numbers and booleans, manages their ownership, and
 * builds and reads safe arrays. A conversion first reduces its input to a Scalar, which looks
 * through references and sorts the many variant types into a few kinds, and then switches on that
 * kind. Currency, decimals and numeric text pass through Exact, a whole number with a decimal
 * scale, so that no binary rounding happens before the last step. Empty and null values convert to
 * an empty string, zero or false; a value that does not fit throws EVariantConversion. Array
 * access takes its own way through Deref, because a Scalar cannot hold an array.
 */
#include "platform/variant.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "platform/bstr.h"
#include "platform/civil_date.h"
#include "platform/decimal_words.h"

namespace kl {
namespace {

// Follows a by-reference variant to the variant or array it points to.
VARIANT Deref(const VARIANT& v) {
  // The result is a shallow view that owns nothing, so it must not be cleared. A reference to a
  // plain scalar comes back as VT_EMPTY, which suffices for VariantArray, the caller that only
  // looks for arrays.
  if ((v.vt & VT_BYREF) == 0 || v.byref == nullptr) return v;
  const VARTYPE base = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  if (base == VT_VARIANT) return Deref(*v.pvarVal);
  VARIANT out;
  VariantInit(&out);
  if ((base & VT_ARRAY) != 0) {
    out.vt = base;
    out.parray = *v.pparray;
  }
  return out;
}

// One scalar the host handed, by the kind the conversions work from.
struct Scalar {
  enum Kind {
    kEmpty,
    kText,
    kBool,
    kSigned,
    kUnsigned,
    kFloat,
    kDouble,
    kCurrency,
    kDecimal,
    kDate,
    kOther
  };
  Kind kind = kEmpty;
  int64_t i = 0;  // signed integers, booleans (-1 / 0), currency in ten-thousandths
  uint64_t u = 0;
  float f = 0;
  double d = 0;  // doubles and dates
  DECIMAL dec{};
  // Borrowed from the variant that was read: it is valid only while that variant lives and is not
  // freed here.
  BSTR text = nullptr;
};

// Reads the value of v, or of what a by-reference v points to.
Scalar Read(const VARIANT& v) {
  const bool byref = (v.vt & VT_BYREF) != 0;
  const VARTYPE base = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  // A reference to a variant is followed until a real value is found. A null pointer on the way
  // reads as empty, and the next check does the same for other types before the macro below
  // follows the pointer.
  if (byref && base == VT_VARIANT) return v.pvarVal != nullptr ? Read(*v.pvarVal) : Scalar{};
  Scalar s;
  if (byref && v.byref == nullptr) return s;
#define KL_VALUE(member, ref_member) (byref ? *v.ref_member : v.member)
  switch (base) {
    case VT_EMPTY:
    case VT_NULL:
      break;
    case VT_BSTR:
      s.kind = Scalar::kText;
      s.text = KL_VALUE(bstrVal, pbstrVal);
      break;
    case VT_BOOL:
      s.kind = Scalar::kBool;
      // Any non-zero flag becomes -1, the Automation value of True, so a true variant converts to
      // the number -1 and not 1.
      s.i = KL_VALUE(boolVal, pboolVal) != VARIANT_FALSE ? -1 : 0;
      break;
    case VT_I1:
      s.kind = Scalar::kSigned;
      // Whether a plain char is signed depends on compiler settings; the cast makes the byte 0xFF
      // read as -1 in either case.
      s.i = static_cast<signed char>(KL_VALUE(cVal, pcVal));
      break;
    case VT_I2:
      s.kind = Scalar::kSigned;
      s.i = KL_VALUE(iVal, piVal);
      break;
    case VT_I4:
      s.kind = Scalar::kSigned;
      s.i = KL_VALUE(lVal, plVal);
      break;
    case VT_INT:
      s.kind = Scalar::kSigned;
      s.i = KL_VALUE(intVal, pintVal);
      break;
    case VT_I8:
      s.kind = Scalar::kSigned;
      s.i = KL_VALUE(llVal, pllVal);
      break;
    case VT_UI1:
      s.kind = Scalar::kUnsigned;
      s.u = KL_VALUE(bVal, pbVal);
      break;
    case VT_UI2:
      s.kind = Scalar::kUnsigned;
      s.u = KL_VALUE(uiVal, puiVal);
      break;
    case VT_UI4:
      s.kind = Scalar::kUnsigned;
      s.u = KL_VALUE(ulVal, pulVal);
      break;
    case VT_UINT:
      s.kind = Scalar::kUnsigned;
      s.u = KL_VALUE(uintVal, puintVal);
      break;
    case VT_UI8:
      s.kind = Scalar::kUnsigned;
      s.u = KL_VALUE(ullVal, pullVal);
      break;
    case VT_R4:
      s.kind = Scalar::kFloat;
      s.f = KL_VALUE(fltVal, pfltVal);
      break;
    case VT_R8:
      s.kind = Scalar::kDouble;
      s.d = KL_VALUE(dblVal, pdblVal);
      break;
    case VT_DATE:
      s.kind = Scalar::kDate;
      s.d = KL_VALUE(date, pdate);
      break;
    case VT_CY:
      s.kind = Scalar::kCurrency;
      s.i = KL_VALUE(cyVal, pcyVal).int64;
      break;
    case VT_DECIMAL:
      s.kind = Scalar::kDecimal;
      s.dec = KL_VALUE(decVal, pdecVal);
      break;
    default:
      // Arrays, objects and other types without a scalar value end here, and the conversions throw
      // for them.
      s.kind = Scalar::kOther;
      break;
  }
#undef KL_VALUE
  return s;
}

// Being marked as never returning, it can end a function that must return a value, as in ToInt64
// and VariantToText.
[[noreturn]] void ThrowConversion(const char* to) {
  throw EVariantConversion(std::string("Could not convert variant into type (") + to + ")");
}

// ---- Exact decimal numbers -------------------------------------------------------------------

using Words = TDecimalWords;

// A DECIMAL has a 96-bit magnitude: the low 64 bits fill the first two words and Hi32 the third.
Words WordsOf(const DECIMAL& d) {
  Words m = Words::Of(d.Lo64);
  m.w[2] = d.Hi32;
  return m;
}

// sign, magnitude and scale: value = magnitude / 10^scale.
struct Exact {
  bool negative = false;
  Words magnitude;
  int scale = 0;
};

Exact ExactOf(const DECIMAL& d) { return {(d.sign & DECIMAL_NEG) != 0, WordsOf(d), d.scale}; }

Exact ExactOfCurrency(int64_t ten_thousandths) {
  const bool negative = ten_thousandths < 0;
  // The negation is done unsigned because the smallest int64_t has no positive counterpart: 0
  // minus 2^63 gives 2^63 here without overflow.
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(ten_thousandths)
                                      : static_cast<uint64_t>(ten_thousandths);
  return {negative, Words::Of(magnitude), 4};
}

// Plain decimal notation, without trailing zeros after the point; zero has no sign.
std::string ExactText(const Exact& e) {
  if (e.magnitude.IsZero()) return "0";
  const std::string digits = e.magnitude.Digits();
  const auto scale = static_cast<size_t>(e.scale);
  // Zeros in front make sure at least one digit is left before the point. Digits 5 with scale 3
  // become 0005, split into 0 and 005, giving 0.005. Currency 123400 with scale 4 needs no padding
  // and gives 12.34.
  const std::string padded =
      digits.size() <= scale ? std::string(scale - digits.size() + 1, '0') + digits : digits;
  std::string whole = padded.substr(0, padded.size() - scale);
  std::string fraction = padded.substr(padded.size() - scale);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string text = fraction.empty() ? whole : whole + "." + fraction;
  return e.negative ? "-" + text : text;
}

// Rounded half to even to a whole number.
int64_t ExactToInt64(Exact e, const char* to) {
  uint32_t last = 0;
  bool sticky = false;
  // Strips the decimals from the right. At the end last holds the first digit after the point, and
  // sticky tells whether anything after it was non-zero. For 2.5 that is 5 and false, and since 2
  // is even the result is 2; for 2.51 sticky is true, so the result is 3.
  for (int i = 0; i < e.scale; ++i) {
    sticky = sticky || last != 0;
    last = e.magnitude.DivideBy10();
  }
  const auto& w = e.magnitude.w;
  if (w[2] != 0) ThrowConversion(to);
  uint64_t m = (uint64_t{w[1]} << 32) | w[0];
  if (last > 5 || (last == 5 && (sticky || (m & 1) != 0))) ++m;
  // The negative side reaches one further, to 2^63, which the unsigned negation below turns into
  // the smallest int64_t.
  const uint64_t limit = e.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  if (m > limit) ThrowConversion(to);
  return e.negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
}

double ExactToDouble(const Exact& e) {
  // Going through the text lets from_chars pick the nearest double in one rounding. Converting the
  // magnitude and dividing by a power of ten could round twice.
  const std::string text = ExactText(e);
  double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

// ---- Floating point and dates ----------------------------------------------------------------

template <class F>
std::string PlainText(F value) {
  if (value == 0) return "0";  // also -0
  char buf[512];
  // Without a precision, to_chars writes the fewest digits that read back as the same value. For a
  // float that is 0.1, where the same value widened to double would show many more digits; this is
  // why Scalar keeps floats apart.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc()) ThrowConversion("String");
  return std::string(buf, r.ptr);
}

int64_t RoundToInt64(double d, const char* to) {
  if (!std::isfinite(d)) ThrowConversion(to);
  const double r = std::nearbyint(d);  // the default rounding mode: half to even
  // Both bounds are exact doubles. The upper one is 2^63 itself, which no longer fits, hence the
  // >=; the largest int64_t has no exact double to compare with.
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) ThrowConversion(to);
  return static_cast<int64_t>(r);
}

// An automation date counts days from 1899-12-30; the fraction is the time of day, also for
// dates before that day (-1.25 is 1899-12-29 06:00).
std::string DateText(double date) {
  // The limit keeps the cast to whole days and the calendar arithmetic in range; infinities and
  // NaN are refused as well.
  if (!std::isfinite(date) || std::fabs(date) > 3e6) ThrowConversion("String");
  // The cast cuts toward zero, so -1.25 gives day -1 and a fraction of 0.25, which is 21600
  // seconds or 06:00.
  auto days = static_cast<int64_t>(date);
  auto seconds =
      static_cast<int64_t>(std::llround(std::fabs(date - static_cast<double>(days)) * 86400.0));
  if (seconds >= 86400) {
    seconds -= 86400;
    days += date < 0 ? -1 : 1;
  }
  constexpr int64_t kDaysFrom1899To1970 = 25569;
  int y = 0, m = 0, d = 0;
  // CivilFromDays is given days counted from 1970-01-01, so date 25569 becomes day 0.
  CivilFromDays(days - kDaysFrom1899To1970, y, m, d);
  char buf[48];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  // Midnight is left out, so a whole day gives just the date, while 0.5 gives 1899-12-30 12:00:00.
  if (seconds != 0) {
    n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), " %02d:%02d:%02d",
                       static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                       static_cast<int>(seconds % 60));
  }
  return std::string(buf, static_cast<size_t>(n));
}

// ---- Text as a number ------------------------------------------------------------------------

// The platform reads the text with the locale's separators, exactly, into a decimal.
Exact ParseText(BSTR text, const TFormatSettings& format, const char* to) {
  if (text == nullptr) ThrowConversion(to);
  DECIMAL dec{};
  // Text that is not a number, or is too large for a DECIMAL, fails here and is reported under the
  // name of the target type.
  if (FAILED(VarDecFromStr(text, format.Locale, 0, &dec))) ThrowConversion(to);
  return ExactOf(dec);
}

int64_t ToInt64(const Scalar& s, const TFormatSettings& format, const char* to) {
  switch (s.kind) {
    case Scalar::kEmpty:
      return 0;
    case Scalar::kBool:
    case Scalar::kSigned:
      return s.i;
    case Scalar::kUnsigned:
      // The upper half of the unsigned range has no int64_t value and would turn negative in the
      // cast.
      if (s.u > static_cast<uint64_t>(INT64_MAX)) ThrowConversion(to);
      return static_cast<int64_t>(s.u);
    case Scalar::kFloat:
      return RoundToInt64(s.f, to);
    case Scalar::kDouble:
    case Scalar::kDate:
      return RoundToInt64(s.d, to);
    case Scalar::kCurrency:
      return ExactToInt64(ExactOfCurrency(s.i), to);
    case Scalar::kDecimal:
      return ExactToInt64(ExactOf(s.dec), to);
    case Scalar::kText:
      return ExactToInt64(ParseText(s.text, format, to), to);
    case Scalar::kOther:
      break;
  }
  ThrowConversion(to);
}

}  // namespace

Variant::Variant(int32_t value) : Variant() {
  v_.vt = VT_I4;
  v_.lVal = value;
}

Variant::Variant(int64_t value) : Variant() {
  v_.vt = VT_I8;
  v_.llVal = value;
}

Variant::Variant(double value) : Variant() {
  v_.vt = VT_R8;
  v_.dblVal = value;
}

Variant::Variant(bool value) : Variant() {
  v_.vt = VT_BOOL;
  // VARIANT_TRUE is -1, with all bits set, so a C++ true must not be stored directly.
  v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(std::string_view utf8) : Variant() {
  v_.vt = VT_BSTR;
  v_.bstrVal = AllocBStr(utf8);
}

Variant::Variant(IDispatch* dispatch) : Variant() {
  v_.vt = VT_DISPATCH;
  v_.pdispVal = dispatch;
  // The variant holds a reference of its own, which VariantClear releases; the caller keeps the
  // one it had.
  if (dispatch != nullptr) dispatch->AddRef();
}

Variant Variant::Null() {
  Variant v;
  v.v_.vt = VT_NULL;
  return v;
}

// Takes over the array without copying it, so the caller must not destroy it afterwards. The
// element type has to be the one the array was created with.
Variant Variant::FromArray(SAFEARRAY* array, VARTYPE element_type) {
  Variant v;
  v.v_.vt = static_cast<VARTYPE>(VT_ARRAY | element_type);
  v.v_.parray = array;
  return v;
}

Variant::Variant(const Variant& other) : Variant() {
  // VariantCopy duplicates strings and arrays and adds a reference to objects, so both variants
  // can be cleared independently. The cast only satisfies the function's signature; the source is
  // not changed.
  VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
  return *this;
}

// The contents are taken over bit by bit and the source becomes empty, so the resource has one
// owner again.
Variant::Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    // The old value is released before it is overwritten. The self-check above keeps a variant
    // from clearing the value it is about to take.
    VariantClear(&v_);
    v_ = other.v_;
    VariantInit(&other.v_);
  }
  return *this;
}

// Gives the contents away: the caller must clear the returned VARIANT, and this object is empty
// afterwards.
VARIANT Variant::Detach() {
  VARIANT out = v_;
  VariantInit(&v_);
  return out;
}

bool VariantIsNull(const VARIANT& v) { return Read(v).kind == Scalar::kEmpty; }

bool VariantIsArray(const VARIANT& v) { return VariantArray(v) != nullptr; }

// Goes by the stored type and not by whether a conversion would work: booleans, dates and numeric
// text give false, although VariantToDouble accepts them.
bool VariantIsNumeric(const VARIANT& v) {
  switch (Read(v).kind) {
    case Scalar::kSigned:
    case Scalar::kUnsigned:
    case Scalar::kFloat:
    case Scalar::kDouble:
    case Scalar::kCurrency:
    case Scalar::kDecimal:
      return true;
    default:
      return false;
  }
}

// The array still belongs to the variant, so the caller must not destroy it or keep it longer than
// the variant.
SAFEARRAY* VariantArray(const VARIANT& v) {
  const VARIANT d = Deref(v);
  return (d.vt & VT_ARRAY) != 0 ? d.parray : nullptr;
}

// Numbers are written with a point whatever the locale is; only the conversions from text take
// format settings.
std::string VariantToText(const VARIANT& v) {
  const Scalar s = Read(v);
  switch (s.kind) {
    case Scalar::kEmpty:
      return {};
    case Scalar::kText:
      return BStrToUtf8(s.text);
    case Scalar::kBool:
      return s.i != 0 ? "True" : "False";
    case Scalar::kSigned:
      return std::to_string(s.i);
    case Scalar::kUnsigned:
      return std::to_string(s.u);
    case Scalar::kFloat:
      return PlainText(s.f);
    case Scalar::kDouble:
      return PlainText(s.d);
    case Scalar::kDate:
      return DateText(s.d);
    case Scalar::kCurrency:
      return ExactText(ExactOfCurrency(s.i));
    case Scalar::kDecimal:
      return ExactText(ExactOf(s.dec));
    case Scalar::kOther:
      break;
  }
  ThrowConversion("String");
}

int32_t VariantToLong(const VARIANT& v, const TFormatSettings& format) {
  const int64_t value = ToInt64(Read(v), format, "Integer");
  // The range is checked after rounding: 2147483647.5 rounds to 2147483648 and is refused.
  if (value < INT32_MIN || value > INT32_MAX) ThrowConversion("Integer");
  return static_cast<int32_t>(value);
}

int64_t VariantToInt64(const VARIANT& v, const TFormatSettings& format) {
  return ToInt64(Read(v), format, "Int64");
}

double VariantToDouble(const VARIANT& v, const TFormatSettings& format) {
  const Scalar s = Read(v);
  switch (s.kind) {
    case Scalar::kEmpty:
      return 0.0;
    case Scalar::kBool:
    case Scalar::kSigned:
      // Whole numbers beyond 2^53 may be rounded to the nearest double.
      return static_cast<double>(s.i);
    case Scalar::kUnsigned:
      return static_cast<double>(s.u);
    case Scalar::kFloat:
      return s.f;
    case Scalar::kDouble:
    case Scalar::kDate:
      return s.d;
    case Scalar::kCurrency:
      return ExactToDouble(ExactOfCurrency(s.i));
    case Scalar::kDecimal:
      return ExactToDouble(ExactOf(s.dec));
    case Scalar::kText:
      return ExactToDouble(ParseText(s.text, format, "Double"));
    case Scalar::kOther:
      break;
  }
  ThrowConversion("Double");
}

bool VariantToBool(const VARIANT& v) {
  const Scalar s = Read(v);
  if (s.kind == Scalar::kText) {
    // The words are tried before the number, since ParseText would throw on them and on empty
    // text. Other text counts as a number: "0" is false, "-1" is true, and text that is no number
    // throws.
    const std::string text = BStrToUtf8(s.text);
    if (text == "True" || text == "true") return true;
    if (text == "False" || text == "false" || text.empty()) return false;
  }
  return VariantToDouble(v) != 0;
}

SAFEARRAY* MakeBStrArray(const std::vector<std::string>& items, int32_t lower_bound) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, lower_bound, static_cast<ULONG>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    LONG index = lower_bound + static_cast<LONG>(i);
    BStr value(items[i]);
    // The array stores its own copy of the string, so value stays responsible only for the one
    // made here.
    SafeArrayPutElement(array, &index, value.Get());
  }
  return array;
}

SAFEARRAY* MakeVariantArray(const std::vector<Variant>& items, int32_t lower_bound) {
  SAFEARRAY* array =
      SafeArrayCreateVector(VT_VARIANT, lower_bound, static_cast<ULONG>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    LONG index = lower_bound + static_cast<LONG>(i);
    // This is a shallow copy that must not be cleared; SafeArrayPutElement makes the array's own
    // copy and the item keeps its contents.
    VARIANT value = items[i].Get();
    SafeArrayPutElement(array, &index, &value);
  }
  return array;
}

std::optional<ArrayBounds> ArrayBoundsOf(SAFEARRAY* array, unsigned dimension) {
  // Dimensions are counted from 1. An array without elements is not an error: with lower bound 0
  // its upper bound is -1.
  if (array == nullptr || dimension == 0 || dimension > SafeArrayGetDim(array)) return {};
  ArrayBounds bounds;
  LONG lower = 0;
  LONG upper = -1;
  if (FAILED(SafeArrayGetLBound(array, dimension, &lower)) ||
      FAILED(SafeArrayGetUBound(array, dimension, &upper))) {
    return {};
  }
  bounds.lower = lower;
  bounds.upper = upper;
  return bounds;
}

// Reads from one-dimensional arrays, as just one index is passed. The result owns a copy of the
// element; a null array or a failed read gives an empty variant.
Variant ArrayElement(SAFEARRAY* array, int32_t index) {
  Variant out;
  VARTYPE vt = VT_EMPTY;
  if (array == nullptr || FAILED(SafeArrayGetVartype(array, &vt))) return out;
  LONG at = index;
  VARIANT* slot = out.Put();
  if (vt == VT_VARIANT) {
    if (FAILED(SafeArrayGetElement(array, &at, slot))) VariantInit(slot);
    return out;
  }
  // Scalars land in the union member their type names.
  if (SUCCEEDED(SafeArrayGetElement(array, &at, &slot->bstrVal))) slot->vt = vt;
  return out;
}

}  // namespace kl
