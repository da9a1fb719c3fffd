// A file that several processes (and threads) keep in turn: each holds it locked, exclusively,
// while it reads or changes it, so one writer at a time changes it. Bytes appended are on the
// disk before Append returns, so what a caller was told is kept survives a crash or a power cut.
// Every operation answers the file system's result code, 0 on success, and never raises.
#pragma once

#include <string>
#include <string_view>

#include "platform/native_file.h"

namespace kl {

class LockedFile {
 public:
  LockedFile() = default;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile() { Close(); }

  // Opens path (created when missing) and waits until no one else holds it.
  int Open(const std::string& path);
  // Takes the file only when no one else holds it; EWOULDBLOCK (POSIX) or ERROR_LOCK_VIOLATION
  // (Windows) when someone does.
  int TryOpen(const std::string& path);
  int ReadAll(std::string& out);
  int Append(std::string_view bytes);
  // Empties the file, durably.
  int Truncate();
  // Releases the lock.
  int Close();
  bool IsOpen() const { return handle_ != kClosed; }

 private:
  int OpenLocked(const std::string& path, bool wait);
  using Handle = NativeFile;
  static constexpr Handle kClosed = kNoNativeFile;
  Handle handle_ = kClosed;
};

}  // namespace kl
