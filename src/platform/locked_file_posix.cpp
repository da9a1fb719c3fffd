/*
 * Holds a file under an exclusive flock for as long as its descriptor is open. Both ways of
 * opening share one routine, which stores the descriptor only once the lock is taken, so the other
 * methods need to test nothing but the handle. Reading and appending share one file position, and
 * each sets it before it starts.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/locked_file.h"

namespace kl {

int LockedFile::Open(const std::string& path) { return OpenLocked(path, true); }

int LockedFile::TryOpen(const std::string& path) { return OpenLocked(path, false); }

// flock locks belong to the open file, so two opens in one process exclude each other as two
// processes do.
int LockedFile::OpenLocked(const std::string& path, bool wait) {
  Close();
  if (path.empty()) return ENOENT;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int rc = 0;
  // A signal may interrupt the wait, which then starts again; with LOCK_NB a held lock ends the
  // loop at once with EWOULDBLOCK.
  while ((rc = flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 && errno == EINTR) {
  }
  if (rc != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    close(fd);
    return error;
  }
  handle_ = fd;
  return 0;
}

int LockedFile::ReadAll(std::string& out) {
  out.clear();
  if (handle_ == kClosed) return EBADF;
  if (lseek(handle_, 0, SEEK_SET) < 0) return errno;
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(handle_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    out.append(buffer, static_cast<size_t>(n));
  }
}

int LockedFile::Append(std::string_view bytes) {
  if (handle_ == kClosed) return EBADF;
  // ReadAll and earlier writes move the position, so the end is sought anew.
  if (lseek(handle_, 0, SEEK_END) < 0) return errno;
  while (!bytes.empty()) {
    const ssize_t n = write(handle_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return fsync(handle_) == 0 ? 0 : errno;
}

int LockedFile::Truncate() {
  if (handle_ == kClosed) return EBADF;
  if (ftruncate(handle_, 0) != 0) return errno;
  return fsync(handle_) == 0 ? 0 : errno;
}

int LockedFile::Close() {
  if (handle_ == kClosed) return 0;
  const int rc = close(handle_);  // also releases the lock
  handle_ = kClosed;
  return rc == 0 ? 0 : errno;
}

}  // namespace kl
