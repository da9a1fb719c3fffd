// The five entry points of the in-process server, and the module's load and unload.
#include "module/module_runtime.h"
#include "module/registration.h"
#include "platform/background_sequence.h"
#include "platform/message_box.h"
#include "platform/path.h"
#include "platform/text.h"
#include "plugins/module_lock.h"

#ifdef KL_UI_AUTOMATION_EXPORT
#include "platform/ui/automation.h"
#endif

#ifdef _WIN32
#define KL_EXPORT extern "C"
#define KL_EXTRA_EXPORT extern "C" __declspec(dllexport)
#else
#define KL_EXPORT extern "C" __attribute__((visibility("default")))
#define KL_EXTRA_EXPORT KL_EXPORT
#endif

namespace {

// Runs start-up when the module is loaded into the host process and shut-down when it leaves.
struct ModuleLifetime {
  ModuleLifetime() { kl::ModuleStartup(&kl::ShowTaskModalError); }
  ~ModuleLifetime() {
#ifdef _WIN32
    // A DLL's statics are destroyed from DllMain, inside the loader.
    kl::SetInsideLoaderLock(true);
#endif
    kl::ModuleShutdown();
  }
} g_module_lifetime;

}  // namespace

KL_EXPORT HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
  return kl::ModuleClassFactories().GetClassObject(rclsid, riid, ppv);
}

KL_EXPORT HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
  if (kl::ModuleLockCount() != 0) return S_FALSE;
  // The unload may follow at once, and from inside the loader the threads cannot be waited for:
  // they are stopped here, within a second. A thread that could not be stopped in time (a wait
  // the platform cannot cut short) holds the module's image until it ends, so the unload is
  // safe either way.
  kl::StopBackgroundWork();
  return S_OK;
}

KL_EXPORT HRESULT STDMETHODCALLTYPE DllRegisterServer() {
  return kl::RegisterServer(kl::ModuleFilePath(), false);
}

KL_EXPORT HRESULT STDMETHODCALLTYPE DllUnregisterServer() { return kl::UnregisterServer(false); }

KL_EXPORT HRESULT STDMETHODCALLTYPE DllInstall(BOOL bInstall, LPCWSTR pszCmdLine) {
  const bool per_user =
      pszCmdLine != nullptr && kl::IsPerUserInstall(kl::OleToUtf8(kl::OleStringView(pszCmdLine)));
  return bInstall ? kl::RegisterServer(kl::ModuleFilePath(), per_user)
                  : kl::UnregisterServer(per_user);
}

#ifdef KL_UI_AUTOMATION_EXPORT
// The automation of this module's windows, for the host simulator and UI tests: lists the open
// windows, reads and drives their controls and answers modal dialogs. Not in shipped builds.
KL_EXTRA_EXPORT kl::ui::UiAutomation* KeltoLoyaltyUiAutomation() { return &kl::ui::Automation(); }
#endif
