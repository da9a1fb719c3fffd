// The eight plug-in classes and discovery, through their COM interfaces as the host sees them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/plugin_logger.h"
#include "platform/bstr.h"
#include "platform/guid.h"
#include "platform/variant.h"
#include "plugins/discover.h"
#include "plugins/interface_guard.h"
#include "plugins/plugin.h"
#include "plugins/plugin_classes.h"
#include "support/test_adapter.h"

namespace kl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The row indexes PluginClassTable: 0 is the discovery class and 1 to 8 are the plug-ins. A failed
// creation is reported with EXPECT because ASSERT can only be used in functions that return void,
// so the test goes on with whatever pointer Create left behind.
template <class Itf>
ComPtr<Itf> CreatePlugin(size_t row) {
  ComPtr<Itf> plugin;
  EXPECT_EQ(PluginClassTable()[row].Create(IidOf<Itf>(), reinterpret_cast<void**>(plugin.Put())),
            S_OK);
  return plugin;
}

// Building a std::string from a null pointer is undefined, so null turns into a visible text that
// a failed comparison can print.
std::string Narrow(LPSTR text) { return text == nullptr ? "<null>" : text; }

// ---- Discovery -------------------------------------------------------------------------------

TEST(Discovery, PluginGUIDsAreTheEightPluginsFromIndexOne) {
  // Row 0 is the discovery class itself, and the ids it hands out are those of rows 1 to 8.
  auto discover = CreatePlugin<IDiscover>(0);
  Variant ids;
  ASSERT_EQ(discover->PluginGUIDs(ids.Put()), S_OK);
  EXPECT_EQ(ids.Get().vt, VT_ARRAY | VT_BSTR);
  SAFEARRAY* array = VariantArray(ids.Get());
  // The bounds read next belong to a single dimension, so any other shape ends the test here.
  ASSERT_EQ(SafeArrayGetDim(array), 1u);
  // The array counts from one, which makes element i and table row i the same plug-in: element 3
  // must hold the ClassID of table[3].
  EXPECT_EQ(ArrayBoundsOf(array)->lower, 1);
  EXPECT_EQ(ArrayBoundsOf(array)->upper, 8);
  const auto& table = PluginClassTable();
  for (int32_t i = 1; i <= 8; ++i) {
    EXPECT_EQ(VariantToText(ArrayElement(array, i).Get()), GuidToString(table[i].ClassID));
  }
  // The first loop would still pass if a plug-in row carried the same ClassID as row 0, so the
  // discovery class's own id is ruled out separately.
  for (int32_t i = 1; i <= 8; ++i) {
    EXPECT_NE(VariantToText(ArrayElement(array, i).Get()), GuidToString(table[0].ClassID));
  }
}

TEST(Discovery, ReportsInterfaceAndModuleVersions) {
  auto discover = CreatePlugin<IDiscover>(0);
  // The revision starts at 9 because the expected answer is 0; a method that left it unwritten
  // would otherwise go unnoticed.
  LONG major = 0, minor = 0, revision = 9;
  ASSERT_EQ(discover->APIVersion(&major, &minor, &revision), S_OK);
  EXPECT_EQ(major, 1);
  EXPECT_EQ(minor, 2);
  EXPECT_EQ(revision, 0);
  LPSTR version = nullptr;
  ASSERT_EQ(discover->PluginModuleVersion(&version), S_OK);
  // The same version number stands in the description of row 1 in ClassRows, so a version change
  // has to touch both places.
  EXPECT_STREQ(version, "1.8.2");
}

// ---- The class table -------------------------------------------------------------------------

struct ClassRow {
  // Index into PluginClassTable, not a position in the vector that holds this struct.
  size_t row;
  // The order matters: the first entry is taken as the default interface when IDispatch is
  // checked.
  std::vector<IID> interfaces;  // every interface of the class
  const char* description;
  // A zero is tested too: the class must then refuse a query for IBOPlugin.
  LONG bo_type;  // 0: no IBOPlugin
};

// The expectations are written out by hand instead of being read from the class table, so a wrong
// table entry cannot confirm itself. Row 0 is left out because the discovery class has neither a
// description nor an IAbstractPlugin to ask; a test that wants it adds it.
std::vector<ClassRow> ClassRows() {
  const IID abstract = IidOf<IAbstractPlugin>();
  const IID bo = IidOf<IBOPlugin>();
  const IID attr = IidOf<IAttributePlugin>();
  return {
      {1, {IidOf<IConfigure>(), abstract}, "Kelto Loyalty, Version 1.8.2", 0},
      {2, {IidOf<ISideButtonPlugin>(), bo, abstract}, "Kelto Loyalty Customer Side-Button", 5},
      {3, {IidOf<IEntityUpdatePlugin>(), bo, abstract}, "Kelto Loyalty Receipt Update", 8},
      {4,
       {IidOf<IAttributeAssignmentPlugin>(), attr, bo, abstract},
       "Kelto Loyalty Receipt Customer Assignment",
       8},
      {5,
       {IidOf<IItemAddRemovePlugin>(), bo, abstract},
       "Kelto Loyalty Receipt Item Add/Remove",
       8},
      {6, {IidOf<IEntityUpdatePlugin>(), bo, abstract}, "Kelto Loyalty Receipt Item Update", 32},
      {7, {IidOf<ISideButtonPlugin>(), bo, abstract}, "Kelto Loyalty Receipt Side-Button", 8},
      {8,
       {IidOf<IAttributeAssignmentPlugin>(), attr, bo, abstract},
       "Kelto Loyalty Receipt Invoice Type Assignment",
       8},
  };
}

TEST(PluginTable, EveryClassAnswersItsInterfacesAndFixedValues) {
  for (const ClassRow& c : ClassRows()) {
    // The assertions sit in a loop, so the class name is attached to each failure to show which
    // row it came from.
    SCOPED_TRACE(PluginClassTable()[c.row].ClassName);
    auto plugin = CreatePlugin<IUnknown>(c.row);
    for (const IID& iid : c.interfaces) {
      ComPtr<IUnknown> itf;
      // EXPECT keeps the loop going, so one run lists each interface the class fails to answer,
      // with its id.
      EXPECT_EQ(plugin->QueryInterface(iid, reinterpret_cast<void**>(itf.Put())), S_OK)
          << GuidToString(iid);
    }
    auto abstract = plugin.As<IAbstractPlugin>();
    LPSTR description = nullptr;
    ASSERT_EQ(abstract->Get_Description(&description), S_OK);
    EXPECT_EQ(Narrow(description), c.description);
    GUID guid{};
    ASSERT_EQ(abstract->Get_GUID(&guid), S_OK);
    EXPECT_EQ(guid, PluginClassTable()[c.row].ClassID);
    // Both the priority and the enabled flag below start from a value other than the expected one,
    // so the getters must really write them. The HRESULTs are not looked at here.
    PluginPriority priority = static_cast<PluginPriority>(5);
    abstract->Get_Priority(&priority);
    EXPECT_EQ(priority, 0);
    VARIANT_BOOL enabled = VARIANT_FALSE;
    abstract->Get_Enabled(&enabled);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    // As gives an empty pointer when the class lacks the interface. The other branch then insists
    // that the row says 0, so a class that loses IBOPlugin fails instead of skipping the check.
    if (auto bo = plugin.As<IBOPlugin>()) {
      LONG type = 0;
      bo->Get_BusinessObjectType(&type);
      EXPECT_EQ(type, c.bo_type);
    } else {
      EXPECT_EQ(c.bo_type, 0);
    }
  }
}

// A late-bound host asks for IDispatch and calls by name: it must get the class's default
// interface (the first of its row), which also answers for its error information.
TEST(PluginTable, IDispatchIsTheDefaultInterface) {
  std::vector<ClassRow> rows = ClassRows();
  // ClassRows starts at row 1, so the discovery class is put in front with its single interface.
  // Its empty description and zero type are not read in this test.
  rows.insert(rows.begin(), ClassRow{0, {IidOf<IDiscover>()}, "", 0});
  for (const ClassRow& c : rows) {
    SCOPED_TRACE(PluginClassTable()[c.row].ClassName);
    auto plugin = CreatePlugin<IUnknown>(c.row);
    // Both pointers are kept as IUnknown without a further query, so the comparison below sees
    // exactly the addresses that QueryInterface returned.
    ComPtr<IUnknown> dispatch, default_interface;
    ASSERT_EQ(plugin->QueryInterface(IidOf<IDispatch>(), reinterpret_cast<void**>(dispatch.Put())),
              S_OK);
    ASSERT_EQ(plugin->QueryInterface(c.interfaces.front(),
                                     reinterpret_cast<void**>(default_interface.Put())),
              S_OK);
    // Equal addresses mean the same interface of the object, which is stricter than two interfaces
    // that merely belong to one object.
    EXPECT_EQ(dispatch.Get(), default_interface.Get());
    auto errors = plugin.As<ISupportErrorInfo>();
    ASSERT_TRUE(errors);
    // COM clients ask this before they trust the error information left by a failing call, so a
    // refusal here would cost a late-bound caller the message text.
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(c.interfaces.front()), S_OK);
  }
}

TEST(PluginTable, OnlyTheReceiptSideButtonHasCapabilityZero) {
  for (const ClassRow& c : ClassRows()) {
    auto plugin = CreatePlugin<IUnknown>(c.row);
    // The start values are the opposite of the answers that matter: row 7 must turn zero into
    // TRUE, and each class must turn one into FALSE. A class that matched none of the branches
    // below would leave one at TRUE and fail too.
    VARIANT_BOOL zero = VARIANT_FALSE, one = VARIANT_TRUE;
    // PluginCapability is reached through whichever of these five interfaces the class has. The
    // rows of ClassRows have exactly one of them each, so the order of the branches does not
    // affect the result.
    if (auto side = plugin.As<ISideButtonPlugin>()) {
      side->PluginCapability(0, &zero);
      side->PluginCapability(1, &one);
    } else if (auto update = plugin.As<IEntityUpdatePlugin>()) {
      update->PluginCapability(0, &zero);
      update->PluginCapability(1, &one);
    } else if (auto assign = plugin.As<IAttributeAssignmentPlugin>()) {
      assign->PluginCapability(0, &zero);
      assign->PluginCapability(1, &one);
    } else if (auto add_remove = plugin.As<IItemAddRemovePlugin>()) {
      add_remove->PluginCapability(0, &zero);
      add_remove->PluginCapability(1, &one);
    } else if (auto configure = plugin.As<IConfigure>()) {
      configure->PluginCapability(0, &zero);
      configure->PluginCapability(1, &one);
    }
    EXPECT_EQ(zero, c.row == 7 ? VARIANT_TRUE : VARIANT_FALSE) << c.row;
    EXPECT_EQ(one, VARIANT_FALSE) << c.row;
  }
}

TEST(PluginTable, AttributePluginsWatchTheirAttributeWithPermissionTwo) {
  struct Case {
    size_t row;
    const char* attribute;
  };
  // These are the two rows that implement IAttributeAssignmentPlugin.
  for (const Case& c : {Case{4, "Bill To Cust SID"}, Case{8, "Invoice Type"}}) {
    auto plugin = CreatePlugin<IAttributeAssignmentPlugin>(c.row);
    LPSTR name = nullptr;
    plugin->Get_AttributeName(&name);
    EXPECT_EQ(Narrow(name), c.attribute);
    for (LONG a : {-1, 0, 1, 2, 99}) {
      // Reset in each round, so a 2 left over from the previous call cannot pass for an answer.
      LONG permission = 0;
      // Both arguments change together, from -1 with 8 up to 99 with -92, to show that the
      // permission depends on neither.
      plugin->AttrPermissionEnabled(a, 7 - a, &permission);
      EXPECT_EQ(permission, 2);
    }
    // The setter takes a non-const LPSTR, to which a string literal does not convert in standard
    // C++, hence the writable array.
    char renamed[] = "Other";
    plugin->Set_AttributeName(renamed);
    plugin->Get_AttributeName(&name);
    EXPECT_EQ(Narrow(name), "Other");
    // Starts as TRUE so that the expected FALSE has to come from the plug-in.
    VARIANT_BOOL handled = VARIANT_TRUE;
    plugin->HandleAssignedBy(1, Variant().Get(), &handled);
    EXPECT_EQ(handled, VARIANT_FALSE);
  }
}

TEST(PluginTable, SideButtonsShowTheirButtons) {
  auto receipt = CreatePlugin<ISideButtonPlugin>(7);
  auto customer = CreatePlugin<ISideButtonPlugin>(2);
  LPSTR text = nullptr;
  receipt->Get_Hint(&text);
  EXPECT_EQ(Narrow(text), "Kelto Loyalty Launcher");
  customer->Get_Hint(&text);
  EXPECT_EQ(Narrow(text), "Kelto Loyalty Customer Management");
  receipt->Get_Caption(&text);
  EXPECT_EQ(Narrow(text), "Kelto Loyalty");
  receipt->Get_PictureFilename(&text);
  EXPECT_EQ(Narrow(text), "KeltoLoyaltyBtn.bmp");
  receipt->Get_LayoutActionName(&text);
  // Compared directly and not through Narrow, because null itself is the expected answer. The
  // variable still holds the picture name from the call before, so the getter has to overwrite it.
  EXPECT_EQ(text, nullptr);

  Variant events;
  receipt->Get_BOUIEventsSupported(events.Put());
  SAFEARRAY* array = VariantArray(events.Get());
  // ASSERT is needed because the bounds and the element are read through this pointer right after.
  ASSERT_NE(array, nullptr);
  // Same convention as the discovery array: it counts from one, and equal bounds of 1 and 1 mean a
  // single event name.
  EXPECT_EQ(ArrayBoundsOf(array)->lower, 1);
  EXPECT_EQ(ArrayBoundsOf(array)->upper, 1);
  EXPECT_EQ(VariantToText(ArrayElement(array, 1).Get()), "HOLDBUTTONCLICK");
  customer->Get_BOUIEventsSupported(events.Put());
  // A side button without events answers with VT_NULL, not with an empty array, so a caller has to
  // look at the type before it reads bounds.
  EXPECT_EQ(events.Get().vt, VT_NULL);

  Variant returns;
  VARIANT_BOOL handled = VARIANT_FALSE, result = VARIANT_FALSE;
  char event[] = "HOLDBUTTONCLICK";
  receipt->HandleBOUIEvent(0, event, Variant().Get(), returns.Put(), &handled, &result);
  // The two flags are separate answers: the receipt button reports a TRUE result and still leaves
  // the event marked as not handled.
  EXPECT_EQ(result, VARIANT_TRUE);
  EXPECT_EQ(handled, VARIANT_FALSE);
  customer->HandleBOUIEvent(0, event, Variant().Get(), returns.Put(), &handled, &result);
  // The result still held TRUE from the receipt button's call, so the FALSE here was written by
  // the customer button.
  EXPECT_EQ(result, VARIANT_FALSE);
}

TEST(PluginTable, EnabledIsRememberedAndReported) {
  auto plugin = CreatePlugin<IAbstractPlugin>(3);
  plugin->Set_Enabled(VARIANT_FALSE);
  VARIANT_BOOL enabled = VARIANT_TRUE;
  plugin->Get_Enabled(&enabled);
  EXPECT_EQ(enabled, VARIANT_FALSE);
  VARIANT_BOOL handled = VARIANT_FALSE;
  // The plug-in is still disabled at this point, yet it reports the event as handled: the enabled
  // flag is stored and returned but does not change this answer.
  EXPECT_EQ(plugin->HandleEvent(&handled), S_OK);
  EXPECT_EQ(handled, VARIANT_TRUE);
}

TEST(PluginDescription, EmptyDescriptionIsANullPointer) {
  // Constructed directly and not through the class table, since no row of ClassRows has an empty
  // description.
  TPlugin plugin(TPluginInfo{"TEmpty", IidOf<KeltoLoyaltyConfig>(), ""});
  EXPECT_EQ(plugin.DescriptionText(), nullptr);
  // The description goes in as UTF-8, where the accented letter takes two bytes, and comes out
  // with one: five bytes become four. The expected byte holds only where the system code page
  // places that letter at E9, as Windows-1252 does.
  TPlugin named(TPluginInfo{"TNamed", IidOf<KeltoLoyaltyConfig>(), "Caf\xC3\xA9"});
  EXPECT_STREQ(named.DescriptionText(), "Caf\xE9");  // narrow text in the system code page
}

// ---- The interface guard ---------------------------------------------------------------------

TEST(InterfaceGuard, ErrorBecomesFailingResultWithClearedOutputsAndErrorInfo) {
  // The three outputs cover the kinds that are cleared differently: a number, a VARIANT and a
  // string pointer. None of them starts at its cleared value.
  LONG number = 5;
  VARIANT value;
  VariantInit(&value);
  LPSTR text = const_cast<LPSTR>("stale");
  const HRESULT hr = Guarded(
      IidOf<IAbstractPlugin>(), "TTest",
      [&] {
        // The body writes its outputs before it throws, so clearing them only up front would not
        // be enough: the number goes from 5 to 12 and must still end at 0.
        number = 12;
        value.vt = VT_BSTR;
        value.bstrVal = AllocBStr("half-written");
        throw EProgrammerNotFound("Plugin Adapter not assigned.");
      },
      &number, &value, &text);
  EXPECT_TRUE(FAILED(hr));
  // The text pointer was not touched by the body and still has to become null, so clearing covers
  // each output passed in and not just those already written.
  EXPECT_EQ(number, 0);
  EXPECT_EQ(value.vt, VT_EMPTY);
  EXPECT_EQ(text, nullptr);
  // The exception's message does not cross the interface as an exception; it is left as COM error
  // information, which this helper fetches.
  EXPECT_EQ(TakeComErrorDescription(), "Plugin Adapter not assigned.");
  // A null output pointer is refused with E_POINTER even though the body has nothing to do. The
  // cast gives the bare nullptr a pointer type that the template can deduce.
  EXPECT_EQ(Guarded(
                IidOf<IAbstractPlugin>(), "TTest", [] {}, static_cast<LONG*>(nullptr)),
            E_POINTER);
}

// ---- Prepare and CleanUp ---------------------------------------------------------------------

std::vector<std::string> LogLines() {
  // The file is opened anew on each call, so lines written since the last look are seen. If it
  // does not exist, the stream fails and the result is empty. Binary mode leaves a carriage return
  // at the end of a line, which does not disturb the substring search in LogHas.
  std::ifstream in(KeltoLoyaltyLog->Filename(), std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Searches within lines because each begins with a prefix that varies; the callers start their
// text at the closing bracket of that prefix.
bool LogHas(const std::string& text) {
  for (const std::string& line : LogLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

class PrepareTest : public ::testing::Test {
 protected:
  // The log file outlives a test, and the checks for absent lines would otherwise trip over lines
  // of earlier tests. Removing a file that does not exist is no error.
  void SetUp() override { std::filesystem::remove(KeltoLoyaltyLog->Filename()); }
  // The adapter is a reference-counted COM object, so the fixture gives up its own reference
  // instead of deleting it. Plug-ins held in a test body are gone by then, because locals are
  // destroyed before the fixture.
  ~PrepareTest() override { adapter_->Release(); }

  test::TestAdapter* adapter_ = new test::TestAdapter();
};

TEST_F(PrepareTest, ReceiptPluginsFindTheirReceiptThroughTheAdapter) {
  struct Case {
    size_t row;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {3, {"BOGetUniqueId"}},
      {4, {"BOGetUniqueId"}},
      {5, {"BOIncludeAttrForced", "BOGetUniqueId"}},
      {6, {"GetHandleForRootBO", "BOGetUniqueId"}},
      {7, {"BOGetUniqueId"}},
      {8, {"BOGetUniqueId"}},
      // The customer side button reloads the default store's code from the data store.
      {2, {"Get_Connected", "DSGetVendorSID", "DSGetDatasetSid", "Get_Connected", "ExecSQL"}},
      {1, {}},
  };
  // Each case gets an adapter of its own, so its call list starts empty and can be compared as a
  // whole.
  for (const Case& c : cases) {
    SCOPED_TRACE(PluginClassTable()[c.row].ClassName);
    auto* adapter = new test::TestAdapter();
    auto plugin = CreatePlugin<IAbstractPlugin>(c.row);
    // The inner cast selects the IDispatch base of the adapter, adjusting the address if
    // necessary. The outer one only relabels that address, so casting straight from TestAdapter
    // could hand over a different one.
    plugin->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter)));
    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(plugin->Prepare(&ok), S_OK);
    EXPECT_EQ(ok, VARIANT_TRUE);
    // Compares the order as well as the names: row 6 must fetch the root handle before it asks for
    // the unique id, and row 5 must include its attribute first. An additional host call fails the
    // case too.
    EXPECT_EQ(adapter->CallNames(), c.calls);
    ASSERT_EQ(plugin->CleanUp(), S_OK);
    // An arbitrary non-null value that is not dereferenced; it only proves that the getter writes
    // null once CleanUp has dropped the adapter.
    IPluginAdapter* after = reinterpret_cast<IPluginAdapter*>(1);
    plugin->Get_Adapter(&after);
    EXPECT_EQ(after, nullptr);
    adapter->Release();
  }
}

TEST_F(PrepareTest, ItemPluginsReachTheReceiptOfTheirItem) {
  adapter_->root_handle = 12;
  auto item_update = CreatePlugin<IAbstractPlugin>(6);
  item_update->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter_)));
  VARIANT_BOOL ok = VARIANT_FALSE;
  ASSERT_EQ(item_update->Prepare(&ok), S_OK);
  // The entries are indexed next, so the number of calls has to be certain first.
  ASSERT_EQ(adapter_->Calls().size(), 2u);
  // The item plug-in asks for the root of handle 0, receives the 12 set above and passes that 12
  // on to BOGetUniqueId. The receipt is therefore identified by the root object and not by the
  // item.
  EXPECT_THAT(adapter_->Calls()[0].args, ElementsAre("0"));
  EXPECT_THAT(adapter_->Calls()[1].args, ElementsAre("12"));

  auto add_remove = CreatePlugin<IAbstractPlugin>(5);
  add_remove->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter_)));
  ASSERT_EQ(add_remove->Prepare(&ok), S_OK);
  // The adapter is shared with the item update plug-in, whose two calls take positions 0 and 1;
  // position 2 is the first call of this one.
  EXPECT_THAT(adapter_->Calls()[2].args, ElementsAre("1", "RewardID", "True"));
}

TEST_F(PrepareTest, PrepareAndCleanUpAreLoggedExceptForTheConfigurePlugin) {
  auto update = CreatePlugin<IAbstractPlugin>(3);
  auto configure = CreatePlugin<IAbstractPlugin>(1);
  // The raw pointers are borrowed from the two ComPtrs above, which keep the objects alive through
  // the loop.
  for (auto* plugin : {update.Get(), configure.Get()}) {
    plugin->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter_)));
    VARIANT_BOOL ok = VARIANT_FALSE;
    plugin->Prepare(&ok);
    plugin->CleanUp();
  }
  EXPECT_TRUE(LogHas("] Preparing: Kelto Loyalty Receipt Update"));
  EXPECT_TRUE(LogHas("] Cleaning up: Kelto Loyalty Receipt Update"));
  // This is how the configure plug-in's description begins, so its absence rules out both the
  // preparing and the cleaning-up line.
  EXPECT_FALSE(LogHas("Kelto Loyalty, Version"));
}

TEST_F(PrepareTest, HostFailureEndsPrepareWithTheHostsMessage) {
  // Arms a failure for the next call of that name, with an error code and the text the host would
  // give.
  adapter_->FailNext("BOGetUniqueId", 77, "No such business object");
  auto plugin = CreatePlugin<IAbstractPlugin>(3);
  plugin->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter_)));
  // Starts as TRUE, so a failing Prepare must actively take it back.
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_TRUE(FAILED(plugin->Prepare(&ok)));
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_EQ(TakeComErrorDescription(), "No such business object");
}

TEST_F(PrepareTest, PrepareWithoutAdapterFailsWithoutTouchingTheHost) {
  // The fixture's adapter is deliberately not handed over here.
  auto plugin = CreatePlugin<IAbstractPlugin>(3);
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_TRUE(FAILED(plugin->Prepare(&ok)));
  EXPECT_EQ(ok, VARIANT_FALSE);
  EXPECT_THAT(TakeComErrorDescription(), HasSubstr("Plugin Adapter not assigned"));
}

TEST_F(PrepareTest, ReceiptPluginsAnnounceTheirConstructionInTheDebugLog) {
  // The level has to be raised before the plug-ins are created, since the expected lines are
  // written during creation. The returned pointers are discarded, so each object is gone again at
  // the end of its statement.
  KeltoLoyaltyLog->LogLevel = logDEBUG;
  CreatePlugin<IAbstractPlugin>(4);
  CreatePlugin<IAbstractPlugin>(6);
  CreatePlugin<IAbstractPlugin>(2);
  // The logger is shared by the whole program, so the level is put back before the checks and does
  // not carry over into later tests.
  KeltoLoyaltyLog->LogLevel = logNORMAL;
  // The doubled T is part of the text as it is logged, so the string has to be matched as it
  // stands.
  EXPECT_TRUE(LogHas("] ===TTKeltoLoyaltyReceiptCustAssignedPlugin.Initialize=== (DEBUG)"));
  EXPECT_TRUE(LogHas("] ===TKeltoLoyaltyReceiptItemUpdatePlugin.Initialize=== (DEBUG)"));
  // The customer side button was created at the same debug level, so its silence is its own
  // behaviour and not the effect of a filter.
  EXPECT_FALSE(LogHas("TKeltoLoyaltyCustSideBtnPlugin.Initialize"));
}

// ---- The receipt registry ---------------------------------------------------------------------

// The six plug-ins of one receipt, as the host creates them for a receipt screen.
class ReceiptRegistryTest : public ::testing::Test {
 protected:
  // Rows 1 and 2 are left out: the configure and customer plug-ins do not ask the host for a
  // receipt id when they are prepared.
  static constexpr size_t kReceiptRows[] = {3, 4, 5, 6, 7, 8};

  // The registry is global, so plug-ins still prepared must leave it here or their entries would
  // reach the next test. Adapters are released last, after the plug-ins that used them.
  ~ReceiptRegistryTest() override {
    for (auto& plugin : plugins_) plugin->CleanUp();
    plugins_.clear();
    for (auto* a : adapters_) a->Release();
  }

  // Prepares one receipt plug-in of the table row for the receipt with this unique id.
  IAbstractPlugin* Prepared(size_t row, int32_t boid) {
    auto* adapter = new test::TestAdapter();
    // This id is what ties plug-ins together: separate adapters that report the same id stand for
    // the same receipt.
    adapter->unique_id = boid;
    adapters_.push_back(adapter);
    plugins_.push_back(CreatePlugin<IAbstractPlugin>(row));
    // The raw pointer stays valid when the vector grows, because only the ComPtr moves and not the
    // object it holds.
    IAbstractPlugin* plugin = plugins_.back().Get();
    plugin->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter)));
    VARIANT_BOOL ok = VARIANT_FALSE;
    EXPECT_EQ(plugin->Prepare(&ok), S_OK);
    return plugin;
  }
  // Erasing drops the fixture's reference, so the caller must not use the pointer afterwards. A
  // pointer that is not in the list is ignored.
  void CleanUp(IAbstractPlugin* plugin) {
    for (size_t i = 0; i < plugins_.size(); ++i) {
      if (plugins_[i].Get() != plugin) continue;
      EXPECT_EQ(plugin->CleanUp(), S_OK);
      plugins_.erase(plugins_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
  static TReceiptAndCommMngr* Entry(int32_t boid) {
    return ReceiptAndCommMngrList->GetByBOID(boid);
  }

  std::vector<ComPtr<IAbstractPlugin>> plugins_;
  std::vector<test::TestAdapter*> adapters_;
};

TEST_F(ReceiptRegistryTest, TheSixPluginsOfAReceiptShareOneEntryThatDiesWithTheLast) {
  // The count is compared with its value at the start, so the test does not depend on an empty
  // registry.
  const int before = ReceiptAndCommMngrList->Count();
  std::vector<IAbstractPlugin*> six;
  for (size_t row : kReceiptRows) six.push_back(Prepared(row, 501));
  EXPECT_EQ(ReceiptAndCommMngrList->Count(), before + 1);
  TReceiptAndCommMngr* entry = Entry(501);
  ASSERT_NE(entry, nullptr);
  // One reference for each prepared plug-in, although they arrived through six different adapters.
  EXPECT_EQ(entry->ReferenceCount(), 6);
  // The window knows the manager and listens to the hub of its own entry.
  EXPECT_EQ(entry->ReceiptMenuForm()->ReceiptMngr(), entry->ReceiptMngr());
  EXPECT_EQ(entry->ReceiptMenuForm()->ReceiptComm(), entry->ReceiptComm());
  EXPECT_NE(entry->ReceiptComm()->AddPurchaseNotifies().GetByOwner(entry->ReceiptMenuForm()),
            nullptr);
  EXPECT_FALSE(entry->ReceiptMenuForm()->Visible());

  // Five of the six leave. The entry must remain the same object with one reference, not be
  // rebuilt for the one that stays.
  for (size_t i = 0; i < 5; ++i) CleanUp(six[i]);
  ASSERT_EQ(Entry(501), entry);
  EXPECT_EQ(entry->ReferenceCount(), 1);
  CleanUp(six[5]);
  EXPECT_EQ(Entry(501), nullptr);
  EXPECT_EQ(ReceiptAndCommMngrList->Count(), before);
}

TEST_F(ReceiptRegistryTest, TwoReceiptsHaveTheirOwnStateAndAReturningIdStartsAfresh) {
  IAbstractPlugin* first = Prepared(3, 601);
  Prepared(3, 602);
  TReceiptAndCommMngr* a = Entry(601);
  TReceiptAndCommMngr* b = Entry(602);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a->ReceiptMngr(), b->ReceiptMngr());
  EXPECT_NE(a->ReceiptComm(), b->ReceiptComm());
  EXPECT_NE(a->ReceiptMenuForm(), b->ReceiptMenuForm());

  // Leaves a mark in the first receipt's manager that can be looked for after the id has come
  // back.
  a->ReceiptMngr()->ApproveLargeQty("0012345678905", 150);
  // This was the only plug-in of receipt 601, so its entry goes, and the approval with it.
  CleanUp(first);
  EXPECT_EQ(Entry(601), nullptr);
  // A different plug-in class brings the id back; only the id decides which entry is found or
  // created.
  Prepared(4, 601);
  ASSERT_NE(Entry(601), nullptr);
  EXPECT_FALSE(Entry(601)->ReceiptMngr()->IsLargeQtyApproved("0012345678905", 150));
}

TEST_F(ReceiptRegistryTest, APrepareThatFailsBeforeTheRegistryReleasesNothing) {
  Prepared(3, 701);
  auto* adapter = new test::TestAdapter();
  adapters_.push_back(adapter);
  adapter->unique_id = 701;
  // The failure strikes while the receipt id is being fetched, so this plug-in has not yet taken a
  // reference on the entry.
  adapter->FailNext("BOGetUniqueId", 77, "No such business object");
  auto plugin = CreatePlugin<IAbstractPlugin>(4);
  plugin->Set_Adapter(reinterpret_cast<IPluginAdapter*>(static_cast<IDispatch*>(adapter)));
  VARIANT_BOOL ok = VARIANT_TRUE;
  EXPECT_TRUE(FAILED(plugin->Prepare(&ok)));
  // This plug-in is not in the fixture's list, so it is cleaned up by hand. If CleanUp gave back a
  // reference that was not taken, the count of 1 held by the first plug-in would drop to 0 and the
  // entry would vanish while still in use.
  EXPECT_EQ(plugin->CleanUp(), S_OK);
  ASSERT_NE(Entry(701), nullptr);
  EXPECT_EQ(Entry(701)->ReferenceCount(), 1);
}

}  // namespace
}  // namespace kl
