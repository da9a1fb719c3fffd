// Authenticated encryption of small secrets (AES-256-GCM) under a workstation key kept outside
// the host database. Backends: OpenSSL libcrypto on Linux, Windows CNG in the DLL.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kl {

using Bytes = std::vector<uint8_t>;

inline constexpr size_t kSecretKeySize = 32;

// Encrypts plain text under key (32 bytes); the result carries a fresh nonce and the tag.
// Raises Exception when the cryptography fails: nothing half-made is ever returned.
Bytes SealSecret(const Bytes& key, std::string_view plain, std::string_view context);
// Decrypts what SealSecret made; nothing when the key, the context or the data do not match.
// Raises Exception when the cryptography itself cannot be set up.
std::optional<std::string> OpenSecret(const Bytes& key, const Bytes& sealed,
                                      std::string_view context);

// Raises Exception when the system's random source fails.
Bytes RandomBytes(size_t count);

// The workstation key. Load answers nothing when it does not exist or cannot be read.
// LoadOrCreate makes a new random key only when none is stored, and answers the key as stored
// afterwards, so processes making it at the same moment all end with the same one; it raises
// Exception, saying why, when the key can be neither read nor made.
std::optional<Bytes> LoadSecretKey();
Bytes LoadOrCreateSecretKey();
// Where the key lives, for messages: a file path or a registry key.
std::string SecretKeyLocation();

std::string Base64Encode(const Bytes& data);
std::optional<Bytes> Base64Decode(std::string_view text);

}  // namespace kl
