// Owning VARIANT, reading variants the way the host's values are read, and SAFEARRAY helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com.h"

namespace kl {

class Variant {
 public:
  Variant() { VariantInit(&v_); }
  explicit Variant(int32_t value);
  explicit Variant(int64_t value);
  explicit Variant(double value);
  explicit Variant(bool value);
  explicit Variant(std::string_view utf8);
  explicit Variant(const char* utf8) : Variant(std::string_view(utf8)) {}
  explicit Variant(IDispatch* dispatch);  // adds a reference
  static Variant Null();
  // Takes ownership of an array.
  static Variant FromArray(SAFEARRAY* array, VARTYPE element_type);

  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;
  ~Variant() { VariantClear(&v_); }

  const VARIANT& Get() const { return v_; }
  VARIANT* Put() {
    VariantClear(&v_);
    return &v_;
  }
  VARIANT Detach();

 private:
  VARIANT v_;
};

// How texts that hold numbers are read: with the decimal and thousand separators of a locale as
// the platform knows them. The invariant locale reads "12.5" and "1,234.5"; a comma-decimal
// locale (German, 0x0407) reads "12,5".
struct TFormatSettings {
  LCID Locale = LOCALE_INVARIANT;

  static TFormatSettings Invariant() { return {LOCALE_INVARIANT}; }
  // The workstation user's regional settings.
  static TFormatSettings System() { return {LOCALE_USER_DEFAULT}; }
  static TFormatSettings Create(LCID locale) { return {locale}; }
};

// Reading rules for values the host hands over, whatever their automation type (integers of
// every width and sign, single and double, currency, decimal, date, boolean, text, and each of
// these by reference): empty and null read as "", 0 or 0.0.
// Numbers become text without exponent and without trailing zeros ("12.5", "4000000000000");
// dates as "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss"; booleans as "True" or "False".
// Reading as an integer rounds half to even. Text is read as a number with the given format;
// text that is no number, a number out of the target's range, and values that are no scalar
// (objects, arrays) raise EVariantConversion.
bool VariantIsNull(const VARIANT& v);
bool VariantIsArray(const VARIANT& v);
// True for the integer, floating-point, currency and decimal kinds (not booleans, dates, text).
bool VariantIsNumeric(const VARIANT& v);
std::string VariantToText(const VARIANT& v);
int32_t VariantToLong(const VARIANT& v, const TFormatSettings& format = TFormatSettings());
int64_t VariantToInt64(const VARIANT& v, const TFormatSettings& format = TFormatSettings());
double VariantToDouble(const VARIANT& v, const TFormatSettings& format = TFormatSettings());
bool VariantToBool(const VARIANT& v);

class EVariantConversion : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The array inside v (also through a reference), or null.
SAFEARRAY* VariantArray(const VARIANT& v);

// One-dimensional arrays indexed from lower_bound.
SAFEARRAY* MakeBStrArray(const std::vector<std::string>& items, int32_t lower_bound = 1);
SAFEARRAY* MakeVariantArray(const std::vector<Variant>& items, int32_t lower_bound = 1);

struct ArrayBounds {
  int32_t lower = 0;
  int32_t upper = -1;
};
std::optional<ArrayBounds> ArrayBoundsOf(SAFEARRAY* array, unsigned dimension = 1);

// Element at a one-dimensional index as a variant, whatever the array's element type.
Variant ArrayElement(SAFEARRAY* array, int32_t index);

}  // namespace kl
