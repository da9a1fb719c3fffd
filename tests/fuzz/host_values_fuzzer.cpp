// Values the host hands over: a variant of any automation type, directly or by reference, read
// as text, integer, 64-bit integer, double and boolean with the locale's number format, and the
// text formatted as a UPC with the store's UPC settings.
//
// Input: [type] [flags] [UPC length, 4 bytes little-endian] [value bytes]. Scalars take their
// value bytes as stored in memory; text is UTF-8, or raw UTF-16 units with the flag set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "foundation/plugin_utils.h"
#include "platform/bstr.h"
#include "platform/variant.h"

namespace kl {
namespace {

constexpr VARTYPE kTypes[] = {VT_EMPTY,   VT_NULL,     VT_BSTR, VT_BOOL, VT_I1,   VT_I2,
                              VT_I4,      VT_INT,      VT_I8,   VT_UI1,  VT_UI2,  VT_UI4,
                              VT_UINT,    VT_UI8,      VT_R4,   VT_R8,   VT_DATE, VT_CY,
                              VT_DECIMAL, VT_DISPATCH, VT_ERROR};
constexpr LCID kLocales[] = {LOCALE_INVARIANT, 0x0407 /* German */, 0x0409 /* US English */,
                             LOCALE_USER_DEFAULT};

enum Flags : uint8_t {
  kByRef = 1,
  kThroughVariant = 2,  // by reference to a variant holding the value
  kRawText = 4,
  kPrependZeros = 8,
  kCutLeadZero = 16,
  // bits 5 and 6: the locale
};

struct Input {
  const uint8_t* data;
  size_t size;
};

// The value as the host would hand it; payload bytes fill the union member of the type.
void Fill(VARIANT& v, VARTYPE type, Input value, bool raw_text) {
  VariantInit(&v);
  if (type == VT_BSTR) {
    if (raw_text) {
      std::u16string units(value.size / 2, u'\0');
      std::memcpy(units.data(), value.data, units.size() * 2);
      v.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()),
                                    static_cast<UINT>(units.size()));
    } else {
      v.bstrVal =
          AllocBStr(std::string_view(reinterpret_cast<const char*>(value.data), value.size));
    }
  } else if (type == VT_DECIMAL) {
    std::memcpy(&v.decVal, value.data, std::min(value.size, sizeof(DECIMAL)));
  } else if (type == VT_DISPATCH) {
    v.pdispVal = nullptr;
  } else {
    std::memcpy(&v.llVal, value.data, std::min(value.size, sizeof(v.llVal)));
  }
  v.vt = type;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadAll(const VARIANT& v, LCID locale, int32_t upc_length, uint8_t flags) {
  const TFormatSettings format = TFormatSettings::Create(locale);
  VariantIsNull(v);
  VariantIsNumeric(v);
  VariantIsArray(v);
  bool have_long = false;
  int32_t as_long = 0;
  try {
    as_long = VariantToLong(v, format);
    have_long = true;
  } catch (const EVariantConversion&) {
  }
  try {
    const int64_t as_int64 = VariantToInt64(v, format);
    // Both integer readings round alike; only the range differs.
    if (have_long) Check(as_int64 == as_long);
  } catch (const EVariantConversion&) {
    Check(!have_long);
  }
  try {
    VariantToDouble(v, format);
  } catch (const EVariantConversion&) {
  }
  try {
    VariantToBool(v);
  } catch (const EVariantConversion&) {
  }
  try {
    const std::string text = VariantToText(v);
    TKeltoPluginUtils::FormatUPC(text, upc_length, (flags & kPrependZeros) != 0,
                                 (flags & kCutLeadZero) != 0);
  } catch (const EVariantConversion&) {
  }
}

}  // namespace
}  // namespace kl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kl;
  if (size < 6) return 0;
  const VARTYPE type = kTypes[data[0] % std::size(kTypes)];
  const uint8_t flags = data[1];
  const LCID locale = kLocales[(flags >> 5) & 3];
  int32_t upc_length = 0;
  std::memcpy(&upc_length, data + 2, sizeof upc_length);
  const Input value{data + 6, size - 6};

  VARIANT held;
  Fill(held, type, value, (flags & kRawText) != 0);
  if ((flags & kByRef) == 0) {
    ReadAll(held, locale, upc_length, flags);
  } else if ((flags & kThroughVariant) != 0) {
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &held;
    ReadAll(ref, locale, upc_length, flags);
  } else {
    // A reference to the value itself: the pointer member of the union points at held's value.
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = static_cast<VARTYPE>(VT_BYREF | type);
    ref.byref =
        type == VT_DECIMAL ? static_cast<void*>(&held.decVal) : static_cast<void*>(&held.llVal);
    ReadAll(ref, locale, upc_length, flags);
  }
  VariantClear(&held);
  return 0;
}
