/*
 * Asks Windows for the path of the program or of this module and returns it as UTF-8.
 */
#include "platform/com.h"
#include "platform/path.h"
#include "platform/text.h"

namespace kl {
namespace {

std::string ModulePathOf(HMODULE module) {
  OleString buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit is cut and n equals the buffer size, so the buffer doubles, 260 to
    // 520 and on. A failure returns 0 and ends as an empty string.
    if (n < buffer.size()) {
      buffer.resize(n);
      return OleToUtf8(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::string HostExecutableFolder() { return ExtractFilePath(ModulePathOf(nullptr)); }

std::string HostExecutablePath() { return ModulePathOf(nullptr); }

std::string ModuleFilePath() {
  HMODULE self = nullptr;
  // The function's own address identifies the module; the reference count stays unchanged, so
  // nothing needs releasing.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModuleFilePath), &self);
  return ModulePathOf(self);
}

}  // namespace kl
