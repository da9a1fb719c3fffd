/*
 * Answers where the program and the module lie by asking the kernel and the dynamic loader. The
 * program's path comes from the /proc/self/exe link, the module's from the address of a function
 * inside it.
 */
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/path.h"

namespace kl {

bool MakeFolderPrivate(const std::string& folder) { return chmod(folder.c_str(), 0700) == 0; }

std::string HostExecutableFolder() {
  char buffer[PATH_MAX];
  // readlink adds no terminating zero, so the text is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return ExtractFilePath(std::string_view(buffer, static_cast<size_t>(n)));
}

std::string HostExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string ModuleFilePath() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ModuleFilePath), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  char resolved[PATH_MAX];
  // The loader's name may be relative or a link; when it cannot be resolved, it is returned as it
  // stands.
  return realpath(info.dli_fname, resolved) != nullptr ? resolved : info.dli_fname;
}

}  // namespace kl
