// Settings saved to and loaded from host-sim's plug-in data store through TKeltoDataStore.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/kelto_data_store.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "foundation/settings.h"
#include "host_sim/test_host.h"
#include "platform/secret_box.h"

namespace kl {
namespace {

std::string LogText() {
  std::ifstream in(KeltoLoyaltyLog->Filename(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<TKeltoDataStore> Store(const std::string& store_code) {
    return std::make_unique<TKeltoDataStore>(host_.Client(nullptr), store_code);
  }
  // The record as the host keeps it, read with the module's own queries.
  std::string Stored(TKeltoDataStore& store, const std::string& section, const std::string& name) {
    return store.DataStore().FindRecord(store.DatasetSID(), section, name);
  }

  hostsim::test::TestHost host_;
};

TEST_F(SettingsStoreTest, ANeverSavedStoreLoadsTheLoadDefaults) {
  TKeltoLoyaltySettings settings;
  EXPECT_FALSE(settings.AutoLinkCustomers);  // Clear's value
  TKeltoDataStore::QuickLoad(settings, host_.Client(nullptr), "002");
  EXPECT_FALSE(settings.StoreEnabled);
  EXPECT_TRUE(settings.AutoLinkCustomers);
  EXPECT_TRUE(settings.AutoReceiptMenu);
  EXPECT_EQ(settings.RProItemUPCLength, 13);
  EXPECT_TRUE(settings.RProItemUPCPrependZeros);
  EXPECT_FALSE(settings.RProItemUPCCutLeadingZero);
  EXPECT_EQ(settings.RProCustCityFieldName, "Address 4");
  EXPECT_EQ(settings.RProCustStateFieldName, "Address 5");
  EXPECT_EQ(settings.Username, "");
  EXPECT_EQ(settings.Password(), "");
}

TEST_F(SettingsStoreTest, SettingsRoundTripUnderTheirStoredNames) {
  TKeltoLoyaltySettings saved;
  saved.StoreEnabled = true;
  saved.Username = "O'Neil";
  saved.SetPassword("s3cret pass");
  saved.AutoLinkCustomers = false;
  saved.RProCustStateFieldName = "Address 3";
  saved.RProCustPhoneFieldName = "Phone 2";
  saved.RProItemUPCLength = 12;
  saved.RProItemUPCCutLeadingZero = true;
  saved.PointsEnabled = true;
  saved.PointsItemSID = "1234567890";
  auto store = Store("001");
  store->Save(saved);
  store->Save(saved);  // saving again updates in place

  TKeltoLoyaltySettings loaded;
  Store("001")->Load(loaded);
  EXPECT_TRUE(loaded.StoreEnabled);
  EXPECT_EQ(loaded.Username, "O'Neil");
  EXPECT_EQ(loaded.Password(), "s3cret pass");
  EXPECT_FALSE(loaded.AutoLinkCustomers);
  EXPECT_EQ(loaded.RProCustStateFieldName, "Address 3");
  EXPECT_EQ(loaded.RProCustPhoneFieldName, "Phone 2");
  EXPECT_EQ(loaded.RProItemUPCLength, 12);
  EXPECT_TRUE(loaded.RProItemUPCCutLeadingZero);
  EXPECT_TRUE(loaded.PointsEnabled);
  EXPECT_EQ(loaded.PointsItemSID, "1234567890");

  // One record per stored property, under the stored names only.
  EXPECT_EQ(store->DataStore().GetAllRecordSIDs(store->DatasetSID()).size(), 20u);
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "RProCustStField"), "Address 3");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "RProCustStateFieldName"), "");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "RProCustFoneField"), "Phone 2");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "RProUPCCutLeadZeros"), "True");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "Password"), "");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "DebugLogging"), "");
}

TEST_F(SettingsStoreTest, StoresKeepTheirOwnVendorsAndTheGlobalSettingsTheirs) {
  TKeltoLoyaltySettings one, two;
  one.Username = "store-one";
  two.Username = "store-two";
  Store("001")->Save(one);
  Store("1")->Save(two);
  TKeltoLoyaltyGlobalSettings global;
  global.DefaultStoreCode = "001";
  auto global_store = Store("");
  global_store->Save(global);

  TKeltoLoyaltySettings loaded;
  TKeltoDataStore::QuickLoad(loaded, host_.Client(nullptr), "1");
  EXPECT_EQ(loaded.Username, "store-two");
  TKeltoLoyaltyGlobalSettings global_loaded;
  TKeltoDataStore::QuickLoad(global_loaded, host_.Client(nullptr), "");
  EXPECT_EQ(global_loaded.DefaultStoreCode, "001");
  EXPECT_EQ(global_store->DataStore().FindVendor("KeltoLoyalty"), global_store->VendorSID());
  EXPECT_EQ(global_store->DataStore().FindDataset(global_store->VendorSID(), "KeltoGlobalConfig"),
            global_store->DatasetSID());
}

TEST_F(SettingsStoreTest, DeleteAllConfigsRemovesTheStoresVendor) {
  TKeltoLoyaltySettings settings;
  settings.Username = "gone";
  auto store = Store("001");
  store->Save(settings);
  store->DeleteAllConfigs();
  EXPECT_EQ(store->DataStore().FindVendor("KeltoLoyalty-001"), "");
  TKeltoLoyaltySettings loaded;
  Store("001")->Load(loaded);
  EXPECT_EQ(loaded.Username, "");
}

// A class without a section is not persisted.
struct TUnsectioned {
  std::string Name = "unchanged";
  static const TClassDescription<TUnsectioned>& Description() {
    static const TClassDescription<TUnsectioned> d{
        "TUnsectioned",
        std::nullopt,
        {Field("Name", &TUnsectioned::Name, PersistDefaultPropertyValue{"x"})}};
    return d;
  }
};

TEST_F(SettingsStoreTest, AClassWithoutSectionIsNeitherSavedNorLoaded) {
  auto store = Store("001");
  const size_t before = store->DataStore().GetAllRecordSIDs(store->DatasetSID()).size();
  TUnsectioned object;
  object.Name = "changed";
  store->Save(object);
  store->Load(object);
  EXPECT_EQ(object.Name, "changed");
  EXPECT_EQ(store->DataStore().GetAllRecordSIDs(store->DatasetSID()).size(), before);
}

TEST(PersistenceText, ValuesRoundTripThroughTheirTextForms) {
  struct Case {
    TPropertyValue value;
    std::string text;
  };
  const Case cases[] = {
      {int32_t{-42}, "-42"}, {int64_t{7}, "7"}, {true, "True"},
      {false, "False"},      {2.5, "2.5"},      {std::string("O'Neil"), "O'Neil"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TKeltoDataStore::GetValue(c.value), c.text);
    TPropertyValue back = EmptyValueOf(TValueKind(c.value.index()));
    TKeltoDataStore::SetValue(c.text, back);
    EXPECT_EQ(back, c.value) << c.text;
  }
  struct Load {
    TPropertyValue kind;
    std::string text;
    TPropertyValue expected;
  };
  const Load loads[] = {
      {false, "true", true},
      {false, "TRUE", true},
      {true, "yes", false},
      {int32_t{5}, "12a", int32_t{0}},
      {int32_t{5}, "", int32_t{0}},
      {0.0, "abc", 0.0},
      {int64_t{1}, "99999999999", int64_t{0}},
  };
  for (const Load& l : loads) {
    TPropertyValue value = l.kind;
    TKeltoDataStore::SetValue(l.text, value);
    EXPECT_EQ(value, l.expected) << l.text;
  }
}

// ---- The password at rest ----------------------------------------------------------------------

class PasswordAtRestTest : public SettingsStoreTest {
 protected:
  void SaveWithPassword(const std::string& password) {
    TKeltoLoyaltySettings settings;
    settings.Username = "store1";
    settings.SetPassword(password);
    Store("001")->Save(settings);
  }
  std::string StoredPassword() {
    auto store = Store("001");
    return Stored(*store, "KeltoLoyaltyAccount", "EncryptedPassword");
  }
  std::string LoadedPassword() {
    TKeltoLoyaltySettings settings;
    Store("001")->Load(settings);
    return settings.Password();
  }
};

TEST_F(PasswordAtRestTest, TheStoredValueIsNotThePassword) {
  SaveWithPassword("Tr0ub4dor&3");
  const std::string stored = StoredPassword();
  EXPECT_EQ(stored.rfind(kEncryptedPasswordPrefix, 0), 0u);
  EXPECT_EQ(stored.find("Tr0ub4dor"), std::string::npos);
  EXPECT_EQ(LoadedPassword(), "Tr0ub4dor&3");
  EXPECT_EQ(LogText().find("Tr0ub4dor"), std::string::npos);
}

TEST_F(PasswordAtRestTest, AClearTextPasswordFromBeforeLoadsAndIsEncryptedAtTheNextSave) {
  auto store = Store("001");
  store->DataStore().InsertOrUpdateRecord(store->DatasetSID(), "KeltoLoyaltyAccount",
                                          "EncryptedPassword", "legacy-pass");
  TKeltoLoyaltySettings settings;
  store->Load(settings);
  EXPECT_EQ(settings.Password(), "legacy-pass");
  store->Save(settings);
  EXPECT_EQ(StoredPassword().rfind(kEncryptedPasswordPrefix, 0), 0u);
  EXPECT_EQ(LoadedPassword(), "legacy-pass");
}

TEST_F(PasswordAtRestTest, AnotherWorkstationsKeyLoadsAnEmptyPasswordAndSaysSo) {
  SaveWithPassword("other-station");
  const std::string key_file = std::getenv("KL_SECRET_KEY_FILE");
  std::filesystem::rename(key_file, key_file + ".away");
  LoadOrCreateSecretKey();  // this workstation's own, different key
  EXPECT_EQ(LoadedPassword(), "");
  EXPECT_NE(LogText().find("cannot be read on this workstation"), std::string::npos);
  EXPECT_EQ(LogText().find("other-station"), std::string::npos);
  std::filesystem::rename(key_file + ".away", key_file);
  EXPECT_EQ(LoadedPassword(), "other-station");
}

// ---- Connection of the plug-in database account
// --------------------------------------------------

TEST_F(SettingsStoreTest, TheDatabaseAccountComesFromTheModuleSettings) {
  const std::string file = std::getenv("KL_MODULE_SETTINGS");
  std::ofstream(file) << R"({"PluginDatabasePassword": "wrong!"})";
  ReloadModuleSettings();
  auto refused = TPluginDataStore::CreateAndConnect(host_.Client(nullptr));
  EXPECT_NE(refused->LastErrorCode, 0);
  std::filesystem::remove(file);
  ReloadModuleSettings();
  auto connected = TPluginDataStore::CreateAndConnect(host_.Client(nullptr));
  EXPECT_EQ(connected->LastErrorCode, 0);
}

// ---- Debug logging switches itself off
// -----------------------------------------------------------

TEST(DebugLogging, StaysOnForSevenWholeDays) {
  const TDateTime day = *TryEncodeDateTime(2024, 3, 9, 0, 0);
  struct Case {
    std::string started;
    TDateTime now;
    bool on;
  };
  const Case cases[] = {
      {"2024-03-01-14-00", day + 10.0 / 24, true},       // 7 days 10 hours
      {"2024-03-01-14-00", day + 1 + 10.0 / 24, false},  // 8 days 10 hours
      {"2024-03-01-00-00", *TryEncodeDateTime(2024, 3, 1, 9, 0), true},
      {"2024-03-01", day, false},  // three parts
      {"abc", day, false},
      {"2024-13-01-10-30", day, false},  // month 13
      {"1899-12-31-00-00", day, false},  // never
      {"", day, false},
  };
  for (const Case& c : cases) {
    TKeltoLoyaltySettings settings;
    settings.DebugStartedDateStr = c.started;
    EXPECT_EQ(settings.DebugLoggingAt(c.now), c.on) << c.started;
  }
  TKeltoLoyaltySettings settings;
  settings.DebugStartedDateStr = "2024-03-01-00-00";
  EXPECT_EQ(settings.DebugStartedDate(), *TryEncodeDateTime(2024, 3, 1, 0, 0));
  settings.SetDebugLogging(true);
  EXPECT_TRUE(settings.DebugLogging());
  settings.SetDebugLogging(false);
  EXPECT_EQ(settings.DebugStartedDateStr, "1899-12-31-00-00");
  EXPECT_FALSE(settings.DebugLogging());
}

TEST(SettingsRecord, ConnectionIdentityAndCopies) {
  TKeltoLoyaltySettings a, b;
  a.Username = "Store1";
  b.Username = "STORE1";
  a.SetPassword("Secret");
  b.SetPassword("Secret");
  EXPECT_TRUE(a.IsSameConnection(b));
  b.SetPassword("secret");
  EXPECT_FALSE(a.IsSameConnection(b));
  a.OffersEnabled = true;
  b.AssignFrom(a);
  EXPECT_TRUE(b.OffersEnabled);
  EXPECT_EQ(b.EncryptedPassword(), "Secret");
}

}  // namespace
}  // namespace kl
