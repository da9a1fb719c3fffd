// host-sim-wine: the Windows half of host-sim. Loads the module's DLL under Wine the way the
// host does (LoadLibrary, DllGetClassObject) and carries out what host-sim asks over its
// loopback link: plug-in objects made and called, the module's windows driven through its UI
// automation export. The module's adapter calls and modal windows go back to host-sim while the
// call that caused them is still open. Screenshots of every window the module opens are saved
// to the folder host-sim names.
// Usage: host-sim-wine PORT
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <set>
#include <string>

#include "adapter_proxy.h"
#include "channel.h"
#include "platform/guid.h"
#include "platform/text.h"
#include "platform/ui/automation.h"
#include "plugin_calls.h"
#include "plugin_interfaces_list.h"
#include "snapshot_json.h"

namespace hostsim::wine {
namespace {

using kl::ui::UiAutomation;
using kl::ui::WindowId;
using remote::Json;

// The first call only measures and the second converts, so both must get the same input. The
// length is passed explicitly, so no terminator is counted. Empty text returns early because
// MultiByteToWideChar treats a length of 0 as an error.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

// A Linux path as Wine's drive Z: shows it.
std::string WinePath(const std::string& path) {
  // Relative paths and paths already in Windows form pass through unchanged; "/tmp/a.dll" becomes
  // "Z:\tmp\a.dll".
  if (path.empty() || path[0] != '/') return path;
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

// Requests can nest: a plug-in call or a click that opens a modal window stays open while Respond
// waits on the channel, and further requests reach Serve in the meantime. State used across a call
// into the module must therefore survive changes made by an inner request.
class WineHost {
 public:
  // The handler captures this, so the object has to stay at one address for as long as the channel
  // may call it.
  explicit WineHost(uint16_t port)
      : channel_(remote::ConnectLink(port), [this](const Json& r) { return Serve(r); }) {}

  // Plug-in objects are released here while the channel still exists, because adapters they hold
  // work through it. The modal responder captures this and has to be removed before the host goes
  // away.
  void Run() {
    channel_.Serve();
    objects_.clear();
    if (automation_ != nullptr) automation_->SetModalResponder({});
  }

 private:
  using GetClassObjectFn = HRESULT(STDMETHODCALLTYPE*)(REFCLSID, REFIID, LPVOID*);
  using CanUnloadNowFn = HRESULT(STDMETHODCALLTYPE*)();
  using AutomationFn = UiAutomation* (*)();

  Json Serve(const Json& r) {
    ++depth_;
    // A destructor does the decrement, so depth_ is also restored when a request throws. A click
    // has depth 1; a request served while its modal window waits has depth 2.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    const std::string op = r.at("op");
    if (op == "load") return Load(r);
    if (op == "create") return Create(r.at("clsid"));
    if (op == "release") {
      // This drops only the reference held in objects_, and an unknown id is ignored.
      objects_.erase(r.at("id").get<int64_t>());
      return nullptr;
    }
    if (op == "call") {
      Json answer = CallPlugin(r);
      // Only the outermost request looks for new windows, once everything nested in it has
      // finished. Modal windows don't depend on this, since Respond takes their picture while they
      // are up.
      if (depth_ == 1) ShootNewWindows();
      return answer;
    }
    if (op == "can_unload") return can_unload_now_() == S_OK;
    Json answer = ServeAutomation(op, r);
    // A click or a key may open a window as a plug-in call may.
    if (depth_ == 1 && op != "windows" && op != "snapshot" && op != "shot") ShootNewWindows();
    return answer;
  }

  Json Load(const Json& r) {
    // A missing folder name leaves shots_ empty, which switches screenshots off.
    shots_ = r.value("screenshots", std::string());
    // The module reads its settings file with Windows paths.
    if (const char* settings = std::getenv("KL_MODULE_SETTINGS"); settings != nullptr)
      _putenv_s("KL_MODULE_SETTINGS", WinePath(settings).c_str());
    // The settings variable is rewritten before this point, so code that runs while the module
    // loads already finds the converted path.
    const std::string path = WinePath(r.at("module"));
    module_ = LoadLibraryW(Wide(path).c_str());
    if (module_ == nullptr)
      throw std::runtime_error("Cannot load module " + path + " (error " +
                               std::to_string(GetLastError()) + ")");
    get_class_object_ = Export<GetClassObjectFn>("DllGetClassObject");
    can_unload_now_ = Export<CanUnloadNowFn>("DllCanUnloadNow");
    if (get_class_object_ == nullptr || can_unload_now_ == nullptr)
      throw std::runtime_error("The module does not export DllGetClassObject and DllCanUnloadNow");
    // This export is optional, unlike the two above: without it plug-in calls still work, and the
    // answer tells host-sim that automation requests will fail.
    if (auto automation = Export<AutomationFn>("KeltoLoyaltyUiAutomation"))
      automation_ = automation();
    return {{"automation", automation_ != nullptr}};
  }

  template <class Fn>
  Fn Export(const char* name) const {
    // GetProcAddress gives null for an unknown name and the casts keep it null, so callers test
    // the result. The step through void* avoids the compiler's warning about unrelated function
    // types.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }

  // A malformed identifier throws, but a COM failure is an ordinary answer: it carries the
  // HRESULT, and "what" names the step that failed.
  Json Create(const std::string& clsid_text) {
    const auto clsid = kl::GuidFromString(clsid_text);
    if (!clsid) throw std::runtime_error("no class identifier: " + clsid_text);
    kl::ComPtr<IClassFactory> factory;
    HRESULT hr =
        get_class_object_(*clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.Put()));
    if (FAILED(hr)) return {{"hr", hr}, {"what", "DllGetClassObject"}};
    kl::ComPtr<IUnknown> object;
    hr = factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(object.Put()));
    if (FAILED(hr)) return {{"hr", hr}, {"what", "CreateInstance"}};
    Json interfaces = Json::array();
    // Each interface is found by asking the object for it. The probe lives for one pass of the
    // loop, so no extra reference remains.
    for (const auto& [name, iid] : remote::PluginInterfaces()) {
      kl::ComPtr<IUnknown> probe;
      if (SUCCEEDED(object->QueryInterface(iid, reinterpret_cast<void**>(probe.Put()))))
        interfaces.push_back(name);
    }
    // Ids start at 1 and are not reused, so a call with a released id is reported as an error
    // instead of reaching a newer object.
    const int64_t id = next_id_++;
    objects_.emplace(id, object);
    return {{"hr", S_OK}, {"id", id}, {"interfaces", std::move(interfaces)}};
  }

  Json CallPlugin(const Json& r) {
    const auto it = objects_.find(r.at("id").get<int64_t>());
    if (it == objects_.end()) throw std::runtime_error("no such plug-in object");
    kl::ComPtr<IUnknown> object = it->second;  // the call may release the host's reference
    // Adapter number 0 stands for no adapter. The reference created here is given up by the
    // Set_Adapter entry in plugin_calls.cpp after the module has had its chance to take its own.
    return CallPluginMethod(object.Get(), r.at("m"), r.at("a"), [this](int64_t adapter) {
      return adapter == 0 ? nullptr
                          : reinterpret_cast<IPluginAdapter*>(new AdapterProxy(channel_, adapter));
    });
  }

  UiAutomation& Automation() {
    if (automation_ == nullptr) throw std::runtime_error("the module has no UI automation");
    return *automation_;
  }

  Json ServeAutomation(const std::string& op, const Json& r) {
    // The automation check comes before the name is looked at, so without automation even an
    // unknown request gets the "no UI automation" error.
    UiAutomation& a = Automation();
    // The window id is read only when a branch asks for it, because requests such as "windows" and
    // "beeps" need no "w".
    const auto window = [&] { return static_cast<WindowId>(r.at("w").get<uint64_t>()); };
    if (op == "windows") {
      Json list = Json::array();
      for (const auto& w : a.OpenWindows()) list.push_back(remote::WindowToJson(w));
      return list;
    }
    if (op == "snapshot") {
      const auto w = a.Snapshot(window());
      return w ? remote::WindowToJson(*w) : Json(nullptr);
    }
    if (op == "click") return a.Click(window(), r.at("c"));
    if (op == "type") return a.Type(window(), r.at("c"), r.at("text"));
    if (op == "pick") return a.Pick(window(), r.at("c"), r.at("index"));
    if (op == "tick") return a.Tick(window(), r.at("c"), r.at("checked"));
    if (op == "key") return a.PressKey(window(), static_cast<kl::ui::Key>(r.at("key").get<int>()));
    if (op == "timer") return a.FireTimer(window(), r.at("timer"));
    if (op == "posted") {
      a.ProcessPosted();
      return nullptr;
    }
    if (op == "shot") return a.SaveScreenshot(window(), WinePath(r.at("path")));
    if (op == "beeps") return a.BeepCount();
    if (op == "hourglass") return a.HourglassShown();
    // The standing responder and the one-time responder of "modal_next" share Respond; the flag
    // they pass tells host-sim which of them was triggered.
    if (op == "modal_all") {
      if (r.at("on").get<bool>())
        a.SetModalResponder([this](UiAutomation&, WindowId w) { Respond(w, false); });
      else
        a.SetModalResponder({});
      return nullptr;
    }
    if (op == "modal_next") {
      a.AnswerNextModal([this](UiAutomation&, WindowId w) { Respond(w, true); });
      return nullptr;
    }
    throw std::runtime_error("unknown request " + op);
  }

  // A modal window is up: host-sim answers it, acting on it through this program meanwhile.
  void Respond(WindowId window, bool queued) {
    // The picture comes first because the answer may close the window. The call then blocks until
    // host-sim has finished with the window, and its clicks and keys arrive as nested requests.
    Shoot(window);
    channel_.Call({{"op", "respond"}, {"w", static_cast<uint64_t>(window)}, {"next", queued}});
  }

  void ShootNewWindows() {
    if (automation_ == nullptr || shots_.empty()) return;
    for (const auto& w : automation_->OpenWindows()) Shoot(w.id, &w);
  }

  void Shoot(WindowId window, const kl::ui::WindowSnapshot* known = nullptr) {
    // The insert is tested last, so a window is marked as taken only when screenshots are on.
    // Later calls for the same window id stop here.
    if (automation_ == nullptr || shots_.empty() || !shot_.insert(window).second) return;
    std::string name = known != nullptr ? known->name : "";
    if (known == nullptr) {
      if (const auto w = automation_->Snapshot(window)) name = w->name;
    }
    char number[8];
    // The number keeps files in the order the windows were seen and separates equal names: the
    // third window, if named "login", becomes "03-login.bmp", and without a name "03-window.bmp".
    std::snprintf(number, sizeof number, "%02d", ++shot_count_);
    const std::string file =
        shots_ + "/" + number + "-" + (name.empty() ? "window" : name) + ".bmp";
    automation_->SaveScreenshot(window, WinePath(file));
  }

  // Members are destroyed in reverse order, so the channel, declared first, outlives the objects
  // whose adapters use it.
  remote::Channel channel_;
  HMODULE module_ = nullptr;
  GetClassObjectFn get_class_object_ = nullptr;
  CanUnloadNowFn can_unload_now_ = nullptr;
  UiAutomation* automation_ = nullptr;
  std::map<int64_t, kl::ComPtr<IUnknown>> objects_;
  int64_t next_id_ = 1;
  int depth_ = 0;
  std::string shots_;
  std::set<WindowId> shot_;
  int shot_count_ = 0;
};

}  // namespace
}  // namespace hostsim::wine

namespace {

// A crash must end the program at once: Wine's debugger would keep it, and host-sim waiting.
LONG WINAPI EndOnCrash(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "host-sim-wine: crashed (exception 0x%08lX at %p)\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
               info->ExceptionRecord->ExceptionAddress);
  // TerminateProcess runs no exit handlers, so the message is flushed first. Exit code 3 marks a
  // crash, while usage errors and exceptions give 2.
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

int main(int argc, char** argv) {
  SetUnhandledExceptionFilter(EndOnCrash);
  if (argc != 2) {
    std::fprintf(stderr, "usage: host-sim-wine PORT (started by host-sim --module X.dll)\n");
    return 2;
  }
  try {
    // The apartment is set up before any plug-in object is made, and the objects are then used
    // from this same thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    hostsim::wine::WineHost host(static_cast<uint16_t>(std::atoi(argv[1])));
    host.Run();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "host-sim-wine: %s\n", e.what());
    return 2;
  }
}
