// Loads the built module as a host does: through its exports only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/guid.h"
#include "platform/path.h"
#include "platform/variant.h"
#include "plugins/plugin_interfaces.h"
#include "support/test_adapter.h"

namespace kl {
namespace {

using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using CanUnloadNowFn = HRESULT (*)();

// One dlopen handle serves the whole suite. Export turns a symbol name into a typed function
// pointer, and Create builds on it the way COM clients do: class factory first, then the object.
class ModuleLoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // RTLD_NOW resolves the module's undefined functions at load, so a missing one fails here with
    // dlerror's text and not in a later call. RTLD_LOCAL keeps its symbols out of the global
    // scope.
    module_ = dlopen(KL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
  }
  static void TearDownTestSuite() {
    if (module_ != nullptr) dlclose(module_);
  }
  template <class Fn>
  static Fn Export(const char* name) {
    // Fn is not checked against the real signature, and an absent export yields null, so callers
    // must name the exact type.
    return reinterpret_cast<Fn>(dlsym(module_, name));
  }
  template <class Itf>
  static ComPtr<Itf> Create(const CLSID& clsid) {
    ComPtr<IClassFactory> factory;
    // A non-fatal check, since ASSERT macros cannot be used in a function that returns a value;
    // callers assert on the returned pointer instead.
    EXPECT_EQ(Export<GetClassObjectFn>("DllGetClassObject")(
                  clsid, IidOf<IClassFactory>(), reinterpret_cast<void**>(factory.Put())),
              S_OK);
    ComPtr<Itf> object;
    if (factory) {
      factory->CreateInstance(nullptr, IidOf<Itf>(), reinterpret_cast<void**>(object.Put()));
    }
    return object;
  }

  static void* module_;
};
void* ModuleLoadTest::module_ = nullptr;

TEST_F(ModuleLoadTest, ExportsTheFiveEntryPoints) {
  for (const char* name : {"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                           "DllUnregisterServer", "DllInstall"}) {
    EXPECT_NE(dlsym(module_, name), nullptr) << name;
  }
}

TEST_F(ModuleLoadTest, DiscoversCreatesPreparesAndCleansUpEveryPlugin) {
  auto can_unload = Export<CanUnloadNowFn>("DllCanUnloadNow");
  auto discover = Create<IDiscover>(IidOf<KeltoLoyaltyDiscover>());
  ASSERT_TRUE(discover);
  EXPECT_EQ(can_unload(), S_FALSE);

  Variant ids;
  ASSERT_EQ(discover->PluginGUIDs(ids.Put()), S_OK);
  SAFEARRAY* array = VariantArray(ids.Get());
  auto* adapter = new test::TestAdapter();
  int prepared = 0;
  // The upper bound of a SAFEARRAY is inclusive, hence <=, and the lower bound need not be zero.
  for (int32_t i = ArrayBoundsOf(array)->lower; i <= ArrayBoundsOf(array)->upper; ++i) {
    const auto clsid = GuidFromString(VariantToText(ArrayElement(array, i).Get()));
    ASSERT_TRUE(clsid.has_value());
    auto plugin = Create<IAbstractPlugin>(*clsid);
    ASSERT_TRUE(plugin);
    // The static_cast picks the adapter's IDispatch base address first; the reinterpret_cast then
    // only relabels that pointer.
    ASSERT_EQ(
        plugin->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter))),
        S_OK);
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(plugin->Prepare(&ok), S_OK);
    // Counts a plugin only if it sets the flag itself, because ok starts as VARIANT_FALSE and S_OK
    // alone is not enough.
    prepared += ok == VARIANT_TRUE;
    ASSERT_EQ(plugin->CleanUp(), S_OK);
  }
  adapter->Release();
  EXPECT_EQ(prepared, 8);
  // The plugins were released at the end of each loop pass, so dropping discover lets go of the
  // last object this test holds and the answer turns from S_FALSE to S_OK.
  discover = ComPtr<IDiscover>();
  EXPECT_EQ(can_unload(), S_OK);

  char month[8];
  const std::time_t now = std::time(nullptr);
  std::strftime(month, sizeof month, "%Y%m", std::localtime(&now));
  const std::string log = HostExecutableFolder() + "Plugins/Logs/KeltoLoyalty_" + month + ".log";
  std::ifstream in(log, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  EXPECT_NE(content.str().find("] Preparing: Kelto Loyalty Receipt Item Update\r\n"),
            std::string::npos);
  EXPECT_NE(content.str().find("] Cleaning up: Kelto Loyalty Customer Side-Button\r\n"),
            std::string::npos);
}

TEST_F(ModuleLoadTest, UnknownClassIsNotAvailable) {
  const GUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  void* factory = nullptr;
  EXPECT_EQ(
      Export<GetClassObjectFn>("DllGetClassObject")(unknown, IidOf<IClassFactory>(), &factory),
      CLASS_E_CLASSNOTAVAILABLE);
}

}  // namespace
}  // namespace kl
