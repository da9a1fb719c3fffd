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
  filter.push_back(L'\0');
  filter += Utf8ToOle(Request.FilterMask);
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

// One file dialog, to open or to save: the request's texts, kept alive for the dialog's life.
class FileDialog {
 public:
  FileDialog(const TFileOpenRequest& Request, DWORD Flags)
      : filter_(Filter(Request)),
        title_(Utf8ToOle(Request.Title)),
        folder_(Utf8ToOle(Request.InitialFolder)) {
    Utf8ToOle(Request.DefaultName).copy(file_, MAX_PATH - 1);
    ofn_.lStructSize = sizeof ofn_;
    ofn_.hwndOwner = GetActiveWindow();
    ofn_.lpstrFilter = filter_.c_str();
    ofn_.lpstrFile = file_;
    ofn_.nMaxFile = MAX_PATH;
    ofn_.lpstrInitialDir = folder_.c_str();
    ofn_.lpstrTitle = title_.c_str();
    ofn_.Flags = Flags | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
  }
  // The file's extension is added to a name typed without one.
  void DefaultExtension(const std::string& FilterMask) {
    const std::wstring mask = Utf8ToOle(FilterMask);
    extension_ = mask.substr(mask.find_last_of(L'.') + 1);
    ofn_.lpstrDefExt = extension_.c_str();
  }
  OPENFILENAMEW* get() { return &ofn_; }
  std::string File() const { return OleToUtf8(file_); }

 private:
  std::wstring filter_, title_, folder_, extension_;
  wchar_t file_[MAX_PATH] = {};
  OPENFILENAMEW ofn_ = {};
};

}  // namespace

std::string ChooseFileToSave(const TFileOpenRequest& Request) {
  FileDialog dialog(Request, OFN_OVERWRITEPROMPT);
  dialog.DefaultExtension(Request.FilterMask);
  if (!GetSaveFileNameW(dialog.get())) return {};
  return dialog.File();
}

std::string ChooseFileToOpen(const TFileOpenRequest& Request) {
  FileDialog dialog(Request, OFN_FILEMUSTEXIST);
  if (!GetOpenFileNameW(dialog.get())) return {};
  return dialog.File();
}

bool ShellOpen(const std::string& Target) {
  const std::wstring target = Utf8ToOle(Target);
  const HINSTANCE result =
      ShellExecuteW(GetActiveWindow(), L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  // ShellExecute answers a value above 32 when it started something.
  return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace kl
