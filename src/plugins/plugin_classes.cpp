#include "plugins/plugin_classes.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/plugin_logger.h"
#include "platform/bstr.h"
#include "plugins/discover.h"
#include "plugins/plugin_com.h"
#include "plugins/receipt_side_button.h"

namespace kl {
namespace {

std::string ConfigureDescription() {
  char text[64];
  std::snprintf(text, sizeof text, "%s, Version %d.%d.%d", "Kelto Loyalty", kModuleVersionMajor,
                kModuleVersionMinor, kModuleVersionRelease);
  return text;
}

// Receipt plug-ins announce their construction in the debug log. The marker is the class name
// as the log has always spelled it.
template <class Base>
class TLoggedReceiptPlugin : public TReceiptPlugin<Base> {
 public:
  template <class... Args>
  TLoggedReceiptPlugin(const char* marker_name, Args&&... args)
      : TReceiptPlugin<Base>(std::forward<Args>(args)...) {
    KeltoLoyaltyLog->Add(std::string("===") + marker_name + ".Initialize===", logDEBUG);
  }
};

// ---- The configure plug-in: IConfigure and IAbstractPlugin as two separate interfaces. -------

class TKeltoLoyaltyConfigurePlugin;

class TConfigureInterface final : public IConfigure {
 public:
  explicit TConfigureInterface(TKeltoLoyaltyConfigurePlugin* outer) : outer_(outer) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetTypeInfoCount(UINT* count) override { return dispatch_.GetTypeInfoCount(count); }
  STDMETHODIMP GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return dispatch_.GetTypeInfo(index, lcid, info);
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return dispatch_.GetIDsOfNames(names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excep, UINT* arg_err) override {
    return dispatch_.Invoke(static_cast<IConfigure*>(this), id, flags, params, result, excep,
                            arg_err);
  }

  STDMETHODIMP ConfigureAll() override;
  STDMETHODIMP ConfigurePlugin(GUID* PluginGUID) override;
  STDMETHODIMP PluginCapability(LONG ACapability, VARIANT_BOOL* Value) override;

 private:
  TKeltoLoyaltyConfigurePlugin* outer_;
  TypeInfoDispatch dispatch_{kPluginsTypeLib, IidOf<IConfigure>()};
};

class TKeltoLoyaltyConfigurePlugin final : public TAbstractPluginCom<IAbstractPlugin, TPlugin> {
 public:
  TKeltoLoyaltyConfigurePlugin()
      : TAbstractPluginCom(TPluginInfo{"TKeltoLoyaltyConfigurePlugin", IidOf<KeltoLoyaltyConfig>(),
                                       ConfigureDescription()}),
        configure_(this) {}

  // The methods of both interfaces report their errors through error information.
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
    return riid == IidOf<IConfigure>() || riid == IidOf<IAbstractPlugin>() ? S_OK : S_FALSE;
  }

  // The configuration window opens from here.
  void DoConfigureAll() {
    throw Exception("The Kelto Loyalty configuration window is not available in this build.");
  }

 protected:
  bool LogsLifecycle() const override { return false; }
  bool ImplementsInterface(REFIID riid) const override { return riid == IidOf<IAbstractPlugin>(); }
  // IDispatch is the class's default interface, IConfigure: a host that calls ConfigureAll by
  // name asks for IDispatch and must land there, not on IAbstractPlugin.
  void* QueryOtherInterface(REFIID riid) override {
    return riid == IidOf<IConfigure>() || riid == IidOf<IDispatch>()
               ? static_cast<IConfigure*>(&configure_)
               : nullptr;
  }

 private:
  friend class TConfigureInterface;
  TConfigureInterface configure_;
};

HRESULT TConfigureInterface::QueryInterface(REFIID riid, void** ppv) {
  if (ppv != nullptr && (riid == IidOf<IConfigure>() || riid == IidOf<IDispatch>())) {
    *ppv = static_cast<IConfigure*>(this);
    AddRef();
    return S_OK;
  }
  return outer_->QueryInterface(riid, ppv);
}
ULONG TConfigureInterface::AddRef() { return outer_->AddRef(); }
ULONG TConfigureInterface::Release() { return outer_->Release(); }

HRESULT TConfigureInterface::ConfigureAll() {
  return Guarded(IidOf<IConfigure>(), outer_->ClassName(), [&] { outer_->DoConfigureAll(); });
}
HRESULT TConfigureInterface::ConfigurePlugin(GUID* PluginGUID) {
  if (PluginGUID == nullptr) return E_POINTER;
  return Guarded(IidOf<IConfigure>(), outer_->ClassName(), [&] { outer_->DoConfigureAll(); });
}
HRESULT TConfigureInterface::PluginCapability(LONG ACapability, VARIANT_BOOL* Value) {
  return Guarded(
      IidOf<IConfigure>(), outer_->ClassName(),
      [&] { *Value = ToVariantBool(outer_->DoPluginCapability(ACapability)); }, Value);
}

// ---- Side buttons --------------------------------------------------------------------------

class TKeltoLoyaltyCustSideBtnPlugin final : public TSideButtonPluginCom<TBOPlugin> {
 public:
  TKeltoLoyaltyCustSideBtnPlugin()
      : TSideButtonPluginCom(
            {"Kelto Loyalty", "KeltoLoyaltyBtn.bmp", "Kelto Loyalty Customer Management", ""},
            TPluginInfo{"TKeltoLoyaltyCustSideBtnPlugin", IidOf<KeltoLoyaltyCustSideBtn>(),
                        "Kelto Loyalty Customer Side-Button", kBOTypeCustomer}) {}

 protected:
  bool DoHandleBOUIEvent(int32_t, LPCSTR, const VARIANT&, VARIANT*, VARIANT_BOOL*) override {
    return false;
  }
  Variant DoBOUIEventsSupported() override { return Variant::Null(); }
};

class TKeltoLoyaltyReceiptSideBtnPlugin final
    : public TSideButtonPluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptSideBtnPlugin()
      : TSideButtonPluginCom(
            {"Kelto Loyalty", "KeltoLoyaltyBtn.bmp", "Kelto Loyalty Launcher", ""},
            "TKeltoLoyaltyReceiptSideBtnPlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptSideBtnPlugin", IidOf<KeltoLoyaltyReceiptBtn>(),
                        "Kelto Loyalty Receipt Side-Button", kBOTypeReceipt}) {}

  bool DoPluginCapability(int32_t capability) const override { return capability == 0; }

  bool DoHandleEvent() override {
    KeltoLoyaltyLog->Add("===TKeltoLoyaltyReceiptSideBtnPlugin.HandleEvent===", logDEBUG);
    if (ReceiptMngr() != nullptr && ReceiptMenuForm() != nullptr) {
      ReceiptSideButtonClick(*ReceiptMngr(), *ReceiptMenuForm(), SharedAdapter());
    }
    return true;
  }

 protected:
  // The menu must not keep an adapter the host is about to take back.
  void CleanUpClass() override {
    TfrmKeltoReceiptMenu* menu = ReceiptMenuForm();
    if (menu != nullptr && GetAdapter() != nullptr && menu->ReceiptAdapter() != nullptr &&
        menu->ReceiptAdapter() == &Adapter()) {
      menu->Hide();
      menu->SetReceiptAdapter(nullptr);
    }
  }
  // The host's return values and handled flag are never touched.
  bool DoHandleBOUIEvent(int32_t, LPCSTR event_type, const VARIANT&, VARIANT*,
                         VARIANT_BOOL*) override {
    if (ReceiptMngr() != nullptr && ReceiptComm() != nullptr && event_type != nullptr &&
        std::strcmp(event_type, kHoldButtonClick) == 0) {
      ReceiptHoldButtonClick(*ReceiptMngr(), *ReceiptComm(), this);
    }
    return true;
  }
  Variant DoBOUIEventsSupported() override {
    return Variant::FromArray(MakeBStrArray({"HOLDBUTTONCLICK"}, 1), VT_BSTR);
  }
};

// ---- Receipt plug-ins -----------------------------------------------------------------------

class TKeltoLoyaltyReceiptUpdatePlugin final
    : public TEntityUpdatePluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptUpdatePlugin()
      : TEntityUpdatePluginCom(
            "TKeltoLoyaltyReceiptUpdatePlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptUpdatePlugin", IidOf<KeltoLoyaltyReceiptUpdate>(),
                        "Kelto Loyalty Receipt Update", kBOTypeReceipt}) {}
};

class TKeltoLoyaltyReceiptItemUpdatePlugin final
    : public TEntityUpdatePluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptItemUpdatePlugin()
      : TEntityUpdatePluginCom(
            "TKeltoLoyaltyReceiptItemUpdatePlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptItemUpdatePlugin",
                        IidOf<KeltoLoyaltyReceiptItemUpdate>(), "Kelto Loyalty Receipt Item Update",
                        kBOTypeReceiptItem}) {}
};

class TKeltoLoyaltyReceiptItemAddRemovePlugin final
    : public TItemAddRemovePluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptItemAddRemovePlugin()
      : TItemAddRemovePluginCom(
            "TKeltoLoyaltyReceiptItemAddRemovePlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptItemAddRemovePlugin",
                        IidOf<KeltoLoyaltyReceiptItemAddRemove>(),
                        "Kelto Loyalty Receipt Item Add/Remove", kBOTypeReceipt}) {}

 protected:
  // The reward marker must travel with every line the host hands to this plug-in.
  void BeforeFindReceipt() override { Adapter().BOIncludeAttrForced(1, "RewardID", true); }
};

class TKeltoLoyaltyReceiptCustAssignedPlugin final
    : public TAttributeAssignmentPluginCom<TLoggedReceiptPlugin<TAttributePlugin>> {
 public:
  TKeltoLoyaltyReceiptCustAssignedPlugin()
      : TAttributeAssignmentPluginCom(
            "TTKeltoLoyaltyReceiptCustAssignedPlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptCustAssignedPlugin",
                        IidOf<KeltoLoyaltyReceiptCustAssigned>(),
                        "Kelto Loyalty Receipt Customer Assignment", kBOTypeReceipt},
            "Bill To Cust SID") {}
};

class TKeltoLoyaltyReceiptInvTypeAssignPlugin final
    : public TAttributeAssignmentPluginCom<TLoggedReceiptPlugin<TAttributePlugin>> {
 public:
  TKeltoLoyaltyReceiptInvTypeAssignPlugin()
      : TAttributeAssignmentPluginCom(
            "TTKeltoLoyaltyReceiptInvTypeAssignPlugin",
            TPluginInfo{"TKeltoLoyaltyReceiptInvTypeAssignPlugin",
                        IidOf<KeltoLoyaltyReceiptInvTypeAssign>(),
                        "Kelto Loyalty Receipt Invoice Type Assignment", kBOTypeReceipt},
            "Invoice Type") {}
};

template <class T>
HRESULT Create(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  auto* plugin = new (std::nothrow) T();
  if (plugin == nullptr) return E_OUTOFMEMORY;
  IUnknown* identity = plugin->Identity();
  identity->AddRef();
  const HRESULT hr = identity->QueryInterface(riid, object);
  identity->Release();
  return hr;
}

}  // namespace

const std::array<TPluginClass, kPluginClassCount>& PluginClassTable() {
  static const std::array<TPluginClass, kPluginClassCount> table = {{
      {"TPlugin_Discover", "KeltoLoyaltyDiscover", IidOf<KeltoLoyaltyDiscover>(),
       "plugin discoverer", &CreateDiscover},
      {"TKeltoLoyaltyConfigurePlugin", "KeltoLoyaltyConfig", IidOf<KeltoLoyaltyConfig>(),
       "plugin configuration", &Create<TKeltoLoyaltyConfigurePlugin>},
      {"TKeltoLoyaltyCustSideBtnPlugin", "KeltoLoyaltyCustSideBtn",
       IidOf<KeltoLoyaltyCustSideBtn>(), "link/unlink/add/update customers",
       &Create<TKeltoLoyaltyCustSideBtnPlugin>},
      {"TKeltoLoyaltyReceiptUpdatePlugin", "KeltoLoyaltyReceiptUpdate",
       IidOf<KeltoLoyaltyReceiptUpdate>(), "", &Create<TKeltoLoyaltyReceiptUpdatePlugin>},
      {"TKeltoLoyaltyReceiptCustAssignedPlugin", "KeltoLoyaltyReceiptCustAssigned",
       IidOf<KeltoLoyaltyReceiptCustAssigned>(), "",
       &Create<TKeltoLoyaltyReceiptCustAssignedPlugin>},
      {"TKeltoLoyaltyReceiptItemAddRemovePlugin", "KeltoLoyaltyReceiptItemAddRemove",
       IidOf<KeltoLoyaltyReceiptItemAddRemove>(), "",
       &Create<TKeltoLoyaltyReceiptItemAddRemovePlugin>},
      {"TKeltoLoyaltyReceiptItemUpdatePlugin", "KeltoLoyaltyReceiptItemUpdate",
       IidOf<KeltoLoyaltyReceiptItemUpdate>(), "", &Create<TKeltoLoyaltyReceiptItemUpdatePlugin>},
      {"TKeltoLoyaltyReceiptSideBtnPlugin", "KeltoLoyaltyReceiptBtn",
       IidOf<KeltoLoyaltyReceiptBtn>(), "", &Create<TKeltoLoyaltyReceiptSideBtnPlugin>},
      {"TKeltoLoyaltyReceiptInvTypeAssignPlugin", "KeltoLoyaltyReceiptInvTypeAssign",
       IidOf<KeltoLoyaltyReceiptInvTypeAssign>(), "",
       &Create<TKeltoLoyaltyReceiptInvTypeAssignPlugin>},
  }};
  return table;
}

}  // namespace kl
