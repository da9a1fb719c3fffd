// The module's Windows DLL, loaded by host-sim-wine under Wine and driven from here: plug-in
// objects and the window automation are stand-ins whose calls go over the loopback link, and the
// module's calls to the host's adapters come back over it while the plug-in call is still open.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "platform/ui/automation.h"
#include "plugins/plugin_interfaces.h"

namespace hostsim {

struct ModuleOptions {
  // host-sim-wine.exe; empty: the win64 build's, found from the DLL's build folder.
  std::string wine_host;
  // Where screenshots of the module's windows go (BMP); empty: none.
  std::string screenshots;
};

namespace remote {
class Link;
}

class RemoteCore;

class RemoteModule {
 public:
  // Starts host-sim-wine and has it load the DLL; throws std::runtime_error on any failure.
  RemoteModule(const std::string& dll_path, const ModuleOptions& options);
  ~RemoteModule();
  RemoteModule(const RemoteModule&) = delete;
  RemoteModule& operator=(const RemoteModule&) = delete;

  kl::ComPtr<IUnknown> Create(const GUID& clsid);
  bool CanUnload();
  kl::ui::UiAutomation* Automation();
  // The folder of the program that loaded the DLL: the module writes its log beside it.
  const std::string& HostFolder() const { return host_folder_; }

 private:
  std::shared_ptr<RemoteCore> core_;
  std::string host_folder_;
  int pid_ = -1;
};

// Whether a module path names a Windows DLL (played through Wine).
bool IsWindowsModule(const std::string& path);

}  // namespace hostsim
