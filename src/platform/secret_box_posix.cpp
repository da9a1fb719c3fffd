/*
 * Seals secrets with AES-256-GCM through OpenSSL and keeps the 32-byte key in a file. A sealed
 * secret is one buffer: nonce, then ciphertext as long as the plain text, then tag; opening cuts
 * it at the same offsets. The context is authenticated but not stored, so the caller must supply
 * the same one again to open the secret. A missing key is written to a temporary file, linked into
 * place and loaded back, so callers get what is on disk. Failures to set up the cipher raise
 * Exception, while data that do not authenticate give nothing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/exception.h"
#include "platform/path.h"
#include "platform/secret_box.h"

namespace kl {
namespace {

// Both sizes are part of the sealed layout, so changing one makes existing secrets unreadable.
// Twelve bytes is also OpenSSL's default nonce length for GCM, which is why no call sets it.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The smart pointer frees the context even when a later Check throws.
CipherContext NewContext() {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw Exception("The cryptography library could not start AES-256-GCM.");
  return ctx;
}

// These OpenSSL calls answer 1 for success; both zero and negative results are failures.
void Check(int result, const char* step) {
  if (result != 1) throw Exception(std::string("AES-256-GCM failed to ") + step + ".");
}

const uint8_t* AsBytes(std::string_view text) {
  return reinterpret_cast<const uint8_t*>(text.data());
}

// The key file: KL_SECRET_KEY_FILE, else ~/.config/KeltoLoyalty/settings.key.
std::string KeyFile() {
  if (const char* file = std::getenv("KL_SECRET_KEY_FILE"); file != nullptr && *file != '\0') {
    return file;
  }
  const char* home = std::getenv("HOME");
  return PathJoin(home != nullptr ? home : "/tmp", ".config/KeltoLoyalty/settings.key");
}

// Takes the error as an argument because calls made since the failure may have changed errno.
[[noreturn]] void KeyFailure(const std::string& what, int error) {
  throw Exception("The settings key " + KeyFile() + " " + what + ": " + std::strerror(error) + ".");
}

// write may accept only part of the data, so the loop goes on from where it stopped. A call
// interrupted by a signal is repeated.
bool WriteAll(int fd, const Bytes& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A new key, written whole and flushed to a file of its own beside the key file.
std::string WriteNewKeyFile(const std::string& file) {
  std::string suffix;
  // Each random byte gives one hex digit: 0x2F % 16 is 15, an "f".
  for (uint8_t b : RandomBytes(4)) suffix += "0123456789abcdef"[b % 16];
  const std::string temp = file + ".new-" + std::to_string(getpid()) + "-" + suffix;
  // O_EXCL refuses a file that already exists, and mode 0600 keeps the key private to its owner
  // from the moment the file appears.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) KeyFailure("could not be made", errno);
  // Flushing comes before the caller links the file, so the final name never leads to a key that
  // is not yet on disk.
  const bool written = WriteAll(fd, RandomBytes(kSecretKeySize)) && fsync(fd) == 0;
  // close and unlink may overwrite errno, so it is saved first.
  const int error = errno;
  close(fd);
  if (!written) {
    unlink(temp.c_str());
    KeyFailure("could not be written", error);
  }
  return temp;
}

}  // namespace

Bytes RandomBytes(size_t count) {
  Bytes out(count);
  if (RAND_bytes(out.data(), static_cast<int>(count)) != 1) {
    throw Exception("The system's random source failed.");
  }
  return out;
}

Bytes SealSecret(const Bytes& key, std::string_view plain, std::string_view context) {
  if (key.size() != kSecretKeySize) throw Exception("The settings key has the wrong size.");
  // GCM must not use a nonce twice under one key, so each call draws a new one.
  const Bytes nonce = RandomBytes(kNonceSize);
  Bytes out(nonce);
  // A text of 5 characters gives 12 + 5 + 16 = 33 bytes.
  out.resize(kNonceSize + plain.size() + kTagSize);
  CipherContext ctx = NewContext();
  int len = 0;
  Check(EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()),
        "start encrypting");
  // With a null output the input is only authenticated, not encrypted. It has to go in before the
  // text.
  Check(EVP_EncryptUpdate(ctx.get(), nullptr, &len, AsBytes(context),
                          static_cast<int>(context.size())),
        "take the context");
  Check(EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &len, AsBytes(plain),
                          static_cast<int>(plain.size())),
        "encrypt");
  int tail = 0;
  // In GCM this step writes no bytes but completes the tag, so it must come before the tag is
  // fetched.
  Check(EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + len, &tail), "finish encrypting");
  Check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize,
                            out.data() + kNonceSize + plain.size()),
        "make the tag");
  return out;
}

std::optional<std::string> OpenSecret(const Bytes& key, const Bytes& sealed,
                                      std::string_view context) {
  // The shortest valid input is 28 bytes, an empty secret; anything shorter would make the
  // subtraction below wrap around.
  if (key.size() != kSecretKeySize || sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  const size_t text_size = sealed.size() - kNonceSize - kTagSize;
  std::string plain(text_size, '\0');
  CipherContext ctx = NewContext();
  int len = 0;
  Check(EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()),
        "start decrypting");
  // From here on a failure means the data do not match the key or the context.
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &len, AsBytes(context),
                        static_cast<int>(context.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()), &len,
                        sealed.data() + kNonceSize, static_cast<int>(text_size)) != 1) {
    return std::nullopt;
  }
  Bytes tag(sealed.end() - kTagSize, sealed.end());
  Check(EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()), "take the tag");
  // The tag is compared here. Until this succeeds the decrypted text is unverified and must not be
  // returned.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<uint8_t*>(plain.data()) + len, &len) != 1) {
    return std::nullopt;
  }
  return plain;
}

std::string SecretKeyLocation() { return KeyFile(); }

std::optional<Bytes> LoadSecretKey() {
  const int fd = open(KeyFile().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // The buffer has one byte more than a key, so a longer file shows itself by reading 33 bytes and
  // is refused like a short one.
  Bytes key(kSecretKeySize + 1);
  const ssize_t n = read(fd, key.data(), key.size());
  close(fd);
  if (n != static_cast<ssize_t>(kSecretKeySize)) return std::nullopt;
  key.resize(kSecretKeySize);
  return key;
}

Bytes LoadOrCreateSecretKey() {
  if (auto key = LoadSecretKey()) return *key;
  const std::string file = KeyFile();
  ForceDirectories(ExtractFilePath(file));
  // The key file appears complete or not at all: linking fails when another process's key got
  // there first, and then everyone uses that one.
  const std::string temp = WriteNewKeyFile(file);
  const bool linked = link(temp.c_str(), file.c_str()) == 0;
  const int error = errno;
  // Only the temporary name goes; after a successful link the data stay under the key file's name.
  unlink(temp.c_str());
  if (!linked && error != EEXIST) KeyFailure("could not be stored", error);
  // Winner and loser of the race both read the stored file. A damaged key file also gets here,
  // since linking reports EEXIST; it is left as it is and the exception follows.
  if (auto key = LoadSecretKey()) return *key;
  throw Exception("The settings key " + file + " is damaged or cannot be read.");
}

}  // namespace kl
