// A Windows host in miniature: registers the host's Plugins.tlb, self-registers the module with
// regsvr32, and uses it only through COM (CoCreateInstance, vtables and IDispatch::Invoke).
// Runs from a folder holding itself, KeltoLoyalty.dll and Plugins.tlb (scripts/run-under-wine).
// The tests run in order: the last one unregisters the module.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "platform/variant.h"
#include "plugins/plugin_interfaces.h"
#include "support/test_adapter.h"

namespace kl {
namespace {

// The name is appended directly, so HostExecutableFolder must end in a separator. The result is
// wide text, ready for the W and OLE calls that take it.
std::wstring HostFile(const char* name) { return Utf8ToOle(HostExecutableFolder() + name); }

// Gives the child's exit code, or the last error with the top bit set when the process could not
// start: error 2 comes back as 0x80000002. A failed start therefore never reads as 0, the value
// the callers take for success.
DWORD RunAndWait(const std::wstring& command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line buffer, so it gets a mutable copy rather than
  // the caller's string.
  std::wstring line = command_line;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return GetLastError() | 0x80000000u;
  }
  // The wait ends after two minutes at most. A child still running then yields STILL_ACTIVE (259)
  // as its code, which callers see as a failure because it is not 0.
  WaitForSingleObject(process.hProcess, 120000);
  // Starts as a failure, so a GetExitCodeProcess call that sets nothing cannot look like success.
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

// False means the key could not be opened for reading, for whatever reason, not only that it is
// absent.
bool KeyExists(HKEY root, const std::string& key) {
  HKEY h = nullptr;
  if (RegOpenKeyExW(root, Utf8ToOle(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

// The host's interfaces keep naming the host's library, whatever the module's registration does.
void ExpectHostInterfacesNameTheHostLibrary() {
  // Called once after the module is registered and again after it is unregistered, so it catches
  // both a registration that takes these keys over and an unregistration that deletes them.
  for (const IID* iid : {&IidOf<IDiscover>(), &IidOf<IConfigure>(), &IidOf<ISideButtonPlugin>(),
                         &IidOf<IEntityUpdatePlugin>(), &IidOf<IAttributeAssignmentPlugin>(),
                         &IidOf<IItemAddRemovePlugin>()}) {
    EXPECT_EQ(
        RegistryReadString(RegistryRoot::LocalMachine,
                           "Software\\Classes\\Interface\\" + GuidToString(*iid) + "\\TypeLib", ""),
        GuidToString(kPluginsTypeLib.libid))
        << GuidToString(*iid);
  }
}

// The path is relative to a hive root, so the same string serves under HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER.
std::string ClassKey(const GUID& clsid) {
  return "Software\\Classes\\CLSID\\" + GuidToString(clsid);
}

// The interfaces each plug-in class answers, by position in the discovery list.
std::vector<std::vector<IID>> PluginInterfaces() {
  // Rows are matched by index to the identifiers PluginGUIDs returns, so a change in the discovery
  // order needs the same change here. The first row, the configure plug-in, has no IBOPlugin.
  const IID abstract = IidOf<IAbstractPlugin>();
  const IID bo = IidOf<IBOPlugin>();
  const IID attr = IidOf<IAttributePlugin>();
  return {
      {IidOf<IConfigure>(), abstract},
      {IidOf<ISideButtonPlugin>(), bo, abstract},
      {IidOf<IEntityUpdatePlugin>(), bo, abstract},
      {IidOf<IAttributeAssignmentPlugin>(), attr, bo, abstract},
      {IidOf<IItemAddRemovePlugin>(), bo, abstract},
      {IidOf<IEntityUpdatePlugin>(), bo, abstract},
      {IidOf<ISideButtonPlugin>(), bo, abstract},
      {IidOf<IAttributeAssignmentPlugin>(), attr, bo, abstract},
  };
}

// Reads the array from its own lower bound to its upper bound inclusive, so it works for any base
// and hides which base was used; tests that care check the bound themselves. Without bounds the
// list is empty.
std::vector<std::string> GuidList(const VARIANT& ids) {
  std::vector<std::string> out;
  SAFEARRAY* array = VariantArray(ids);
  const auto bounds = ArrayBoundsOf(array);
  if (!bounds) return out;
  for (int32_t i = bounds->lower; i <= bounds->upper; ++i) {
    out.push_back(VariantToText(ArrayElement(array, i).Get()));
  }
  return out;
}

// Takes the late-bound route of a scripting client: the name is turned into a DISPID, then invoked
// without arguments. Failures are recorded but do not stop the function, so the caller still gets
// a Variant back.
Variant InvokeByName(IDispatch* dispatch, const wchar_t* name) {
  std::wstring n = name;
  // GetIDsOfNames takes non-const strings, hence the local copy of the name.
  LPOLESTR names[] = {n.data()};
  DISPID id = DISPID_UNKNOWN;
  EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  Variant result;
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                             result.Put(), nullptr, nullptr),
            S_OK);
  return result;
}

class ComHostTest : public ::testing::Test {
 protected:
  // Runs once, before the first test. The host's library goes first: were it registered after the
  // module, it would rewrite the interface keys and hide a module that had taken them over.
  static void SetUpTestSuite() {
    // CoInitialize returns S_FALSE when the thread is already initialised, which is also a
    // success, so the check is not for S_OK.
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // A host installation registers the host's plug-in library.
    ITypeLib* plugins = nullptr;
    ASSERT_EQ(LoadTypeLibEx(HostFile("Plugins.tlb").c_str(), REGKIND_REGISTER, &plugins), S_OK);
    plugins->Release();
    // The quotes keep a folder with spaces as one argument, and /s suppresses the message box that
    // would otherwise hold the process until the wait runs out.
    ASSERT_EQ(RunAndWait(L"regsvr32.exe /s \"" + HostFile("KeltoLoyalty.dll") + L"\""), 0u);
  }
  static void TearDownTestSuite() { CoUninitialize(); }

  // Uses EXPECT because a gtest ASSERT can only return from a void function. On failure the
  // pointer may be empty, so the caller has to test it.
  static ComPtr<IDiscover> Discover() {
    ComPtr<IDiscover> discover;
    EXPECT_EQ(CoCreateInstance(IidOf<KeltoLoyaltyDiscover>(), nullptr, CLSCTX_INPROC_SERVER,
                               IidOf<IDiscover>(), reinterpret_cast<void**>(discover.Put())),
              S_OK);
    return discover;
  }
};

TEST_F(ComHostTest, RegistrationWroteTheClassEntries) {
  const std::string key = ClassKey(IidOf<KeltoLoyaltyReceiptBtn>());
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key + "\\InprocServer32"));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key + "\\TypeLib"));
  // HKEY_CLASSES_ROOT is the merged view of machine and user classes; this entry leads from the
  // ProgID to the class identifier.
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, "KeltoLoyalty.KeltoLoyaltyReceiptBtn\\CLSID"));
  ITypeLib* lib = nullptr;
  EXPECT_EQ(LoadRegTypeLib(LIBID_KeltoLoyalty, 1, 8, 0, &lib), S_OK);
  if (lib != nullptr) lib->Release();
  ExpectHostInterfacesNameTheHostLibrary();
}

TEST_F(ComHostTest, EmbeddedTypeLibraryDeclaresOnlyTheNineCoclassesOverTheHostsInterfaces) {
  ITypeLib* lib = nullptr;
  // REGKIND_NONE reads the library embedded in the module without registering it, so the
  // inspection leaves the registry as it was.
  ASSERT_EQ(LoadTypeLibEx(HostFile("KeltoLoyalty.dll").c_str(), REGKIND_NONE, &lib), S_OK);
  TLIBATTR* attr = nullptr;
  lib->GetLibAttr(&attr);
  EXPECT_EQ(attr->guid, LIBID_KeltoLoyalty);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 8);
  // The attribute block belongs to the library and must be handed back before the library itself
  // is released.
  lib->ReleaseTLibAttr(attr);
  BStr name, help;
  // Index -1 asks for the documentation of the library itself rather than of one of its types.
  lib->GetDocumentation(-1, name.Put(), help.Put(), nullptr, nullptr);
  EXPECT_EQ(name.Utf8(), "KeltoLoyalty");
  EXPECT_EQ(help.Utf8(), "Real-time Kelto Loyalty integration for Retail Pro 9.x");

  struct Coclass {
    const char* name;
    const char* default_interface;
    WORD major, minor;
    const char* help;
  };
  // Rows follow the order of the coclasses inside the type library, which differs from the
  // discovery order, and are compared by position.
  const Coclass expected[] = {
      {"KeltoLoyaltyDiscover", "IDiscover", 1, 0, "plugin discoverer"},
      {"KeltoLoyaltyConfig", "IConfigure", 1, 0, "plugin configuration"},
      {"KeltoLoyaltyCustSideBtn", "ISideButtonPlugin", 1, 0, "link/unlink/add/update customers"},
      {"KeltoLoyaltyReceiptUpdate", "IEntityUpdatePlugin", 0, 0, ""},
      {"KeltoLoyaltyReceiptItemAddRemove", "IItemAddRemovePlugin", 0, 0, ""},
      {"KeltoLoyaltyReceiptCustAssigned", "IAttributeAssignmentPlugin", 0, 0, ""},
      {"KeltoLoyaltyReceiptBtn", "ISideButtonPlugin", 0, 0, ""},
      {"KeltoLoyaltyReceiptItemUpdate", "IEntityUpdatePlugin", 0, 0, ""},
      {"KeltoLoyaltyReceiptInvTypeAssign", "IAttributeAssignmentPlugin", 0, 0, ""},
  };
  std::vector<UINT> coclasses;
  for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
    TYPEKIND kind;
    lib->GetTypeInfoType(i, &kind);
    if (kind == TKIND_COCLASS) coclasses.push_back(i);
  }
  // Must stop the test on a mismatch, because the loop below uses the same index for both lists.
  ASSERT_EQ(coclasses.size(), std::size(expected));
  // Nothing else: a library that defined the host's interfaces would take their registration
  // from the host's library when registered.
  EXPECT_EQ(lib->GetTypeInfoCount(), std::size(expected));
  for (size_t c = 0; c < coclasses.size(); ++c) {
    SCOPED_TRACE(expected[c].name);
    ITypeInfo* info = nullptr;
    lib->GetTypeInfo(coclasses[c], &info);
    lib->GetDocumentation(coclasses[c], name.Put(), help.Put(), nullptr, nullptr);
    EXPECT_EQ(name.Utf8(), expected[c].name);
    EXPECT_EQ(help.Utf8(), expected[c].help);
    TYPEATTR* type = nullptr;
    info->GetTypeAttr(&type);
    EXPECT_EQ(type->wMajorVerNum, expected[c].major);
    EXPECT_EQ(type->wMinorVerNum, expected[c].minor);
    // With exactly one implemented interface, index 0 in the calls below is the only one and has
    // to be the default.
    EXPECT_EQ(type->cImplTypes, 1);
    info->ReleaseTypeAttr(type);
    INT flags = 0;
    info->GetImplTypeFlags(0, &flags);
    EXPECT_TRUE(flags & IMPLTYPEFLAG_FDEFAULT);
    // The coclass holds only a reference to its interface. Following it gives the interface's type
    // information, and from there the library that defines it, whose identifier must be the
    // host's.
    HREFTYPE ref = 0;
    info->GetRefTypeOfImplType(0, &ref);
    ITypeInfo* itf = nullptr;
    ASSERT_EQ(info->GetRefTypeInfo(ref, &itf),
              S_OK);  // resolved through the registered host library
    BStr itf_name;
    itf->GetDocumentation(MEMBERID_NIL, itf_name.Put(), nullptr, nullptr, nullptr);
    EXPECT_EQ(itf_name.Utf8(), expected[c].default_interface);
    ITypeLib* home = nullptr;
    UINT at = 0;
    ASSERT_EQ(itf->GetContainingTypeLib(&home, &at), S_OK);
    TLIBATTR* home_attr = nullptr;
    home->GetLibAttr(&home_attr);
    EXPECT_EQ(home_attr->guid, kPluginsTypeLib.libid) << "the interface is the host's own";
    home->ReleaseTLibAttr(home_attr);
    home->Release();
    itf->Release();
    info->Release();
  }
  lib->Release();
}

TEST_F(ComHostTest, DiscoveryAnswersThroughTheVtableAndThroughIDispatch) {
  auto discover = Discover();
  ASSERT_TRUE(discover);
  Variant by_vtable;
  ASSERT_EQ(discover->PluginGUIDs(by_vtable.Put()), S_OK);
  SAFEARRAY* array = VariantArray(by_vtable.Get());
  // The array is 1-based: eight plug-ins sit at indexes 1 to 8. The discoverer, the ninth coclass,
  // is not in the list.
  EXPECT_EQ(ArrayBoundsOf(array)->lower, 1);
  EXPECT_EQ(ArrayBoundsOf(array)->upper, 8);
  const std::vector<std::string> ids = GuidList(by_vtable.Get());
  EXPECT_EQ(ids.front(), GuidToString(IidOf<KeltoLoyaltyConfig>()));
  EXPECT_EQ(ids.back(), GuidToString(IidOf<KeltoLoyaltyReceiptInvTypeAssign>()));

  Variant by_dispatch = InvokeByName(discover.Get(), L"PluginGUIDs");
  EXPECT_EQ(GuidList(by_dispatch.Get()), ids);
  // Checked separately because GuidList would return the same strings for a 0-based array.
  EXPECT_EQ(ArrayBoundsOf(VariantArray(by_dispatch.Get()))->lower, 1);

  LONG major = 0, minor = 0, revision = 0;
  ASSERT_EQ(discover->APIVersion(&major, &minor, &revision), S_OK);
  // Folds the three parts into one number: 1, 2 and 0 give 100 + 20 + 0 = 120.
  EXPECT_EQ(major * 100 + minor * 10 + revision, 120);
}

TEST_F(ComHostTest, EveryPluginIsCreatedByItsIdentifierAndPrepared) {
  // The discoverer and the Variant live only inside the lambda; the identifiers leave it as
  // independent strings.
  const std::vector<std::string> ids = [] {
    Variant v;
    Discover()->PluginGUIDs(v.Put());
    return GuidList(v.Get());
  }();
  const auto interfaces = PluginInterfaces();
  // Stops here on a mismatch, since the loop indexes both lists with i.
  ASSERT_EQ(ids.size(), interfaces.size());
  // One adapter serves all the plug-ins, so its recorded calls add up across the loop and are
  // counted at the end.
  auto* adapter = new test::TestAdapter();
  for (size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    ComPtr<IUnknown> plugin;
    ASSERT_EQ(CoCreateInstance(*GuidFromString(ids[i]), nullptr, CLSCTX_INPROC_SERVER,
                               IidOf<IUnknown>(), reinterpret_cast<void**>(plugin.Put())),
              S_OK);
    for (const IID& iid : interfaces[i]) {
      ComPtr<IUnknown> itf;
      EXPECT_EQ(plugin->QueryInterface(iid, reinterpret_cast<void**>(itf.Put())), S_OK)
          << GuidToString(iid);
    }
    auto abstract = plugin.As<IAbstractPlugin>();
    LPSTR description = nullptr;
    ASSERT_EQ(abstract->Get_Description(&description), S_OK);
    ASSERT_NE(description, nullptr);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(description).rfind("Kelto Loyalty", 0), 0u);
    // The configure plug-in does not list IBOPlugin, so this block is for the plug-ins that do
    // answer it.
    if (auto bo = plugin.As<IBOPlugin>()) {
      // The host may also call a plug-in late-bound.
      Variant type = InvokeByName(bo.Get(), L"Get_BusinessObjectType");
      LONG by_vtable = 0;
      bo->Get_BusinessObjectType(&by_vtable);
      EXPECT_EQ(VariantToLong(type.Get()), by_vtable);
    }
    // The static_cast first selects the adapter's IDispatch base, adjusting the address if needed;
    // the reinterpret_cast then only relabels that pointer. The adapter is set before Prepare,
    // where a plug-in may need the host.
    ASSERT_EQ(
        abstract->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter))),
        S_OK);
    // Starts false, so the check passes only if Prepare itself writes VARIANT_TRUE.
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(abstract->Prepare(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // This is the only test that calls Prepare and CleanUp, and the last test looks for the log
    // lines of both.
    ASSERT_EQ(abstract->CleanUp(), S_OK);
  }
  // Six receipt plug-ins asked the host for their receipt.
  int asked = 0;
  // Each match adds 1. The total is over all plug-ins, so one that asked twice would raise it too.
  // The list is read before the adapter is released.
  for (const auto& call : adapter->Calls()) asked += call.name == "BOGetUniqueId";
  EXPECT_EQ(asked, 6);
  adapter->Release();
}

TEST_F(ComHostTest, PerUserInstallWritesBelowTheCurrentUser) {
  HMODULE module = LoadLibraryW(HostFile("KeltoLoyalty.dll").c_str());
  ASSERT_NE(module, nullptr);
  using DllInstallFn = HRESULT(STDAPICALLTYPE*)(BOOL, LPCWSTR);
  // The type must carry the export's calling convention: on 32-bit Windows a mismatch would
  // unbalance the stack.
  auto install =
      reinterpret_cast<DllInstallFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllInstall")));
  ASSERT_NE(install, nullptr);
  const std::string key = ClassKey(IidOf<KeltoLoyaltyDiscover>()) + "\\InprocServer32";
  EXPECT_EQ(install(TRUE, L"user"), S_OK);
  EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key));
  // Removing the per-user entry also matters to the last test: COM looks in the user's classes
  // too, so a leftover would let the class be created after the machine-wide unregistration.
  EXPECT_EQ(install(FALSE, L"user"), S_OK);
  EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, key));
  EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, key));  // the machine-wide entry is untouched
  // Comes last, because install points into the module.
  FreeLibrary(module);
}

// A host that drives the configure plug-in late-bound asks for IDispatch and calls ConfigureAll
// by name; the type information it gets is the default interface's.
TEST_F(ComHostTest, TheConfigurePluginAnswersConfigureAllByName) {
  ComPtr<IDispatch> dispatch;
  ASSERT_EQ(CoCreateInstance(IidOf<KeltoLoyaltyConfig>(), nullptr, CLSCTX_INPROC_SERVER,
                             IidOf<IDispatch>(), reinterpret_cast<void**>(dispatch.Put())),
            S_OK);
  ComPtr<ITypeInfo> info;
  ASSERT_EQ(dispatch->GetTypeInfo(0, LOCALE_USER_DEFAULT, info.Put()), S_OK);
  BStr name;
  info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr);
  EXPECT_EQ(name.Utf8(), "IConfigure");

  // PluginCapability(0) by name answers false.
  std::wstring capability = L"PluginCapability";
  LPOLESTR capability_name[] = {capability.data()};
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, capability_name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  Variant zero(int32_t{0});
  // A plain copy of the VARIANT is enough: an integer owns no memory, and zero outlives the call.
  VARIANT args[] = {zero.Get()};
  DISPPARAMS one_arg{args, nullptr, 1, 0};
  Variant answer;
  ASSERT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &one_arg,
                             answer.Put(), nullptr, nullptr),
            S_OK);
  EXPECT_EQ(answer.Get().vt, VT_BOOL);
  EXPECT_EQ(answer.Get().boolVal, VARIANT_FALSE);

  // ConfigureAll is reached: without an adapter it cannot read the host's stores, and the error
  // it raises for that comes back as the call's exception.
  std::wstring configure = L"ConfigureAll";
  LPOLESTR configure_name[] = {configure.data()};
  ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, configure_name, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  // Zeroed so that its strings are null if Invoke does not fill them; SysFreeString accepts null.
  EXCEPINFO excep{};
  EXPECT_EQ(dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                             &excep, nullptr),
            DISP_E_EXCEPTION);
  // Takes over the description string from the exception record, where the caller owns all three
  // strings; the other two are freed by hand.
  BStr description;
  *description.Put() = excep.bstrDescription;
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrHelpFile);
  EXPECT_NE(description.Utf8().find("Plugin Adapter not assigned"), std::string::npos)
      << description.Utf8();
}

// Has to stay last: it removes the registration the other tests create objects through, and it
// reads the log they leave behind.
TEST_F(ComHostTest, UnregistersAndLeavesTheMonthlyLog) {
  ASSERT_EQ(RunAndWait(L"regsvr32.exe /u /s \"" + HostFile("KeltoLoyalty.dll") + L"\""), 0u);
  for (const GUID* clsid : {&IidOf<KeltoLoyaltyDiscover>(), &IidOf<KeltoLoyaltyReceiptBtn>()}) {
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, ClassKey(*clsid)));
  }
  ComPtr<IDiscover> discover;
  EXPECT_NE(CoCreateInstance(IidOf<KeltoLoyaltyDiscover>(), nullptr, CLSCTX_INPROC_SERVER,
                             IidOf<IDiscover>(), reinterpret_cast<void**>(discover.Put())),
            S_OK);
  ExpectHostInterfacesNameTheHostLibrary();
  // The module's library entry must be gone altogether, while the check above requires the host's
  // interface entries to survive.
  EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE,
                         "Software\\Classes\\TypeLib\\" + GuidToString(LIBID_KeltoLoyalty)));

  // Year and month take six characters, such as 202403, plus the terminator, so eight bytes
  // suffice.
  char month[8];
  const std::time_t now = std::time(nullptr);
  std::strftime(month, sizeof month, "%Y%m", std::localtime(&now));
  const std::string log = HostExecutableFolder() + "Plugins\\Logs\\KeltoLoyalty_" + month + ".log";
  // Binary mode keeps the carriage returns; text mode would turn \r\n into \n and the searches
  // below would find nothing.
  std::ifstream in(Utf8ToOle(log).c_str(), std::ios::binary);
  ASSERT_TRUE(in.is_open()) << log;
  std::stringstream content;
  content << in.rdbuf();
  // The bracket closes whatever prefix the line carries, which is not checked, and the line break
  // makes sure nothing follows the plug-in's name.
  EXPECT_NE(content.str().find("] Preparing: Kelto Loyalty Receipt Update\r\n"), std::string::npos);
  EXPECT_NE(content.str().find("] Cleaning up: Kelto Loyalty Receipt Update\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kl
