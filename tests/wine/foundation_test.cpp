// The Windows secrets backend: AES-256-GCM through CNG and the workstation key in the registry.
#include <gtest/gtest.h>

#include "foundation/plugin_logger.h"
#include "foundation/settings.h"
#include "platform/registry.h"
#include "platform/secret_box.h"

namespace kl {
namespace {

TEST(WindowsSecrets, SealedTextOpensOnlyWithItsKeyAndContext) {
  const Bytes key = RandomBytes(kSecretKeySize);
  const Bytes sealed = SealSecret(key, "Tr0ub4dor&3", "ctx");
  EXPECT_EQ(OpenSecret(key, sealed, "ctx"), "Tr0ub4dor&3");
  EXPECT_FALSE(OpenSecret(key, sealed, "other").has_value());
  EXPECT_FALSE(OpenSecret(RandomBytes(kSecretKeySize), sealed, "ctx").has_value());
  Bytes tampered = sealed;
  tampered[14] ^= 1;
  EXPECT_FALSE(OpenSecret(key, tampered, "ctx").has_value());
  EXPECT_NE(SealSecret(key, "same", "ctx"), SealSecret(key, "same", "ctx"));  // fresh nonces
}

TEST(WindowsSecrets, TheWorkstationKeyIsMadeOnceInTheMachineRegistry) {
  RegistryDeleteTree(RegistryRoot::LocalMachine, "Software\\KeltoLoyaltyPlugin");
  EXPECT_FALSE(LoadSecretKey().has_value());
  const auto key = LoadOrCreateSecretKey();
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->size(), kSecretKeySize);
  EXPECT_TRUE(
      RegistryReadString(RegistryRoot::LocalMachine, "Software\\KeltoLoyaltyPlugin", "SettingsKey")
          .has_value());
  EXPECT_EQ(LoadOrCreateSecretKey(), key);
}

TEST(WindowsSecrets, StoredPasswordsRoundTripAndAForeignKeyLoadsEmpty) {
  KeltoLoyaltyLog = new TKeltoLoyaltyPluginLogger("SecretsTest", "");
  TKeltoLoyaltySettings saved;
  saved.SetPassword("store-secret");
  const std::string stored = saved.StoredPassword();
  EXPECT_EQ(stored.rfind(kEncryptedPasswordPrefix, 0), 0u);
  EXPECT_EQ(stored.find("store-secret"), std::string::npos);

  TKeltoLoyaltySettings loaded;
  loaded.SetStoredPassword(stored);
  EXPECT_EQ(loaded.Password(), "store-secret");
  loaded.SetStoredPassword("clear-from-before");
  EXPECT_EQ(loaded.Password(), "clear-from-before");

  RegistryDeleteTree(RegistryRoot::LocalMachine, "Software\\KeltoLoyaltyPlugin");
  LoadOrCreateSecretKey();  // a different workstation key
  loaded.SetStoredPassword(stored);
  EXPECT_EQ(loaded.Password(), "");
  EXPECT_NE(KeltoLoyaltyLog->LastLogLine().find("cannot be read on this workstation"),
            std::string::npos);
  delete KeltoLoyaltyLog;
  KeltoLoyaltyLog = nullptr;
}

}  // namespace
}  // namespace kl

// One host lookup through a real COM adapter: SQL out, rows back, both as the host passes them.
#include "foundation/plugin_utils.h"
#include "platform/host_adapter.h"
#include "support/test_adapter.h"

namespace kl {
namespace {

TEST(WindowsLookups, DiscountReasonIsReadThroughTheAdapter) {
  KeltoLoyaltyLog = new TKeltoLoyaltyPluginLogger("LookupsSmokeTest", "");
  auto* adapter = new test::TestAdapter();
  Variant row = Variant::FromArray(MakeVariantArray({Variant("101")}), VT_VARIANT);
  adapter->sql_rows = Variant::FromArray(MakeVariantArray({row}), VT_VARIANT);
  auto host = MakeDispatchHostAdapter(adapter);
  EXPECT_EQ(TKeltoPluginUtils::LookupDiscReasonID(host.get(), 1, "Kelto's Loyalty"), "101");
  ASSERT_EQ(adapter->Calls().back().name, "ExecSQL");
  EXPECT_EQ(adapter->Calls().back().args.front(),
            "SELECT disc_reason_id FROM DISC_REASON_V WHERE active = 1 AND sbs_no = 1 AND "
            "local_disc_reason_name = 'Kelto''s Loyalty'");
  host.reset();
  adapter->Release();
  delete KeltoLoyaltyLog;
  KeltoLoyaltyLog = nullptr;
}

}  // namespace
}  // namespace kl
