#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <string>

#include "platform/shell.h"

namespace kl {
namespace {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace

// The build without a shell keeps its handlers; this build has the real thing.
void SetFileOpenHandler(TFileOpenHandler) {}
void SetShellOpenHandler(TShellOpenHandler) {}

std::string ChooseFileToOpen(const TFileOpenRequest& Request) {
  // The filter is "name\0mask\0\0".
  std::wstring filter = Wide(Request.FilterName);
  filter.push_back(L'\0');
  filter += Wide(Request.FilterMask);
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  const std::wstring title = Wide(Request.Title);
  const std::wstring folder = Wide(Request.InitialFolder);
  wchar_t file[MAX_PATH] = {};
  const std::wstring name = Wide(Request.DefaultName);
  name.copy(file, MAX_PATH - 1);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetOpenFileNameW(&ofn)) return {};
  return Narrow(file);
}

bool ShellOpen(const std::string& Target) {
  const std::wstring target = Wide(Target);
  const HINSTANCE result =
      ShellExecuteW(GetActiveWindow(), L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute answers a value above 32 when it started something.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace kl
