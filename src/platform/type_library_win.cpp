#include "platform/text.h"
#include "platform/type_library.h"

namespace kl {
namespace {

std::string DocumentationOf(ITypeLib* lib) {
  BSTR name = nullptr;
  BSTR help = nullptr;
  if (FAILED(lib->GetDocumentation(-1, &name, &help, nullptr, nullptr))) return "";
  const bool has_help = help != nullptr && SysStringLen(help) > 0;
  const std::string text = OleToUtf8(has_help ? help : name != nullptr ? name : L"");
  SysFreeString(name);
  SysFreeString(help);
  return text;
}

}  // namespace

HRESULT ReadEmbeddedTypeLib(const std::string& module_path, TTypeLibDescription* out) {
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLibEx(Utf8ToOle(module_path).c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  TLIBATTR* attr = nullptr;
  hr = lib->GetLibAttr(&attr);
  if (SUCCEEDED(hr)) {
    out->id = {attr->guid, attr->wMajorVerNum, attr->wMinorVerNum};
    out->platform = attr->syskind == SYS_WIN64 ? "win64" : "win32";
    // Whether the library came from a file is the loader's business, not the registry's.
    out->flags = attr->wLibFlags & (LIBFLAG_FRESTRICTED | LIBFLAG_FCONTROL | LIBFLAG_FHIDDEN);
    lib->ReleaseTLibAttr(attr);
    out->description = DocumentationOf(lib);
  }
  lib->Release();
  return hr;
}

TypeInfoDispatch::~TypeInfoDispatch() {
  if (info_ != nullptr) info_->Release();
}

// Fills info_ once and returns at once afterwards. When the library is not found info_ stays null,
// so a later call tries again.
HRESULT TypeInfoDispatch::Load() {
  if (info_ != nullptr) return S_OK;
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadRegTypeLib(lib_.libid, lib_.major, lib_.minor, 0, &lib);
  if (FAILED(hr)) return hr;
  hr = lib->GetTypeInfoOfGuid(iid_, &info_);
  // Given back on success and failure alike; info_ is a reference of its own.
  lib->Release();
  return hr;
}

HRESULT TypeInfoDispatch::GetTypeInfoCount(UINT* count) {
  if (count == nullptr) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT TypeInfoDispatch::GetTypeInfo(UINT index, LCID /*lcid*/, ITypeInfo** info) {
  if (info == nullptr) return E_POINTER;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  const HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  // The caller releases its own reference; the one in info_ is left for the destructor.
  info_->AddRef();
  *info = info_;
  return S_OK;
}

HRESULT TypeInfoDispatch::GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
  const HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  return DispGetIDsOfNames(info_, names, count, ids);
}

HRESULT TypeInfoDispatch::Invoke(void* self, DISPID id, WORD flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO* excep, UINT* arg_err) {
  const HRESULT hr = Load();
  if (FAILED(hr)) return hr;
  return DispInvoke(self, info_, id, flags, params, result, excep, arg_err);
}

}  // namespace kl
