// Owning VARIANT, reading variants the way the host's values are read, and SAFEARRAY helpers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com.h"

namespace kl {

class Variant {
 public:
  Variant() { VariantInit(&v_); }
  explicit Variant(int32_t value);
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

// Reading rules for values the host hands over: empty and null read as "", 0 or 0.0.
// A by-reference variant reads as the value it points to.
bool VariantIsNull(const VARIANT& v);
bool VariantIsArray(const VARIANT& v);
std::string VariantToText(const VARIANT& v);
int32_t VariantToLong(const VARIANT& v);
double VariantToDouble(const VARIANT& v);
bool VariantToBool(const VARIANT& v);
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
