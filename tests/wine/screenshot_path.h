// Where a Wine UI test saves its screenshots: the folder a test variable names (a Windows path),
// or nowhere when it is unset.
#pragma once

#include <cstdlib>
#include <string>

namespace kl {

inline std::string ScreenshotPath(const char* folder_variable, const std::string& name) {
  const char* folder = std::getenv(folder_variable);
  return folder != nullptr && *folder != '\0' ? std::string(folder) + "\\" + name + ".bmp" : "";
}

}  // namespace kl
