// A file opened for appending, one line at a time. Every operation answers the file system's
// result code, 0 on success, and never raises. The file is shared for reading, writing and
// deletion so that other programs (and other host processes) can use it meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "platform/native_file.h"

namespace kl {

class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { Close(); }

  // Opens path for appending, creating it when missing; *created tells which happened.
  int Open(const std::string& path, bool* created);
  int Write(std::string_view bytes);
  int Close();
  bool IsOpen() const { return handle_ != kClosed; }

 private:
  using Handle = NativeFile;
  static constexpr Handle kClosed = kNoNativeFile;
  Handle handle_ = kClosed;
};

}  // namespace kl
