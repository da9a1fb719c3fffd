// Build-time tool: runs the module's registration into a capture and writes the WiX rows of the
// package and the module's version.
// Usage: kl_registration_capture <KeltoLoyalty.dll> <rows.wxi> <version.txt> <x86|x64>
// The module file may be of either bitness: registration only reads its type library and names
// its path, so the 64-bit tool under Wine also captures what the 32-bit module registers.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include <windows.h>
// after windows.h, which they build on
#include <shellapi.h>
#include <winver.h>

#include "module/registration.h"
#include "platform/text.h"
#include "registry_capture.h"
#include "wix_rows.h"

namespace {

std::vector<std::string> Arguments() {
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(kl::OleToUtf8(args[i]));
  LocalFree(args);
  return out;
}

std::string FullPath(const std::string& path) {
  const kl::OleString relative = kl::Utf8ToOle(path);
  std::wstring full(MAX_PATH * 4, L'\0');
  const DWORD size =
      GetFullPathNameW(relative.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (size == 0 || size >= full.size()) throw std::runtime_error("cannot resolve " + path);
  full.resize(size);
  return kl::OleToUtf8(full);
}

// The four-part file version of the module's version resource, "1.8.2.0".
std::string FileVersion(const std::string& module_path) {
  const kl::OleString path = kl::Utf8ToOle(module_path);
  DWORD ignored = 0;
  std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  if (block.empty() ||
      !GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()) ||
      !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &size) ||
      fixed == nullptr) {
    throw std::runtime_error("the module has no version resource");
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(kl::Utf8ToOle(path).c_str(), std::ios::binary);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main() {
  const std::vector<std::string> args = Arguments();
  if (args.size() != 4 || (args[3] != "x86" && args[3] != "x64")) {
    std::fprintf(
        stderr, "usage: kl_registration_capture <module.dll> <rows.wxi> <version.txt> <x86|x64>\n");
    return 2;
  }
  try {
    const std::string module = FullPath(args[0]);
    const kl::packaging::Capture capture =
        kl::packaging::CaptureRegistration([&] { return kl::RegisterServer(module, false); });
    if (FAILED(capture.result)) {
      std::fprintf(stderr, "registration failed: 0x%08lx\n",
                   static_cast<unsigned long>(capture.result));
      return 1;
    }
    if (capture.wrote_per_user)
      throw std::runtime_error("per-machine registration wrote below HKEY_CURRENT_USER");
    if (capture.values.empty()) throw std::runtime_error("registration wrote nothing");
    WriteFile(args[1],
              kl::packaging::WixRegistryRows(capture.values, module,
                                             args[3] == "x86" ? kl::packaging::PackageBits::x86
                                                              : kl::packaging::PackageBits::x64));
    WriteFile(args[2], FileVersion(module) + "\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kl_registration_capture: %s\n", e.what());
    return 1;
  }
}
