/*
 * Lists the classes the module can create and holds the function that creates the plug-ins. Each
 * table entry pairs a class identifier with a Create pointer, which makes the object and answers
 * it as the requested interface. The plug-ins share one template for this; the discovery object
 * brings its own function.
 */
#include "plugins/plugin_classes.h"

#include <new>

#include "plugins/configure_plugin.h"
#include "plugins/cust_side_button_plugin.h"
#include "plugins/discover.h"
#include "plugins/receipt_assign_plugins.h"
#include "plugins/receipt_item_add_remove_plugin.h"
#include "plugins/receipt_item_update_plugin.h"
#include "plugins/receipt_side_button_plugin.h"
#include "plugins/receipt_update_plugin.h"

namespace kl {
namespace {

// Needs T to have a constructor without arguments and to offer Identity(), as classes built on
// TAbstractPluginCom do.
template <class T>
HRESULT Create(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  auto* plugin = new (std::nothrow) T();
  if (plugin == nullptr) return E_OUTOFMEMORY;
  IUnknown* identity = plugin->Identity();
  // A new plug-in starts with count 0, so this temporary reference comes before the query. The
  // Release below then leaves 1 if the query succeeded, or brings the count to 0 and deletes the
  // object if it failed.
  identity->AddRef();
  const HRESULT hr = identity->QueryInterface(riid, object);
  identity->Release();
  return hr;
}

}  // namespace

const std::array<TPluginClass, kPluginClassCount>& PluginClassTable() {
  // Built on the first call and shared afterwards. The order matters: MakePluginGUIDs skips entry
  // 0 and lists the others, so the discovery object has to stay first.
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
