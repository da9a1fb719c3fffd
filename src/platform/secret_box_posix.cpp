#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <memory>

#include "platform/path.h"
#include "platform/secret_box.h"

namespace kl {
namespace {

constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext NewContext() { return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free); }

// The key file: KL_SECRET_KEY_FILE, else ~/.config/KeltoLoyalty/settings.key.
std::string KeyFile() {
  if (const char* file = std::getenv("KL_SECRET_KEY_FILE"); file != nullptr && *file != '\0') {
    return file;
  }
  const char* home = std::getenv("HOME");
  return PathJoin(home != nullptr ? home : "/tmp", ".config/KeltoLoyalty/settings.key");
}

}  // namespace

Bytes RandomBytes(size_t count) {
  Bytes out(count);
  if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) std::abort();
  return out;
}

Bytes SealSecret(const Bytes& key, std::string_view plain, std::string_view context) {
  const Bytes nonce = RandomBytes(kNonceSize);
  Bytes out(nonce);
  out.resize(kNonceSize + plain.size() + kTagSize);
  CipherContext ctx = NewContext();
  int len = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data());
  EVP_EncryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(context.data()),
                    static_cast<int>(context.size()));
  EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len,
                    reinterpret_cast<const uint8_t*>(plain.data()), static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + len, &len);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                      out.data() + kNonceSize + plain.size());
  return out;
}

std::optional<std::string> OpenSecret(const Bytes& key, const Bytes& sealed,
                                      std::string_view context) {
  if (key.size() != kSecretKeySize || sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  const size_t text_size = sealed.size() - kNonceSize - kTagSize;
  std::string plain(text_size, '\0');
  CipherContext ctx = NewContext();
  int len = 0;
  EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data());
  EVP_DecryptUpdate(ctx.get(), nullptr, &len, reinterpret_cast<const uint8_t*>(context.data()),
                    static_cast<int>(context.size()));
  EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()), &len,
                    sealed.data() + kNonceSize, static_cast<int>(text_size));
  Bytes tag(sealed.end() - kTagSize, sealed.end());
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data());
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()) + len, &len) != 1) {
    return std::nullopt;
  }
  return plain;
}

std::string SecretKeyLocation() { return KeyFile(); }

std::optional<Bytes> LoadSecretKey() {
  const int fd = open(KeyFile().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  Bytes key(kSecretKeySize + 1);
  const ssize_t n = read(fd, key.data(), key.size());
  close(fd);
  if (n != static_cast<ssize_t>(kSecretKeySize)) return std::nullopt;
  key.resize(kSecretKeySize);
  return key;
}

std::optional<Bytes> LoadOrCreateSecretKey() {
  if (auto key = LoadSecretKey()) return key;
  const std::string file = KeyFile();
  ForceDirectories(ExtractFilePath(file));
  // O_EXCL: a key another process just made wins over ours.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return LoadSecretKey();
  const Bytes key = RandomBytes(kSecretKeySize);
  const bool written = write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  close(fd);
  if (!written) {
    unlink(file.c_str());
    return std::nullopt;
  }
  return key;
}

}  // namespace kl
