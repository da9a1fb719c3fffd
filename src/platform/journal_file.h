// A file of records appended one change at a time, changed by one process at a time (the
// holders agree on a lock kept beside it) and read by the others from where they stopped: its
// stamp tells whether someone else changed it since, and a replacement is written whole beside
// it first, so that a crash leaves the old file or the new one. What is appended is on the disk
// before Append returns. The files are the module account's only: made 0600 on Linux, and an
// existing one made so; on Windows the folder's ACL, which the package sets, covers them.
// Every operation answers the file system's result code, 0 on success, and never raises.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/native_file.h"

namespace kl {

// Which file a path names and how it stands: another file, or the same one written or changed
// since, stamps differently.
struct TFileStamp {
  bool Exists = false;
  std::uint64_t Volume = 0;
  std::uint64_t Id = 0;
  std::uint64_t Size = 0;
  std::int64_t Modified = 0;  // nanoseconds, as fine as the file system keeps them
  std::int64_t Changed = 0;

  bool SameFile(const TFileStamp& other) const {
    return Exists && other.Exists && Volume == other.Volume && Id == other.Id;
  }
  bool operator==(const TFileStamp& other) const = default;
};

// The stamp of the file at path; a missing file stamps as not existing and answers 0.
int StampFile(const std::string& path, TFileStamp& stamp);

class JournalFile {
 public:
  JournalFile() = default;
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;
  ~JournalFile() { Close(); }

  // Opens path for reading and appending, created when missing; never through a link.
  int Open(const std::string& path);
  int Stamp(TFileStamp& stamp) const;
  // The bytes from offset to the end.
  int ReadFrom(std::uint64_t offset, std::string& out) const;
  int Append(std::string_view bytes);
  // Empties the file, durably.
  int Truncate();
  int Close();
  bool IsOpen() const { return handle_ != kClosed; }

 private:
  using Handle = NativeFile;
  static constexpr Handle kClosed = kNoNativeFile;
  Handle handle_ = kClosed;
};

// Writes contents beside path, durably, and renames it over path.
int ReplaceJournalFile(const std::string& path, std::string_view contents);
// Appends bytes to the file at path (created when missing), durably.
int AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace kl
