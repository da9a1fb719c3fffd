// Settings saved to and loaded from host-sim's plug-in data store through TKeltoDataStore.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/api_settings.h"
#include "foundation/kelto_data_store.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "foundation/settings.h"
#include "host_sim/test_host.h"
#include "platform/exception.h"
#include "platform/secret_box.h"

namespace kl {
namespace {

// Reads the log file again from its start on each call. main makes one logger for the whole run,
// so the text can include lines from earlier tests as well as from the running one.
std::string LogText() {
  std::ifstream in(KeltoLoyaltyLog->Filename(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// googletest builds the fixture anew for each test, so a test never works on another's TestHost
// object.
class SettingsStoreTest : public ::testing::Test {
 protected:
  // Each call asks the host for a new client and builds a new TKeltoDataStore. A test that saves
  // through one and loads through another therefore gets its values from the host's records, not
  // from an object in memory. An empty store_code selects the store of the global settings.
  std::unique_ptr<TKeltoDataStore> Store(const std::string& store_code) {
    return std::make_unique<TKeltoDataStore>(host_.Client(nullptr), store_code);
  }
  // The record as the host keeps it, read with the module's own queries.
  std::string Stored(TKeltoDataStore& store, const std::string& section, const std::string& name) {
    // A name without a record is expected to read as empty text, so this alone cannot tell a
    // missing record from an empty one. The round-trip test checks the record count too for that
    // reason.
    return store.DataStore().FindRecord(store.DatasetSID(), section, name);
  }

  hostsim::test::TestHost host_;
};

// A settings object has two sets of starting values: those of a new object and those a load puts
// in where no record exists. AutoLinkCustomers shows the difference, as it is false in the new
// object and true after loading store 002, for which nothing was saved.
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
  // A store saved before the setting was there keeps its loyalty activity through outages.
  EXPECT_TRUE(settings.KeepActivityWhileUnreachable);
  EXPECT_EQ(settings.Username, "");
  EXPECT_EQ(settings.Password(), "");
}

// The values differ from the load defaults wherever the defaults test names one: length 12 against
// 13, "Address 3" against "Address 5", false against true for AutoLinkCustomers. A property that
// was not saved would come back as its default and fail here. The quote in O'Neil must survive the
// queries that carry it.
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
  saved.KeepActivityWhileUnreachable = false;
  auto store = Store("001");
  // The records are counted after both saves, so a second save that inserted instead of updating
  // would raise the count above 21.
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
  EXPECT_FALSE(loaded.KeepActivityWhileUnreachable);

  // One record per stored property, under the stored names only.
  EXPECT_EQ(store->DataStore().GetAllRecordSIDs(store->DatasetSID()).size(), 21u);
  // Booleans are stored as the words True and False, the same text that PersistenceText expects
  // from GetValue.
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "KeepActivityWhileUnreachable"), "False");
  // The stored name is separate from the C++ member name: RProCustStateFieldName is kept as
  // RProCustStField. Renaming the member is harmless, but changing the stored name would leave the
  // values already saved under the old one unread.
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "RProCustStField"), "Address 3");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "RProCustStateFieldName"), "");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "RProCustFoneField"), "Phone 2");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "RProUPCCutLeadZeros"), "True");
  // Password and DebugLogging are reached through methods and get no record under those names. The
  // password is stored as EncryptedPassword, and debug logging follows from its start date.
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "Password"), "");
  EXPECT_EQ(Stored(*store, "KeltoLoyaltyAccount", "DebugLogging"), "");
}

// Store codes are told apart as text, so "001" and "1" are two stores although both read as the
// number one. Treating them as numbers would let the second save overwrite the first.
TEST_F(SettingsStoreTest, StoresKeepTheirOwnVendorsAndTheGlobalSettingsTheirs) {
  TKeltoLoyaltySettings one, two;
  one.Username = "store-one";
  two.Username = "store-two";
  Store("001")->Save(one);
  Store("1")->Save(two);
  TKeltoLoyaltyGlobalSettings global;
  global.DefaultStoreCode = "001";
  // With an empty code the vendor is plain KeltoLoyalty, while a store's vendor carries its code,
  // as in KeltoLoyalty-001.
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

// Deleting must take away the vendor itself as well as the values, and a store opened afterwards
// must load an empty Username instead of "gone".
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
  // The description is a function-local static, built at the first call and shared by later ones.
  // The std::nullopt stands where a persisted class gives its section name.
  static const TClassDescription<TUnsectioned>& Description() {
    static const TClassDescription<TUnsectioned> d{
        "TUnsectioned",
        std::nullopt,
        {Field("Name", &TUnsectioned::Name, PersistDefaultPropertyValue{"x"})}};
    return d;
  }
};

// "changed" is neither the member's initial value nor its persist default "x". A load that ignored
// the missing section and fell back on the default would therefore be noticed.
TEST_F(SettingsStoreTest, AClassWithoutSectionIsNeitherSavedNorLoaded) {
  auto store = Store("001");
  // The count is compared with the one taken before the save, so the test does not depend on the
  // dataset starting out empty.
  const size_t before = store->DataStore().GetAllRecordSIDs(store->DatasetSID()).size();
  TUnsectioned object;
  object.Name = "changed";
  store->Save(object);
  store->Load(object);
  EXPECT_EQ(object.Name, "changed");
  EXPECT_EQ(store->DataStore().GetAllRecordSIDs(store->DatasetSID()).size(), before);
}

// GetValue turns a typed value into text and SetValue turns text back into a value. The first
// table checks both directions, the second checks how SetValue treats text in other forms.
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
    // SetValue takes the type to read from the alternative the variant already holds, so the
    // target must start as an empty value of the right kind. The cast from index() needs
    // TValueKind to list its kinds in the same order as the alternatives of TPropertyValue.
    TPropertyValue back = EmptyValueOf(TValueKind(c.value.index()));
    TKeltoDataStore::SetValue(c.text, back);
    EXPECT_EQ(back, c.value) << c.text;
  }
  struct Load {
    TPropertyValue kind;
    std::string text;
    TPropertyValue expected;
  };
  // The kind also serves as the old value, which shows that text that cannot be read replaces it
  // instead of leaving it: "12a" turns 5 into 0, not into 12, and "yes" turns true into false.
  // 99999999999 is above the 32-bit limit of 2147483647 and gives 0 even for an int64_t.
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
  // The Username saved here is the one that the test of a failed save expects to find unchanged.
  void SaveWithPassword(const std::string& password) {
    TKeltoLoyaltySettings settings;
    settings.Username = "store1";
    settings.SetPassword(password);
    Store("001")->Save(settings);
  }
  // Returns the record's raw text, without the decryption that Load does.
  std::string StoredPassword() {
    auto store = Store("001");
    return Stored(*store, "KeltoLoyaltyAccount", "EncryptedPassword");
  }
  // Loads into a new settings object through a new store, so the result depends only on the stored
  // record and on the key file in place at that moment.
  std::string LoadedPassword() {
    TKeltoLoyaltySettings settings;
    Store("001")->Load(settings);
    return settings.Password();
  }
};

TEST_F(PasswordAtRestTest, TheStoredValueIsNotThePassword) {
  SaveWithPassword("Tr0ub4dor&3");
  const std::string stored = StoredPassword();
  // rfind with position 0 can match only at the very start, so this asks whether the stored text
  // begins with the prefix.
  EXPECT_EQ(stored.rfind(kEncryptedPasswordPrefix, 0), 0u);
  EXPECT_EQ(stored.find("Tr0ub4dor"), std::string::npos);
  EXPECT_EQ(LoadedPassword(), "Tr0ub4dor&3");
  EXPECT_EQ(LogText().find("Tr0ub4dor"), std::string::npos);
}

TEST_F(PasswordAtRestTest, AClearTextPasswordFromBeforeLoadsAndIsEncryptedAtTheNextSave) {
  auto store = Store("001");
  // Writes the record directly, since Save would encrypt the value. Without the prefix it is taken
  // as clear text when loaded.
  store->DataStore().InsertOrUpdateRecord(store->DatasetSID(), "KeltoLoyaltyAccount",
                                          "EncryptedPassword", "legacy-pass");
  TKeltoLoyaltySettings settings;
  store->Load(settings);
  EXPECT_EQ(settings.Password(), "legacy-pass");
  store->Save(settings);
  EXPECT_EQ(StoredPassword().rfind(kEncryptedPasswordPrefix, 0), 0u);
  EXPECT_EQ(LoadedPassword(), "legacy-pass");
}

// The key file is moved away and not deleted, because the end of the test needs the first key
// again to show that the record itself was still good.
TEST_F(PasswordAtRestTest, AnotherWorkstationsKeyLoadsAnEmptyPasswordAndSaysSo) {
  SaveWithPassword("other-station");
  const std::string key_file = std::getenv("KL_SECRET_KEY_FILE");
  std::filesystem::rename(key_file, key_file + ".away");
  // With the old file moved away there is no key at the path, so this call makes a new one there.
  LoadOrCreateSecretKey();  // this workstation's own, different key
  EXPECT_EQ(LoadedPassword(), "");
  EXPECT_NE(LogText().find("cannot be read on this workstation"), std::string::npos);
  EXPECT_EQ(LogText().find("other-station"), std::string::npos);
  // On POSIX systems rename replaces an existing target, so the first key takes the place of the
  // second one.
  std::filesystem::rename(key_file + ".away", key_file);
  EXPECT_EQ(LoadedPassword(), "other-station");
}

// A workstation that cannot read the stored password (another workstation's key, or no key at
// all) must not erase it for the whole store when it saves.
TEST_F(PasswordAtRestTest, AWorkstationThatCannotReadThePasswordSavesItBackAsStored) {
  const std::string key_file = std::getenv("KL_SECRET_KEY_FILE");
  // The two rounds differ only in what is at the key path while the password is unreadable: a
  // different key or no file.
  for (bool own_key : {true, false}) {
    SCOPED_TRACE(own_key ? "a key of its own" : "no key");
    SaveWithPassword("store-secret");
    const std::string stored = StoredPassword();
    std::filesystem::rename(key_file, key_file + ".away");
    if (own_key) LoadOrCreateSecretKey();

    TKeltoLoyaltySettings settings;
    Store("001")->Load(settings);
    EXPECT_EQ(settings.Password(), "");
    // An empty Password() alone could also mean that no password was ever set. This flag tells the
    // two apart, so that Save can keep the stored text instead of writing an empty one.
    EXPECT_TRUE(settings.PasswordUnreadable());
    settings.PointsEnabled = true;
    settings.SetPassword("");  // an empty password box changes nothing
    Store("001")->Save(settings);
    EXPECT_EQ(StoredPassword(), stored);
    // In the second round the path must still be empty: writing the stored text back needs no
    // encryption and so no key.
    EXPECT_EQ(std::filesystem::exists(key_file), own_key);  // no key is made just to save
    // AssignFrom has to carry the unreadable stored text along with the visible properties, or
    // saving the copy would erase the password.
    TKeltoLoyaltySettings copy;
    copy.AssignFrom(settings);
    Store("001")->Save(copy);
    EXPECT_EQ(StoredPassword(), stored);

    // The password entered again on this workstation replaces it, under this workstation's key.
    settings.SetPassword("entered-here");
    // Setting a password that is not empty ends the unreadable state, so the next save encrypts
    // the new text. In the round without a key, that save is also what makes one.
    EXPECT_FALSE(settings.PasswordUnreadable());
    Store("001")->Save(settings);
    EXPECT_EQ(LoadedPassword(), "entered-here");

    // The key made during this round is removed and the first one put back, so the next round and
    // later tests start from the same key.
    std::filesystem::remove(key_file);
    std::filesystem::rename(key_file + ".away", key_file);
  }
}

// A save has to protect the password before it writes the first record. StoreEnabled and Username
// need no key, so they would already be changed in the store if the failure came halfway through.
TEST_F(PasswordAtRestTest, APasswordThatCannotBeProtectedLeavesTheStoredSettingsAsTheyWere) {
  SaveWithPassword("old-secret");
  const std::string stored = StoredPassword();
  const std::string key_file = std::getenv("KL_SECRET_KEY_FILE");
  std::filesystem::rename(key_file, key_file + ".away");
  // /dev/null is a device and not a folder, so nothing can be created below it, whatever rights
  // the test runs with.
  setenv("KL_SECRET_KEY_FILE", "/dev/null/KeltoLoyalty/settings.key", 1);  // cannot be made
  TKeltoLoyaltySettings changed;
  changed.StoreEnabled = true;
  changed.Username = "store1-renamed";
  changed.SetPassword("new-secret");
  // A try block is used instead of EXPECT_THROW because the message matters too: it must say that
  // the settings were not saved and name the key file concerned.
  try {
    Store("001")->Save(changed);
    ADD_FAILURE() << "saved without a settings key";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("cannot be protected, so the settings were not saved"),
              std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("/dev/null/KeltoLoyalty/settings.key"), std::string::npos)
        << e.what();
  }
  // The path and the key must both be back before the load below, which has to decrypt the old
  // password.
  setenv("KL_SECRET_KEY_FILE", key_file.c_str(), 1);
  std::filesystem::rename(key_file + ".away", key_file);
  TKeltoLoyaltySettings loaded;
  Store("001")->Load(loaded);
  EXPECT_FALSE(loaded.StoreEnabled);
  EXPECT_EQ(loaded.Username, "store1");
  EXPECT_EQ(StoredPassword(), stored);
  EXPECT_EQ(loaded.Password(), "old-secret");
}

// The two calls report a bad key differently: SealSecret throws, while OpenSecret returns an empty
// optional. Callers that open a secret must therefore test the result.
TEST(SecretBox, AKeyOfTheWrongSizeSealsNothing) {
  EXPECT_THROW(SealSecret(Bytes(5, 1), "secret", "ctx"), Exception);
  EXPECT_FALSE(OpenSecret(Bytes(5, 1), Bytes(40, 0), "ctx").has_value());
}

// Processes saving at the same moment on a workstation without a key: each one must end with
// the one key that is stored, or some of them would encrypt with a key nobody keeps.
TEST(SecretBox, ProcessesMakingTheKeyAtOnceAllUseTheStoredOne) {
  // Copied into a string at once, since the setenv calls below may invalidate the pointer that
  // getenv returned.
  const std::string saved_key_file = std::getenv("KL_SECRET_KEY_FILE");
  // The test does not create this folder, so in the first round the processes must also cope with
  // making it at the same time.
  const auto dir = std::filesystem::path(saved_key_file).parent_path() / "race";
  constexpr int kProcesses = 6;
  // Each round uses a new file name, so it starts without a key and the processes compete again.
  for (int round = 0; round < 8; ++round) {
    const std::string key_file = (dir / ("settings-" + std::to_string(round) + ".key")).string();
    setenv("KL_SECRET_KEY_FILE", key_file.c_str(), 1);
    // A starting gate: each child blocks reading this pipe until its last write end is closed,
    // which lets all six go at nearly the same moment.
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < kProcesses; ++i) {
      int out[2];
      ASSERT_EQ(pipe(out), 0);
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        // The child's inherited copy of the write end must be closed as well, or its own read
        // would never reach the end of the pipe.
        close(gate[1]);
        char c;
        (void)!read(gate[0], &c, 1);  // released when the parent closes the gate
        try {
          const Bytes key = LoadOrCreateSecretKey();
          // _exit leaves the child at once, without running the parent's exit handlers or going on
          // into googletest. Status 0 means the whole key was written, 2 that it was not, and 1
          // that making the key threw.
          _exit(write(out[1], key.data(), key.size()) == static_cast<ssize_t>(key.size()) ? 0 : 2);
        } catch (...) {
          _exit(1);
        }
      }
      // With the parent's write end closed, the read below returns at the end of the pipe if a
      // child dies without writing, instead of blocking for good.
      close(out[1]);
      children.emplace_back(pid, out[0]);
    }
    close(gate[0]);
    // Closing the last write end releases the children. It comes after the fork loop so that none
    // of them gets a head start.
    close(gate[1]);
    for (auto& [pid, out] : children) {
      Bytes key(kSecretKeySize);
      const ssize_t n = read(out, key.data(), key.size());
      close(out);
      int status = 0;
      waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
      EXPECT_EQ(n, static_cast<ssize_t>(kSecretKeySize)) << "round " << round;
      // Other children may still be running at this point, so the stored key must not change once
      // any process has been given it.
      EXPECT_EQ(key, LoadSecretKey()) << "round " << round;
    }
  }
  setenv("KL_SECRET_KEY_FILE", saved_key_file.c_str(), 1);
  std::filesystem::remove_all(dir);
}

// ---- The loyalty service's address -----------------------------------------------------------

TEST(ServiceAddressOverride, OnlyHttpsOrHttpToThisComputerMayReplaceTheService) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://loyalty.example.com/api/json", true},
      {"HTTPS://loyalty.example.com/api/json", true},
      {"http://127.0.0.1:8080/api/json", true},
      {"http://127.255.0.9/api/json", true},
      {"http://localhost:8080/api/json", true},
      {"HTTP://LocalHost/api/json", true},
      {"http://[::1]:8080/api/json", true},
      {"http://10.0.0.5:8080/api/json", false},
      {"http://loyalty.example.com/api/json", false},
      {"http://128.0.0.1/api/json", false},
      {"http://127.0.0.256/api/json", false},
      {"http://127.0.0/api/json", false},
      {"http://127.0.0.1.evil.example/api/json", false},
      {"http://localhost.evil.example/api/json", false},
      {"http://127.0.0.1@evil.example/api/json", false},
      {"http://localhost\\@evil.example/api/json", false},
      {"http://[::2]/api/json", false},
      {"http://[::1/api/json", false},
      {"ftp://127.0.0.1/api/json", false},
      {"127.0.0.1:8080/api/json", false},
      {"https://", false},
      {"http://", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAcceptableServiceAddress(c.url), c.accepted) << c.url;
}

class ModuleSettingsFileTest : public ::testing::Test {
 protected:
  // The module settings stay loaded for the whole process, so removing the file is not enough.
  // Without the reload, later tests would still see this test's values.
  void TearDown() override {
    std::filesystem::remove(file_);
    ReloadModuleSettings();
  }
  // The temporary stream is destroyed at the end of its statement, which closes the file before
  // the reload reads it.
  void Write(const std::string& json) {
    std::ofstream(file_) << json;
    ReloadModuleSettings();
  }
  const std::string file_ = std::getenv("KL_MODULE_SETTINGS");
};

TEST_F(ModuleSettingsFileTest, AnAddressThatCouldExposeThePasswordIsRefusedAndSaysSo) {
  // No settings file exists yet, so this is the module's own address, the one expected again after
  // a refusal.
  const std::string service = TKeltoLoyaltySettings().APIBaseURL();
  ASSERT_EQ(service.rfind("https://", 0), 0u);
  TKeltoLoyaltySettings settings;
  settings.SetPassword("never-logged");

  Write(R"({"APIBaseURL": "http://loyalty.example.com/api/json"})");
  EXPECT_EQ(settings.APIBaseURL(), service);
  EXPECT_NE(KeltoLoyaltyLog->LastLogLine().find("The loyalty service address "
                                                "http://loyalty.example.com/api/json in " +
                                                file_ + " is refused"),
            std::string::npos)
      << KeltoLoyaltyLog->LastLogLine();

  Write(R"({"APIBaseURL": "http://127.0.0.1:8080/api/json", "ClientID": "KELTO-TEST"})");
  // The order of calls matters for the log checks: the line about the address is the last one
  // after APIBaseURL(), and the line about the client identifier follows only once ClientID() is
  // called.
  EXPECT_EQ(settings.APIBaseURL(), "http://127.0.0.1:8080/api/json");
  EXPECT_NE(KeltoLoyaltyLog->LastLogLine().find("The loyalty service address is overridden by " +
                                                file_ + ": http://127.0.0.1:8080/api/json"),
            std::string::npos)
      << KeltoLoyaltyLog->LastLogLine();
  EXPECT_EQ(settings.ClientID(), "KELTO-TEST");
  EXPECT_NE(KeltoLoyaltyLog->LastLogLine().find(
                "The loyalty service client identifier is overridden by " + file_ + ": KELTO-TEST"),
            std::string::npos)
      << KeltoLoyaltyLog->LastLogLine();
  EXPECT_EQ(LogText().find("never-logged"), std::string::npos);
}

// Any value but a positive whole number gives 30000, including 1500 written as text, the fraction
// 1.5 and 99999999999, which is beyond the 32-bit range. An unusable value is replaced by the
// default and not cut to the nearest limit.
TEST_F(ModuleSettingsFileTest, TheRequestTimeOutIsAPositiveWholeNumberOfMillisecondsOrTheDefault) {
  struct Case {
    const char* json;
    long long want_ms;
  } const cases[] = {
      {R"({"RequestTimeoutMs": 1500})", 1500},
      {R"({"RequestTimeoutMs": 0})", 30000},
      {R"({"RequestTimeoutMs": -5})", 30000},
      {R"({"RequestTimeoutMs": "1500"})", 30000},
      {R"({"RequestTimeoutMs": 1.5})", 30000},
      {R"({"RequestTimeoutMs": 99999999999})", 30000},
      {R"({})", 30000},
  };
  for (const Case& c : cases) {
    Write(c.json);
    EXPECT_EQ(APISettingsFrom(TKeltoLoyaltySettings()).Timeout.count(), c.want_ms) << c.json;
  }
}

// ---- Connection of the plug-in database account
// --------------------------------------------------

TEST_F(SettingsStoreTest, TheDatabaseAccountComesFromTheModuleSettings) {
  const std::string file = std::getenv("KL_MODULE_SETTINGS");
  std::ofstream(file) << R"({"PluginDatabasePassword": "wrong!"})";
  ReloadModuleSettings();
  // A refused connection still returns an object. The outcome is in LastErrorCode, which is 0 only
  // after a successful connection, so callers have to check it.
  auto refused = TPluginDataStore::CreateAndConnect(host_.Client(nullptr));
  EXPECT_NE(refused->LastErrorCode, 0);
  // Removing the file and reloading brings back the default account, which the second connection
  // uses and later tests need.
  std::filesystem::remove(file);
  ReloadModuleSettings();
  auto connected = TPluginDataStore::CreateAndConnect(host_.Client(nullptr));
  EXPECT_EQ(connected->LastErrorCode, 0);
}

// ---- Debug logging switches itself off
// -----------------------------------------------------------

TEST(DebugLogging, StaysOnForSevenWholeDays) {
  // TDateTime counts in days, so 10.0 / 24 adds ten hours. From 1 March 14:00 to 9 March 10:00
  // seven whole days have passed and logging is still on. One day later it is eight and logging is
  // off.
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
    // The time is passed in, so these cases do not depend on the clock of the computer running the
    // tests.
    EXPECT_EQ(settings.DebugLoggingAt(c.now), c.on) << c.started;
  }
  TKeltoLoyaltySettings settings;
  settings.DebugStartedDateStr = "2024-03-01-00-00";
  EXPECT_EQ(settings.DebugStartedDate(), *TryEncodeDateTime(2024, 3, 1, 0, 0));
  // Switching on must replace the start date of 2024 with a current one, or DebugLogging() would
  // find it long expired. Switching off stores the 1899 date that stands for never.
  settings.SetDebugLogging(true);
  EXPECT_TRUE(settings.DebugLogging());
  settings.SetDebugLogging(false);
  EXPECT_EQ(settings.DebugStartedDateStr, "1899-12-31-00-00");
  EXPECT_FALSE(settings.DebugLogging());
}

// Two settings are the same connection if the user names match without regard to case and the
// passwords match exactly.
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
  // In memory EncryptedPassword() gives the clear text. The encryption tested above concerns the
  // stored record.
  EXPECT_EQ(b.EncryptedPassword(), "Secret");
}

}  // namespace
}  // namespace kl
