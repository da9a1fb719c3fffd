// The COM types the module speaks: the real Windows headers on Windows, our own definitions of
// the same binary standard on Linux. Include this instead of any Windows COM header.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleauto.h>
#include <olectl.h>
#else
#include "platform/com_posix.h"
#endif

#include <utility>

namespace kl {

// The interface identifier attached to an interface type.
template <class T>
inline const IID& IidOf() {
#ifdef _WIN32
  return __uuidof(T);
#else
  return KlUuidOf<T>::value;
#endif
}

// A counted interface reference that releases on destruction.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  explicit ComPtr(T* p, bool add_ref = true) : p_(p) {
    if (p_ != nullptr && add_ref) p_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.p_) {}
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComPtr() { Reset(); }

  void Reset() {
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what is held and hands out the slot.
  T** Put() {
    Reset();
    return &p_;
  }
  T* Detach() { return std::exchange(p_, nullptr); }

  template <class U>
  ComPtr<U> As() const {
    ComPtr<U> result;
    if (p_ != nullptr) p_->QueryInterface(IidOf<U>(), reinterpret_cast<void**>(result.Put()));
    return result;
  }

 private:
  T* p_ = nullptr;
};

}  // namespace kl
