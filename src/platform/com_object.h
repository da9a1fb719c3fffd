// The IUnknown of a heap object that answers for one interface and IUnknown. It starts with one
// reference, its maker's, and deletes itself when the last one is released.
#pragma once

#include <atomic>

#include "platform/com.h"

// AddRef and Release of an object that counts its references in refs_ and deletes itself when
// the last one is released.
#define KL_REFCOUNT_METHODS                                  \
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; } \
  STDMETHODIMP_(ULONG) Release() override {                  \
    const ULONG left = --refs_;                              \
    if (left == 0) delete this;                              \
    return left;                                             \
  }

namespace kl {

template <class Itf>
class TComObject : public Itf {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IidOf<IUnknown>() || riid == IidOf<Itf>()) {
      *ppv = static_cast<Itf*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  KL_REFCOUNT_METHODS

 protected:
  TComObject() = default;
  virtual ~TComObject() = default;

 private:
  std::atomic<ULONG> refs_{1};
};

}  // namespace kl
