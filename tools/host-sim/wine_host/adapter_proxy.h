// The host's adapter as the module in this program sees it: every call by name goes over the
// link to host-sim, which runs it on its own adapter while the plug-in call is still open.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "channel.h"
#include "plugins/plugin_interfaces.h"

namespace hostsim::wine {

// The module calls the adapter only late-bound (GetIDsOfNames + Invoke); the slots of the
// adapter's own methods are never used, so this object is an IDispatch handed over as the
// adapter.
class AdapterProxy final : public IDispatch {
 public:
  AdapterProxy(remote::Channel& channel, int64_t id) : channel_(channel), id_(id) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                                   UINT* arg_err) override;

 private:
  ~AdapterProxy() = default;

  remote::Channel& channel_;
  int64_t id_;
  std::atomic<ULONG> refs_{1};
  std::vector<std::string> names_;  // dispatch identifier = index + 1
};

}  // namespace hostsim::wine
