// A zip archive made in memory: each file deflated (zlib), with the archive's central directory,
// readable by Windows' own Explorer and by any unzip.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace kl {

struct TZipEntry {
  std::string Name;  // forward slashes for folders: "logs/KeltoLoyalty_202701.log"
  std::string Data;
};

// The archive's bytes; every entry carries the local time `stamp`. Names must be unique.
std::string ZipArchive(const std::vector<TZipEntry>& entries, const std::tm& stamp);

// The files of an archive ZipArchive made, for checking one; empty when it is not one.
std::vector<TZipEntry> ReadZipArchive(const std::string& bytes);

}  // namespace kl
