/*
 * Turns automation values into JSON and back. VariantToJson strips a reference, then sends arrays
 * to ArrayToJson and the rest to ScalarToJson; VariantFromJson reverses this, filling arrays
 * through PutElement. Both recurse for array elements, so each element carries its own type and
 * may itself be an array. The "vt" number decides how the rest is read, so a kind added to one
 * direction needs its case in the other. Kinds that cannot travel raise std::invalid_argument.
 */
#include "variant_json.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/bstr.h"
#include "platform/variant.h"
#include "platform/vartype_size.h"

namespace hostsim::remote {
namespace {

Json ScalarToJson(const VARIANT& v) {
  switch (v.vt) {
    case VT_EMPTY:
    // Both become JSON null; the "vt" beside it keeps them apart.
    case VT_NULL:
      return nullptr;
    case VT_I1:
      return static_cast<int64_t>(v.cVal);
    case VT_I2:
      return static_cast<int64_t>(v.iVal);
    case VT_I4:
    case VT_INT:
      return static_cast<int64_t>(v.lVal);
    case VT_UI1:
      return static_cast<int64_t>(v.bVal);
    case VT_UI2:
      return static_cast<int64_t>(v.uiVal);
    case VT_UI4:
    case VT_UINT:
      return static_cast<int64_t>(v.ulVal);
    case VT_I8:
      return static_cast<int64_t>(v.llVal);
    case VT_UI8:
      // Kept unsigned, as values from 2^63 up do not fit an int64_t.
      return static_cast<uint64_t>(v.ullVal);
    case VT_R4:
      return static_cast<double>(v.fltVal);
    case VT_R8:
      return v.dblVal;
    case VT_DATE:
      return v.date;
    case VT_CY:
      // The raw count of ten-thousandths travels, so 12.50 goes as 125000 and no rounding occurs.
      return static_cast<int64_t>(v.cyVal.int64);
    case VT_BOOL:
      return v.boolVal != VARIANT_FALSE;
    case VT_ERROR:
      return static_cast<int64_t>(v.scode);
    case VT_BSTR:
      return kl::BStrToUtf8(v.bstrVal);
    case VT_DECIMAL:
      return kl::VariantToDouble(v);
    case VT_DISPATCH:
    case VT_UNKNOWN:
      // An object pointer means nothing in another process, so only a null one passes; the others
      // fall through to the throw.
      if (v.punkVal == nullptr) return nullptr;
      break;
    default:
      break;
  }
  throw std::invalid_argument("a value of automation type " + std::to_string(v.vt) +
                              " cannot be handed to the other program");
}

Json ArrayToJson(SAFEARRAY* array, VARTYPE vt) {
  const auto bounds = kl::ArrayBoundsOf(array);
  if (!bounds) throw std::invalid_argument("an array without bounds");
  if (SafeArrayGetDim(array) != 1)
    throw std::invalid_argument("only one-dimensional arrays can be handed over");
  Json items = Json::array();
  // The upper bound is inclusive: bounds 1 to 3 give three items, and an empty array, whose upper
  // bound is one below its lower, gives none.
  for (int32_t i = bounds->lower; i <= bounds->upper; ++i)
    items.push_back(VariantToJson(kl::ArrayElement(array, i).Get()));
  return {{"vt", vt}, {"lb", bounds->lower}, {"a", std::move(items)}};
}

// Builds the element as a value of its own, then stores it. Unless the array holds VARIANTs, the
// element's type must match the array's exactly; nothing is converted.
void PutElement(SAFEARRAY* array, LONG index, VARTYPE element, const Json& j) {
  VARIANT item;
  VariantInit(&item);
  VariantFromJson(j, &item);
  HRESULT hr = S_OK;
  if (element == VT_VARIANT) {
    hr = SafeArrayPutElement(array, &index, &item);
  } else if (element == VT_BSTR) {
    // For texts SafeArrayPutElement takes the BSTR itself, not a pointer to it.
    hr = item.vt == VT_BSTR ? SafeArrayPutElement(array, &index, item.bstrVal) : E_INVALIDARG;
  } else {
    // Scalars sit at the start of the value's union, whatever their kind.
    hr = item.vt == element ? SafeArrayPutElement(array, &index, &item.lVal) : E_INVALIDARG;
  }
  // The array keeps its own copy, so the temporary is released whether or not the store worked.
  VariantClear(&item);
  if (FAILED(hr)) throw std::invalid_argument("an array element could not be stored");
}

// A view of the value a reference points to; it owns nothing.
VARIANT Dereferenced(const VARIANT& v, VARTYPE inner) {
  // Texts and arrays are borrowed from the caller's variable, so this view must never be passed to
  // VariantClear.
  VARIANT view;
  VariantInit(&view);
  view.vt = inner;
  if ((inner & VT_ARRAY) != 0) {
    view.parray = *v.pparray;
    return view;
  }
  if (inner == VT_BSTR) {
    view.bstrVal = *v.pbstrVal;
    return view;
  }
  const size_t size = kl::NumberVartypeSize(inner);
  if (size == 0) {
    throw std::invalid_argument("a reference to automation type " + std::to_string(inner) +
                                " cannot be handed over");
  }
  // The union's members share one start, so copying just the referenced type's width fills the
  // right member, such as 2 bytes for a VT_I2.
  std::memcpy(&view.llVal, v.byref, size);
  return view;
}

}  // namespace

Json VariantToJson(const VARIANT& v) {
  if ((v.vt & VT_BYREF) != 0) {
    // A VT_BYREF | VT_I4 pointing at 7 travels as vt 3, v 7 and ref true. VariantFromJson does not
    // read the mark and builds a plain VT_I4.
    const VARTYPE inner = static_cast<VARTYPE>(v.vt & ~VT_BYREF);
    Json j;
    if (inner == VT_VARIANT) {
      j = VariantToJson(*v.pvarVal);
    } else {
      j = VariantToJson(Dereferenced(v, inner));
    }
    j["ref"] = true;
    return j;
  }
  if ((v.vt & VT_ARRAY) != 0) {
    // A null array sends no "a", which tells it apart from an empty one, whose "a" is an empty
    // list.
    if (v.parray == nullptr) return {{"vt", v.vt}};
    return ArrayToJson(v.parray, v.vt);
  }
  return {{"vt", v.vt}, {"v", ScalarToJson(v)}};
}

void VariantFromJson(const Json& j, VARIANT* out) {
  const VARTYPE vt = j.at("vt").get<VARTYPE>();
  if ((vt & VT_ARRAY) != 0) {
    out->vt = vt;
    // Stays null until every element is stored, so a failure below never leaves out pointing at
    // the destroyed array.
    out->parray = nullptr;
    if (!j.contains("a")) return;
    const VARTYPE element = static_cast<VARTYPE>(vt & ~VT_ARRAY);
    const Json& items = j.at("a");
    SAFEARRAY* array =
        SafeArrayCreateVector(element, j.at("lb").get<LONG>(), static_cast<ULONG>(items.size()));
    if (array == nullptr) throw std::invalid_argument("an array could not be made");
    try {
      // Positions are not sent with the items; they count up from the lower bound, so the order of
      // "a" matters.
      LONG index = j.at("lb").get<LONG>();
      for (const Json& item : items) PutElement(array, index++, element, item);
    } catch (...) {
      SafeArrayDestroy(array);
      throw;
    }
    out->parray = array;
    return;
  }
  const Json& value = j.contains("v") ? j.at("v") : Json(nullptr);
  out->vt = vt;
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
      break;
    case VT_I1:
      out->cVal = static_cast<CHAR>(value.get<int64_t>());
      break;
    case VT_I2:
      out->iVal = static_cast<SHORT>(value.get<int64_t>());
      break;
    case VT_I4:
      out->lVal = static_cast<LONG>(value.get<int64_t>());
      break;
    case VT_INT:
      out->intVal = static_cast<INT>(value.get<int64_t>());
      break;
    case VT_UI1:
      out->bVal = static_cast<BYTE>(value.get<int64_t>());
      break;
    case VT_UI2:
      out->uiVal = static_cast<USHORT>(value.get<int64_t>());
      break;
    case VT_UI4:
      out->ulVal = static_cast<ULONG>(value.get<int64_t>());
      break;
    case VT_UINT:
      out->uintVal = static_cast<UINT>(value.get<int64_t>());
      break;
    case VT_I8:
      out->llVal = value.get<int64_t>();
      break;
    case VT_UI8:
      out->ullVal = value.get<uint64_t>();
      break;
    case VT_R4:
      out->fltVal = value.get<float>();
      break;
    case VT_R8:
      out->dblVal = value.get<double>();
      break;
    case VT_DATE:
      out->date = value.get<double>();
      break;
    case VT_CY:
      out->cyVal.int64 = value.get<int64_t>();
      break;
    case VT_BOOL:
      // VARIANT_TRUE is -1, not 1, so the bool cannot simply be cast.
      out->boolVal = value.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    case VT_ERROR:
      out->scode = static_cast<SCODE>(value.get<int64_t>());
      break;
    case VT_BSTR:
      out->bstrVal = kl::AllocBStr(value.get<std::string>());
      break;
    case VT_DECIMAL:
      // A decimal was sent as a double, so it arrives as VT_R8: the one kind here that changes
      // type on the way.
      out->vt = VT_R8;
      out->dblVal = value.get<double>();
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      out->punkVal = nullptr;
      break;
    default:
      // Reset before throwing, so that clearing out does not act on a type that has no value
      // behind it.
      out->vt = VT_EMPTY;
      throw std::invalid_argument("automation type " + std::to_string(vt) + " is not handed over");
  }
}

}  // namespace hostsim::remote
