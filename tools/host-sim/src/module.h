// Loading the plug-in module the way the host does: its shared library, DllGetClassObject, the
// discovery object and its list of plug-in classes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/automation.h"
#include "plugins/plugin_interfaces.h"
#include "remote_module.h"

namespace hostsim {

struct PluginClass {
  GUID clsid{};
  std::string clsid_text;
  std::string description;
  int32_t bo_type = 0;  // 0 for a plug-in without a business object
  bool configure = false;
};

class PluginModule {
 public:
  // Loads the library and discovers its plug-ins; throws std::runtime_error on any failure.
  // A Windows DLL is loaded by host-sim-wine under Wine and driven from here.
  explicit PluginModule(const std::string& path, const ModuleOptions& options = {});
  ~PluginModule();
  PluginModule(const PluginModule&) = delete;
  PluginModule& operator=(const PluginModule&) = delete;

  const std::string& Path() const { return path_; }
  const std::string& Version() const { return version_; }
  std::string ApiVersion() const;
  const std::vector<PluginClass>& Classes() const { return classes_; }
  // The automation of the module's windows; null for a module that does not export it.
  kl::ui::UiAutomation* Automation() const { return remote_ ? remote_->Automation() : automation_; }
  // The folder of the program that loaded the module, where the module writes its log.
  std::string HostFolder() const;
  // A new plug-in object, as its class factory makes it.
  kl::ComPtr<IUnknown> Create(const GUID& clsid) const;
  // Whether the module agrees to be unloaded (no objects or locks left).
  bool CanUnload() const;

 private:
  using GetClassObjectFn = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, LPVOID*);
  using CanUnloadNowFn = HRESULT(STDMETHODCALLTYPE*)();
  void Discover();
  PluginClass Classify(const GUID& clsid, const std::string& text) const;

  std::string path_;
  std::unique_ptr<RemoteModule> remote_;
  void* library_ = nullptr;
  GetClassObjectFn get_class_object_ = nullptr;
  kl::ui::UiAutomation* automation_ = nullptr;
  CanUnloadNowFn can_unload_now_ = nullptr;
  std::string version_;
  LONG api_[3] = {0, 0, 0};
  std::vector<PluginClass> classes_;
};

// The registry-format text of a GUID.
std::string GuidText(const GUID& guid);

}  // namespace hostsim
