// The layout saver on a form, with the registry in a file of the test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "registry_fixture.h"
#include "ui/layout_saver.h"

namespace kl {
namespace {

// Drives a layout saver through a form's create and destroy events and looks at the registry
// values left behind. The life of a SavedForm stands for one run of the receipt menu: its
// constructor ends in the restore and its destructor starts the save. A form in an inner block
// therefore leaves values that Stored() or a second form can read afterwards. The values pass from
// form to form through the registry file, which the fixture replaces for each test.
const char* const kLocation = "Software\\KeltoLoyaltyPlugin\\KeltoLoyaltyReceiptPopup";
// This is kLocation, a backslash and the section name; it has to change with them, or Stored()
// looks in the wrong key.
const char* const kKey =
    "Software\\KeltoLoyaltyPlugin\\KeltoLoyaltyReceiptPopup\\frmKeltoReceiptMenu";
const ui::Rect kDesigned{0, 0, 160, 339};

// A form carrying a registry layout saver as the receipt menu does. The form's own create and
// destroy handlers record that they ran.
class SavedForm : public ui::Window {
 public:
  // The order matters: the design bounds and state come first so that a restore can override them,
  // the handlers are in place before the saver is attached so that it can chain to them, and
  // Created() comes last because it triggers the restore, which needs Location and Section. The
  // handlers keep the events pointer, so the vector must outlive the form.
  explicit SavedForm(std::vector<std::string>* events = nullptr, bool maximized = false)
      : ui::Window("frmKeltoReceiptMenu", ui::WindowStyle::ToolWindow) {
    SetBounds(kDesigned);
    SetMaximized(maximized);
    OnCreate = [events](ui::Window&) {
      if (events) events->push_back("form create");
    };
    OnDestroy = [events](ui::Window&) {
      if (events) events->push_back("form destroy");
    };
    saver = std::make_unique<TqvRegistryLayoutSaver>(this);
    saver->Location = kLocation;
    saver->Section = "frmKeltoReceiptMenu";
    saver->SetUseDefaultNames(false);
    if (events) {
      saver->OnBeforeRestore = [events](TqvCustomLayoutSaver&) { events->push_back("restore"); };
      saver->OnBeforeSave = [events](TqvCustomLayoutSaver&) { events->push_back("save"); };
    }
    Created();
  }
  // The destructor body runs before the members are destroyed, so the saver still exists when
  // Destroying() makes it save.
  ~SavedForm() override { Destroying(); }

  std::unique_ptr<TqvRegistryLayoutSaver> saver;
};

// The key is looked for first because OpenOrCreate() would create it, and a mere check would then
// change the registry. A missing key and a missing value both give nullopt.
std::optional<int32_t> Stored(const char* name) {
  if (!RegistryKeyExists(RegistryRoot::CurrentUser, kKey)) return std::nullopt;
  return RegistryKey::OpenOrCreate(RegistryRoot::CurrentUser, kKey)->ReadInteger(name);
}

using LayoutSaverTest = RegistryFileTest;

TEST_F(LayoutSaverTest, FirstRunKeepsTheDesignAndSavesAllFiveValuesAtDestruction) {
  {
    SavedForm form;
    EXPECT_EQ(form.Bounds(), kDesigned);
    EXPECT_FALSE(form.Maximized());
    EXPECT_EQ(Stored("FormTop"), std::nullopt);
    // Bounds are left, top, width and height, so 250 is expected in FormLeft and 120 in FormTop.
    form.SetBounds({250, 120, 170, 300});
  }
  EXPECT_EQ(Stored("FormTop"), 120);
  EXPECT_EQ(Stored("FormLeft"), 250);
  EXPECT_EQ(Stored("FormWidth"), 170);
  EXPECT_EQ(Stored("FormHeight"), 300);
  EXPECT_EQ(Stored("FormMaximized"), 0);
}

TEST_F(LayoutSaverTest, ASecondWindowRestoresTheSavedLayout) {
  {
    SavedForm first;
    // A negative left edge has to come back as it is, not moved to 0.
    first.SetBounds({-40, 20, 700, 110});
    first.SetMaximized(true);
  }
  SavedForm second;
  EXPECT_EQ(second.Bounds(), (ui::Rect{-40, 20, 700, 110}));
  EXPECT_TRUE(second.Maximized());
}

TEST_F(LayoutSaverTest, StoredFalseNeverUnmaximises) {
  { SavedForm first; }
  ASSERT_EQ(Stored("FormMaximized"), 0);
  SavedForm maximized_by_design(nullptr, true);
  EXPECT_TRUE(maximized_by_design.Maximized());
}

TEST_F(LayoutSaverTest, UnopenableKeyGivesDefaultsAndWritesNothing) {
  // A regular file stands where the path needs a folder, so no registry file can be created
  // beneath it.
  std::ofstream(folder_ / "blocker") << "x";
  UseFile(folder_ / "blocker" / "registry.json");
  {
    SavedForm form;
    EXPECT_EQ(form.Bounds(), kDesigned);
    form.SetBounds({1, 2, 3, 4});
  }
  EXPECT_FALSE(std::filesystem::exists(file_));
}

TEST_F(LayoutSaverTest, FormHandlersAreChainedAroundRestoreAndSave) {
  std::vector<std::string> events;
  { SavedForm form(&events); }
  // The form's own handler runs before the restore at creation but after the save at destruction.
  EXPECT_EQ(events, (std::vector<std::string>{"form create", "restore", "save", "form destroy"}));
}

TEST_F(LayoutSaverTest, AutoRestoreAndAutoSaveOff) {
  {
    SavedForm first;
    first.SetBounds({5, 6, 7, 8});
  }
  // Declared outside the block so that the form outlives the saver attached to it.
  ui::Window form("frmOther", ui::WindowStyle::ToolWindow);
  form.SetBounds(kDesigned);
  {
    TqvRegistryLayoutSaver saver(&form);
    saver.Location = kLocation;
    saver.Section = "frmKeltoReceiptMenu";
    saver.SetUseDefaultNames(false);
    saver.AutoRestore = false;
    saver.AutoSave = false;
    form.Created();
    // A restore would have brought in the 5, 6, 7, 8 that the first form saved.
    EXPECT_EQ(form.Bounds(), kDesigned);
    form.SetBounds({9, 9, 9, 9});
    form.Destroying();
  }
  // Still the first form's value; a save at Destroying() would have stored 9.
  EXPECT_EQ(Stored("FormLeft"), 5);
}

TEST_F(LayoutSaverTest, DefaultNames) {
  ui::Window form("frmSomething", ui::WindowStyle::ToolWindow);
  TqvRegistryLayoutSaver saver(&form);
  EXPECT_TRUE(saver.UseDefaultNames());
  saver.Location = "Software\\Given";
  saver.Section = "Given";
  // Opening the storage is what puts the default names in place; the two assignments above do not
  // last beyond it.
  ASSERT_TRUE(saver.OpenStorage());
  saver.CloseStorage();
  // With default names the given ones are replaced by the program's and the form's names.
  const std::string program =
      std::filesystem::path(::testing::internal::GetArgvs()[0]).stem().string();
  EXPECT_EQ(saver.Location, "Software\\" + program);
  EXPECT_EQ(saver.Section, "frmSomething");

  saver.SetUseDefaultNames(false);
  saver.Location = "Software\\Mine\\";  // a trailing backslash is not doubled
  saver.Section = "Form";
  // No OpenStorage() call is needed around a single value.
  saver.SaveIntValue("FormTop", 7);
  EXPECT_EQ(RegistryKey::OpenOrCreate(RegistryRoot::CurrentUser, "Software\\Mine\\Form")
                ->ReadInteger("FormTop"),
            7);
  // Switching default names back on derives both names at once; switching to the same value
  // changes nothing.
  saver.SetUseDefaultNames(true);
  EXPECT_EQ(saver.Section, "frmSomething");
  EXPECT_EQ(saver.Location, "Software\\" + program);
  saver.Section = "Kept";
  saver.SetUseDefaultNames(true);
  EXPECT_EQ(saver.Section, "Kept");
}

TEST_F(LayoutSaverTest, ValuesOfEachTypeRoundTrip) {
  ui::Window form("frmValues", ui::WindowStyle::Dialog);
  TqvRegistryLayoutSaver saver(&form);
  saver.SaveStrValue("Text", "abc");
  saver.SaveBoolValue("Flag", true);
  saver.SaveIntValue("Number", -5);
  EXPECT_EQ(saver.RestoreStrValue("Text", "default"), "abc");
  EXPECT_TRUE(saver.RestoreBoolValue("Flag", false));
  EXPECT_EQ(saver.RestoreIntValue("Number", 0), -5);
  // The fallback is returned only when nothing is stored, as the reads above show with fallbacks
  // that differ from the stored values.
  EXPECT_EQ(saver.RestoreIntValue("Missing", 42), 42);
  EXPECT_EQ(saver.RestoreStrValue("Missing", "default"), "default");
  // Booleans are stored as the integers 0 and 1.
  saver.SaveBoolValue("Flag", false);
  // The fallback 9 tells a stored 0 from a missing value.
  EXPECT_EQ(saver.RestoreIntValue("Flag", 9), 0);
}

TEST(LayoutSaver, NeedsAForm) { EXPECT_THROW(TqvRegistryLayoutSaver(nullptr), std::exception); }

}  // namespace
}  // namespace kl
