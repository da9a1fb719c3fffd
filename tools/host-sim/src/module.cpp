/*
 * Loads a plug-in module, in process through dlopen or through a RemoteModule when the file is a
 * Windows one, and finds out which classes it offers. The constructor sets up one of the two
 * routes and then runs Discover, which reads the versions and class identifiers and has Classify
 * probe each class. Discover already creates objects through Create, so the route must be ready
 * before it runs.
 */
#include "module.h"

#include <dlfcn.h>

#include <stdexcept>

#include "platform/bstr.h"
#include "platform/error_info.h"
#include "platform/guid.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/variant.h"

namespace hostsim {
namespace {

// Only failure codes throw; other success codes such as S_FALSE pass.
void Check(HRESULT hr, const std::string& what) {
  if (FAILED(hr)) throw std::runtime_error(what + " failed (" + kl::HResultText(hr) + ")");
}

std::string Narrow(LPSTR text) { return text == nullptr ? std::string() : kl::AnsiToUtf8(text); }

}  // namespace

std::string GuidText(const GUID& guid) { return kl::GuidToString(guid); }

PluginModule::PluginModule(const std::string& path, const ModuleOptions& options) : path_(path) {
  if (IsWindowsModule(path)) {
    remote_ = std::make_unique<RemoteModule>(path, options);
    Discover();
    return;
  }
  // RTLD_NOW makes an unresolved function fail here rather than at its first call, and RTLD_LOCAL
  // keeps the module's symbols from resolving references in libraries loaded later.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library_ == nullptr)
    throw std::runtime_error(std::string("Cannot load module: ") + dlerror());
  get_class_object_ = reinterpret_cast<GetClassObjectFn>(dlsym(library_, "DllGetClassObject"));
  can_unload_now_ = reinterpret_cast<CanUnloadNowFn>(dlsym(library_, "DllCanUnloadNow"));
  if (get_class_object_ == nullptr || can_unload_now_ == nullptr) {
    dlclose(library_);
    throw std::runtime_error("The module does not export DllGetClassObject and DllCanUnloadNow");
  }
  // Builds of the module that are not shipped let the host drive their windows.
  using AutomationFn = kl::ui::UiAutomation* (*)();
  // This export is optional: without it the module still loads, and automation_ is left untouched.
  if (auto automation =
          reinterpret_cast<AutomationFn>(dlsym(library_, "KeltoLoyaltyUiAutomation"))) {
    automation_ = automation();
  }
  try {
    Discover();
  } catch (...) {
    // The destructor does not run when a constructor throws, so the library is closed here.
    // Discover's local COM pointers are already released by then, while the code behind them was
    // still mapped.
    dlclose(library_);
    throw;
  }
}

PluginModule::~PluginModule() {
  // Without a library handle there is nothing to unload. Otherwise objects obtained from Create
  // must be released before this point, because their code goes away with dlclose.
  if (library_ == nullptr) return;
  // As COM frees an in-process server: it is asked first, and stops its background work then.
  // (A module that says no is let go all the same: the host is ending.)
  can_unload_now_();
  dlclose(library_);
}

std::string PluginModule::HostFolder() const {
  return remote_ ? remote_->HostFolder() : kl::HostExecutableFolder();
}

std::string PluginModule::ApiVersion() const {
  return std::to_string(api_[0]) + "." + std::to_string(api_[1]) + "." + std::to_string(api_[2]);
}

kl::ComPtr<IUnknown> PluginModule::Create(const GUID& clsid) const {
  if (remote_) return remote_->Create(clsid);
  kl::ComPtr<IClassFactory> factory;
  Check(get_class_object_(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Put())),
        "DllGetClassObject " + GuidText(clsid));
  kl::ComPtr<IUnknown> object;
  Check(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(object.Put())),
        "CreateInstance " + GuidText(clsid));
  return object;
}

bool PluginModule::CanUnload() const {
  // Compared with S_OK because a refusal, S_FALSE, is also a success code.
  return remote_ ? remote_->CanUnload() : can_unload_now_() == S_OK;
}

void PluginModule::Discover() {
  kl::ComPtr<IDiscover> discover = Create(kl::IidOf<KeltoLoyaltyDiscover>()).As<IDiscover>();
  if (!discover) throw std::runtime_error("The discovery object has no IDiscover");
  LPSTR version = nullptr;
  Check(discover->PluginModuleVersion(&version), "PluginModuleVersion");
  version_ = Narrow(version);
  Check(discover->APIVersion(&api_[0], &api_[1], &api_[2]), "APIVersion");

  kl::Variant guids;
  Check(discover->PluginGUIDs(guids.Put()), "PluginGUIDs");
  SAFEARRAY* array = kl::VariantArray(guids.Get());
  const auto bounds = kl::ArrayBoundsOf(array);
  if (!bounds) throw std::runtime_error("PluginGUIDs did not return an array");
  // Both bounds are inclusive: 0 to 2 gives three classes, while an empty array with bounds 0 and
  // -1 gives none.
  for (int32_t i = bounds->lower; i <= bounds->upper; ++i) {
    const std::string text = kl::VariantToText(kl::ArrayElement(array, i).Get());
    const auto guid = kl::GuidFromString(text);
    // One unreadable identifier rejects the whole module, since the exception leaves the
    // constructor.
    if (!guid) throw std::runtime_error("PluginGUIDs holds no class identifier: " + text);
    classes_.push_back(Classify(*guid, text));
  }
}

// One throw-away object per class tells what the class is for.
PluginClass PluginModule::Classify(const GUID& clsid, const std::string& text) const {
  PluginClass cls;
  cls.clsid = clsid;
  cls.clsid_text = text;
  kl::ComPtr<IUnknown> object = Create(clsid);
  // A missing interface or failed getter is no error here and leaves that field at its default;
  // only a class that cannot be created throws.
  if (auto plugin = object.As<IAbstractPlugin>()) {
    LPSTR description = nullptr;
    if (SUCCEEDED(plugin->Get_Description(&description))) cls.description = Narrow(description);
  }
  if (auto bo = object.As<IBOPlugin>()) {
    LONG type = 0;
    if (SUCCEEDED(bo->Get_BusinessObjectType(&type))) cls.bo_type = type;
  }
  cls.configure = static_cast<bool>(object.As<IConfigure>());
  // The identifier's text stands in, so messages and lists can still name the class.
  if (cls.description.empty()) cls.description = text;
  return cls;
}

}  // namespace hostsim
