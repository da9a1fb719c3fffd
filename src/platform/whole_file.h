// Whole files read and replaced at once, for data a process keeps between runs. Paths are UTF-8.
#pragma once

#include <string>

namespace kl {

// False when the file cannot be read; `contents` is then empty.
bool ReadWholeFile(const std::string& path, std::string& contents);
// Writes beside the file and renames over it, so that a reader (or a crash) never meets half a
// file. Creates the folder when missing.
bool ReplaceWholeFile(const std::string& path, const std::string& contents);

}  // namespace kl
