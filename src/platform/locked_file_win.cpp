#include "platform/com.h"
#include "platform/locked_file.h"
#include "platform/text.h"

namespace kl {
namespace {

// Windows locks byte ranges, and a locked range cannot be read through other handles: the lock
// is on one byte far past any data the file will hold, which the holders agree stands for the
// whole file.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockLength = 1;

OVERLAPPED LockPlace() {
  OVERLAPPED place = {};
  place.OffsetHigh = kLockOffsetHigh;
  return place;
}

int LastError() { return static_cast<int>(GetLastError()); }

}  // namespace

int LockedFile::Open(const std::string& path) { return OpenLocked(path, true); }

int LockedFile::TryOpen(const std::string& path) { return OpenLocked(path, false); }

// LockFileEx locks belong to the handle, so two opens in one process exclude each other as two
// processes do.
int LockedFile::OpenLocked(const std::string& path, bool wait) {
  Close();
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  const OleString wide = Utf8ToOle(path);
  constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kShare, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  OVERLAPPED place = LockPlace();
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (!LockFileEx(h, flags, 0, kLockLength, 0, &place)) {
    const int error = LastError();
    CloseHandle(h);
    return error;
  }
  handle_ = h;
  return 0;
}

int LockedFile::ReadAll(std::string& out) {
  out.clear();
  if (handle_ == kClosed) return ERROR_INVALID_HANDLE;
  if (SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    return LastError();
  }
  char buffer[8192];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, sizeof buffer, &read, nullptr)) return LastError();
    if (read == 0) return 0;
    out.append(buffer, read);
  }
}

int LockedFile::Append(std::string_view bytes) {
  if (handle_ == kClosed) return ERROR_INVALID_HANDLE;
  LARGE_INTEGER end = {};
  if (!SetFilePointerEx(handle_, end, nullptr, FILE_END)) return LastError();
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return LastError();
    }
    bytes.remove_prefix(written);
  }
  return FlushFileBuffers(handle_) ? 0 : LastError();
}

int LockedFile::Truncate() {
  if (handle_ == kClosed) return ERROR_INVALID_HANDLE;
  if (SetFilePointer(handle_, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(handle_)) {
    return LastError();
  }
  return FlushFileBuffers(handle_) ? 0 : LastError();
}

int LockedFile::Close() {
  if (handle_ == kClosed) return 0;
  OVERLAPPED place = LockPlace();
  UnlockFileEx(handle_, 0, kLockLength, 0, &place);
  const bool closed = CloseHandle(handle_);
  handle_ = kClosed;
  return closed ? 0 : LastError();
}

}  // namespace kl
