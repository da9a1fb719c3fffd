#include "platform/variant.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "platform/bstr.h"

namespace kl {
namespace {

// Follows a by-reference variant to the value it points to.
VARIANT Deref(const VARIANT& v) {
  if ((v.vt & VT_BYREF) == 0) return v;
  VARIANT out;
  VariantInit(&out);
  out.vt = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
  if ((out.vt & VT_ARRAY) != 0) {
    out.parray = *v.pparray;
    return out;
  }
  switch (out.vt) {
    case VT_VARIANT:
      return Deref(*v.pvarVal);
    case VT_I4:
    case VT_INT:
      out.lVal = *v.plVal;
      break;
    case VT_I2:
      out.iVal = *v.piVal;
      break;
    case VT_UI1:
      out.bVal = *v.pbVal;
      break;
    case VT_R8:
    case VT_DATE:
      out.dblVal = *v.pdblVal;
      break;
    case VT_BOOL:
      out.boolVal = *v.pboolVal;
      break;
    case VT_BSTR:
      out.bstrVal = *v.pbstrVal;
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      out.punkVal = *v.ppunkVal;
      break;
    default:
      out.vt = VT_EMPTY;
      break;
  }
  return out;
}

std::string FormatDouble(double d) {
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, result.ptr);
}

[[noreturn]] void ThrowConversion(const char* to) {
  throw std::invalid_argument(std::string("Could not convert variant into type (") + to + ")");
}

}  // namespace

Variant::Variant(int32_t value) : Variant() {
  v_.vt = VT_I4;
  v_.lVal = value;
}

Variant::Variant(double value) : Variant() {
  v_.vt = VT_R8;
  v_.dblVal = value;
}

Variant::Variant(bool value) : Variant() {
  v_.vt = VT_BOOL;
  v_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

Variant::Variant(std::string_view utf8) : Variant() {
  v_.vt = VT_BSTR;
  v_.bstrVal = AllocBStr(utf8);
}

Variant::Variant(IDispatch* dispatch) : Variant() {
  v_.vt = VT_DISPATCH;
  v_.pdispVal = dispatch;
  if (dispatch != nullptr) dispatch->AddRef();
}

Variant Variant::Null() {
  Variant v;
  v.v_.vt = VT_NULL;
  return v;
}

Variant Variant::FromArray(SAFEARRAY* array, VARTYPE element_type) {
  Variant v;
  v.v_.vt = static_cast<VARTYPE>(VT_ARRAY | element_type);
  v.v_.parray = array;
  return v;
}

Variant::Variant(const Variant& other) : Variant() {
  VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) VariantCopy(&v_, const_cast<VARIANT*>(&other.v_));
  return *this;
}

Variant::Variant(Variant&& other) noexcept : v_(other.v_) { VariantInit(&other.v_); }

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    VariantClear(&v_);
    v_ = other.v_;
    VariantInit(&other.v_);
  }
  return *this;
}

VARIANT Variant::Detach() {
  VARIANT out = v_;
  VariantInit(&v_);
  return out;
}

bool VariantIsNull(const VARIANT& v) {
  const VARIANT d = Deref(v);
  return d.vt == VT_EMPTY || d.vt == VT_NULL;
}

bool VariantIsArray(const VARIANT& v) { return VariantArray(v) != nullptr; }

SAFEARRAY* VariantArray(const VARIANT& v) {
  const VARIANT d = Deref(v);
  return (d.vt & VT_ARRAY) != 0 ? d.parray : nullptr;
}

std::string VariantToText(const VARIANT& v) {
  const VARIANT d = Deref(v);
  switch (d.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return {};
    case VT_BSTR:
      return BStrToUtf8(d.bstrVal);
    case VT_I4:
    case VT_INT:
      return std::to_string(d.lVal);
    case VT_I2:
      return std::to_string(d.iVal);
    case VT_UI1:
      return std::to_string(d.bVal);
    case VT_R8:
      return FormatDouble(d.dblVal);
    case VT_BOOL:
      return d.boolVal != VARIANT_FALSE ? "True" : "False";
    default:
      ThrowConversion("String");
  }
}

int32_t VariantToLong(const VARIANT& v) {
  const VARIANT d = Deref(v);
  switch (d.vt) {
    case VT_EMPTY:
    case VT_NULL:
      return 0;
    case VT_I4:
    case VT_INT:
      return d.lVal;
    case VT_I2:
      return d.iVal;
    case VT_UI1:
      return d.bVal;
    case VT_BOOL:
      return d.boolVal != VARIANT_FALSE ? -1 : 0;
    case VT_R8:
      return static_cast<int32_t>(std::llround(d.dblVal));
    case VT_BSTR: {
      const std::string text = BStrToUtf8(d.bstrVal);
      int32_t value = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
      if (r.ec != std::errc() || r.ptr != text.data() + text.size()) ThrowConversion("Integer");
      return value;
    }
    default:
      ThrowConversion("Integer");
  }
}

double VariantToDouble(const VARIANT& v) {
  const VARIANT d = Deref(v);
  switch (d.vt) {
    case VT_R8:
    case VT_DATE:
      return d.dblVal;
    case VT_BSTR: {
      const std::string text = BStrToUtf8(d.bstrVal);
      double value = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
      if (r.ec != std::errc() || r.ptr != text.data() + text.size()) ThrowConversion("Double");
      return value;
    }
    default:
      return VariantToLong(d);
  }
}

bool VariantToBool(const VARIANT& v) {
  const VARIANT d = Deref(v);
  if (d.vt == VT_BSTR) {
    const std::string text = BStrToUtf8(d.bstrVal);
    if (text == "True" || text == "true") return true;
    if (text == "False" || text == "false" || text.empty()) return false;
  }
  return VariantToLong(d) != 0;
}

SAFEARRAY* MakeBStrArray(const std::vector<std::string>& items, int32_t lower_bound) {
  SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, lower_bound, static_cast<ULONG>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    LONG index = lower_bound + static_cast<LONG>(i);
    BStr value(items[i]);
    SafeArrayPutElement(array, &index, value.Get());
  }
  return array;
}

SAFEARRAY* MakeVariantArray(const std::vector<Variant>& items, int32_t lower_bound) {
  SAFEARRAY* array =
      SafeArrayCreateVector(VT_VARIANT, lower_bound, static_cast<ULONG>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) {
    LONG index = lower_bound + static_cast<LONG>(i);
    VARIANT value = items[i].Get();
    SafeArrayPutElement(array, &index, &value);
  }
  return array;
}

std::optional<ArrayBounds> ArrayBoundsOf(SAFEARRAY* array, unsigned dimension) {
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
