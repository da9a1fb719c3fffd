/*
 * Gives the host a COM object that answers with the plug-in class identifiers and two versions.
 * CreateDiscover makes the object and hands out the interface asked for; the IDiscover methods
 * then run their bodies through Guard, which clears the outputs first and turns exceptions into a
 * failing result. Each object holds a module lock from construction to destruction.
 */
#include "plugins/discover.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "platform/com_object.h"
#include "platform/guid.h"
#include "platform/type_library.h"
#include "platform/variant.h"
#include "plugins/interface_guard.h"
#include "plugins/module_lock.h"
#include "plugins/plugin_classes.h"

namespace kl {
namespace {

class TPlugin_Discover final : public IDiscover, public ISupportErrorInfo {
 public:
  TPlugin_Discover() { ModuleLock(); }
  ~TPlugin_Discover() { ModuleUnlock(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Both bases derive from IUnknown, so IUnknown is answered through IDiscover whichever base is
    // asked; COM compares that pointer to tell whether two interfaces belong to one object.
    if (riid == IidOf<IUnknown>() || riid == IidOf<IDispatch>() || riid == IidOf<IDiscover>()) {
      *ppv = static_cast<IDiscover*>(this);
    } else if (riid == IidOf<ISupportErrorInfo>()) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
    } else {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  KL_REFCOUNT_METHODS
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IidOf<IDiscover>() ? S_OK : S_FALSE;
  }

  KL_TYPE_INFO_DISPATCH_METHODS(IDiscover)

  STDMETHODIMP PluginGUIDs(VARIANT* Value) override {
    return Guard(
        [&] {
          // The type is set only after the array exists. If making it raises, the variant is still
          // empty and Guard's reset finds nothing to free.
          Value->parray = MakePluginGUIDs();
          Value->vt = VT_ARRAY | VT_BSTR;
        },
        Value);
  }
  STDMETHODIMP APIVersion(LONG* MajorVersion, LONG* MinorVersion, LONG* Revision) override {
    // The plug-in interface version the module was built against.
    return Guard(
        [&] {
          *MajorVersion = 1;
          *MinorVersion = 2;
          *Revision = 0;
        },
        MajorVersion, MinorVersion, Revision);
  }
  STDMETHODIMP PluginModuleVersion(LPSTR* Value) override {
    // The host receives a pointer to the module's own constant, not a copy, so it must neither
    // change nor free it.
    return Guard([&] { *Value = const_cast<LPSTR>(kPluginModuleVersion); }, Value);
  }

 private:
  template <class Body, class... Outs>
  HRESULT Guard(Body&& body, Outs*... outs) {
    return Guarded(IidOf<IDiscover>(), "TPlugin_Discover", std::forward<Body>(body), outs...);
  }

  std::atomic<ULONG> refs_{1};
  TypeInfoDispatch dispatch_{kPluginsTypeLib, IidOf<IDiscover>()};
};

}  // namespace

SAFEARRAY* MakePluginGUIDs() {
  std::vector<std::string> ids;
  const auto& table = PluginClassTable();
  // Entry 0 of the table is left out. As the array also starts at 1, table entry n lands at index
  // n.
  for (size_t i = 1; i < table.size(); ++i) ids.push_back(GuidToString(table[i].ClassID));
  return MakeBStrArray(ids, 1);
}

HRESULT CreateDiscover(REFIID riid, void** object) {
  auto* discover = new (std::nothrow) TPlugin_Discover();
  if (discover == nullptr) return E_OUTOFMEMORY;
  const HRESULT hr = discover->QueryInterface(riid, object);
  // The object starts with one reference and QueryInterface adds the caller's. Dropping the first
  // leaves the caller as sole owner, or ends the object when the interface was refused.
  discover->Release();
  return hr;
}

}  // namespace kl
