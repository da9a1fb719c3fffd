/*
 * Registers type libraries through oleaut32 and answers IDispatch calls from a registered
 * library's type information. TypeInfoDispatch loads that information at the first call needing it
 * and keeps it until destruction, so the library must be registered before names can be resolved
 * or members invoked.
 */
#include "platform/text.h"
#include "platform/type_library.h"

// Declared by the Windows SDK but missing from the MinGW headers; oleaut32 exports both.
extern "C" HRESULT WINAPI RegisterTypeLibForUser(ITypeLib* lib, OLECHAR* path, OLECHAR* help_dir);
extern "C" HRESULT WINAPI UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID lcid,
                                                   SYSKIND syskind);

namespace kl {

HRESULT RegisterEmbeddedTypeLib(const std::string& module_path, bool per_user) {
  const OleString path = Utf8ToOle(module_path);
  ITypeLib* lib = nullptr;
  // REGKIND_NONE only loads the library; registering is left to the call below, which picks the
  // user or the machine.
  HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
  if (FAILED(hr)) return hr;
  // The registration calls take non-const strings, hence the copies. For C:\kl\a.dll the last
  // backslash is at index 5, so the help folder is the first six characters; without a backslash
  // npos + 1 wraps to 0 and the folder is empty.
  OleString mutable_path = path;
  // The help folder is the module's, named with its trailing backslash as Windows Installer
  // names a folder: the package's rows then write what self-registration writes.
  OleString help_dir = path.substr(0, path.find_last_of(L'\\') + 1);
  hr = per_user ? RegisterTypeLibForUser(lib, mutable_path.data(), help_dir.data())
                : RegisterTypeLib(lib, mutable_path.data(), help_dir.data());
  lib->Release();
  return hr;
}

HRESULT UnregisterTypeLib(const TypeLibId& lib, bool per_user) {
#ifdef _WIN64
  // Entries are kept per system kind, so this must match the bitness of the module that
  // registered.
  constexpr SYSKIND kSysKind = SYS_WIN64;
#else
  constexpr SYSKIND kSysKind = SYS_WIN32;
#endif
  return per_user ? UnRegisterTypeLibForUser(lib.libid, lib.major, lib.minor, 0, kSysKind)
                  : UnRegisterTypeLib(lib.libid, lib.major, lib.minor, 0, kSysKind);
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
