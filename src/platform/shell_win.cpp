/*
 * Shows the Windows open and save dialogs and starts documents through ShellExecute, converting
 * UTF-8 to UTF-16 on the way in and back on the way out. Both dialogs fill an OPENFILENAMEW that
 * only points at local strings, so those must live until the dialog returns.
 */
#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

#include <string>

#include "platform/shell.h"
#include "platform/text.h"

namespace kl {

// The build without a shell keeps its handlers; this build has the real thing.
void SetFileOpenHandler(TFileOpenHandler) {}
void SetShellOpenHandler(TShellOpenHandler) {}
void SetFileSaveHandler(TFileOpenHandler) {}

namespace {

std::wstring Filter(const TFileOpenRequest& Request) {
  // The filter is "name\0mask\0\0".
  std::wstring filter = Utf8ToOle(Request.FilterName);
  // Added one at a time, because appending a literal would stop at its first zero.
  filter.push_back(L'\0');
  filter += Utf8ToOle(Request.FilterMask);
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

}  // namespace

std::string ChooseFileToSave(const TFileOpenRequest& Request) {
  const std::wstring filter = Filter(Request);
  const std::wstring title = Utf8ToOle(Request.Title);
  const std::wstring folder = Utf8ToOle(Request.InitialFolder);
  wchar_t file[MAX_PATH] = {};
  // copy adds no terminator; the zeroed array and the limit of MAX_PATH - 1 make sure one remains.
  Utf8ToOle(Request.DefaultName).copy(file, MAX_PATH - 1);
  const std::wstring mask = Utf8ToOle(Request.FilterMask);
  // "*.log" gives "log", which the dialog adds to a name typed without an extension. Without a
  // dot, npos + 1 is 0 and the whole mask is taken.
  const std::wstring extension = mask.substr(mask.find_last_of(L'.') + 1);
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = title.c_str();
  ofn.lpstrDefExt = extension.c_str();
  // OFN_NOCHANGEDIR keeps the dialog from changing the host process's current directory.
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  if (!GetSaveFileNameW(&ofn)) return {};
  return OleToUtf8(file);
}

std::string ChooseFileToOpen(const TFileOpenRequest& Request) {
  const std::wstring filter = Filter(Request);
  const std::wstring title = Utf8ToOle(Request.Title);
  const std::wstring folder = Utf8ToOle(Request.InitialFolder);
  wchar_t file[MAX_PATH] = {};
  const std::wstring name = Utf8ToOle(Request.DefaultName);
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
  // False means a cancel or a dialog error, such as a path too long for the buffer; both give an
  // empty string.
  if (!GetOpenFileNameW(&ofn)) return {};
  return OleToUtf8(file);
}

bool ShellOpen(const std::string& Target) {
  const std::wstring target = Utf8ToOle(Target);
  const HINSTANCE result =
      ShellExecuteW(GetActiveWindow(), L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute answers a value above 32 when it started something.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace kl
