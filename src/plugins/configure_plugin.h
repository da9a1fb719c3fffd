// The configure plug-in: IConfigure and IAbstractPlugin as two separate interfaces.
#pragma once

#include <string>

#include "plugins/plugin_com.h"

namespace kl {

// "Kelto Loyalty, Version x.y.z", the configure plug-in's description.
std::string ConfigureDescription();

class TKeltoLoyaltyConfigurePlugin;

class TConfigureInterface final : public IConfigure {
 public:
  explicit TConfigureInterface(TKeltoLoyaltyConfigurePlugin* outer) : outer_(outer) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  KL_TYPE_INFO_DISPATCH_METHODS(IConfigure)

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

  // Opens the configuration window; when it closes, open receipts start again from the
  // settings as they are now.
  void DoConfigureAll();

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
  static void ForgetReceiptLoyalty(TReceiptAndCommMngr& Entry);
  TConfigureInterface configure_;
};

}  // namespace kl
