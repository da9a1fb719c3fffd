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
// Creates a folder with all missing parents. True when it exists afterwards.
bool ForceDirectories(std::string_view folder);
bool FileExists(std::string_view path);

// The folder of the running program (not of the module), with a trailing delimiter.
std::string HostExecutableFolder();
// The full path of the running program.
std::string HostExecutablePath();
// The full path of the module file this code is linked into.
std::string ModuleFilePath();

}  // namespace kl
