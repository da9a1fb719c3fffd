// The configuration window against host-sim's seeded database: what it does with a stored
// password this workstation cannot read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <memory>
#include <string>

#include "foundation/date_time.h"
#include "foundation/kelto_data_store.h"
#include "foundation/outbox.h"
#include "foundation/service_contact.h"
#include "foundation/settings.h"
#include "host_sim/test_host.h"
#include "platform/secret_box.h"
#include "platform/shell.h"
#include "platform/ui/automation.h"
#include "platform/whole_file.h"
#include "platform/zip_archive.h"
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

// The store's health at a glance: the last answer the service gave it, what waits in the outbox
// for it (another store's entries are not its), and the module's version.
class PluginConfigHealthTest : public PluginConfigTest {
 protected:
  void SetUp() override {
    PluginConfigTest::SetUp();
    folder_ =
        std::filesystem::temp_directory_path() / ("kl_config_health_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    SetWorkstationOutboxFolder(folder_.string());
    SetServiceContactFolder(folder_.string());
  }
  void TearDown() override {
    SetWorkstationOutboxFolder("");
    SetServiceContactFolder("");
    std::filesystem::remove_all(folder_);
    PluginConfigTest::TearDown();
  }
  static TOutboxEntry Entry(const std::string& store, const std::string& saved_at) {
    TOutboxEntry e;
    e.Kind = TOutboxKind::PointsTotal;
    e.Store = store;
    e.SavedAt = saved_at;
    e.Amount = 12.5;
    e.Description = "points of the receipt's total";
    return e;
  }
  std::string HealthOf001() {
    TfrmKeltoLoyaltyPluginConfig form;
    EXPECT_TRUE(form.Open(adapter_));
    form.Show();
    Choose(form, 1);
    EXPECT_TRUE(form.lblHealth.Showing());
    const std::string text = form.lblHealth.Caption();
    form.Hide();
    return text;
  }
  std::filesystem::path folder_;
};

TEST_F(PluginConfigHealthTest, ShowsTheLastAnswerTheOutboxBacklogAndTheModuleVersion) {
  std::string health = HealthOf001();
  EXPECT_NE(health.find("Last answer from Kelto Loyalty: none recorded."), std::string::npos)
      << health;
  EXPECT_NE(health.find("Outbox: nothing waiting."), std::string::npos) << health;
  EXPECT_NE(health.find("module version 1.8.2"), std::string::npos) << health;

  std::vector<TOutboxEntry> entries = {Entry("001", "2027-01-02 10:15:00"),
                                       Entry("002", "2027-01-01 08:00:00"),
                                       Entry("001", "2027-01-03 09:30:00")};
  ASSERT_EQ(WorkstationOutbox().Add(entries), 0);
  const std::int64_t contact = 1798016400;  // 2026-12-30 09:00 UTC
  RecordServiceContact("001", contact);
  RecordServiceContact("002", contact + 3600);
  health = HealthOf001();
  const TDateTimeParts t = DecodeDateTime(UnixToLocalDateTime(contact));
  char expected[64];
  std::snprintf(expected, sizeof expected,
                "Last answer from Kelto Loyalty: %04d-%02d-%02d %02d:%02d.", t.year, t.month, t.day,
                t.hour, t.minute);
  EXPECT_NE(health.find(expected), std::string::npos) << health;
  EXPECT_NE(health.find("Outbox: 2 waiting, the oldest saved 2027-01-02 10:15:00."),
            std::string::npos)
      << health;
}

// "Save support file..." writes the archive where the administrator chose, with the stores'
// settings but never a password; a cancelled dialog writes nothing.
TEST_F(PluginConfigHealthTest, SaveSupportFileWritesTheArchiveWhereTheAdministratorChose) {
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled);
    const std::string path = (folder_ / "support.zip").string();
    TFileOpenRequest asked;
    SetFileSaveHandler([&](const TFileOpenRequest& request) {
      asked = request;
      return cancelled ? std::string() : path;
    });
    TfrmKeltoLoyaltyPluginConfig form;
    ASSERT_TRUE(form.Open(adapter_));
    form.Show();
    EXPECT_TRUE(form.btnSupportFile.Showing());
    EXPECT_TRUE(form.btnSupportFile.DoClick());
    form.Hide();
    SetFileSaveHandler({});
    EXPECT_EQ(asked.FilterMask, "*.zip");
    EXPECT_EQ(asked.DefaultName.rfind("KeltoLoyalty-support-", 0), 0u) << asked.DefaultName;
    std::string bytes;
    if (cancelled) {
      EXPECT_FALSE(ReadWholeFile(path, bytes));
      continue;
    }
    ASSERT_TRUE(ReadWholeFile(path, bytes));
    std::map<std::string, std::string> files;
    for (TZipEntry& e : ReadZipArchive(bytes)) files[e.Name] = std::move(e.Data);
    ASSERT_EQ(files.count("stores/001.txt"), 1u);
    EXPECT_NE(files["stores/001.txt"].find("Username = store001"), std::string::npos);
    EXPECT_NE(files["summary.txt"].find("Module version: 1.8.2"), std::string::npos);
    for (const auto& [name, data] : files) {
      EXPECT_EQ(data.find("Demo001!"), std::string::npos) << name;
      EXPECT_EQ(data.find("KLENC1:"), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace kl
