/*
 * Reads, writes and deletes registry data for callers that use UTF-8, converting to UTF-16 at each
 * call. The free functions open a key by its path and close it before they return. A RegistryKey
 * holds a handle open for its integers, while its strings go through the free functions with the
 * root and path it remembers. A failed registry call comes back as false or nothing, without the
 * error code.
 */
#include "platform/registry.h"

#include <utility>

#include "platform/com.h"
#include "platform/text.h"

namespace kl {
namespace {

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
}

// Closes its handle at the end of the scope, early returns included; after a failed open h_ is
// still null and nothing is closed. Put is for one open call per object, since a second would
// overwrite the first handle unclosed.
class Key {
 public:
  ~Key() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  HKEY* Put() { return &h_; }
  HKEY Get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

}  // namespace

bool RegistryWriteString(RegistryRoot root, const std::string& key, const std::string& name,
                         const std::string& value) {
  Key k;
  if (RegCreateKeyExW(RootKey(root), Utf8ToOle(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                      k.Put(), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const OleString data = Utf8ToOle(value);
  const OleString value_name = Utf8ToOle(name);
  // An empty name means the key's default value, which the API takes as null. The size is in bytes
  // and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
  return RegSetValueExW(k.Get(), name.empty() ? nullptr : value_name.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(data.c_str()),
                        static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

std::optional<std::string> RegistryReadString(RegistryRoot root, const std::string& key,
                                              const std::string& name) {
  Key k;
  if (RegOpenKeyExW(RootKey(root), Utf8ToOle(key).c_str(), 0, KEY_READ, k.Put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  const OleString value_name = Utf8ToOle(name);
  const wchar_t* vn = name.empty() ? nullptr : value_name.c_str();
  DWORD type = 0;
  DWORD bytes = 0;
  // This first call has no buffer and asks only for the type and the size. If the value grows
  // before the second call, that one fails and the answer is nothing.
  if (RegQueryValueExW(k.Get(), vn, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  OleString data(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(k.Get(), vn, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The stored text may or may not end in a terminator, so both are handled: 8 bytes give 4 units,
  // and the loop drops the final zero to leave "abc"; 6 bytes give those 3 at once.
  data.resize(bytes / sizeof(wchar_t));
  while (!data.empty() && data.back() == L'\0') data.pop_back();
  return OleToUtf8(data);
}

bool RegistryKeyExists(RegistryRoot root, const std::string& key) {
  Key k;
  return RegOpenKeyExW(RootKey(root), Utf8ToOle(key).c_str(), 0, KEY_READ, k.Put()) ==
         ERROR_SUCCESS;
}

bool RegistryDeleteTree(RegistryRoot root, const std::string& key) {
  const LSTATUS rc = RegDeleteTreeW(RootKey(root), Utf8ToOle(key).c_str());
  if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
    RegDeleteKeyW(RootKey(root), Utf8ToOle(key).c_str());
  }
  // The answer comes from looking again, not from the return codes, so deleting a key that was
  // never there counts as success.
  return !RegistryKeyExists(root, key);
}

RegistryKey::RegistryKey(RegistryRoot root, std::string key, void* handle)
    : root_(root), key_(std::move(key)), handle_(handle) {}

RegistryKey::RegistryKey(RegistryKey&& other) noexcept
    : root_(other.root_),
      key_(std::move(other.key_)),
      handle_(std::exchange(other.handle_, nullptr)) {}

// Swapping hands this object's old handle to other, whose destructor closes it.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept {
  std::swap(root_, other.root_);
  std::swap(key_, other.key_);
  std::swap(handle_, other.handle_);
  return *this;
}

RegistryKey::~RegistryKey() {
  if (handle_ != nullptr) RegCloseKey(static_cast<HKEY>(handle_));
}

std::optional<RegistryKey> RegistryKey::OpenOrCreate(RegistryRoot root, const std::string& key) {
  HKEY h = nullptr;
  if (RegCreateKeyExW(RootKey(root), Utf8ToOle(key).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                      nullptr, &h, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return RegistryKey(root, key, h);
}

bool RegistryKey::WriteInteger(const std::string& name, int32_t value) {
  // The bits are kept as they are: -1 is stored as 0xFFFFFFFF, and ReadInteger casts it back to
  // -1.
  const DWORD data = static_cast<DWORD>(value);
  return RegSetValueExW(static_cast<HKEY>(handle_), Utf8ToOle(name).c_str(), 0, REG_DWORD,
                        reinterpret_cast<const BYTE*>(&data), sizeof data) == ERROR_SUCCESS;
}

std::optional<int32_t> RegistryKey::ReadInteger(const std::string& name) const {
  DWORD type = 0;
  DWORD data = 0;
  DWORD bytes = sizeof data;
  if (RegQueryValueExW(static_cast<HKEY>(handle_), Utf8ToOle(name).c_str(), nullptr, &type,
                       reinterpret_cast<BYTE*>(&data), &bytes) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return static_cast<int32_t>(data);
}

bool RegistryKey::WriteString(const std::string& name, const std::string& value) {
  return RegistryWriteString(root_, key_, name, value);
}

std::optional<std::string> RegistryKey::ReadString(const std::string& name) const {
  return RegistryReadString(root_, key_, name);
}

}  // namespace kl
