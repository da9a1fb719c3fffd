// The registry values of the window-layout saver. A form with the receipt menu's saver restores
// its position, size and maximised state from the current user's registry and saves them when it
// goes; a second form must then restore exactly what the first one had. The registry is kept in
// memory: key and value names ignoring letter case, as Windows compares them, and values that are
// integers (REG_DWORD), strings or of another type.
//
// Input: one value a line, "key<TAB>name<TAB>type<TAB>data". The type "dword" takes a decimal
// number from -2147483648 to 4294967295 (a larger one makes a value of another type), "sz" a
// string; any other type makes a value of that other type.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/layout_saver.h"

namespace kl {
namespace {

struct OtherType {};
using Value = std::variant<OtherType, int32_t, std::string>;
// Keys by their path, in lower case with single backslashes; values by their name in lower case.
using Registry = std::map<std::string, std::map<std::string, Value>>;

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string KeyPath(std::string_view key) {
  std::string path;
  path.reserve(key.size());
  for (char c : key) {
    if (c == '\\' && (path.empty() || path.back() == '\\')) continue;
    path.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

class MemoryKey final : public RegistryValues {
 public:
  explicit MemoryKey(std::map<std::string, Value>& values) : values_(values) {}

  bool WriteInteger(const std::string& name, int32_t value) override {
    values_[Lower(name)] = value;
    return true;
  }
  std::optional<int32_t> ReadInteger(const std::string& name) const override {
    return Read<int32_t>(name);
  }
  bool WriteString(const std::string& name, const std::string& value) override {
    values_[Lower(name)] = value;
    return true;
  }
  std::optional<std::string> ReadString(const std::string& name) const override {
    return Read<std::string>(name);
  }

 private:
  template <class T>
  std::optional<T> Read(const std::string& name) const {
    const auto it = values_.find(Lower(name));
    if (it == values_.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
    return std::get<T>(it->second);
  }

  std::map<std::string, Value>& values_;
};

class MemoryLayoutSaver final : public TqvRegistryLayoutSaver {
 public:
  MemoryLayoutSaver(ui::Window* owner, Registry& registry)
      : TqvRegistryLayoutSaver(owner), registry_(registry) {}

 protected:
  std::unique_ptr<RegistryValues> OpenKey(const std::string& key) override {
    return std::make_unique<MemoryKey>(registry_[KeyPath(key)]);
  }

 private:
  Registry& registry_;
};

class SavedForm : public ui::Window {
 public:
  explicit SavedForm(Registry& registry)
      : ui::Window("frmKeltoReceiptMenu", ui::WindowStyle::ToolWindow) {
    SetBounds({0, 0, 160, 339});
    saver = std::make_unique<MemoryLayoutSaver>(this, registry);
    saver->Location = "Software\\KeltoLoyaltyPlugin\\KeltoLoyaltyReceiptPopup";
    saver->Section = "frmKeltoReceiptMenu";
    saver->SetUseDefaultNames(false);
    Created();
  }
  ~SavedForm() override { Destroying(); }

  std::unique_ptr<MemoryLayoutSaver> saver;
};

Value ValueOf(std::string_view type, std::string_view data) {
  if (type == "sz") return std::string(data);
  if (type != "dword") return OtherType{};
  int64_t number = 0;
  const auto [end, error] = std::from_chars(data.data(), data.data() + data.size(), number);
  if (error != std::errc() || end != data.data() + data.size() || number < INT32_MIN ||
      number > UINT32_MAX) {
    return OtherType{};
  }
  return static_cast<int32_t>(static_cast<uint32_t>(number));  // the DWORD's bit pattern
}

// Lines with fewer than four fields are left out.
Registry Parse(std::string_view input) {
  Registry registry;
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::array<std::string_view, 3> fields;
    size_t found = 0;
    std::string_view line = input.substr(start, end - start);
    for (size_t tab; found < 3 && (tab = line.find('\t')) != std::string_view::npos; ++found) {
      fields[found] = line.substr(0, tab);
      line.remove_prefix(tab + 1);
    }
    if (found == 3) {
      registry[KeyPath(fields[0])][Lower(fields[1])] = ValueOf(fields[2], line);
    }
    start = end + 1;
  }
  return registry;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace
}  // namespace kl

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kl;
  Registry registry = Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  ui::Rect restored;
  bool maximized = false;
  {
    SavedForm first(registry);
    restored = first.Bounds();
    maximized = first.Maximized();
  }
  {
    SavedForm second(registry);
    Check(second.Bounds() == restored);
    Check(second.Maximized() == maximized);
  }
  return 0;
}
