#include "platform/com.h"

#include <bcrypt.h>

#include <cstdio>
#include <string>

#include "platform/exception.h"
#include "platform/forever.h"
#include "platform/hmac.h"

namespace kl {
namespace {

void Check(NTSTATUS status, const char* step) {
  if (BCRYPT_SUCCESS(status)) return;
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  throw Exception(std::string("Windows cryptography (CNG) failed to ") + step + " (status " + code +
                  ").");
}

// Opening the provider costs more than a tag: it is opened once and kept for the process (CNG
// handles may be used from several threads at once).
BCRYPT_ALG_HANDLE Provider() {
  static BCRYPT_ALG_HANDLE* provider = [] {
    auto* handle = NewForever<BCRYPT_ALG_HANDLE>(nullptr);
    Check(BCryptOpenAlgorithmProvider(handle, BCRYPT_SHA256_ALGORITHM, nullptr,
                                      BCRYPT_ALG_HANDLE_HMAC_FLAG),
          "open the HMAC-SHA256 provider");
    return handle;
  }();
  return *provider;
}

class HashHandle {
 public:
  explicit HashHandle(const Bytes& key) {
    static UCHAR no_key = 0;
    PUCHAR secret = key.empty() ? &no_key : const_cast<PUCHAR>(key.data());
    Check(
        BCryptCreateHash(Provider(), &hash_, nullptr, 0, secret, static_cast<ULONG>(key.size()), 0),
        "start an HMAC");
  }
  ~HashHandle() {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
  }
  HashHandle(const HashHandle&) = delete;
  HashHandle& operator=(const HashHandle&) = delete;
  BCRYPT_HASH_HANDLE Get() const { return hash_; }

 private:
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

Bytes HmacSha256(const Bytes& key, std::string_view data) {
  HashHandle hash(key);
  Check(BCryptHashData(hash.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())),
                       static_cast<ULONG>(data.size()), 0),
        "take the data of an HMAC");
  Bytes tag(kHmacSize);
  Check(BCryptFinishHash(hash.Get(), tag.data(), static_cast<ULONG>(tag.size()), 0),
        "finish an HMAC");
  return tag;
}

}  // namespace kl
