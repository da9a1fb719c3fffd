/*
 * Passes late-bound calls on the adapter over a channel to host-sim. A caller first gets a number
 * for a method name from GetIDsOfNames; Invoke turns that number back into the name and sends it
 * with the adapter's id and the arguments as JSON. The two share names_, which only grows, so a
 * number stays valid for the object's life.
 */
#include "adapter_proxy.h"

#include "platform/bstr.h"
#include "platform/text.h"
#include "variant_json.h"

namespace hostsim::wine {

HRESULT AdapterProxy::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
      IsEqualIID(riid, kl::IidOf<IPluginAdapter>())) {
    *ppv = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 1, so the creator holds the first reference. The new count is kept in a
// local because no member may be read after the delete.
ULONG AdapterProxy::Release() {
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT AdapterProxy::GetTypeInfoCount(UINT* count) {
  // Zero tells callers there is no type information, in line with GetTypeInfo's refusal.
  if (count != nullptr) *count = 0;
  return S_OK;
}

HRESULT AdapterProxy::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

// Names are numbered here; host-sim's adapter resolves them when called, so an unknown name
// fails at the call with host-sim's own answer.
HRESULT AdapterProxy::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  for (UINT i = 0; i < count; ++i) {
    // Names are plain strings, not BSTRs: no length before them.
    const std::string name = kl::OleToUtf8(kl::OleStringView(names[i]));
    DISPID id = 0;
    // An id of 0 means not found yet. If "Price" is the first name asked for it gets 1, the next
    // new name gets 2, and "Price" gets 1 again. The comparison heeds letter case, so "price"
    // would get a number of its own.
    for (size_t n = 0; n < names_.size() && id == 0; ++n) {
      if (names_[n] == name) id = static_cast<DISPID>(n + 1);
    }
    if (id == 0) {
      names_.push_back(name);
      id = static_cast<DISPID>(names_.size());
    }
    ids[i] = id;
  }
  return S_OK;
}

HRESULT AdapterProxy::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excep, UINT*) {
  if (id < 1 || static_cast<size_t>(id) > names_.size()) return DISP_E_MEMBERNOTFOUND;
  // Named arguments are refused. A COM property assignment passes its value as one, so it ends
  // here too.
  if (params == nullptr || params->cNamedArgs != 0) return DISP_E_PARAMNOTFOUND;
  remote::Json answer;
  try {
    remote::Json args = remote::Json::array();
    // COM stores arguments last first; for f(a, b, c) the array holds c, b, a. Walking it
    // backwards sends them in call order.
    for (UINT i = params->cArgs; i > 0; --i)
      args.push_back(remote::VariantToJson(params->rgvarg[i - 1]));
    answer = channel_.Call(
        {{"op", "adapter"}, {"adapter", id_}, {"name", names_[id - 1]}, {"args", std::move(args)}});
    // Arguments by reference carry the host's values back.
    const remote::Json& refs = answer.at("refs");
    for (UINT i = 0; i < params->cArgs && i < refs.size(); ++i) {
      if (refs[i].is_null()) continue;
      // The returned references are in call order, so with three arguments refs[0] belongs to
      // rgvarg[2].
      VARIANT& arg = params->rgvarg[params->cArgs - 1 - i];
      if (arg.vt != (VT_BYREF | VT_VARIANT)) continue;
      // Releases what the caller's variant holds before it is overwritten.
      VariantClear(arg.pvarVal);
      remote::VariantFromJson(refs[i], arg.pvarVal);
    }
    if (result != nullptr && !answer.at("result").is_null()) {
      VariantClear(result);
      remote::VariantFromJson(answer.at("result"), result);
    }
  } catch (const std::exception& e) {
    // Gives a failure in conversion or on the link the same shape as an answer from host-sim, so
    // the code below handles both. The code travels as a signed number, hence the cast through
    // int32_t.
    answer = {{"hr", static_cast<int64_t>(static_cast<int32_t>(E_FAIL))},
              {"description", e.what()}};
  }
  const HRESULT hr = static_cast<HRESULT>(answer.at("hr").get<int64_t>());
  if (FAILED(hr) && excep != nullptr) {
    *excep = EXCEPINFO{};
    // By COM convention the caller frees these strings.
    excep->bstrSource = kl::AllocBStr("host-sim");
    excep->bstrDescription = kl::AllocBStr(answer.value("description", std::string()));
    excep->scode = hr;
  }
  return hr;
}

}  // namespace hostsim::wine
