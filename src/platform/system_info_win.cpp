/*
 * Reads the host program's version from its file's version resource and the system's version from
 * ntdll, and formats both as text. Whatever cannot be read becomes an "unknown" text, not an
 * error.
 */
#include <windows.h>
// after windows.h, which it builds on
#include <winver.h>

#include <vector>

#include "platform/path.h"
#include "platform/system_info.h"
#include "platform/text.h"

namespace kl {

std::string HostProgramVersion() {
  const OleString path = Utf8ToOle(HostExecutablePath());
  DWORD ignored = 0;
  // A file without version information gives size 0, so the block is empty and the test below
  // stops there.
  std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (block.empty() ||
      !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
      fixed == nullptr) {
    return "unknown";
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}

std::string OperatingSystemVersion() {
  // GetVersionEx answers what the program's manifest claims; ntdll tells the truth.
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  auto get = ntdll == nullptr ? nullptr
                              : reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(
                                    GetProcAddress(ntdll, "RtlGetVersion")));
  OSVERSIONINFOW info{};
  // The size must be filled in before the call, which uses it to recognise the structure; a status
  // of 0 is success.
  info.dwOSVersionInfoSize = sizeof info;
  if (get == nullptr || get(&info) != 0) return "Windows (unknown version)";
  return "Windows " + std::to_string(info.dwMajorVersion) + "." +
         std::to_string(info.dwMinorVersion) + " build " + std::to_string(info.dwBuildNumber);
}

}  // namespace kl
