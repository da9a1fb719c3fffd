/*
 * Seals and opens small texts with AES-GCM through CNG, and keeps a 32-byte key as Base64 text in
 * the registry. A sealed result is nonce, encrypted text and tag in one run of bytes, a layout
 * SealSecret and OpenSecret must agree on. Loading tries the machine's registry first and then the
 * user's. Making a key takes a machine-wide lock where allowed, looks again, and only then writes.
 * CNG set-up failures raise Exception, while data that fail to decrypt answer nothing.
 */
#include "platform/com.h"

#include <bcrypt.h>
#include <sddl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/exception.h"
#include "platform/registry.h"
#include "platform/secret_box.h"
#include "platform/text.h"
#include "platform/process_user_win.h"

namespace kl {
namespace {

// Both sizes are part of the sealed layout: after a change, OpenSecret would cut data sealed
// earlier in the wrong places.
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
// The key is shared by the machine's users; a user without the right to write there keeps
// a key of their own.
constexpr char kKeyPath[] = "Software\\KeltoLoyaltyPlugin";
constexpr char kKeyValue[] = "SettingsKey";

// The cast to unsigned shows a negative status as its usual eight hex digits: -1073741811 becomes
// 0xC000000D. The step must read on from "failed to".
[[noreturn]] void CngFailure(const char* step, NTSTATUS status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
  throw Exception(std::string("Windows cryptography (CNG) failed to ") + step + " (status " + code +
                  ").");
}

void Check(NTSTATUS status, const char* step) {
  if (!BCRYPT_SUCCESS(status)) CngFailure(step, status);
}

// Holds the provider and the key made from it. The GCM mode has to be set on the provider before
// the key is generated, because the key takes its mode from there; the destructor goes in reverse,
// key first.
class AesGcmKey {
 public:
  explicit AesGcmKey(const Bytes& key) {
    Check(BCryptOpenAlgorithmProvider(&alg_, BCRYPT_AES_ALGORITHM, nullptr, 0),
          "open the AES provider");
    Check(BCryptSetProperty(alg_, BCRYPT_CHAINING_MODE,
                            reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                            sizeof(BCRYPT_CHAIN_MODE_GCM), 0),
          "select the GCM mode");
    Check(BCryptGenerateSymmetricKey(alg_, &key_, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                     static_cast<ULONG>(key.size()), 0),
          "import the settings key");
  }
  ~AesGcmKey() {
    if (key_ != nullptr) BCryptDestroyKey(key_);
    if (alg_ != nullptr) BCryptCloseAlgorithmProvider(alg_, 0);
  }
  AesGcmKey(const AesGcmKey&) = delete;
  AesGcmKey& operator=(const AesGcmKey&) = delete;
  BCRYPT_KEY_HANDLE Get() const { return key_; }

 private:
  BCRYPT_ALG_HANDLE alg_ = nullptr;
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

// Only borrows its pointers, so the nonce, context and tag buffers must stay in place until the
// cipher call is over. Encryption writes the tag there and decryption reads it. The context is
// authenticated but not stored, so opening needs exactly the same bytes.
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

// Answers nothing both for an absent value and for one that is not Base64 of 32 bytes;
// LoadOrCreateSecretKey tells the two apart by reading the raw text.
std::optional<Bytes> ReadKey(RegistryRoot root) {
  const auto text = RegistryReadString(root, kKeyPath, kKeyValue);
  if (!text) return std::nullopt;
  auto key = Base64Decode(*text);
  if (!key || key->size() != kSecretKeySize) return std::nullopt;
  return key;
}

// Serialises making the key among the processes of this machine (all sessions where allowed);
// the system releases it when its holder ends, even by a crash.
class KeyMakingLock {
 public:
  KeyMakingLock() {
    mutex_ = CreateMutexW(nullptr, FALSE, L"Global\\KeltoLoyaltySettingsKey");
    if (mutex_ == nullptr) mutex_ = CreateMutexW(nullptr, FALSE, L"Local\\KeltoLoyaltySettingsKey");
    if (mutex_ == nullptr) Fail("could not be locked for making");
    const DWORD waited = WaitForSingleObject(mutex_, 30000);
    // An abandoned mutex still becomes ours, its holder having ended without releasing it. Going
    // on is fine because the caller reads the registry again under the lock. The wait ends after
    // 30 seconds.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
      // The destructor does not run when a constructor throws, so the handle is closed here.
      CloseHandle(mutex_);
      Fail("is being made by another program that does not finish");
    }
  }
  ~KeyMakingLock() {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  KeyMakingLock(const KeyMakingLock&) = delete;
  KeyMakingLock& operator=(const KeyMakingLock&) = delete;

  [[noreturn]] static void Fail(const std::string& what) {
    throw Exception("The settings key " + SecretKeyLocation() + " " + what + ".");
  }

 private:
  HANDLE mutex_ = nullptr;
};

// The machine key that holds the workstation key is administrators' and SYSTEM's; the account
// that made it may still read it (else the module that made it could not use it). Every other
// account that runs the host needs read access granted by the store (see the README): without
// it, the stored passwords cannot be read there, and with Users' default read access every
// local user could.
void MakeMachineKeyPrivate() {
  // P keeps out entries inherited from the parent key. SYSTEM (SY) and administrators (BA) get
  // full access (KA), the process's user read access only (KR), and CI passes each entry on to
  // subkeys.
  std::wstring sddl = L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)";
  const std::wstring user = ProcessUserSid();
  if (!user.empty()) sddl += L"(A;CI;KR;;;" + user + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return;
  }
  HKEY key = nullptr;
  const OleString path = Utf8ToOle(kKeyPath);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, WRITE_DAC, &key) == ERROR_SUCCESS) {
    RegSetKeySecurity(key, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                      descriptor);
    RegCloseKey(key);
  }
  LocalFree(descriptor);
}

}  // namespace

Bytes RandomBytes(size_t count) {
  Bytes out(count);
  Check(BCryptGenRandom(nullptr, out.data(), static_cast<ULONG>(count),
                        BCRYPT_USE_SYSTEM_PREFERRED_RNG),
        "make random bytes");
  return out;
}

Bytes SealSecret(const Bytes& key, std::string_view plain, std::string_view context) {
  AesGcmKey aes(key);
  Bytes out = RandomBytes(kNonceSize);
  out.resize(kNonceSize + plain.size() + kTagSize);
  // Taken after the resize, which may move the buffer. For a 5-byte text the nonce is at 0, the
  // encrypted text at 12 and the tag at 17, 33 bytes in all.
  auto info = ModeInfo(out.data(), context, out.data() + kNonceSize + plain.size());
  ULONG written = 0;
  Check(BCryptEncrypt(aes.Get(), reinterpret_cast<PUCHAR>(const_cast<char*>(plain.data())),
                      static_cast<ULONG>(plain.size()), &info, nullptr, 0, out.data() + kNonceSize,
                      static_cast<ULONG>(plain.size()), &written, 0),
        "encrypt");
  if (written != plain.size()) {
    throw Exception("Windows cryptography (CNG) encrypted only part of the text.");
  }
  return out;
}

std::optional<std::string> OpenSecret(const Bytes& key, const Bytes& sealed,
                                      std::string_view context) {
  // The size test also keeps the subtraction below from wrapping around. 28 bytes is the least
  // possible and means an empty text; 33 bytes leave a text of 5.
  if (key.size() != kSecretKeySize || sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  AesGcmKey aes(key);
  const size_t text_size = sealed.size() - kNonceSize - kTagSize;
  Bytes tag(sealed.end() - kTagSize, sealed.end());
  auto info = ModeInfo(sealed.data(), context, tag.data());
  std::string plain(text_size, '\0');
  ULONG written = 0;
  // A failure here means the data do not match the key or the context.
  const NTSTATUS status = BCryptDecrypt(aes.Get(), const_cast<PUCHAR>(sealed.data() + kNonceSize),
                                        static_cast<ULONG>(text_size), &info, nullptr, 0,
                                        reinterpret_cast<PUCHAR>(plain.data()),
                                        static_cast<ULONG>(text_size), &written, 0);
  if (!BCRYPT_SUCCESS(status) || written != text_size) return std::nullopt;
  return plain;
}

std::string SecretKeyLocation() {
  return std::string("HKEY_LOCAL_MACHINE\\") + kKeyPath + " (" + kKeyValue + ")";
}

std::optional<Bytes> LoadSecretKey() {
  if (auto key = ReadKey(RegistryRoot::LocalMachine)) return key;
  return ReadKey(RegistryRoot::CurrentUser);
}

Bytes LoadOrCreateSecretKey() {
  if (auto key = LoadSecretKey()) return *key;
  KeyMakingLock lock;
  // Another process may have made it while we waited.
  if (auto key = LoadSecretKey()) return *key;
  // Text that is present but did not load is a damaged key. It is not replaced, because nothing
  // sealed under the old key would open with a new one.
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    if (RegistryReadString(root, kKeyPath, kKeyValue)) {
      KeyMakingLock::Fail("is damaged; copy it again from the workstation that made it");
    }
  }
  const std::string text = Base64Encode(RandomBytes(kSecretKeySize));
  for (RegistryRoot root : {RegistryRoot::LocalMachine, RegistryRoot::CurrentUser}) {
    // Without the right to write for the whole machine, the same key text goes to the user's own
    // registry instead.
    if (!RegistryWriteString(root, kKeyPath, kKeyValue, text)) continue;
    if (root == RegistryRoot::LocalMachine) MakeMachineKeyPrivate();
    // Read only after the permissions were narrowed, so this also shows that the account can still
    // get at its key.
    if (auto key = ReadKey(root)) return *key;
    KeyMakingLock::Fail("could not be read back after it was written");
  }
  KeyMakingLock::Fail("could not be written to the registry");
}

}  // namespace kl
