// The captured registration as WiX rows: RegistryValue elements of the component that installs
// the module, with the module's build-time location replaced by where the installer puts it.
#pragma once

#include <string>
#include <vector>

#include "captured_value.h"

namespace kl::packaging {

// The File element of the module in KeltoLoyalty.wxs, and the folder it installs into.
inline constexpr char kModuleFileId[] = "KeltoLoyaltyDll";
inline constexpr char kModuleFolderProperty[] = "PLUGINSDIR";

enum class PackageBits { x86, x64 };

// A WiX include of one RegistryValue per captured value. module_path is the path registration
// was given; a value naming it or its folder (with its trailing backslash) becomes the
// installed file's or folder's reference, and any other mention of the build location is
// refused: it would install a path of the build machine.
// A 32-bit package's rows all go to the 32-bit view, so there the captured 32-bit view rows
// (below Software\Classes\Wow6432Node) are left out; each must repeat a row of the other view.
std::string WixRegistryRows(const std::vector<CapturedValue>& values,
                            const std::string& module_path, PackageBits bits);

// Text for a Windows Installer formatted column: brackets escaped, a leading '#' (which would
// make the value a number) doubled.
std::string FormattedLiteral(const std::string& text);

}  // namespace kl::packaging
