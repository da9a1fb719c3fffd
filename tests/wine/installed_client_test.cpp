// A COM client of an installed module, as the host meets it after the package installed it:
// nothing registered by hand, every class created by its identifier from the registry and
// called late-bound through IDispatch.
// Usage: installed_client_test <Plugins.tlb> --register-host-library
//        installed_client_test <Plugins.tlb> <installed KeltoLoyalty.dll> [gtest options]
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "plugins/plugin_interfaces.h"

namespace kl {
namespace {

// Set by main before the tests run. It is compared as text with the registered path, so it has to
// be spelled just as it is in the registry.
std::string g_installed_module;

struct ClassCase {
  const char* coclass;
  const CLSID& clsid;
  const char* default_interface;
  const wchar_t* method;  // called with no argument, or with 0 when takes_zero
  bool takes_zero;
  VARTYPE answer;
};

// The discovery class must stay first: the discovery test skips index 0 and expects the other
// eight to be listed. Interface names repeat, since several classes share a default interface, so
// only the coclass name and the identifier tell the entries apart.
const ClassCase kClasses[] = {
    {"KeltoLoyaltyDiscover", CLSID_KeltoLoyaltyDiscover, "IDiscover", L"PluginGUIDs", false,
     VT_ARRAY | VT_BSTR},
    {"KeltoLoyaltyConfig", CLSID_KeltoLoyaltyConfig, "IConfigure", L"PluginCapability", true,
     VT_BOOL},
    {"KeltoLoyaltyCustSideBtn", CLSID_KeltoLoyaltyCustSideBtn, "ISideButtonPlugin",
     L"Get_BusinessObjectType", false, VT_I4},
    {"KeltoLoyaltyReceiptUpdate", CLSID_KeltoLoyaltyReceiptUpdate, "IEntityUpdatePlugin",
     L"Get_BusinessObjectType", false, VT_I4},
    {"KeltoLoyaltyReceiptCustAssigned", CLSID_KeltoLoyaltyReceiptCustAssigned,
     "IAttributeAssignmentPlugin", L"Get_BusinessObjectType", false, VT_I4},
    {"KeltoLoyaltyReceiptItemAddRemove", CLSID_KeltoLoyaltyReceiptItemAddRemove,
     "IItemAddRemovePlugin", L"Get_BusinessObjectType", false, VT_I4},
    {"KeltoLoyaltyReceiptItemUpdate", CLSID_KeltoLoyaltyReceiptItemUpdate, "IEntityUpdatePlugin",
     L"Get_BusinessObjectType", false, VT_I4},
    {"KeltoLoyaltyReceiptBtn", CLSID_KeltoLoyaltyReceiptBtn, "ISideButtonPlugin",
     L"Get_BusinessObjectType", false, VT_I4},
    {"KeltoLoyaltyReceiptInvTypeAssign", CLSID_KeltoLoyaltyReceiptInvTypeAssign,
     "IAttributeAssignmentPlugin", L"Get_BusinessObjectType", false, VT_I4},
};

// GoogleTest finds this by argument-dependent lookup and prints the class name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const ClassCase& c, std::ostream* out) { *out << c.coclass; }

class InstalledClientTest : public ::testing::TestWithParam<ClassCase> {
 protected:
  // COM is set up once for the whole suite, before the first class is created, and closed after
  // the last test.
  static void SetUpTestSuite() { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
  static void TearDownTestSuite() { CoUninitialize(); }
};

std::string ClassesKey(const std::string& key) { return "Software\\Classes\\" + key; }

TEST_P(InstalledClientTest, IsRegisteredAtTheInstalledModule) {
  const ClassCase& c = GetParam();
  const std::string clsid = GuidToString(c.clsid);
  // The empty value name reads the default value of the key, which is where COM looks up the path
  // of an in-process server.
  EXPECT_EQ(RegistryReadString(RegistryRoot::LocalMachine,
                               ClassesKey("CLSID\\" + clsid + "\\InprocServer32"), ""),
            g_installed_module);
  // For the second entry this gives KeltoLoyalty.KeltoLoyaltyConfig, whose CLSID subkey must lead
  // back to the same identifier.
  const std::string prog_id = std::string("KeltoLoyalty.") + c.coclass;
  EXPECT_EQ(RegistryReadString(RegistryRoot::LocalMachine, ClassesKey(prog_id + "\\CLSID"), ""),
            clsid);
}

TEST_P(InstalledClientTest, IsCreatedByItsIdentifierAndAnswersThroughIDispatch) {
  const ClassCase& c = GetParam();
  ComPtr<IDispatch> dispatch;
  // Only the identifier is given, so COM has to find and load the module through the registry.
  // IDispatch is the one interface asked for, as a late-bound caller would do.
  ASSERT_EQ(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<IDispatch>(),
                             reinterpret_cast<void**>(dispatch.Put())),
            S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
  BStr name;
  // MEMBERID_NIL asks for the name of the interface itself, not of one of its members.
  info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
  EXPECT_EQ(name.Utf8(), c.default_interface);

  // GetIDsOfNames takes pointers to writable text, so the constant name is copied into a string
  // first.
  std::wstring method = c.method;
  LPOLESTR names[] = {method.data()};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  Variant zero(int32_t{0});
  // This is a plain copy of the structure. An integer owns no memory, so only the Variant has
  // anything to clean up.
  VARIANT args[] = {zero.Get()};
  // The argument count must agree with the pointer: one argument for PluginCapability, none and a
  // null pointer for the other methods. No arguments are named.
  DISPPARAMS params{c.takes_zero ? args : nullptr, nullptr, c.takes_zero ? 1u : 0u, 0};
  Variant answer;
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                             answer.Put(), nullptr, nullptr),
            S_OK);
  // Only the type of the answer is checked, not its value, because the aim is to show that the
  // call reaches the class and comes back.
  EXPECT_EQ(answer.Get().vt, c.answer);
}

// The class name becomes part of the test name, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(EveryClass, InstalledClientTest, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.coclass); });

// Discovery hands the host the eight plug-ins, each of them a class the package registered.
TEST(InstalledDiscoveryTest, ListsThePlugInsThePackageRegistered) {
  // This test is outside the fixture, so it opens and closes COM itself.
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  {
    // The inner block makes sure the interface and the returned array are released before
    // CoUninitialize runs.
    ComPtr<IDispatch> discover;
    ASSERT_EQ(CoCreateInstance(CLSID_KeltoLoyaltyDiscover, nullptr, CLSCTX_INPROC_SERVER,
                               IidOf<IDispatch>(), reinterpret_cast<void**>(discover.Put())),
              S_OK);
    std::wstring method = L"PluginGUIDs";
    LPOLESTR names[] = {method.data()};
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(discover->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    Variant ids;
    ASSERT_EQ(discover->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, ids.Put(),
                               nullptr, nullptr),
              S_OK);
    SAFEARRAY* array = VariantArray(ids.Get());
    const auto bounds = ArrayBoundsOf(array);
    ASSERT_TRUE(bounds);
    std::vector<std::string> listed, expected;
    // The bounds are read from the array, since a SAFEARRAY need not start at 0, and the upper
    // bound is itself a valid index.
    for (int32_t i = bounds->lower; i <= bounds->upper; ++i) {
      listed.push_back(VariantToText(ArrayElement(array, i).Get()));
    }
    // Starts at 1 to leave out the discovery class, which is created by the host directly and does
    // not list itself.
    for (size_t i = 1; i < std::size(kClasses); ++i) {
      expected.push_back(GuidToString(kClasses[i].clsid));
    }
    // Both lists are sorted, so the order of discovery does not matter, while a missing, extra or
    // repeated identifier still shows as a difference.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
  }
  CoUninitialize();
}

// A host installation registers the host's plug-in library; the module's classes refer to it.
int RegisterHostLibrary(const std::string& path) {
  ITypeLib* lib = nullptr;
  // REGKIND_REGISTER loads the library and registers it in one call. The loaded library is not
  // needed afterwards and is released at once.
  if (LoadTypeLibEx(Utf8ToOle(path).c_str(), REGKIND_REGISTER, &lib) != S_OK) return 1;
  lib->Release();
  return 0;
}

}  // namespace
}  // namespace kl

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: installed_client_test <Plugins.tlb> "
                 "(--register-host-library | <installed module> [gtest options])\n");
    return 2;
  }
  // This mode ends before GoogleTest starts; its result, 0 or 1, becomes the exit code, so a
  // script can tell whether registration worked.
  if (std::string(argv[2]) == "--register-host-library") return kl::RegisterHostLibrary(argv[1]);
  // Must be set before the tests run, because the registration test compares against it.
  // GoogleTest options may follow from argv[3] on.
  kl::g_installed_module = argv[2];
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
