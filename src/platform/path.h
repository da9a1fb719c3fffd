// File-system paths as UTF-8 text with the platform's delimiter.
#pragma once

#include <string>
#include <string_view>

namespace kl {

#ifdef _WIN32
inline constexpr char kPathDelimiter = '\\';
#else
inline constexpr char kPathDelimiter = '/';
#endif

// Joins two parts with a single delimiter; an empty part yields the other part.
std::string PathJoin(std::string_view first, std::string_view second);
// The folder part of a path, with its trailing delimiter; empty when there is none.
std::string ExtractFilePath(std::string_view path);
// Creates a folder with all missing parents. True when it exists afterwards. Each folder it
// creates is made private (see MakeFolderPrivate): the module keeps customers' data in them.
bool ForceDirectories(std::string_view folder);
// Lets only the account that runs the module, administrators and SYSTEM into the folder: 0700
// on Linux, a protected ACL inherited by what is created below it on Windows. True when set.
bool MakeFolderPrivate(const std::string& folder);
bool FileExists(std::string_view path);

// The folder of the running program (not of the module), with a trailing delimiter.
std::string HostExecutableFolder();
// The full path of the running program.
std::string HostExecutablePath();
// The full path of the module file this code is linked into.
std::string ModuleFilePath();

}  // namespace kl
