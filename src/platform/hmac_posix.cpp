#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "platform/exception.h"
#include "platform/hmac.h"

namespace kl {

Bytes HmacSha256(const Bytes& key, std::string_view data) {
  Bytes tag(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  // An empty key still needs a valid pointer.
  static const uint8_t kNoKey = 0;
  const uint8_t* key_bytes = key.empty() ? &kNoKey : key.data();
  if (HMAC(EVP_sha256(), key_bytes, static_cast<int>(key.size()),
           reinterpret_cast<const unsigned char*>(data.data()), data.size(), tag.data(),
           &size) == nullptr ||
      size != kHmacSize) {
    throw Exception("HMAC-SHA256 failed.");
  }
  tag.resize(size);
  return tag;
}

}  // namespace kl
