// The registry of the Linux build: one JSON file holding both roots. Its place is the
// KL_REGISTRY_FILE environment variable, else ~/.config/KeltoLoyalty/registry.json.
// Key names compare ignoring letter case, as Windows does. Strings are JSON strings, integers
// JSON numbers. The file is replaced whole (written beside it, then renamed over it), so a
// crash leaves either the old or the new file and never half of one.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/path.h"
#include "platform/registry.h"

namespace kl {
namespace {

using nlohmann::json;

// An empty variable counts as unset. The environment is consulted on each call, so a change takes
// effect with the next load or save.
std::string RegistryFile() {
  if (const char* file = std::getenv("KL_REGISTRY_FILE"); file != nullptr && *file != '\0') {
    return file;
  }
  const char* home = std::getenv("HOME");
  return PathJoin(home != nullptr ? home : "/tmp", ".config/KeltoLoyalty/registry.json");
}

// With exceptions off, a missing or malformed file parses to a discarded value. That is not an
// object, so it becomes an empty registry, as does a document with another type at its top.
json Load() {
  std::ifstream in(RegistryFile());
  json doc = json::parse(in, nullptr, /*allow_exceptions=*/false);
  return doc.is_object() ? doc : json::object();
}

bool Save(const json& doc) {
  const std::string file = RegistryFile();
  ForceDirectories(ExtractFilePath(file));
  // The process id keeps two processes that save at once from writing into the same temporary
  // file.
  const std::string temp = file + ".tmp" + std::to_string(getpid());
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return false;
  const std::string text = doc.dump(2);
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // Each call stands left of "&& ok" so that it runs even after an earlier step failed; otherwise
  // a short write would skip fclose and leak the stream.
  ok = std::fflush(out) == 0 && ok;
  // The data must be on disk before the rename, or a crash could leave the final name pointing at
  // unwritten content.
  ok = fsync(fileno(out)) == 0 && ok;
  ok = std::fclose(out) == 0 && ok;
  if (ok && std::rename(temp.c_str(), file.c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

// Only A to Z change. The bytes of multi-byte UTF-8 characters pass through untouched, and the
// locale plays no part.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Empty parts are dropped, so leading, doubled and trailing backslashes do not matter:
// "\Software\\Classes\" gives "software" and "classes". An empty key gives no parts, and Find then
// answers the root itself.
std::vector<std::string> Segments(const std::string& key) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : key) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(Lower(part));
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(Lower(part));
  return parts;
}

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

// A key is an object with "keys" (subkeys) and "values".
json* Find(json& doc, RegistryRoot root, const std::string& key, bool create) {
  // The result points into doc and lives no longer than it. Even a plain lookup may add an empty
  // root or "keys" object, but only in memory, unless the caller saves doc.
  json* node = &doc[RootName(root)];
  if (!node->is_object()) *node = json::object();
  for (const std::string& part : Segments(key)) {
    json& keys = (*node)["keys"];
    if (!keys.is_object()) keys = json::object();
    if (!keys.contains(part)) {
      // A lookup ends at the first missing part; with create set the walk adds it and goes on, so
      // the result is then never null.
      if (!create) return nullptr;
      keys[part] = json::object();
    }
    node = &keys[part];
  }
  return node;
}

}  // namespace

bool RegistryWriteString(RegistryRoot root, const std::string& key, const std::string& name,
                         const std::string& value) {
  json doc = Load();
  json* node = Find(doc, root, key, true);
  (*node)["values"][Lower(name)] = value;
  return Save(doc);
}

std::optional<std::string> RegistryReadString(RegistryRoot root, const std::string& key,
                                              const std::string& name) {
  json doc = Load();
  const json* node = Find(doc, root, key, false);
  // A key that was only created has no "values" yet, and the const operator[] below must not be
  // used with a missing name.
  if (node == nullptr || !node->contains("values")) return std::nullopt;
  const json& values = (*node)["values"];
  const auto it = values.find(Lower(name));
  // There is no conversion between types: a value stored as an integer reads as nothing here.
  if (it == values.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool RegistryKeyExists(RegistryRoot root, const std::string& key) {
  json doc = Load();
  return Find(doc, root, key, false) != nullptr;
}

bool RegistryDeleteTree(RegistryRoot root, const std::string& key) {
  std::vector<std::string> parts = Segments(key);
  // An empty path would mean the whole root, which is refused.
  if (parts.empty()) return false;
  json doc = Load();
  const std::string leaf = parts.back();
  std::string parent_key;
  // For "Software\Classes\X" the parent becomes "software\classes\" and the leaf "x"; Segments
  // ignores the trailing backslash.
  for (size_t i = 0; i + 1 < parts.size(); ++i) parent_key += parts[i] + "\\";
  json* parent = Find(doc, root, parent_key, false);
  // Without a parent the key is already gone, so nothing needs saving.
  if (parent == nullptr || !parent->contains("keys")) return true;
  (*parent)["keys"].erase(leaf);
  return Save(doc);
}

// The handle stays null in this build: an open key is just its root and path, and each operation
// loads the file again.
RegistryKey::RegistryKey(RegistryRoot root, std::string key, void* handle)
    : root_(root), key_(std::move(key)), handle_(handle) {}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept = default;
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept = default;
RegistryKey::~RegistryKey() = default;

std::optional<RegistryKey> RegistryKey::OpenOrCreate(RegistryRoot root, const std::string& key) {
  json doc = Load();
  // The file is written only when the key is missing; opening an existing key leaves it alone.
  if (Find(doc, root, key, false) == nullptr) {
    Find(doc, root, key, true);
    if (!Save(doc)) return std::nullopt;
  }
  return RegistryKey(root, key, nullptr);
}

// Since the path is looked up anew with create set, a key deleted after it was opened comes back
// with this write.
bool RegistryKey::WriteInteger(const std::string& name, int32_t value) {
  json doc = Load();
  (*Find(doc, root_, key_, true))["values"][Lower(name)] = value;
  return Save(doc);
}

std::optional<int32_t> RegistryKey::ReadInteger(const std::string& name) const {
  json doc = Load();
  const json* node = Find(doc, root_, key_, false);
  if (node == nullptr || !node->contains("values")) return std::nullopt;
  const json& values = (*node)["values"];
  const auto it = values.find(Lower(name));
  // A JSON number with a fraction part, even 1.0, is not an integer and reads as nothing.
  if (it == values.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int32_t>();
}

bool RegistryKey::WriteString(const std::string& name, const std::string& value) {
  return RegistryWriteString(root_, key_, name, value);
}

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const {
  return RegistryReadString(root_, key_, name);
}

}  // namespace kl
