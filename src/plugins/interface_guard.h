// Every COM method of the module runs inside this guard: an error raised inside becomes a
// failing result carrying the error's message as COM error information, and the method's
// outputs are left cleared (null, false, 0), never half-written.
#pragma once

#include <exception>
#include <string>
#include <type_traits>

#include "platform/com.h"
#include "platform/error_info.h"
#include "platform/exception.h"

namespace kl {

inline void ClearOut(LPSTR* p) { *p = nullptr; }
inline void ClearOut(LONG* p) { *p = 0; }
inline void ClearOut(VARIANT_BOOL* p) { *p = VARIANT_FALSE; }
inline void ClearOut(VARIANT* p) { VariantInit(p); }
inline void ClearOut(GUID* p) { *p = GUID{}; }
template <class T>
void ClearOut(T** p) {
  *p = nullptr;
}
template <class T>
requires std::is_enum_v<T>
void ClearOut(T* p) { *p = static_cast<T>(0); }

// After a failure an output may hold what the body wrote before it raised.
template <class T>
void ResetOut(T* p) {
  ClearOut(p);
}
inline void ResetOut(VARIANT* p) { VariantClear(p); }

// The failing result a guarded method answers.
inline constexpr HRESULT kGuardFailure = E_FAIL;

template <class Body, class... Outs>
HRESULT Guarded(const IID& iid, const char* source, Body&& body, Outs*... outs) {
  if ((false || ... || (outs == nullptr))) return E_POINTER;
  (ClearOut(outs), ...);
  try {
    body();
    return S_OK;
  } catch (const std::exception& e) {
    (ResetOut(outs), ...);
    SetComErrorInfo(iid, source, e.what());
  } catch (...) {
    (ResetOut(outs), ...);
    SetComErrorInfo(iid, source, "Unknown error");
  }
  return kGuardFailure;
}

}  // namespace kl
