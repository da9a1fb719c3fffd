// BSTR, VARIANT, SAFEARRAY and error-information support for the Linux build.
#include "platform/com.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/decimal_words.h"
#include "platform/vartype_size.h"

namespace {

// ---- BSTR: a 32-bit byte count, the UTF-16 units, then a terminating zero unit. -------------

uint32_t* BStrHeader(BSTR bstr) { return reinterpret_cast<uint32_t*>(bstr) - 1; }

// ---- SAFEARRAY: the element type is kept in a small header in front of the descriptor. ------

constexpr size_t kTypeHeader = 16;

// Gives the slot itself, so SafeArrayCreate can write the type through it. It holds only for
// arrays made there, since it looks 16 bytes in front of the descriptor.
VARTYPE& StoredVartype(SAFEARRAY* psa) {
  return *reinterpret_cast<VARTYPE*>(reinterpret_cast<char*>(psa) - kTypeHeader);
}

ULONG ElementSize(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return sizeof(void*);
    case VT_VARIANT:
      return sizeof(VARIANT);
    case VT_DECIMAL:
      return sizeof(DECIMAL);
    default:
      return kl::NumberVartypeSize(vt);
  }
}

ULONG ElementCount(const SAFEARRAY* psa) {
  ULONG count = 1;
  for (USHORT i = 0; i < psa->cDims; ++i) count *= psa->rgsabound[i].cElements;
  return count;
}

// Dimension n (1 = leftmost) is stored at rgsabound[cDims - n].
const SAFEARRAYBOUND* Bound(const SAFEARRAY* psa, UINT n) {
  return &psa->rgsabound[psa->cDims - n];
}

bool ElementOffset(SAFEARRAY* psa, const LONG* indices, size_t* offset) {
  size_t flat = 0;
  for (UINT n = 1; n <= psa->cDims; ++n) {
    const SAFEARRAYBOUND* b = Bound(psa, n);
    // Widened to 64 bits, since the difference can exceed a LONG: index 2147483647 with lower
    // bound -1 gives 2147483648.
    const int64_t rel = int64_t{indices[n - 1]} - b->lLbound;
    if (rel < 0 || rel >= int64_t{b->cElements}) return false;
    flat = flat * b->cElements + static_cast<size_t>(rel);
  }
  *offset = flat * psa->cbElements;
  return true;
}

// Gives up what one slot owns, be it a string, a reference or a nested VARIANT, and leaves it null
// or empty, so clearing it again does no harm.
void ClearElement(VARTYPE vt, void* p) {
  switch (vt) {
    case VT_BSTR:
      SysFreeString(*static_cast<BSTR*>(p));
      *static_cast<BSTR*>(p) = nullptr;
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (auto* unk = *static_cast<IUnknown**>(p)) unk->Release();
      *static_cast<IUnknown**>(p) = nullptr;
      break;
    case VT_VARIANT:
      VariantClear(static_cast<VARIANT*>(p));
      break;
    default:
      break;
  }
}

// Duplicates one element so that source and copy each own their string or reference. dest is
// overwritten without being released, so a caller with an old value there must clear it first.
HRESULT CopyElement(VARTYPE vt, void* dest, const void* src, ULONG size) {
  switch (vt) {
    case VT_BSTR: {
      BSTR s = *static_cast<const BSTR*>(src);
      BSTR copy = nullptr;
      if (s != nullptr) {
        // Goes by the stored length, not the first zero unit, so zeros inside the text survive.
        copy = SysAllocStringLen(s, SysStringLen(s));
        if (copy == nullptr) return E_OUTOFMEMORY;
      }
      *static_cast<BSTR*>(dest) = copy;
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      auto* unk = *static_cast<IUnknown* const*>(src);
      if (unk != nullptr) unk->AddRef();
      *static_cast<IUnknown**>(dest) = unk;
      return S_OK;
    }
    case VT_VARIANT:
      // VariantCopy clears its destination first, and stray bytes there would be taken for
      // something to free.
      VariantInit(static_cast<VARIANT*>(dest));
      return VariantCopy(static_cast<VARIANT*>(dest), static_cast<const VARIANT*>(src));
    default:
      std::memcpy(dest, src, size);
      return S_OK;
  }
}

// ---- Numbers in text: the separators of a locale and a 96-bit decimal. -----------------------

struct Separators {
  char16_t decimal;
  char16_t thousand;
};

// By the locale's language, which decides the separators for nearly every country.
Separators SeparatorsOf(LCID lcid) {
  // The low ten bits are the primary language, so country variants share a case: 0x0407 and 0x0807
  // both give 0x07.
  switch (lcid & 0x3FF) {
    case 0x06:  // Danish
    case 0x07:  // German
    case 0x0A:  // Spanish
    case 0x10:  // Italian
    case 0x13:  // Dutch
    case 0x16:  // Portuguese
    case 0x1F:  // Turkish
    case 0x21:  // Indonesian
      return {u',', u'.'};
    case 0x05:  // Czech
    case 0x0B:  // Finnish
    case 0x0C:  // French
    case 0x14:  // Norwegian
    case 0x15:  // Polish
    case 0x19:  // Russian
    case 0x1D:  // Swedish
      return {u',', u'\u00A0'};
    default:  // the invariant locale, English and the default locales of this build
      return {u'.', u','};
  }
}

using Magnitude = kl::TDecimalWords;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\u00A0'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Digits and the position of the decimal point in them; false when the text is no number.
struct ParsedNumber {
  bool negative = false;
  std::u16string digits;  // without leading zeros
  int64_t exponent = 0;   // value = digits * 10^exponent
};

// Reads a sign, digits, a fraction and an exponent from zero-terminated text, with blanks allowed
// only around the whole. With a point as decimal and a comma as thousand separator, "1,234.50"
// gives the digits 123450 and exponent -2. out must be freshly constructed, since digits are
// appended to it, and it may be partly filled when the result is false.
bool ParseNumberText(const char16_t* p, Separators seps, ParsedNumber* out) {
  while (IsBlank(*p)) ++p;
  if (*p == u'+' || *p == u'-') out->negative = *p++ == u'-';
  bool any_digit = false;
  // A thousand separator is accepted only after a digit, and the grouping is not checked: with
  // commas, "1,2,3" reads as 123.
  for (; IsDigit(*p) || (any_digit && *p == seps.thousand); ++p) {
    if (*p == seps.thousand) continue;
    any_digit = true;
    if (!out->digits.empty() || *p != u'0') out->digits.push_back(*p);
  }
  if (*p == seps.decimal) {
    for (++p; IsDigit(*p); ++p) {
      any_digit = true;
      out->digits.push_back(*p);
      --out->exponent;
    }
  }
  if (!any_digit) return false;
  if (*p == u'e' || *p == u'E') {
    ++p;
    bool negative_exponent = false;
    if (*p == u'+' || *p == u'-') negative_exponent = *p++ == u'-';
    if (!IsDigit(*p)) return false;
    int64_t e = 0;
    // The cap keeps a long run of exponent digits from overflowing and limits how long ToDecimal
    // has to scale.
    for (; IsDigit(*p); ++p) e = std::min<int64_t>(e * 10 + (*p - u'0'), 100000);
    out->exponent += negative_exponent ? -e : e;
  }
  while (IsBlank(*p)) ++p;
  return *p == 0;
}

constexpr int kMaxDecimalScale = 28;

// The nearest DECIMAL, rounding half to even where digits must be dropped.
HRESULT ToDecimal(const ParsedNumber& n, DECIMAL* out) {
  Magnitude m;
  size_t used = 0;
  // Digits beyond 96 bits are dropped and the exponent grows to keep the value's size.
  for (; used < n.digits.size(); ++used) {
    // Tried on a copy, so m still holds the last value that fitted when the next digit does not.
    Magnitude next = m;
    if (!next.MultiplyAdd(10, static_cast<uint32_t>(n.digits[used] - u'0'))) break;
    m = next;
  }
  int64_t exponent = n.exponent + static_cast<int64_t>(n.digits.size() - used);
  // The first digit left out decides the rounding; sticky records whether anything nonzero follows
  // it, which tells an exact half from more than half.
  uint32_t dropped = used < n.digits.size() ? static_cast<uint32_t>(n.digits[used] - u'0') : 0;
  bool sticky = false;
  for (size_t i = used + 1; i < n.digits.size(); ++i) sticky = sticky || n.digits[i] != u'0';
  // Too many decimals: divide down to the largest scale a DECIMAL has.
  while (exponent < -kMaxDecimalScale) {
    sticky = sticky || dropped != 0;
    dropped = m.DivideBy10();
    ++exponent;
  }
  // 2.5e-28 arrives here as 2 with a 5 dropped and stays 2, which is even; 3.5e-28 becomes 4. A
  // nonzero digit behind the 5 rounds up in both cases.
  if (dropped > 5 || (dropped == 5 && (sticky || m.IsOdd()))) {
    if (!m.MultiplyAdd(1, 1)) {
      m.DivideBy10();
      ++exponent;
      m.Increment();
    }
  }
  // A DECIMAL's scale can only divide, so a positive exponent is multiplied in: 12e2 becomes 1200
  // with scale 0. Zero leaves at once, as multiplying it changes nothing.
  for (; exponent > 0; --exponent) {
    if (m.IsZero()) {
      exponent = 0;
      break;
    }
    if (!m.MultiplyAdd(10, 0)) return DISP_E_OVERFLOW;
  }
  *out = DECIMAL{};
  out->scale = static_cast<BYTE>(-exponent);
  // A value that is zero, or was rounded to zero, carries no sign.
  out->sign = n.negative && !m.IsZero() ? DECIMAL_NEG : 0;
  out->Hi32 = m.w[2];
  out->Lo64 = (uint64_t{m.w[1]} << 32) | m.w[0];
  return S_OK;
}

// ---- Error information: one slot per thread, as COM keeps it. ------------------------------

class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo {
 public:
  // Each base has its own vtable, so the pointer must be cast to the interface asked for. IUnknown
  // is answered with the IErrorInfo side each time, because COM compares IUnknown pointers to tell
  // whether two interfaces belong to one object.
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == KlUuidOf<IErrorInfo>::value) {
      *ppv = static_cast<IErrorInfo*>(this);
    } else if (riid == KlUuidOf<ICreateErrorInfo>::value) {
      *ppv = static_cast<ICreateErrorInfo*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetGUID(GUID* pGUID) override {
    if (pGUID == nullptr) return E_POINTER;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Copy(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Copy(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Copy(help_file_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (out == nullptr) return E_POINTER;
    *out = help_context_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR s) override { return Assign(&source_, s); }
  HRESULT SetDescription(LPOLESTR s) override { return Assign(&description_, s); }
  HRESULT SetHelpFile(LPOLESTR s) override { return Assign(&help_file_, s); }
  HRESULT SetHelpContext(DWORD context) override {
    help_context_ = context;
    return S_OK;
  }

 private:
  static HRESULT Assign(std::u16string* field, LPOLESTR s) {
    *field = s != nullptr ? std::u16string(s) : std::u16string();
    return S_OK;
  }
  // Hands out a new BSTR that the caller must free; an unset field gives a zero-length string.
  static HRESULT Copy(const std::u16string& field, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = SysAllocStringLen(field.data(), static_cast<UINT>(field.size()));
    return S_OK;
  }

  // Starts at one for the creator, so CreateErrorInfo hands the object out without AddRef.
  std::atomic<ULONG> refs_{1};
  GUID guid_{};
  std::u16string source_;
  std::u16string description_;
  std::u16string help_file_;
  DWORD help_context_ = 0;
};

thread_local IErrorInfo* t_error_info = nullptr;

}  // namespace

extern "C" {

// Puts the byte count, text and terminator in one block and returns the address of the text. Three
// units store a count of 6 in a block of 12 bytes, as the terminator is not counted. A null pch
// gives zeroed text for the caller to fill.
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch) {
  const size_t bytes = size_t{cch} * sizeof(OLECHAR);
  auto* block = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(OLECHAR)));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<uint32_t*>(block) = static_cast<uint32_t>(bytes);
  auto* chars = reinterpret_cast<OLECHAR*>(block + sizeof(uint32_t));
  if (pch != nullptr) {
    std::memcpy(chars, pch, bytes);
  } else {
    std::memset(chars, 0, bytes);
  }
  chars[cch] = 0;
  return chars;
}

BSTR SysAllocString(const OLECHAR* psz) {
  if (psz == nullptr) return nullptr;
  UINT len = 0;
  while (psz[len] != 0) ++len;
  return SysAllocStringLen(psz, len);
}

void SysFreeString(BSTR bstr) {
  if (bstr != nullptr) std::free(BStrHeader(bstr));
}

UINT SysStringByteLen(BSTR bstr) { return bstr == nullptr ? 0 : *BStrHeader(bstr); }

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

void VariantInit(VARIANT* pvarg) { std::memset(pvarg, 0, sizeof(VARIANT)); }

// Releases what the VARIANT owns and leaves it VT_EMPTY. A VT_BYREF value points at storage owned
// elsewhere, so it is only forgotten.
HRESULT VariantClear(VARIANT* pvarg) {
  if (pvarg == nullptr) return E_INVALIDARG;
  if ((pvarg->vt & VT_BYREF) == 0) {
    if ((pvarg->vt & VT_ARRAY) != 0) {
      SafeArrayDestroy(pvarg->parray);
    } else {
      ClearElement(pvarg->vt & VT_TYPEMASK, &pvarg->bstrVal);
    }
  }
  VariantInit(pvarg);
  return S_OK;
}

// Gives dest strings, arrays and references of its own; a by-reference value copies just the
// pointer. dest is cleared first and written last, so after a failed copy it is empty and shares
// nothing with src.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  // Clearing dest would otherwise destroy the source.
  if (dest == src) return S_OK;
  VariantClear(dest);
  VARIANT copy = *src;
  HRESULT hr = S_OK;
  if ((src->vt & VT_BYREF) == 0) {
    if ((src->vt & VT_ARRAY) != 0) {
      copy.parray = nullptr;
      if (src->parray != nullptr) hr = SafeArrayCopy(src->parray, &copy.parray);
    } else {
      const VARTYPE vt = src->vt & VT_TYPEMASK;
      if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) {
        hr = CopyElement(vt, &copy.bstrVal, &src->bstrVal, sizeof(void*));
      }
    }
  }
  if (FAILED(hr)) return hr;
  *dest = copy;
  return S_OK;
}

// Makes a zero-filled array, so each slot starts as a valid empty element, a null pointer or a
// VT_EMPTY. The result is null for an unsupported type, missing bounds, no dimensions or a failed
// allocation.
SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound) {
  const ULONG elem_size = ElementSize(vt);
  if (cDims == 0 || elem_size == 0 || rgsabound == nullptr) return nullptr;
  // SAFEARRAY already contains one bound, so only the further ones add to its size.
  const size_t desc = sizeof(SAFEARRAY) + (cDims - 1) * sizeof(SAFEARRAYBOUND);
  auto* block = static_cast<char*>(std::calloc(1, kTypeHeader + desc));
  if (block == nullptr) return nullptr;
  auto* psa = reinterpret_cast<SAFEARRAY*>(block + kTypeHeader);
  psa->cDims = static_cast<USHORT>(cDims);
  psa->cbElements = elem_size;
  StoredVartype(psa) = vt;
  // Callers give bounds leftmost first; the descriptor keeps them rightmost first.
  for (UINT n = 1; n <= cDims; ++n) psa->rgsabound[cDims - n] = rgsabound[n - 1];
  // calloc may return null for zero bytes, which would pass for lack of memory, so an empty array
  // gets room for one element.
  psa->pvData = std::calloc(ElementCount(psa) == 0 ? 1 : ElementCount(psa), elem_size);
  if (psa->pvData == nullptr) {
    std::free(block);
    return nullptr;
  }
  return psa;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements) {
  SAFEARRAYBOUND bound{cElements, lLbound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
  if (psa == nullptr) return S_OK;
  const VARTYPE vt = StoredVartype(psa);
  auto* data = static_cast<char*>(psa->pvData);
  const ULONG count = ElementCount(psa);
  for (ULONG i = 0; i < count; ++i) ClearElement(vt, data + size_t{i} * psa->cbElements);
  std::free(psa->pvData);
  // The block begins at the type header, not at psa.
  std::free(reinterpret_cast<char*>(psa) - kTypeHeader);
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
  if (ppsaOut == nullptr) return E_INVALIDARG;
  *ppsaOut = nullptr;
  if (psa == nullptr) return S_OK;
  const VARTYPE vt = StoredVartype(psa);
  SAFEARRAYBOUND bounds[8];
  // The local bounds array has room for eight dimensions.
  if (psa->cDims > 8) return E_INVALIDARG;
  for (UINT n = 1; n <= psa->cDims; ++n) bounds[n - 1] = *Bound(psa, n);
  SAFEARRAY* copy = SafeArrayCreate(vt, psa->cDims, bounds);
  if (copy == nullptr) return E_OUTOFMEMORY;
  const ULONG count = ElementCount(psa);
  for (ULONG i = 0; i < count; ++i) {
    const size_t at = size_t{i} * psa->cbElements;
    const HRESULT hr = CopyElement(vt, static_cast<char*>(copy->pvData) + at,
                                   static_cast<char*>(psa->pvData) + at, psa->cbElements);
    if (FAILED(hr)) {
      // Slots not reached yet are still zero from SafeArrayCreate, so destroying the half-filled
      // copy releases only what was copied.
      SafeArrayDestroy(copy);
      return hr;
    }
  }
  *ppsaOut = copy;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* psa) { return psa == nullptr ? 0 : psa->cDims; }

UINT SafeArrayGetElemsize(SAFEARRAY* psa) { return psa == nullptr ? 0 : psa->cbElements; }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound) {
  if (psa == nullptr || plLbound == nullptr) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  *plLbound = Bound(psa, nDim)->lLbound;
  return S_OK;
}

// Gives the last valid index, not a count: lower bound 1 with 5 elements gives 5, and an empty
// dimension gives one less than its lower bound.
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound) {
  if (psa == nullptr || plUbound == nullptr) return E_INVALIDARG;
  if (nDim == 0 || nDim > psa->cDims) return DISP_E_BADINDEX;
  const SAFEARRAYBOUND* b = Bound(psa, nDim);
  *plUbound = static_cast<LONG>(b->lLbound + static_cast<int64_t>(b->cElements) - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
  if (psa == nullptr || pvt == nullptr) return E_INVALIDARG;
  *pvt = StoredVartype(psa);
  return S_OK;
}

// The caller gets its own copy and must release it; whatever pv held before is overwritten without
// release.
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (psa == nullptr || rgIndices == nullptr || pv == nullptr) return E_INVALIDARG;
  size_t offset = 0;
  if (!ElementOffset(psa, rgIndices, &offset)) return DISP_E_BADINDEX;
  return CopyElement(StoredVartype(psa), pv, static_cast<char*>(psa->pvData) + offset,
                     psa->cbElements);
}

HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv) {
  if (psa == nullptr || rgIndices == nullptr) return E_INVALIDARG;
  size_t offset = 0;
  if (!ElementOffset(psa, rgIndices, &offset)) return DISP_E_BADINDEX;
  const VARTYPE vt = StoredVartype(psa);
  void* slot = static_cast<char*>(psa->pvData) + offset;
  // BSTR and interface elements are passed by value (the pointer itself), as on Windows.
  const void* src = pv;
  if (vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH) src = &pv;
  // CopyElement does not free what it overwrites, so the old element goes first. The index check
  // has to precede this, so that a bad index leaves the array unchanged.
  ClearElement(vt, slot);
  return CopyElement(vt, slot, src, psa->cbElements);
}

// The flags have no effect. DISP_E_TYPEMISMATCH means the text is no number and DISP_E_OVERFLOW
// that it is too large; excess decimals are only rounded.
HRESULT VarDecFromStr(OLECHAR* strIn, LCID lcid, ULONG /*dwFlags*/, DECIMAL* pdecOut) {
  if (strIn == nullptr || pdecOut == nullptr) return E_INVALIDARG;
  ParsedNumber number;
  if (!ParseNumberText(strIn, SeparatorsOf(lcid), &number)) return DISP_E_TYPEMISMATCH;
  return ToDecimal(number, pdecOut);
}

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  *pperrinfo = new (std::nothrow) ErrorInfo();
  return *pperrinfo != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG /*dwReserved*/, IErrorInfo* perrinfo) {
  // Counting the new object before releasing the old one keeps it alive when the same object is
  // set again. Null just empties the slot.
  if (perrinfo != nullptr) perrinfo->AddRef();
  if (t_error_info != nullptr) t_error_info->Release();
  t_error_info = perrinfo;
  return S_OK;
}

HRESULT GetErrorInfo(ULONG /*dwReserved*/, IErrorInfo** pperrinfo) {
  if (pperrinfo == nullptr) return E_INVALIDARG;
  // Reading the error information takes it out of the thread's slot.
  *pperrinfo = t_error_info;
  // There is no AddRef, as the slot's reference passes to the caller, who must release it. A
  // second read gives null and S_FALSE until new information is set.
  t_error_info = nullptr;
  return *pperrinfo != nullptr ? S_OK : S_FALSE;
}

}  // extern "C"
