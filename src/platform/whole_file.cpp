/*
 * Reads a file in one go, and replaces one by writing a sibling file and renaming it over the
 * target. Both functions turn the UTF-8 path into a filesystem path through PathOf and open their
 * streams in binary mode, so bytes pass unchanged.
 */
#include "platform/whole_file.h"

#include "platform/path.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kl {
namespace {

std::filesystem::path PathOf(const std::string& utf8) {
  // The char8_t string makes the path constructor take the bytes as UTF-8; from a plain string
  // Windows would read them in the ANSI code page.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& contents) {
  contents.clear();
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) return false;
  contents.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) contents.clear();
  return !in.bad();
}

bool ReplaceWholeFile(const std::string& path, const std::string& contents) {
  const std::filesystem::path target = PathOf(path);
  std::error_code error;
  const std::u8string folder = target.parent_path().u8string();
  if (!folder.empty()) ForceDirectories(std::string(folder.begin(), folder.end()));
  std::filesystem::path temporary = target;
  // "data.bin" is written as "data.bin.new" in the same folder, so the rename stays on one volume.
  temporary += ".new";
  {
    // The inner block closes the stream before the rename, since Windows does not rename a file
    // still open here.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, error);
      return false;
    }
  }
  // Only the module's account reads what it keeps (on Windows the folder's ACL does that).
  std::filesystem::permissions(
      temporary, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
  std::filesystem::rename(temporary, target, error);
  if (error) std::filesystem::remove(temporary, error);
  return !error;
}

}  // namespace kl
