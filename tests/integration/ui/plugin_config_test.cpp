// The configuration window against host-sim's seeded database: what it does with a stored
// password this workstation cannot read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/kelto_data_store.h"
#include "foundation/settings.h"
#include "host_sim/test_host.h"
#include "platform/secret_box.h"
#include "platform/shell.h"
#include "platform/ui/automation.h"
#include "foundation/plugin_logger.h"
#include "ui/plugin_config.h"

namespace kl {
namespace {

class PluginConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adapter_ = host_.Client(nullptr);
    TKeltoLoyaltySettings settings;
    settings.StoreEnabled = true;
    settings.Username = "store001";
    settings.SetPassword("Demo001!");
    settings.OffersEnabled = true;
    TKeltoDataStore(adapter_, "001").Save(settings);
  }
  void TearDown() override {
    if (std::filesystem::exists(key_file_ + ".away")) {
      std::filesystem::remove(key_file_);
      std::filesystem::rename(key_file_ + ".away", key_file_);
    }
    delete KeltoGlobalSettings;
    KeltoGlobalSettings = nullptr;
  }

  std::string StoredPassword() {
    TKeltoDataStore store(adapter_, "001");
    return store.DataStore().FindRecord(store.DatasetSID(), "KeltoLoyaltyAccount",
                                        "EncryptedPassword");
  }
  // Another workstation: its own key, not the one the password was saved under.
  void MoveToAnotherWorkstation() {
    std::filesystem::rename(key_file_, key_file_ + ".away");
    LoadOrCreateSecretKey();
  }
  // The window's store list row of store 001 is chosen, as the administrator clicks it.
  static void Choose(TfrmKeltoLoyaltyPluginConfig& form, int row) {
    ASSERT_TRUE(form.linkbarStores.DoPick(row));
  }

  hostsim::test::TestHost host_;
  std::shared_ptr<THostAdapter> adapter_;
  const std::string key_file_ = std::getenv("KL_SECRET_KEY_FILE");
};

TEST_F(PluginConfigTest, APasswordThisWorkstationCannotReadAsksForReentryAndIsKeptUntilOneIsGiven) {
  const std::string stored = StoredPassword();
  MoveToAnotherWorkstation();

  TfrmKeltoLoyaltyPluginConfig form;
  ASSERT_TRUE(form.Open(adapter_));
  form.Show();
  Choose(form, 1);
  EXPECT_TRUE(form.lblPasswordUnreadable.Showing());
  EXPECT_EQ(form.edtPassword.Caption(), "");
  EXPECT_EQ(form.edtUsername.Caption(), "store001");
  EXPECT_TRUE(form.chkKeltoStoreEnabled.Checked());

  // Choosing another row saves the store: the password stays as it was stored.
  Choose(form, 0);
  EXPECT_EQ(StoredPassword(), stored);
  Choose(form, 1);
  EXPECT_TRUE(form.lblPasswordUnreadable.Showing());

  // A password entered again replaces it, readable here from now on.
  ASSERT_TRUE(form.edtPassword.DoType("Demo001!"));
  Choose(form, 0);
  EXPECT_NE(StoredPassword(), stored);
  TKeltoLoyaltySettings settings;
  TKeltoDataStore::QuickLoad(settings, adapter_, "001");
  EXPECT_FALSE(settings.PasswordUnreadable());
  EXPECT_EQ(settings.Password(), "Demo001!");
  Choose(form, 1);
  EXPECT_FALSE(form.lblPasswordUnreadable.Showing());
  form.Hide();
}

TEST_F(PluginConfigTest, DisablingAStoreErasesAPasswordThisWorkstationCannotRead) {
  MoveToAnotherWorkstation();
  TfrmKeltoLoyaltyPluginConfig form;
  ASSERT_TRUE(form.Open(adapter_));
  form.Show();
  Choose(form, 1);
  ui::Automation().AnswerNextModal(ui::AnswerWithButton("Yes"));
  ASSERT_TRUE(form.chkKeltoStoreEnabled.DoTick(false));
  EXPECT_EQ(StoredPassword(), "");
  TKeltoLoyaltySettings settings;
  TKeltoDataStore::QuickLoad(settings, adapter_, "001");
  EXPECT_FALSE(settings.StoreEnabled);
  EXPECT_FALSE(settings.PasswordUnreadable());
  EXPECT_FALSE(settings.OffersEnabled);
  form.Hide();
}

// A save that fails (here the password cannot be protected) is shown at the window, which stays
// open, and leaves the stored settings as they were.
TEST_F(PluginConfigTest, ASaveThatFailsIsShownAndChangesNothing) {
  const std::string stored = StoredPassword();
  TfrmKeltoLoyaltyPluginConfig form;
  ASSERT_TRUE(form.Open(adapter_));
  form.Show();
  Choose(form, 1);
  ASSERT_TRUE(form.edtPassword.DoType("Another1!"));
  setenv("KL_SECRET_KEY_FILE", "/dev/null/KeltoLoyalty/settings.key", 1);
  std::string shown;
  ui::Automation().AnswerNextModal([&](ui::UiAutomation& automation, ui::WindowId window) {
    shown = automation.Snapshot(window)->Find("lblMessage")->caption;
    automation.PressKey(window, ui::Key::Escape);
  });
  EXPECT_TRUE(form.linkbarStores.DoPick(2));
  setenv("KL_SECRET_KEY_FILE", key_file_.c_str(), 1);
  EXPECT_NE(shown.find("password cannot be protected"), std::string::npos) << shown;
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.linkbarStores.ItemIndex(), 1);  // still the store whose values are shown
  EXPECT_EQ(form.CurrStoreCode(), "001");
  EXPECT_EQ(StoredPassword(), stored);
  form.Hide();
}

// The switch is the store's own: saved with the store when another row is chosen, and shown as
// saved when the store is chosen again.
TEST_F(PluginConfigTest, KeepActivitySwitchIsSavedWithTheStoreAndShownAgain) {
  TfrmKeltoLoyaltyPluginConfig form;
  ASSERT_TRUE(form.Open(adapter_));
  form.Show();
  Choose(form, 1);
  ASSERT_TRUE(form.pgcKeltoLoyaltySettings.DoPick(TfrmKeltoLoyaltyPluginConfig::pgPrograms));
  EXPECT_TRUE(form.chkKeepActivity.Showing());
  EXPECT_TRUE(form.chkKeepActivity.Checked());  // on unless the administrator turns it off
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    ASSERT_TRUE(form.chkKeepActivity.DoTick(keep));
    Choose(form, 0);
    TKeltoLoyaltySettings settings;
    TKeltoDataStore::QuickLoad(settings, adapter_, "001");
    EXPECT_EQ(settings.KeepActivityWhileUnreachable, keep);
    Choose(form, 1);
    EXPECT_EQ(form.chkKeepActivity.Checked(), keep);
    ASSERT_TRUE(form.pgcKeltoLoyaltySettings.DoPick(TfrmKeltoLoyaltyPluginConfig::pgPrograms));
  }
  form.Hide();
}

// View Log Files asks for one of the monthly logs in the log folder and hands only a ".log"
// file, in any letter case, to the shell.
TEST_F(PluginConfigTest, ViewLogFilesOpensTheChosenLogOnly) {
  struct Case {
    std::string chosen;
    bool opened;
  };
  for (const Case& c :
       {Case{"/logs/KeltoLoyalty_202612.log", true}, Case{"/logs/KELTOLOYALTY_202611.LOG", true},
        Case{"/logs/notes.txt", false}, Case{"", false}}) {
    SCOPED_TRACE(c.chosen);
    TFileOpenRequest asked;
    std::vector<std::string> opened;
    SetFileOpenHandler([&](const TFileOpenRequest& request) {
      asked = request;
      return c.chosen;
    });
    SetShellOpenHandler([&](const std::string& target) {
      opened.push_back(target);
      return true;
    });
    TfrmKeltoLoyaltyPluginConfig form;
    ASSERT_TRUE(form.Open(adapter_));
    form.Show();
    Choose(form, 1);
    ASSERT_TRUE(form.pgcKeltoLoyaltySettings.DoPick(TfrmKeltoLoyaltyPluginConfig::pgOptions));
    EXPECT_TRUE(form.btnViewLogFiles.DoClick());
    form.Hide();
    SetFileOpenHandler({});
    SetShellOpenHandler({});
    EXPECT_EQ(asked.Title, "Select a log file to view");
    EXPECT_EQ(asked.InitialFolder, GetPluginsFolder() + "Logs");
    EXPECT_EQ(asked.FilterName, "Log files");
    EXPECT_EQ(asked.FilterMask, "*.log");
    EXPECT_EQ(asked.DefaultName, "KeltoLoyalty*.log");
    EXPECT_EQ(opened, c.opened ? std::vector<std::string>{c.chosen} : std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace kl
