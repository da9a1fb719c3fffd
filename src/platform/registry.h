// The Windows registry, as the module uses it: string and integer (REG_DWORD) values under keys
// of the current user or the machine. Key paths use backslashes ("Software\Classes\CLSID\{...}");
// an empty value name is the key's default value. Failures answer false and never raise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kl {

enum class RegistryRoot { CurrentUser, LocalMachine };

bool RegistryWriteString(RegistryRoot root, const std::string& key, const std::string& name,
                         const std::string& value);
std::optional<std::string> RegistryReadString(RegistryRoot root, const std::string& key,
                                              const std::string& name);
bool RegistryKeyExists(RegistryRoot root, const std::string& key);
// Deletes the key with all its subkeys; true when it is gone afterwards.
bool RegistryDeleteTree(RegistryRoot root, const std::string& key);

// The values of one key, read and written by name.
class RegistryValues {
 public:
  virtual ~RegistryValues() = default;

  // Integers are stored as REG_DWORD; negative values keep their bit pattern.
  virtual bool WriteInteger(const std::string& name, int32_t value) = 0;
  // Nothing when the value is missing or not an integer.
  virtual std::optional<int32_t> ReadInteger(const std::string& name) const = 0;
  virtual bool WriteString(const std::string& name, const std::string& value) = 0;
  // Nothing when the value is missing or not a string.
  virtual std::optional<std::string> ReadString(const std::string& name) const = 0;

 protected:
  RegistryValues() = default;
  RegistryValues(const RegistryValues&) = default;
  RegistryValues& operator=(const RegistryValues&) = default;
};

// An open key of the system's registry, for a few reads and writes in a row; closed when it goes.
class RegistryKey final : public RegistryValues {
 public:
  // Opens the key, creating it and any missing parents; nothing when that fails.
  static std::optional<RegistryKey> OpenOrCreate(RegistryRoot root, const std::string& key);
  RegistryKey(RegistryKey&& other) noexcept;
  RegistryKey& operator=(RegistryKey&& other) noexcept;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() override;

  bool WriteInteger(const std::string& name, int32_t value) override;
  std::optional<int32_t> ReadInteger(const std::string& name) const override;
  bool WriteString(const std::string& name, const std::string& value) override;
  std::optional<std::string> ReadString(const std::string& name) const override;

 private:
  RegistryKey(RegistryRoot root, std::string key, void* handle);

  RegistryRoot root_;
  std::string key_;
  [[maybe_unused]] void* handle_ = nullptr;  // the open key where the platform has one
};

}  // namespace kl
