/*
 * Implements the append file on a Win32 handle and answers GetLastError codes. Open first closes
 * any file still held, and Write needs an open handle.
 */
#include "platform/com.h"
#include "platform/text.h"
#include "platform/text_file.h"

namespace kl {

int AppendFile::Open(const std::string& path, bool* created) {
  Close();
  *created = false;
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  const OleString wide = Utf8ToOle(path);
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  // FILE_APPEND_DATA without FILE_WRITE_DATA makes the system put each write at the current end of
  // the file, even when other programs append too.
  HANDLE h = CreateFileW(wide.c_str(), FILE_APPEND_DATA, kShare, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
  // OPEN_ALWAYS reports an existing file through the last error.
  *created = GetLastError() != ERROR_ALREADY_EXISTS;
  handle_ = h;
  return 0;
}

int AppendFile::Write(std::string_view bytes) {
  if (handle_ == kClosed) return ERROR_INVALID_HANDLE;
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return static_cast<int>(GetLastError());
    }
    // Goes on with whatever part WriteFile did not take.
    bytes.remove_prefix(written);
  }
  return 0;
}

int AppendFile::Close() {
  if (handle_ == kClosed) return 0;
  const BOOL ok = CloseHandle(handle_);
  handle_ = kClosed;
  return ok ? 0 : static_cast<int>(GetLastError());
}

}  // namespace kl
