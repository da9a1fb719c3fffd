// Class-factory registration at load and self-registration of the module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "module/class_factory.h"
#include "module/module_runtime.h"
#include "module/registration.h"
#include "platform/exception.h"
#include "platform/guid.h"
#include "platform/registry.h"
#include "plugins/plugin_classes.h"
#include "plugins/receipt_registry.h"
#include "receipt/store_manager.h"

namespace kl {
namespace {

TEST(ClassFactories, AFailingRowIsReportedAndTheOthersAreRegistered) {
  const auto& table = PluginClassTable();
  // Reports are collected here instead of failing the test, because one is expected.
  std::vector<std::pair<std::string, std::string>> shown;
  TClassFactoryList list;
  list.RegisterAll(
      {table.begin(), table.end()},
      [](const TPluginClass& row) -> IClassFactory* {
        // The exception leaves the factory maker for a single row. RegisterAll has to catch it
        // there and go on, or the rows after it would be missing too.
        if (std::string(row.ClassName) == "TKeltoLoyaltyReceiptUpdatePlugin") {
          throw EProgrammerNotFound("out of factories");
        }
        return MakeClassFactory(row);
      },
      [&](const std::string& caption, const std::string& text) {
        shown.emplace_back(caption, text);
      });

  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, "Retail Pro 9 Plug-in intialization");
  // The report is put together from the exception's class name, the class name of the row and the
  // exception's message.
  EXPECT_EQ(shown[0].second,
            "EProgrammerNotFound exception registering the TKeltoLoyaltyReceiptUpdatePlugin "
            "class: out of factories");
  EXPECT_EQ(list.Count(), 8u);

  ComPtr<IClassFactory> factory;
  // Row 3 is the one whose factory failed, so its class is unknown to the list. Row 4, which comes
  // after it, is served, which shows that the loop did not stop at the failure.
  EXPECT_EQ(list.GetClassObject(table[3].ClassID, IidOf<IClassFactory>(),
                                reinterpret_cast<void**>(factory.Put())),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(list.GetClassObject(table[4].ClassID, IidOf<IClassFactory>(),
                                reinterpret_cast<void**>(factory.Put())),
            S_OK);
  ComPtr<IAbstractPlugin> plugin;
  ASSERT_EQ(factory->CreateInstance(nullptr, IidOf<IAbstractPlugin>(),
                                    reinterpret_cast<void**>(plugin.Put())),
            S_OK);
  ComPtr<IUnknown> aggregated;
  // A non-null first argument asks for the new object to become part of an outer one, which these
  // factories refuse. The plug-in made above serves merely as a live outer object; IUnknown is
  // requested because COM allows no other interface in such a call, so the refusal cannot be put
  // down to the interface.
  EXPECT_EQ(factory->CreateInstance(plugin.Get(), IidOf<IUnknown>(),
                                    reinterpret_cast<void**>(aggregated.Put())),
            CLASS_E_NOAGGREGATION);
}

// The store runtimes live from module load to unload: a store met before shut-down is gone
// after the next start-up, and nothing of it outlives the module (the sanitizer build checks).
TEST(ModuleRuntime, StoreManagersLiveFromStartUpToShutDown) {
  ASSERT_NE(KeltoStoreMngrList, nullptr);
  TKeltoLoyaltySettings settings;
  ASSERT_NE(KeltoStoreMngrList->AddStoreMngr("001", settings), nullptr);
  // The test shuts down a module that the test environment started, so it has to start it again
  // itself: the environment's TearDown() and any later test in this process count on a running
  // module.
  ModuleShutdown();
  EXPECT_EQ(KeltoStoreMngrList, nullptr);
  ModuleStartup([](const std::string& caption, const std::string& text) {
    ADD_FAILURE() << caption << ": " << text;
  });
  ASSERT_NE(KeltoStoreMngrList, nullptr);
  // The pointer being set again is not enough; not finding "001" shows that the list is a new one
  // and did not carry its stores over.
  EXPECT_EQ(KeltoStoreMngrList->GetByStore("001"), nullptr);
}

// Run under the sanitizer build, this also shows that nothing of the open receipts leaks.
TEST(ModuleRuntime, ShutDownDestroysTheReceiptsStillOpen) {
  ASSERT_NE(ReceiptAndCommMngrList, nullptr);
  TReceiptAndCommMngr* entry = ReceiptAndCommMngrList->CreateOrGetReceiptMngrAndComm(9001);
  ReceiptAndCommMngrList->CreateOrGetReceiptMngrAndComm(9002);
  // One receipt is initialised and the other merely created, so shut-down meets both states. The
  // list owns the entries: this pointer must not be used after ModuleShutdown().
  entry->ReceiptMngr()->InitReceipt("001", "9001", TKeltoLoyaltySettings());
  ModuleShutdown();
  EXPECT_EQ(ReceiptAndCommMngrList, nullptr);
  ModuleStartup([](const std::string& caption, const std::string& text) {
    ADD_FAILURE() << caption << ": " << text;
  });
  ASSERT_NE(ReceiptAndCommMngrList, nullptr);
  // The two receipts were never closed, and the new list still starts empty.
  EXPECT_EQ(ReceiptAndCommMngrList->Count(), 0);
}

// Sends the registry calls of these tests to a JSON file named after the process id, so that test
// processes running side by side do not see each other's keys. The file is removed before the
// first use as well, since an aborted run may have left one under the same id.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = std::filesystem::temp_directory_path() /
            ("kl_registry_" + std::to_string(::getpid()) + ".json");
    std::filesystem::remove(file_);
    setenv("KL_REGISTRY_FILE", file_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("KL_REGISTRY_FILE");
    std::filesystem::remove(file_);
  }
  std::filesystem::path file_;
};

TEST_F(RegistrationTest, WritesTheStandardClassEntryForEveryClassAndRemovesIt) {
  // The second argument selects the install: false writes for the whole machine, true for the
  // current user. UnregisterServer() has to get the same value to find the keys again.
  ASSERT_EQ(RegisterServer("/opt/host/KeltoLoyalty.so", false), S_OK);
  const std::string discover =
      "Software\\Classes\\CLSID\\" + GuidToString(PluginClassTable()[0].ClassID);
  const auto root = RegistryRoot::LocalMachine;
  EXPECT_EQ(RegistryReadString(root, discover, ""), "plugin discoverer");
  EXPECT_EQ(RegistryReadString(root, discover + "\\InprocServer32", ""),
            "/opt/host/KeltoLoyalty.so");
  EXPECT_EQ(RegistryReadString(root, discover + "\\InprocServer32", "ThreadingModel"), "Apartment");
  // The ProgID is the library's name, a dot and the row's CoclassName; the check after the removal
  // builds the same name for each row.
  EXPECT_EQ(RegistryReadString(root, discover + "\\ProgID", ""),
            "KeltoLoyalty.KeltoLoyaltyDiscover");
  EXPECT_EQ(RegistryReadString(root, discover + "\\Version", ""), "1.8");
  EXPECT_EQ(RegistryReadString(root, discover + "\\TypeLib", ""),
            "{03EB2F57-1F86-4497-9D02-4980FA5EA7E0}");
  // The details are compared for the first class alone; for the others the existence of the server
  // key shows that the whole table was written.
  for (const TPluginClass& row : PluginClassTable()) {
    EXPECT_TRUE(RegistryKeyExists(
        root, "Software\\Classes\\CLSID\\" + GuidToString(row.ClassID) + "\\InprocServer32"));
  }
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, discover));

  ASSERT_EQ(UnregisterServer(false), S_OK);
  // Each class leaves two keys, one under its class id and one under its ProgID, and both have to
  // go. The shared CLSID key above them has to stay, even though the classes written here were all
  // the module's own.
  for (const TPluginClass& row : PluginClassTable()) {
    EXPECT_FALSE(RegistryKeyExists(root, "Software\\Classes\\CLSID\\" + GuidToString(row.ClassID)));
    EXPECT_FALSE(
        RegistryKeyExists(root, std::string("Software\\Classes\\KeltoLoyalty.") + row.CoclassName));
  }
  // Unrelated classes survive.
  EXPECT_TRUE(RegistryKeyExists(root, "Software\\Classes\\CLSID"));
}

TEST_F(RegistrationTest, PerUserInstallWritesBelowTheCurrentUser) {
  ASSERT_EQ(RegisterServer("/opt/host/KeltoLoyalty.so", true), S_OK);
  const std::string key = "Software\\Classes\\KeltoLoyalty.KeltoLoyaltyReceiptBtn\\CLSID";
  // The ProgID key leads back to the class id, here that of row 7. Looking for the same key under
  // the machine root shows that a per-user install writes to one root and not to both.
  EXPECT_EQ(RegistryReadString(RegistryRoot::CurrentUser, key, ""),
            GuidToString(PluginClassTable()[7].ClassID));
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::LocalMachine, key));
  ASSERT_EQ(UnregisterServer(true), S_OK);
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, key));
}

// The host's registration of its interfaces is the host's: another vendor's plug-in and the host
// itself rely on it after the module is gone.
TEST_F(RegistrationTest, LeavesTheHostInterfaceKeysAsTheHostRegisteredThem) {
  const auto root = RegistryRoot::LocalMachine;
  const std::string discover_itf =
      "Software\\Classes\\Interface\\{3BE47FB7-DCC2-4D0A-81CA-A3A6DFEF279A}\\TypeLib";
  const std::string host_library = GuidToString(kPluginsTypeLib.libid);
  // The key is written before the module registers, as it would be with a host installed first. It
  // is read after registering and again after unregistering, because either step could overwrite
  // or delete it.
  ASSERT_TRUE(RegistryWriteString(root, discover_itf, "", host_library));
  ASSERT_EQ(RegisterServer("/opt/host/KeltoLoyalty.so", false), S_OK);
  EXPECT_EQ(RegistryReadString(root, discover_itf, ""), host_library);
  ASSERT_EQ(UnregisterServer(false), S_OK);
  EXPECT_EQ(RegistryReadString(root, discover_itf, ""), host_library);

  for (const std::string& key : RegistrationRoots()) {
    // A search from position 0 finds the word just at the start of the key, so npos means the key
    // is not below Interface. This covers the whole list of roots, where the checks above follow a
    // single interface.
    EXPECT_EQ(key.rfind("Interface", 0), std::string::npos) << key;
  }
}

TEST(TypeLibRegistration, WritesOnlyTheLibraryKeyOfItsVersion) {
  // The 1 and 8 after the library id are the version, and they become the "1.8" at the end of the
  // key.
  const TTypeLibDescription lib{{LIBID_KeltoLoyalty, 1, 8}, "Kelto", "win32", 0};
  const std::string key = "TypeLib\\{03EB2F57-1F86-4497-9D02-4980FA5EA7E0}\\1.8";
  const std::vector<TRegistryValue> values =
      TypeLibRegistrationValues(lib, "C:\\RP\\Plugins\\KeltoLoyalty.dll");
  // The exact count matters as much as the contents: a fifth value would mean that something
  // beyond the library's own key is written. It is an ASSERT because the lines below index up to
  // 3.
  ASSERT_EQ(values.size(), 4u);
  EXPECT_EQ(values[0].key, key);
  EXPECT_EQ(values[0].value, "Kelto");
  EXPECT_EQ(values[1].key, key + "\\FLAGS");
  EXPECT_EQ(values[1].value, "0");
  EXPECT_EQ(values[2].key, key + "\\0\\win32");
  EXPECT_EQ(values[2].value, "C:\\RP\\Plugins\\KeltoLoyalty.dll");
  EXPECT_EQ(values[3].key, key + "\\HELPDIR");
  // The help folder is derived from the module's path by dropping the file name and keeping the
  // trailing backslash.
  EXPECT_EQ(values[3].value, "C:\\RP\\Plugins\\");
}

TEST(DllInstall, OnlyTheWordUserMeansPerUser) {
  struct Case {
    const char* command_line;
    bool per_user;
  };
  // The word is compared whole and without regard to case: "USER" counts, "users" does not.
  // Anything else, an empty command line included, means an install for the whole machine.
  for (const Case& c : {Case{"user", true}, Case{"USER", true}, Case{"", false},
                        Case{"users", false}, Case{"machine", false}}) {
    EXPECT_EQ(IsPerUserInstall(c.command_line), c.per_user) << c.command_line;
  }
}

}  // namespace
}  // namespace kl
