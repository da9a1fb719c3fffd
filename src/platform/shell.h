// What the Windows shell does for the module: the file-open and file-save dialogs and opening a
// document with its default program. Without a shell (the Linux build) both go to handlers a host
// or test installs; nothing is opened for real.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kl {

struct TFileOpenRequest {
  std::string Title;
  std::string InitialFolder;
  std::string FilterName;   // e.g. "Log files"
  std::string FilterMask;   // e.g. "*.log"
  std::string DefaultName;  // e.g. "KeltoLoyalty*.log"
};

// The path the user chose; empty when the dialog was cancelled.
std::string ChooseFileToOpen(const TFileOpenRequest& Request);
// The path the user chose to save to (the dialog asks before replacing a file); empty when the
// dialog was cancelled. DefaultName is the suggested file name.
std::string ChooseFileToSave(const TFileOpenRequest& Request);
// Opens a file or web address with the system's default program; false when nothing started.
bool ShellOpen(const std::string& Target);

// Handlers of the build without a shell.
using TFileOpenHandler = std::function<std::string(const TFileOpenRequest&)>;
using TShellOpenHandler = std::function<bool(const std::string&)>;
void SetFileOpenHandler(TFileOpenHandler Handler);
void SetShellOpenHandler(TShellOpenHandler Handler);
void SetFileSaveHandler(TFileOpenHandler Handler);

}  // namespace kl
