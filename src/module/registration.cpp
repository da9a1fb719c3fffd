/*
 * Builds the module's COM registration as a list of registry values and writes or removes it below
 * Software\Classes, for the machine or for the current user. The rows of the class table give the
 * values, and the keys to remove are derived from those same values, so a key added for a class is
 * also cleaned up. Registration reads the module's embedded type library first and writes its
 * values ahead of the class values. A failed write goes through unregistration to take the entries
 * out again.
 */
#include "module/registration.h"

#include <set>

#include "platform/guid.h"
#include "platform/type_library.h"
#include "plugins/plugin_classes.h"

namespace kl {
namespace {

constexpr char kClassesKey[] = "Software\\Classes\\";
constexpr char kTypeLibName[] = "KeltoLoyalty";
constexpr char kTypeLibVersion[] = "1.8";

RegistryRoot RootFor(bool per_user) {
  return per_user ? RegistryRoot::CurrentUser : RegistryRoot::LocalMachine;
}

std::string ProgId(const TPluginClass& row) {
  return std::string(kTypeLibName) + "." + row.CoclassName;
}

// The class key carries the coclass's description: its help string, else its name.
std::string ClassDescription(const TPluginClass& row) {
  // The help string is dereferenced, so a row must point to a string; an empty one selects the
  // name.
  return *row.HelpString != '\0' ? row.HelpString : row.CoclassName;
}

}  // namespace

std::vector<TRegistryValue> ClassRegistrationValues(const std::string& module_path) {
  const std::string libid = GuidToString(LIBID_KeltoLoyalty);
  std::vector<TRegistryValue> values;
  for (const TPluginClass& row : PluginClassTable()) {
    const std::string clsid_key = "CLSID\\" + GuidToString(row.ClassID);
    const std::string prog_id = ProgId(row);
    values.push_back({clsid_key, "", ClassDescription(row)});
    values.push_back({clsid_key + "\\InprocServer32", "", module_path});
    values.push_back({clsid_key + "\\InprocServer32", "ThreadingModel", "Apartment"});
    values.push_back({clsid_key + "\\ProgID", "", prog_id});
    values.push_back({clsid_key + "\\Version", "", kTypeLibVersion});
    values.push_back({clsid_key + "\\TypeLib", "", libid});
    values.push_back({prog_id, "", ClassDescription(row)});
    values.push_back({prog_id + "\\CLSID", "", GuidToString(row.ClassID)});
  }
  return values;
}

std::vector<TRegistryValue> TypeLibRegistrationValues(const TTypeLibDescription& lib,
                                                      const std::string& module_path) {
  // The folder is cut after the last backslash: C:\App\m.dll gives C:\App\. A path without a
  // backslash gives an empty folder, because npos + 1 wraps to 0.
  const std::string key = "TypeLib\\" + GuidToString(lib.id.libid) + "\\" +
                          std::to_string(lib.id.major) + "." + std::to_string(lib.id.minor);
  // The help folder is the module's, named with its trailing backslash as Windows Installer
  // names a folder: the package's rows then write what self-registration writes.
  const std::string folder = module_path.substr(0, module_path.find_last_of('\\') + 1);
  return {
      {key, "", lib.description},
      {key + "\\FLAGS", "", std::to_string(lib.flags)},
      {key + "\\0\\" + lib.platform, "", module_path},
      {key + "\\HELPDIR", "", folder},
  };
}

std::vector<std::string> RegistrationRoots() {
  // Each class entry is the class key and the programmatic-identifier key, with their subkeys.
  std::set<std::string> roots;
  for (const TRegistryValue& v : ClassRegistrationValues("")) {
    const size_t second = v.key.find('\\', v.key.rfind("CLSID\\", 0) == 0 ? 6 : 0);
    roots.insert(v.key.substr(0, second));
  }
  // Every version of the module's library is the module's.
  roots.insert("TypeLib\\" + GuidToString(LIBID_KeltoLoyalty));
  return {roots.begin(), roots.end()};
}

HRESULT RegisterServer(const std::string& module_path, bool per_user) {
  TTypeLibDescription lib;
  const HRESULT read = ReadEmbeddedTypeLib(module_path, &lib);
  // Both refusals come before anything is written. A success code other than S_OK passes, and then
  // only the classes are registered.
  if (FAILED(read) || (read == S_OK && !IsEqualGUID(lib.id.libid, LIBID_KeltoLoyalty))) {
    return SELFREG_E_TYPELIB;
  }
  std::vector<TRegistryValue> values;
  if (read == S_OK) values = TypeLibRegistrationValues(lib, module_path);
  for (TRegistryValue& v : ClassRegistrationValues(module_path)) values.push_back(std::move(v));
  for (const TRegistryValue& v : values) {
    if (!RegistryWriteString(RootFor(per_user), kClassesKey + v.key, v.name, v.value)) {
      // This removes whole key trees, so an earlier registration under the same root goes too. Its
      // result is ignored: the caller learns which kind of key could not be written.
      UnregisterServer(per_user);
      return v.key.rfind("TypeLib\\", 0) == 0 ? SELFREG_E_TYPELIB : SELFREG_E_CLASS;
    }
  }
  return S_OK;
}

HRESULT UnregisterServer(bool per_user) {
  bool ok = true;
  for (const std::string& key : RegistrationRoots()) {
    // The delete stands to the left of && so that it runs for each root even after one has failed.
    ok = RegistryDeleteTree(RootFor(per_user), kClassesKey + key) && ok;
  }
  return ok ? S_OK : SELFREG_E_CLASS;
}

bool IsPerUserInstall(const std::string& command_line) {
  if (command_line.size() != 4) return false;
  std::string lower;
  // Only ASCII capitals change, whatever the locale: U is 85 and becomes 117, u.
  for (char c : command_line) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
  return lower == "user";
}

}  // namespace kl
