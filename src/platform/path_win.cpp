/*
 * Sets folder access through a security descriptor built from text, and finds the paths of the
 * program and the module through their module handles.
 */
#include "platform/com.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/process_user_win.h"

#include <aclapi.h>
#include <sddl.h>

#include <memory>

namespace kl {

bool MakeFolderPrivate(const std::string& folder) {
  const std::wstring user = ProcessUserSid();
  if (user.empty()) return false;
  // Protected: nothing is inherited from the folder above (where every user may read).
  const std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  // The list points into the descriptor, which must therefore live until the access rules have
  // been set.
  bool ok = GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present;
  if (ok) {
    OleString wide = Utf8ToOle(folder);
    // SetNamedSecurityInfoW takes a non-const name, hence the writable copy.
    std::wstring path(wide.begin(), wide.end());
    ok = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS;
  }
  LocalFree(descriptor);
  return ok;
}
namespace {

std::string ModulePathOf(HMODULE module) {
  OleString buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    // The returned length leaves out the terminating zero, so a path that fits is shorter than the
    // buffer. A full buffer means the path was cut: 260 characters become 520 and the call is
    // repeated. A failure returns 0 and so yields an empty path.
    if (n < buffer.size()) {
      buffer.resize(n);
      return OleToUtf8(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

// A null module handle stands for the program that started the process.
std::string HostExecutableFolder() { return ExtractFilePath(ModulePathOf(nullptr)); }

std::string HostExecutablePath() { return ModulePathOf(nullptr); }

std::string ModuleFilePath() {
  HMODULE self = nullptr;
  // The reference count is left unchanged, so there is nothing to release afterwards.
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModuleFilePath), &self);
  return ModulePathOf(self);
}

}  // namespace kl
