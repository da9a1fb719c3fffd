/*
 * Learns what registration code writes to the registry by comparing the class keys before and
 * after it runs. Take opens one root, and Walk descends through it, turning the values it reads
 * into text with ReadValue and filing them under lower-case key and name, so lookups ignore ASCII
 * case. CaptureRegistration needs both earlier snapshots before it calls the registration; it then
 * turns the differences into a Capture or raises.
 */
#include "registry_capture.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/text.h"

namespace kl::packaging {
namespace {

// Both registry views of the classes: the 32-bit one is the Wow6432Node subkey of the 64-bit
// one, which is where a type library's interfaces also go.
constexpr wchar_t kClassesPath[] = L"Software\\Classes";

using Snapshot = std::map<std::pair<std::string, std::string>, CapturedValue>;

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

CapturedValue ReadValue(const std::string& key, const std::wstring& name, DWORD type,
                        const std::vector<BYTE>& data) {
  CapturedValue value{key, OleToUtf8(name), ValueType::String, ""};
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      // Sizes are in bytes and may count a terminator: 6 bytes holding "ab" and a null give 3
      // characters, which the loop cuts to 2, so "ab" stored without its null compares equal.
      std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / 2);
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      value.type = type == REG_SZ ? ValueType::String : ValueType::ExpandString;
      value.data = OleToUtf8(text);
      return value;
    }
    case REG_DWORD: {
      DWORD number = 0;
      // Data shorter than four bytes leaves the upper bytes zero: 01 02 reads as 513.
      std::copy_n(data.begin(), std::min(data.size(), sizeof number),
                  reinterpret_cast<BYTE*>(&number));
      value.type = ValueType::Integer;
      // Written as signed, so 0xFFFFFFFF becomes -1.
      value.data = std::to_string(static_cast<int32_t>(number));
      return value;
    }
    default:
      value.type = ValueType::Unsupported;
      return value;
  }
}

void Walk(HKEY key, const std::string& path, Snapshot& out) {
  DWORD subkeys = 0, values = 0, max_subkey = 0, max_name = 0, max_data = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &max_subkey, nullptr, &values,
                   &max_name, &max_data, nullptr, nullptr);
  for (DWORD i = 0; i < values; ++i) {
    std::wstring name(max_name + 1, L'\0');
    // The call overwrites both sizes with the lengths it found, so they start again from the
    // maximum for each value. max_name leaves out the terminator, hence the extra character.
    DWORD name_size = max_name + 1, type = 0, data_size = max_data;
    std::vector<BYTE> data(max_data + 2, 0);
    if (RegEnumValueW(key, i, name.data(), &name_size, nullptr, &type, data.data(), &data_size) !=
        ERROR_SUCCESS) {
      continue;
    }
    name.resize(name_size);
    data.resize(data_size);
    CapturedValue value = ReadValue(path, name, type, data);
    out[{Lower(path), Lower(value.name)}] = std::move(value);
  }
  for (DWORD i = 0; i < subkeys; ++i) {
    std::wstring name(max_subkey + 1, L'\0');
    DWORD name_size = max_subkey + 1;
    if (RegEnumKeyExW(key, i, name.data(), &name_size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      continue;
    }
    name.resize(name_size);
    HKEY child = nullptr;
    // Asks for the 64-bit view as Take does, so Wow6432Node is walked as a plain subkey.
    if (RegOpenKeyExW(key, name.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &child) != ERROR_SUCCESS) {
      continue;
    }
    Walk(child, path + "\\" + OleToUtf8(name), out);
    RegCloseKey(child);
  }
}

Snapshot Take(HKEY root) {
  Snapshot snapshot;
  HKEY classes = nullptr;
  if (RegOpenKeyExW(root, kClassesPath, 0, KEY_READ | KEY_WOW64_64KEY, &classes) == ERROR_SUCCESS) {
    Walk(classes, OleToUtf8(kClassesPath), snapshot);
    RegCloseKey(classes);
  }
  return snapshot;
}

bool SameValue(const CapturedValue& a, const CapturedValue& b) {
  return a.type == b.type && a.data == b.data;
}

}  // namespace

Capture CaptureRegistration(const std::function<HRESULT()>& register_rows) {
  const Snapshot machine_before = Take(HKEY_LOCAL_MACHINE);
  const Snapshot user_before = Take(HKEY_CURRENT_USER);
  Capture capture;
  // A failing result does not stop the comparison; the caller has to look at it.
  capture.result = register_rows();
  const Snapshot machine_after = Take(HKEY_LOCAL_MACHINE);
  for (const auto& [id, before] : machine_before) {
    if (machine_after.count(id) == 0) {
      throw std::runtime_error("registration removed " + before.key + "\\" + before.name);
    }
  }
  for (const auto& [id, after] : machine_after) {
    const auto before = machine_before.find(id);
    // This skip comes before the type check, so an unsupported value that was already there does
    // not raise.
    if (before != machine_before.end() && SameValue(before->second, after)) continue;
    if (after.type == ValueType::Unsupported) {
      throw std::runtime_error("registration wrote a value of an unsupported type at " + after.key);
    }
    capture.values.push_back(after);
  }
  const Snapshot user_after = Take(HKEY_CURRENT_USER);
  // The size test must come first: this form of std::equal reads as many entries of user_before as
  // user_after has. Both maps share one order, so entries compare pairwise, and a removed value
  // counts as a write too.
  capture.wrote_per_user = user_after.size() != user_before.size() ||
                           !std::equal(user_after.begin(), user_after.end(), user_before.begin(),
                                       [](const auto& a, const auto& b) {
                                         return a.first == b.first && SameValue(a.second, b.second);
                                       });
  return capture;
}

}  // namespace kl::packaging
