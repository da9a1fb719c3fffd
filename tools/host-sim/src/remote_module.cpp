/*
 * Runs a Windows plug-in DLL in a separate Wine process and holds the link to it for the life of
 * the module object. The constructor opens a listener, starts host-sim-wine with the listener's
 * port as its argument, waits for it to connect, and then sends the load request over a RemoteCore
 * built on that link. Later calls go over the same core. The destructor says goodbye on the link
 * before it waits for the process, which would otherwise not know to leave.
 */
#include "remote_module.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "wire_link.h"
#include "platform/error_info.h"
#include "platform/guid.h"
#include "remote_core.h"
#include "remote_plugin.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// Wine starts a fresh prefix in several seconds; a loaded machine takes longer.
constexpr int kStartTimeoutMs = 120000;

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The option wins over the environment, which wins over the build layout; an empty variable counts
// as unset. For /b/src/m.dll the last case gives /b/tools/host-sim/wine_host/host-sim-wine.exe.
// Nothing is looked up on disk here; the constructor checks that the file exists.
std::string FindWineHost(const std::string& dll_path, const ModuleOptions& options) {
  if (!options.wine_host.empty()) return options.wine_host;
  if (const char* env = std::getenv("HOSTSIM_WINE_HOST"); env != nullptr && *env != '\0')
    return env;
  // The win64 build puts the DLL in src/ and host-sim-wine in tools/host-sim/wine_host/.
  const fs::path dll = fs::absolute(dll_path);
  return (dll.parent_path().parent_path() / "tools" / "host-sim" / "wine_host" /
          "host-sim-wine.exe")
      .string();
}

std::string FindWine() {
  if (const char* env = std::getenv("HOSTSIM_WINE"); env != nullptr && *env != '\0') return env;
  for (const char* candidate : {"/usr/bin/wine64", "/usr/lib/wine/wine64", "/usr/bin/wine"}) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  return "wine64";
}

// A Wine process can end before the program in it runs at all (seen once in a run of the flows
// on a loaded 2-core machine); nothing of the module has run then, so host-sim-wine is started
// again, a few times at most, and each such end is said on stderr.
constexpr int kStartAttempts = 3;

struct ChildWatch {
  pid_t pid;
  bool alive = true;
  int status = 0;
};

// Given to Accept as its check on the child. WNOHANG makes waitpid return 0 while the child runs;
// once it returns the pid, the child is reaped and must not be killed or waited for again.
bool StillStarting(void* context) {
  auto* watch = static_cast<ChildWatch*>(context);
  if (waitpid(watch->pid, &watch->status, WNOHANG) == watch->pid) watch->alive = false;
  return watch->alive;
}

pid_t StartWineHost(const std::string& wine, const std::string& host, const std::string& port) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout goes to this process's stderr, which keeps it out of what is written to
  // stdout here.
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  char* argv[] = {const_cast<char*>(wine.c_str()), const_cast<char*>(host.c_str()),
                  const_cast<char*>(port.c_str()), nullptr};
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, and pid means something only when that is 0. A
  // name without a slash is looked up on the PATH.
  const int spawned = posix_spawnp(&pid, wine.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("Cannot start " + wine + " for the Windows module");
  return pid;
}

}  // namespace

bool IsWindowsModule(const std::string& path) {
  // Longer than 4, so a bare ".dll" does not count, while "a.DLL" does.
  return path.size() > 4 && Lower(path.substr(path.size() - 4)) == ".dll";
}

RemoteModule::RemoteModule(const std::string& dll_path, const ModuleOptions& options) {
  if (!fs::exists(dll_path)) throw std::runtime_error("Cannot load module: no file " + dll_path);
  const std::string host = FindWineHost(dll_path, options);
  if (!fs::exists(host))
    throw std::runtime_error("Cannot load module: host-sim-wine not found at " + host +
                             " (build the win64 preset's host-sim-wine, or give --wine-host)");
  host_folder_ = fs::absolute(host).parent_path().string();

  remote::Listener listener;
  const std::string wine = FindWine();
  const std::string port = std::to_string(listener.Port());
  // Wine's own messages would mix with the scenario's output.
  if (std::getenv("WINEDEBUG") == nullptr) setenv("WINEDEBUG", "-all", 1);
  std::unique_ptr<remote::Link> link;
  // Left by the break on a connection or by the throw below; only a child that ended by itself, on
  // start 1 or 2, leads to another round.
  for (int start = 1; !link; ++start) {
    pid_ = StartWineHost(wine, host, port);
    ChildWatch watch{pid_};
    link = listener.Accept(kStartTimeoutMs, StillStarting, &watch);
    if (link) break;
    if (watch.alive) {  // hung, not ended: starting it again would not help
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    } else {
      std::fprintf(stderr,
                   "host-sim: %s ended before it connected (wait status %d), start %d of %d\n",
                   host.c_str(), watch.status, start, kStartAttempts);
    }
    pid_ = -1;
    if (watch.alive || start == kStartAttempts) {
      std::string what = "Cannot load module: host-sim-wine did not connect (";
      what.append(wine).append(" ").append(host).append(")");
      throw std::runtime_error(what);
    }
  }
  core_ = std::make_shared<RemoteCore>(std::move(link));
  std::string shots;
  if (!options.screenshots.empty()) {
    fs::create_directories(options.screenshots);
    shots = fs::absolute(options.screenshots).string();
  }
  const remote::Json loaded = core_->Call(
      {{"op", "load"}, {"module", fs::absolute(dll_path).string()}, {"screenshots", shots}});
  if (loaded.at("automation").get<bool>()) core_->EnableAutomation();
}

RemoteModule::~RemoteModule() {
  if (core_) core_->Close();
  if (pid_ <= 0) return;
  // host-sim-wine leaves once told; a hung one is stopped.
  for (int i = 0; i < 100; ++i) {
    // Up to 100 polls, 100 ms apart, give it about 10 seconds; once the pid is returned, the
    // process is reaped.
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

kl::ComPtr<IUnknown> RemoteModule::Create(const GUID& clsid) {
  const remote::Json made = core_->Call({{"op", "create"}, {"clsid", kl::GuidToString(clsid)}});
  // The code comes as a JSON integer and is narrowed to the 32-bit HRESULT, so 2147500037 and
  // -2147467259 both end as 0x80004005.
  const HRESULT hr = static_cast<HRESULT>(made.at("hr").get<int64_t>());
  if (FAILED(hr)) {
    throw std::runtime_error(made.value("what", std::string("CreateInstance")) + " " +
                             kl::GuidToString(clsid) + " failed (" + kl::HResultText(hr) + ")");
  }
  return MakeRemotePlugin(core_, made.at("id").get<int64_t>(),
                          made.at("interfaces").get<std::vector<std::string>>());
}

bool RemoteModule::CanUnload() { return core_->Call({{"op", "can_unload"}}).get<bool>(); }

kl::ui::UiAutomation* RemoteModule::Automation() { return core_->Automation(); }

}  // namespace hostsim
