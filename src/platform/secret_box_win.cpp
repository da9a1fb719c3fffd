#include "platform/com.h"

#include <bcrypt.h>

#include <cstdlib>

#include "platform/registry.h"
#include "platform/secret_box.h"

namespace kl {
namespace {

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// The key is shared by the machine's users; a user without the right to write there keeps
// a key of their own.
constexpr char kKeyPath[] = "Software\\KeltoLoyaltyPlugin";
constexpr char kKeyValue[] = "SettingsKey";

class AesGcmKey {
 public:
  explicit AesGcmKey(const Bytes& key) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg_, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
      return;
    }
    BCryptSetProperty(alg_, BCRYPT_CHAINING_MODE,
                      reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                      sizeof(BCRYPT_CHAIN_MODE_GCM), 0);
    BCryptGenerateSymmetricKey(alg_, &key_, nullptr, 0, const_cast<PUCHAR>(key.data()),
                               static_cast<ULONG>(key.size()), 0);
  }
  ~AesGcmKey() {
    if (key_ != nullptr) BCryptDestroyKey(key_);
    if (alg_ != nullptr) BCryptCloseAlgorithmProvider(alg_, 0);
  }
  BCRYPT_KEY_HANDLE Get() const { return key_; }

 private:
  BCRYPT_ALG_HANDLE alg_ = nullptr;
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO ModeInfo(const uint8_t* nonce, std::string_view context,
                                               uint8_t* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce);
  info.cbNonce = kNonceSize;
  info.pbAuthData = reinterpret_cast<PUCHAR>(const_cast<char*>(context.data()));
  info.cbAuthData = static_cast<ULONG>(context.size());
  info.pbTag = tag;
  info.cbTag = kTagSize;
  return info;
}

std::optional<Bytes> ReadKey(RegistryRoot root) {
  const auto text = RegistryReadString(root, kKeyPath, kKeyValue);
  if (!text) return std::nullopt;
  auto key = Base64Decode(*text);
  if (!key || key->size() != kSecretKeySize) return std::nullopt;
  return key;
}

}  // namespace

Bytes RandomBytes(size_t count) {
  Bytes out(count);
  if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(count),
                                      BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    std::abort();
  }
  return out;
}

Bytes SealSecret(const Bytes& key, std::string_view plain, std::string_view context) {
  AesGcmKey aes(key);
  Bytes out = RandomBytes(kNonceSize);
  out.resize(kNonceSize + plain.size() + kTagSize);
  auto info = ModeInfo(out.data(), context, out.data() + kNonceSize + plain.size());
  ULONG written = 0;
  BCryptEncrypt(aes.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(plain.data())),
                static_cast<ULONG>(plain.size()), &info, nullptr, 0, out.data() + kNonceSize,
                static_cast<ULONG>(plain.size()), &written, 0);
  return out;
}

std::optional<std::string> OpenSecret(const Bytes& key, const Bytes& sealed,
                                      std::string_view context) {
  if (key.size() != kSecretKeySize || sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  AesGcmKey aes(key);
  const size_t text_size = sealed.size() - kNonceSize - kTagSize;
  Bytes tag(sealed.end() - kTagSize, sealed.end());
  auto info = ModeInfo(sealed.data(), context, tag.data());
  std::string plain(text_size, '\0');
  ULONG written = 0;
  const NTSTATUS status = BCryptDecrypt(aes.Get(), const_cast<PUCHAR>(sealed.data() + kNonceSize),
                                        static_cast<ULONG>(text_size), &info, nullptr, 0,
                                        reinterpret_cast<PUCHAR>(plain.data()),
                                        static_cast<ULONG>(text_size), &written, 0);
  if (!BCRYPT_SUCCESS(status)) return std::nullopt;
  return plain;
}

std::string SecretKeyLocation() {
  return std::string("HKEY_LOCAL_MACHINE\\") + kKeyPath + " (" + kKeyValue + ")";
}

std::optional<Bytes> LoadSecretKey() {
  if (auto key = ReadKey(RegistryRoot::LocalMachine)) return key;
  return ReadKey(RegistryRoot::CurrentUser);
}

std::optional<Bytes> LoadOrCreateSecretKey() {
  if (auto key = LoadSecretKey()) return key;
  const Bytes key = RandomBytes(kSecretKeySize);
  const std::string text = Base64Encode(key);
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    if (RegistryWriteString(root, kKeyPath, kKeyValue, text)) return ReadKey(root);
  }
  return std::nullopt;
}

}  // namespace kl
