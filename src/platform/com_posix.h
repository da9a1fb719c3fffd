// COM definitions for the Linux development build.
//
// The module is a Windows in-process server; on Linux it is built from the same sources against
// these definitions. They cover exactly what the module and its tools use: the basic types,
// GUIDs, IUnknown/IDispatch/IClassFactory, the error-information interfaces, BSTR (length-prefixed
// UTF-16), VARIANT with the kinds the host passes, and SAFEARRAYs with lower bounds. The layout
// and calling rules follow the COM binary standard so that code reads the same on both platforms.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Basic types ------------------------------------------------------------------------------
using HRESULT = int32_t;
using SCODE = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using INT = int;
using UINT = unsigned int;
using BOOL = int;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using FLOAT = float;
using DOUBLE = double;
using DATE = double;
using LCID = DWORD;
using DISPID = LONG;
using MEMBERID = DISPID;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using WCHAR = char16_t;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using BSTR = OLECHAR*;
using HINSTANCE = void*;
using HMODULE = void*;
using LPVOID = void*;

// Money as a whole number of ten-thousandths, so sums stay exact: 12.5 is held as 125000.
struct CY {
  LONGLONG int64;
};

// A 96-bit unsigned integer with a power-of-ten scale (0 to 28) and a sign.
struct DECIMAL {
  // Shares its bytes with vt once the DECIMAL sits in a VARIANT. Storing a whole DECIMAL there
  // overwrites the type, so vt must be set to VT_DECIMAL afterwards.
  USHORT wReserved;
  BYTE scale;
  BYTE sign;  // DECIMAL_NEG or 0
  ULONG Hi32;
  // Lo64 overlays Lo32 and Mid32, with Lo32 as its low half on a little-endian machine. The value
  // is the 96-bit number divided by ten to the power of scale: 12.34 has Lo64 1234, Hi32 0 and
  // scale 2.
  union {
    struct {
      ULONG Lo32;
      ULONG Mid32;
    };
    ULONGLONG Lo64;
  };
};
#define DECIMAL_NEG ((BYTE)0x80)

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

// All sixteen bits are set, so this is -1 and not the 1 of TRUE; comparing a VARIANT_BOOL with
// TRUE fails even when it holds true.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// ---- HRESULTs ---------------------------------------------------------------------------------
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
// Only the sign counts, so S_FALSE passes as success; code that must tell it from S_OK has to
// compare directly.
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#define KL_HR(v) ((HRESULT)(v))
#define S_OK KL_HR(0)
#define S_FALSE KL_HR(1)
#define E_NOTIMPL KL_HR(0x80004001)
#define E_NOINTERFACE KL_HR(0x80004002)
#define E_POINTER KL_HR(0x80004003)
#define E_FAIL KL_HR(0x80004005)
#define E_UNEXPECTED KL_HR(0x8000FFFF)
#define E_OUTOFMEMORY KL_HR(0x8007000E)
#define E_INVALIDARG KL_HR(0x80070057)
#define CLASS_E_NOAGGREGATION KL_HR(0x80040110)
#define CLASS_E_CLASSNOTAVAILABLE KL_HR(0x80040111)
#define SELFREG_E_TYPELIB KL_HR(0x80040200)
#define SELFREG_E_CLASS KL_HR(0x80040201)
#define DISP_E_UNKNOWNINTERFACE KL_HR(0x80020001)
#define DISP_E_MEMBERNOTFOUND KL_HR(0x80020003)
#define DISP_E_PARAMNOTFOUND KL_HR(0x80020004)
#define DISP_E_TYPEMISMATCH KL_HR(0x80020005)
#define DISP_E_UNKNOWNNAME KL_HR(0x80020006)
#define DISP_E_BADVARTYPE KL_HR(0x80020008)
#define DISP_E_EXCEPTION KL_HR(0x80020009)
#define DISP_E_OVERFLOW KL_HR(0x8002000A)
#define DISP_E_BADINDEX KL_HR(0x8002000B)
#define DISP_E_BADPARAMCOUNT KL_HR(0x8002000E)
#define DISP_E_PARAMNOTOPTIONAL KL_HR(0x8002000F)

// ---- Calling-convention and declaration macros used by generated interface headers -----------
#define STDMETHODCALLTYPE
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define STDAPI extern "C" HRESULT STDMETHODCALLTYPE
#define EXTERN_C extern "C"
#define interface struct
#define MIDL_INTERFACE(x) struct
#define DECLSPEC_UUID(x)
#define BEGIN_INTERFACE
#define END_INTERFACE
#define CONST_VTBL const

// ---- GUIDs ------------------------------------------------------------------------------------
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// Being static, each identifier has its own copy in every source file that includes it, so
// identifiers must be compared by value, not by address.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  static const GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

// Interface identifiers are attached to their types, as __uuidof does on Windows.
template <class T>
struct KlUuidOf;

// The extern "C++" wrapper lets the macro stand inside an extern "C" block, where templates are
// not allowed. Use it at global scope, where KlUuidOf lives. Asking for the identifier of a type
// that lacks it fails to compile, because the primary template is only declared.
#define __CRT_UUID_DECL(type, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)         \
  extern "C++" {                                                                 \
  template <>                                                                    \
  struct KlUuidOf<type> {                                                        \
    static constexpr GUID value = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}; \
  };                                                                             \
  }

// ---- Locale and dispatch constants ------------------------------------------------------------
#define LOCALE_INVARIANT 0x007F
#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8
#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)

// ---- VARIANT and SAFEARRAY --------------------------------------------------------------------
enum VARENUM : VARTYPE {
  // Zero, so a zero-filled VARIANT is a valid empty one. VT_NULL is a separate state: a value that
  // is explicitly null, as in a database column.
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_LPSTR = 30,
  // A flag joined to an element type: 0x2003 is an array of VT_I4, reached through parray.
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  // Strips the flags and leaves the base type: 0x2008 & 0x0fff is 8, which is VT_BSTR.
  VT_TYPEMASK = 0x0fff,
};

// The upper bound is not stored but follows as lLbound + cElements - 1: three elements from 1 end
// at 3, and no elements give an upper bound one below the lower.
struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

// As on Windows, rgsabound holds the rightmost dimension first.
struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  // Declared with one entry, but an array of cDims dimensions has cDims entries running on past
  // the struct. sizeof(SAFEARRAY) therefore covers one dimension only, and a plain struct copy
  // loses the others.
  SAFEARRAYBOUND rgsabound[1];
};
using LPSAFEARRAY = SAFEARRAY*;

struct IUnknown;
struct IDispatch;
struct ITypeInfo;
struct VARIANT;

// As on Windows, a DECIMAL fills the whole variant; its first word is the variant's type.
struct VARIANT {
  // Both views start at offset 0 and take 16 bytes: the type and three reserved words fill 8, the
  // value the other 8. A larger member would change the size of a VARIANT and break arrays of them
  // shared with other binaries.
  union {
    struct {
      // Says which member of the inner union is live, so type and value must change together.
      VARTYPE vt;
      WORD wReserved1;
      WORD wReserved2;
      WORD wReserved3;
      union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        FLOAT fltVal;
        DOUBLE dblVal;
        VARIANT_BOOL boolVal;
        SCODE scode;
        CY cyVal;
        DATE date;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
        CHAR cVal;
        USHORT uiVal;
        ULONG ulVal;
        ULONGLONG ullVal;
        INT intVal;
        UINT uintVal;
        // The pointers from here to byref go with VT_BYREF. They lead to storage that belongs to
        // someone else, so clearing such a variant does not free what they point at.
        BYTE* pbVal;
        SHORT* piVal;
        LONG* plVal;
        LONGLONG* pllVal;
        FLOAT* pfltVal;
        DOUBLE* pdblVal;
        VARIANT_BOOL* pboolVal;
        CY* pcyVal;
        DATE* pdate;
        BSTR* pbstrVal;
        IUnknown** ppunkVal;
        IDispatch** ppdispVal;
        SAFEARRAY** pparray;
        VARIANT* pvarVal;
        DECIMAL* pdecVal;
        CHAR* pcVal;
        USHORT* puiVal;
        ULONG* pulVal;
        ULONGLONG* pullVal;
        INT* pintVal;
        UINT* puintVal;
        void* byref;
      };
    };
    DECIMAL decVal;
  };
};
using VARIANTARG = VARIANT;

// These take a pointer to a VARIANT and check nothing, so test V_VT before reading a value. They
// can also be assigned to, which does not set the type.
#define V_VT(v) ((v)->vt)
#define V_I4(v) ((v)->lVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_ARRAY(v) ((v)->parray)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_UNKNOWN(v) ((v)->punkVal)

// rgvarg holds the last argument first, so a call with a, b passes b, a. Named arguments come at
// the front, their ids in the matching places of rgdispidNamedArgs.
struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  // The called object allocates these strings and the caller of Invoke frees them. The struct must
  // start zeroed, or a string left unfilled would be freed through a stray pointer.
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  void* pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};

// ---- Interfaces -------------------------------------------------------------------------------
struct IUnknown {
  // The order of declaration fixes the vtable slots that other binaries call by position, so it
  // must not change, and a virtual destructor would add slots. A successful call hands out a
  // reference that the caller must release.
  virtual HRESULT QueryInterface(REFIID riid, void** ppvObject) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
__CRT_UUID_DECL(IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x46)

struct IDispatch : public IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                         DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                         UINT* puArgErr) = 0;
};
__CRT_UUID_DECL(IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x46)

struct IClassFactory : public IUnknown {
  // A non-null pUnkOuter asks for aggregation; a class that does not support it answers
  // CLASS_E_NOAGGREGATION.
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;
};
__CRT_UUID_DECL(IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                0x46)

struct IErrorInfo : public IUnknown {
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;
};
__CRT_UUID_DECL(IErrorInfo, 0x1CF2B120, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1,
                0x19)

struct ICreateErrorInfo : public IUnknown {
  virtual HRESULT SetGUID(REFGUID rguid) = 0;
  virtual HRESULT SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;
};
__CRT_UUID_DECL(ICreateErrorInfo, 0x22F03340, 0x547D, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B,
                0xD1, 0x19)

struct ISupportErrorInfo : public IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;
};
__CRT_UUID_DECL(ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B,
                0xE6, 0xFF)

DEFINE_GUID(IID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
// Repeats the value given to KlUuidOf for the same interface; the two must stay equal, or queries
// by one would miss the other.
DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
            0x46);
DEFINE_GUID(IID_ISupportErrorInfo, 0xDF0B3D60, 0x548F, 0x101B, 0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B,
            0xE6, 0xFF);

// ---- API --------------------------------------------------------------------------------------
// One copy per process, in its own shared library, as oleaut32 is on Windows: the module and its
// host must share the thread's error information.
#pragma GCC visibility push(default)
extern "C" {
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* pch, UINT cch);
void SysFreeString(BSTR bstr);
// Counts UTF-16 units, while SysStringByteLen counts bytes: the text abc gives 3 and 6.
UINT SysStringLen(BSTR bstr);
UINT SysStringByteLen(BSTR bstr);

void VariantInit(VARIANT* pvarg);
HRESULT VariantClear(VARIANT* pvarg);
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);

// Reads a number written in the locale's way (its decimal and thousand separators): blanks
// around, a leading sign, an exponent. Unknown locales read as the invariant one.
// DISP_E_TYPEMISMATCH when the text is no number, DISP_E_OVERFLOW when it does not fit.
HRESULT VarDecFromStr(OLECHAR* strIn, LCID lcid, ULONG dwFlags, DECIMAL* pdecOut);

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT cDims, SAFEARRAYBOUND* rgsabound);
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lLbound, ULONG cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
UINT SafeArrayGetDim(SAFEARRAY* psa);
UINT SafeArrayGetElemsize(SAFEARRAY* psa);
// nDim counts from 1 at the leftmost dimension, the opposite of the stored order: in a
// two-dimensional array, nDim 1 is described by rgsabound[1].
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, UINT nDim, LONG* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, UINT nDim, LONG* plUbound);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);
HRESULT SafeArrayGetElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);
// For BSTR and interface elements pv is the pointer itself, whereas SafeArrayGetElement wants the
// address of a variable to fill. The array keeps its own copy, so the caller still owns what it
// passed.
HRESULT SafeArrayPutElement(SAFEARRAY* psa, LONG* rgIndices, void* pv);

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the object to the caller and clears the thread's slot, so a second call finds nothing and
// answers S_FALSE.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
}
#pragma GCC visibility pop

#define __RPC_USER
