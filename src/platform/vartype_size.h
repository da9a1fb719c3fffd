// How many bytes a value of an automation number type takes (integers, reals, dates, currency,
// booleans, error codes): what an array element or a referenced value of that type holds.
#pragma once

#include "platform/com.h"

namespace kl {

// 0 for any other type: text, interfaces, variants and decimals are no plain numbers.
constexpr ULONG NumberVartypeSize(VARTYPE vt) {
  switch (vt) {
    case VT_I1:
    case VT_UI1:
      return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
      return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
      return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
      return 8;
    default:
      return 0;
  }
}

}  // namespace kl
