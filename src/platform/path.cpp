/*
 * Joins and splits paths as plain text, and turns them into filesystem paths only to query or
 * create something on the disk. Those calls take an error code instead of throwing on file system
 * errors.
 */
#include "platform/path.h"

#include <vector>

#include <filesystem>
#include <system_error>

namespace kl {
namespace {

std::filesystem::path ToPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool IsDelimiter(char c) { return c == kPathDelimiter || c == '/'; }

}  // namespace

std::string PathJoin(std::string_view first, std::string_view second) {
  if (first.empty()) return std::string(second);
  if (second.empty()) return std::string(first);
  std::string joined(first);
  if (!IsDelimiter(joined.back())) joined.push_back(kPathDelimiter);
  while (!second.empty() && IsDelimiter(second.front())) second.remove_prefix(1);
  // "a/" and "/b" give "a/b": leading delimiters of the second part are dropped, so it never
  // restarts the path at the root.
  joined.append(second);
  return joined;
}

std::string ExtractFilePath(std::string_view path) {
  for (size_t i = path.size(); i > 0; --i) {
    // The delimiter stays in the result: "/usr/x" gives "/usr/", and "C:x" gives "C:".
    if (IsDelimiter(path[i - 1]) || path[i - 1] == ':') return std::string(path.substr(0, i));
  }
  return {};
}

bool ForceDirectories(std::string_view folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const auto p = ToPath(folder);
  std::vector<std::filesystem::path> missing;
  // The missing levels are noted before anything is created, so that folders which already existed
  // keep their access rights.
  for (auto level = p; !level.empty() && !std::filesystem::exists(level, ec);
       level = level.parent_path()) {
    missing.push_back(level);
    // A root is its own parent, so the walk would not end there by itself.
    if (level == level.parent_path()) break;
  }
  std::filesystem::create_directories(p, ec);
  for (const auto& created : missing) {
    if (!std::filesystem::is_directory(created, ec)) continue;
    const std::u8string text = created.u8string();
    MakeFolderPrivate(std::string(text.begin(), text.end()));
  }
  return std::filesystem::is_directory(p, ec);
}

bool FileExists(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(ToPath(path), ec);
}

}  // namespace kl
