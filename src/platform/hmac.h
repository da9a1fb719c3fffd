// HMAC-SHA256, for records that only a holder of the key can have written. Backends: OpenSSL
// libcrypto on Linux, Windows CNG in the DLL.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/secret_box.h"

namespace kl {

inline constexpr size_t kHmacSize = 32;

// The tag of data under key (any length). Raises Exception when the cryptography fails.
Bytes HmacSha256(const Bytes& key, std::string_view data);

// Compares two tags in a time that does not depend on where they differ.
inline bool SameTag(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace kl
