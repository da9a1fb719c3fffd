// The journal's files get no ACL of their own: the module's folder, made private by the package
// (and by ForceDirectories), passes its protected ACL on to what is created in it.
#include "platform/com.h"
#include "platform/journal_file.h"
#include "platform/text.h"

namespace kl {
namespace {

// Other handles may read, write, rename or delete the file while it is open here; without these
// flags their opens would meet a sharing violation.
constexpr DWORD kShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Has to be called straight after the failing call, since later system calls may overwrite the
// thread's error code.
int LastError() { return static_cast<int>(GetLastError()); }

std::int64_t Ticks(const FILETIME& t) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
                                   t.dwLowDateTime) *
         100;
}

// Fills the stamp from an open handle. The callers reset it first, so on failure it still says
// that no file exists.
int StampOf(HANDLE h, TFileStamp& stamp) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(h, &info)) return LastError();
  stamp.Exists = true;
  stamp.Volume = info.dwVolumeSerialNumber;
  // Two 32-bit halves form one number: high 1 and low 5 give 4294967301.
  stamp.Id = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  stamp.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  stamp.Modified = Ticks(info.ftLastWriteTime);
  FILE_BASIC_INFO basic = {};
  // A failure here is not an error of the whole: Changed stays 0 and the other fields still stand.
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
    stamp.Changed = basic.ChangeTime.QuadPart * 100;
  }
  return 0;
}

// A reparse point (a link another account left where the journal belongs) is opened as itself,
// never followed.
HANDLE OpenFile(const std::string& path, DWORD access, DWORD disposition) {
  const OleString wide = Utf8ToOle(path);
  return CreateFileW(wide.c_str(), access, kShare, nullptr, disposition,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

int WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
      return LastError();
    }
    // Goes on behind what was taken, so a partial write is completed by the next turn.
    bytes.remove_prefix(written);
  }
  return 0;
}

// Moves the handle's position to zero bytes from the end, where the next write lands.
int SeekEnd(HANDLE h) {
  LARGE_INTEGER zero = {};
  return SetFilePointerEx(h, zero, nullptr, FILE_END) ? 0 : LastError();
}

}  // namespace

int StampFile(const std::string& path, TFileStamp& stamp) {
  stamp = TFileStamp();
  // Asking for attributes alone is enough for a stamp, and OPEN_EXISTING keeps the query from
  // creating the file.
  HANDLE h = OpenFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) {
    const int error = LastError();
    // A missing folder counts as a missing file: both answer 0 with the stamp left at not
    // existing.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
  }
  const int rc = StampOf(h, stamp);
  CloseHandle(h);
  return rc;
}

int JournalFile::Open(const std::string& path) {
  Close();
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  HANDLE h = OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  // CreateFileW reports failure as INVALID_HANDLE_VALUE, while kClosed is null, so the result is
  // tested before it is stored; otherwise a failed open would pass for an open file.
  if (h == INVALID_HANDLE_VALUE) return LastError();
  handle_ = h;
  return 0;
}

int JournalFile::Stamp(TFileStamp& stamp) const {
  stamp = TFileStamp();
  if (handle_ == kClosed) return ERROR_INVALID_HANDLE;
  return StampOf(handle_, stamp);
}

int JournalFile::ReadFrom(std::uint64_t offset, std::string& out) const {
  out.clear();
  if (handle_ == kClosed) return ERROR_INVALID_HANDLE;
  LARGE_INTEGER at = {};
  at.QuadPart = static_cast<LONGLONG>(offset);
  // ReadFile starts at the handle's position and moves it on, so the offset is set once and the
  // loop then runs through to the end.
  if (!SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN)) return LastError();
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(handle_, buffer, sizeof buffer, &read, nullptr)) return LastError();
    // Success with zero bytes means the end of the file, also when the offset lies beyond it.
    if (read == 0) return 0;
    out.append(buffer, read);
  }
}

int JournalFile::Append(std::string_view bytes) {
  if (handle_ == kClosed) return ERROR_INVALID_HANDLE;
  // The position may be anywhere after a ReadFrom, so the end is sought before each append.
  if (const int rc = SeekEnd(handle_); rc != 0) return rc;
  if (const int rc = WriteAll(handle_, bytes); rc != 0) return rc;
  return FlushFileBuffers(handle_) ? 0 : LastError();
}

int JournalFile::Truncate() {
  if (handle_ == kClosed) return ERROR_INVALID_HANDLE;
  LARGE_INTEGER zero = {};
  // SetEndOfFile cuts the file at the current position, which therefore has to be moved to the
  // start first.
  if (!SetFilePointerEx(handle_, zero, nullptr, FILE_BEGIN) || !SetEndOfFile(handle_)) {
    return LastError();
  }
  return FlushFileBuffers(handle_) ? 0 : LastError();
}

int JournalFile::Close() {
  if (handle_ == kClosed) return 0;
  const bool closed = CloseHandle(handle_);
  // The handle is dropped even when closing failed, so a second Close, such as the destructor's,
  // does nothing.
  handle_ = kClosed;
  return closed ? 0 : LastError();
}

int ReplaceJournalFile(const std::string& path, std::string_view contents) {
  const std::string temporary = path + ".new";
  HANDLE h = OpenFile(temporary, GENERIC_WRITE, CREATE_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  int rc = WriteAll(h, contents);
  // The error code is kept in rc before CloseHandle can change it, and the data is flushed before
  // the move gives it the real name.
  if (rc == 0 && !FlushFileBuffers(h)) rc = LastError();
  CloseHandle(h);
  const OleString from = Utf8ToOle(temporary);
  const OleString to = Utf8ToOle(path);
  // Write-through makes the call return only once the move has reached the disk; the POSIX side
  // syncs the folder for this.
  if (rc == 0 &&
      !MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    rc = LastError();
  }
  // After any failure the temporary file is removed, and path has not been replaced.
  if (rc != 0) DeleteFileW(from.c_str());
  return rc;
}

int AppendToFile(const std::string& path, std::string_view bytes) {
  HANDLE h = OpenFile(path, GENERIC_WRITE, OPEN_ALWAYS);
  if (h == INVALID_HANDLE_VALUE) return LastError();
  // The file is opened with plain write access at position 0, so without this seek the bytes would
  // overwrite its beginning.
  int rc = SeekEnd(h);
  if (rc == 0) rc = WriteAll(h, bytes);
  if (rc == 0 && !FlushFileBuffers(h)) rc = LastError();
  CloseHandle(h);
  return rc;
}

}  // namespace kl
