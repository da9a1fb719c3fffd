/*
 * Stands in for the shell by passing each request to a handler held in a function-local static,
 * which the setters replace. With no handler installed, the dialogs answer as if cancelled and
 * ShellOpen answers false.
 */
#include <utility>

#include "platform/shell.h"

namespace kl {
namespace {

// Built on first use, so a handler can be installed even while other files' statics are being
// initialised.
TFileOpenHandler& FileOpenHandler() {
  static TFileOpenHandler handler;
  return handler;
}

TShellOpenHandler& ShellOpenHandler() {
  static TShellOpenHandler handler;
  return handler;
}

TFileOpenHandler& FileSaveHandler() {
  static TFileOpenHandler handler;
  return handler;
}

}  // namespace

void SetFileSaveHandler(TFileOpenHandler Handler) { FileSaveHandler() = std::move(Handler); }

std::string ChooseFileToSave(const TFileOpenRequest& Request) {
  return FileSaveHandler() ? FileSaveHandler()(Request) : std::string();
}

void SetFileOpenHandler(TFileOpenHandler Handler) { FileOpenHandler() = std::move(Handler); }
void SetShellOpenHandler(TShellOpenHandler Handler) { ShellOpenHandler() = std::move(Handler); }

std::string ChooseFileToOpen(const TFileOpenRequest& Request) {
  return FileOpenHandler() ? FileOpenHandler()(Request) : std::string();
}

bool ShellOpen(const std::string& Target) {
  return ShellOpenHandler() ? ShellOpenHandler()(Target) : false;
}

}  // namespace kl
