// Type libraries: reading the one embedded in the module, and serving IDispatch of an interface
// from the type information of a registered library.
#pragma once

#include <string>

#include "platform/com.h"

namespace kl {

struct TypeLibId {
  GUID libid;
  WORD major;
  WORD minor;
};

// What registering a type library names of it.
struct TTypeLibDescription {
  TypeLibId id;
  std::string description;  // its help string, else its name
  std::string platform;     // "win32" or "win64": the code its interfaces describe
  unsigned flags = 0;       // LIBFLAGS as the registry keeps them
};

// The type library embedded in module_path. S_FALSE (and nothing) where the platform has no
// type libraries.
HRESULT ReadEmbeddedTypeLib(const std::string& module_path, TTypeLibDescription* out);

// IDispatch of one interface, driven by its type information. The calls take the interface
// pointer whose vtable the type information describes.
class TypeInfoDispatch {
 public:
  TypeInfoDispatch(const TypeLibId& lib, const IID& iid) : lib_(lib), iid_(iid) {}
  TypeInfoDispatch(const TypeInfoDispatch&) = delete;
  TypeInfoDispatch& operator=(const TypeInfoDispatch&) = delete;
  ~TypeInfoDispatch();

  HRESULT GetTypeInfoCount(UINT* count);
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info);
  HRESULT GetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
  HRESULT Invoke(void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excep, UINT* arg_err);

 private:
  HRESULT Load();

  // The Linux backend has no type information to load and leaves these unused.
  [[maybe_unused]] TypeLibId lib_;
  [[maybe_unused]] IID iid_;
  [[maybe_unused]] ITypeInfo* info_ = nullptr;
};

}  // namespace kl

// IDispatch of a class that holds its interface's TypeInfoDispatch as dispatch_; Itf is the
// interface whose vtable the calls take. Itf names a type, so it cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define KL_TYPE_INFO_DISPATCH_METHODS(Itf)                                                       \
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {                                          \
    return dispatch_.GetTypeInfoCount(count);                                                    \
  }                                                                                              \
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {                   \
    return dispatch_.GetTypeInfo(index, lcid, info);                                             \
  }                                                                                              \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {  \
    return dispatch_.GetIDsOfNames(names, count, ids);                                           \
  }                                                                                              \
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,  \
                      EXCEPINFO* excep, UINT* arg_err) override {                                \
    return dispatch_.Invoke(static_cast<Itf*>(this), id, flags, params, result, excep, arg_err); \
  }
// NOLINTEND(bugprone-macro-parentheses)
