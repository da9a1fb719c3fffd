// The IUnknown and IDispatch methods of an object the module calls by name. The host's adapter
// and its stand-in in the Windows host program declare them alike; each keeps its count in refs_.
#pragma once

#include "plugins/plugin_interfaces.h"

#define HOSTSIM_DISPATCH_METHODS                                                               \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;                  \
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }                                \
  ULONG STDMETHODCALLTYPE Release() override;                                                  \
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;                            \
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;                \
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, \
                                          DISPID* ids) override;                               \
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags,              \
                                   DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,      \
                                   UINT* arg_err) override;
