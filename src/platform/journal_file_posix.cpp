/*
 * Keeps an append-only record file with POSIX calls, on a descriptor that the class holds from
 * opening to closing. The class and the free functions open through one helper, which keeps the
 * file private, and write through one loop, which finishes partial writes. Reads carry their own
 * offset, while appends look up the end each time. A replacement is written and synced under a
 * second name, then renamed, so the path then names a different inode while descriptors opened
 * earlier stay on the old one.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/journal_file.h"

namespace kl {
namespace {

constexpr mode_t kPrivate = 0600;

std::int64_t Nanoseconds(const timespec& t) {
  // Seconds and the remainder become one number: 2 s and 5 ns give 2000000005.
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

TFileStamp StampOf(const struct stat& st) {
  TFileStamp stamp;
  stamp.Exists = true;
  stamp.Volume = static_cast<std::uint64_t>(st.st_dev);
  stamp.Id = static_cast<std::uint64_t>(st.st_ino);
  stamp.Size = static_cast<std::uint64_t>(st.st_size);
  stamp.Modified = Nanoseconds(st.st_mtim);
  // The change time also moves when only the mode or owner changes, so tightening the mode in
  // OpenPrivate alters the stamp too.
  stamp.Changed = Nanoseconds(st.st_ctim);
  return stamp;
}

// A file made by an earlier version (0644) or by hand is made the account's own; one that
// belongs to another account is left as it is.
int OpenPrivate(const std::string& path, int flags) {
  // Errors come back negated, so that one int carries either a descriptor (0 or more) or a
  // failure; callers turn the sign round again.
  if (path.empty()) return -ENOENT;
  // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
  const int fd = open(path.c_str(), flags | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kPrivate);
  if (fd < 0) return -errno;
  struct stat st {};
  if (fstat(fd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0777) != kPrivate) {
    fchmod(fd, kPrivate);
  }
  return fd;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A write may take fewer bytes than asked; the rest goes out on the next turn.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// A rename is kept only once the folder is on the disk as well.
void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "/a/b" gives "/a/", and a bare "b" gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

int StampFile(const std::string& path, TFileStamp& stamp) {
  stamp = TFileStamp();
  struct stat st {};
  // lstat looks at a link itself, in line with Open, which refuses to go through one.
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  stamp = StampOf(st);
  return 0;
}

int JournalFile::Open(const std::string& path) {
  Close();
  const int fd = OpenPrivate(path, O_RDWR);
  if (fd < 0) return -fd;
  handle_ = fd;
  return 0;
}

int JournalFile::Stamp(TFileStamp& stamp) const {
  stamp = TFileStamp();
  if (handle_ == kClosed) return EBADF;
  struct stat st {};
  if (fstat(handle_, &st) != 0) return errno;
  stamp = StampOf(st);
  return 0;
}

int JournalFile::ReadFrom(std::uint64_t offset, std::string& out) const {
  out.clear();
  if (handle_ == kClosed) return EBADF;
  char buffer[65536];
  auto at = static_cast<off_t>(offset);
  for (;;) {
    // pread leaves the descriptor's own position alone; an offset at or past the end reads 0 bytes
    // and leaves out empty.
    const ssize_t n = pread(handle_, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out.append(buffer, static_cast<size_t>(n));
    at += n;
  }
}

int JournalFile::Append(std::string_view bytes) {
  if (handle_ == kClosed) return EBADF;
  if (lseek(handle_, 0, SEEK_END) < 0) return errno;
  if (const int rc = WriteAll(handle_, bytes); rc != 0) return rc;
  // fdatasync also writes the new file size, without which the appended bytes could not be read
  // back.
  return fdatasync(handle_) == 0 ? 0 : errno;
}

int JournalFile::Truncate() {
  if (handle_ == kClosed) return EBADF;
  if (ftruncate(handle_, 0) != 0) return errno;
  return fsync(handle_) == 0 ? 0 : errno;
}

int JournalFile::Close() {
  if (handle_ == kClosed) return 0;
  const int rc = close(handle_);
  handle_ = kClosed;
  return rc == 0 ? 0 : errno;
}

int ReplaceJournalFile(const std::string& path, std::string_view contents) {
  const std::string temporary = path + ".new";
  // O_TRUNC clears what an interrupted replacement may have left under this name.
  const int fd = OpenPrivate(temporary, O_WRONLY | O_TRUNC);
  if (fd < 0) return -fd;
  int rc = WriteAll(fd, contents);
  // The contents must be on the disk before the rename, or a crash could leave the path naming an
  // incomplete file.
  if (rc == 0 && fsync(fd) != 0) rc = errno;
  close(fd);
  if (rc == 0 && rename(temporary.c_str(), path.c_str()) != 0) rc = errno;
  if (rc != 0) {
    unlink(temporary.c_str());
    return rc;
  }
  SyncFolderOf(path);
  return 0;
}

int AppendToFile(const std::string& path, std::string_view bytes) {
  // O_APPEND places each write at the current end, so no seek is needed.
  const int fd = OpenPrivate(path, O_WRONLY | O_APPEND);
  if (fd < 0) return -fd;
  int rc = WriteAll(fd, bytes);
  if (rc == 0 && fsync(fd) != 0) rc = errno;
  close(fd);
  return rc;
}

}  // namespace kl
