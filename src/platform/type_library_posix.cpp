// Linux has no type-library runtime: there is nothing to register, and the plug-ins answer
// IDispatch without type information (their vtables serve the native host).
#include "platform/type_library.h"

namespace kl {

HRESULT ReadEmbeddedTypeLib(const std::string& /*module_path*/, TTypeLibDescription* /*out*/) {
  return S_FALSE;
}

TypeInfoDispatch::~TypeInfoDispatch() = default;

HRESULT TypeInfoDispatch::Load() { return E_NOTIMPL; }

HRESULT TypeInfoDispatch::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT TypeInfoDispatch::GetTypeInfo(UINT /*index*/, LCID /*lcid*/, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  return E_NOTIMPL;
}

HRESULT TypeInfoDispatch::GetIDsOfNames(LPOLESTR* /*names*/, UINT count, DISPID* ids) {
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

HRESULT TypeInfoDispatch::Invoke(void* /*self*/, DISPID /*id*/, WORD /*flags*/,
                                 DISPPARAMS* /*params*/, VARIANT* /*result*/, EXCEPINFO* /*excep*/,
                                 UINT* /*arg_err*/) {
  return DISP_E_MEMBERNOTFOUND;
}

}  // namespace kl
