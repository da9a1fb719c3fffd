#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/text_file.h"

namespace kl {

int AppendFile::Open(const std::string& path, bool* created) {
  Close();
  *created = false;
  if (path.empty()) return ENOENT;
  handle_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (handle_ < 0 && errno == ENOENT) {
    handle_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    *created = handle_ >= 0;
  }
  if (handle_ < 0) {
    handle_ = kClosed;
    return errno;
  }
  return 0;
}

int AppendFile::Write(std::string_view bytes) {
  if (handle_ == kClosed) return EBADF;
  while (!bytes.empty()) {
    const ssize_t n = write(handle_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // write may accept only part of the bytes; the loop sends the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int AppendFile::Close() {
  if (handle_ == kClosed) return 0;
  const int rc = close(handle_);
  handle_ = kClosed;
  return rc == 0 ? 0 : errno;
}

}  // namespace kl
