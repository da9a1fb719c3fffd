// The support file: what it holds, read back from the archive, and what it must never hold.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "foundation/support_file.h"
#include "platform/whole_file.h"
#include "platform/zip_archive.h"

namespace kl {
namespace {

// The fixture builds these values into its logs and settings, and the secrecy test searches for
// the same constants, so changing one keeps both sides in step.
constexpr char kPassword[] = "S3cret-Store-Pass";
constexpr char kToken[] = "eyJhbGciOiJIUzI1NiJ9.tok3n";
constexpr char kSettingsKey[] = "c2V0dGluZ3Mta2V5LWJhc2U2NA==";
constexpr char kDbPassword[] = "db-Pa55word";

// Customer contact data as the module's log meets it: in requests, replies and messages.
const char* const kContacts[] = {"alice.smith@example.com", "(555) 123-4567", "+1 555 987 6543",
                                 "42 Elm Street",           "Springfield",    "90210-1234"};

// Joins literals with the constants above, which as char arrays cannot be added with +.
std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p.data(), p.size());
  return out;
}

// A tm counts years from 1900 and months from 0, so 2027-01-04 is stored as 127, 0 and 4. The
// weekday and the day of the year stay 0, as nothing here normalises the value.
std::tm At(int year, int month, int day, int hour = 12, int minute = 0) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return t;
}

class SupportFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folder.
    folder_ = std::filesystem::temp_directory_path() / ("kl_support_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    // The window of 14 days ends on 2027-01-04: it starts in December's file.
    Write("KeltoLoyalty_202612.log",
          Cat({"[2026-12-01 09:00:00] too old: alice.smith@example.com\r\n",
               "[2026-12-21 10:00:00] Request: {\"email_address\": \"alice.smith@example.com\", ",
               "\"address\": \"42 Elm Street\", \"city\": \"Springfield\", ",
               "\"zip\": \"90210-1234\", \"phone\": \"(555) 123-4567\", ",
               "\"item\": \"012345678905\"}\r\n",
               "[2026-12-22 10:00:00] token request grant_type=password&username=store1&password=",
               kPassword, "\r\n"}));
    // The token appears both as a reply field and in a header line, since each form has to be
    // caught. The last line puts a phone number beside a receipt number, and only the phone number
    // may be masked.
    Write("KeltoLoyalty_202701.log",
          Cat({"[2027-01-03 08:00:00] Reply: {\"access_token\": \"", kToken,
               "\", \"token_type\": \"bearer\"}\r\n",
               "[2027-01-03 08:00:01] Authorization: Bearer ", kToken, "\r\n",
               "[2027-01-04 11:59:00] cashier called +1 555 987 6543 about receipt 1234567\r\n"}));
    contents_.ModuleVersion = "1.8.2";
    contents_.HostVersion = "9.30.1.412";
    contents_.WindowsVersion = "Windows 10.0 build 19045";
    contents_.LogFolder = folder_.string();
    // Noon on 2027-01-04. The log line of 2026-12-21 10:00 is 14 days and two hours older and is
    // still expected in the archive, so the window goes by calendar day and not by the hour.
    contents_.Now = At(2027, 1, 4);
    TSupportStore store{"001", {}};
    store.Settings.StoreEnabled = true;
    store.Settings.Username = "store1";
    store.Settings.SetPassword(kPassword);
    store.Settings.FrequentBuyerEnabled = true;
    contents_.Stores.push_back(store);
    contents_.ModuleSettingsJson =
        Cat({"{\"PluginDatabaseUser\": \"pluginuser\", \"PluginDatabasePassword\": \"", kDbPassword,
             "\", \"SettingsKey\": \"", kSettingsKey, "\", \"RequestTimeoutMs\": 5000}"});
    TOutboxEntry waiting;
    waiting.Kind = TOutboxKind::FreqBuyerRedemption;
    waiting.Store = "001";
    waiting.SavedAt = "2027-01-02 10:15:00";
    waiting.Email = "alice.smith@example.com";
    waiting.Address = "42 Elm Street";
    waiting.OutcomeUnknown = true;
    // Each entry starts as a copy of the one before, so the order of the assignments matters:
    // points keeps the contact data and resets OutcomeUnknown, and refused keeps the kind of
    // points. That gives one redemption waiting with unknown outcome, one points total waiting and
    // one refused.
    TOutboxEntry points = waiting;
    points.Kind = TOutboxKind::PointsTotal;
    points.SavedAt = "2027-01-03 10:15:00";
    points.OutcomeUnknown = false;
    TOutboxEntry refused = points;
    refused.Refused = true;
    refused.ReceiptSID = "R-77";
    // An address inside a free message has to be masked while the words around it stay readable.
    refused.RefusedMessage = "Customer alice.smith@example.com is not enrolled";
    contents_.Outbox.Waiting = {waiting, points};
    contents_.Outbox.Refused = {refused};
    contents_.Outbox.Damaged = 1;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void Write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }

  std::map<std::string, std::string> Files() {
    const std::string path = (folder_ / SupportFileName(contents_.Now)).string();
    std::string error;
    // EXPECT is used because ASSERT needs a function that returns void. After a failed save the
    // map may be empty, so a caller must not take a loop over it as proof.
    EXPECT_TRUE(SaveSupportFile(path, contents_, &error)) << error;
    std::string bytes;
    EXPECT_TRUE(ReadWholeFile(path, bytes));
    std::map<std::string, std::string> files;
    for (TZipEntry& e : ReadZipArchive(bytes)) files[e.Name] = std::move(e.Data);
    return files;
  }

  std::filesystem::path folder_;
  TSupportFileContents contents_;
};

TEST_F(SupportFileTest, HoldsVersionsStoresModuleSettingsOutboxAndTheLastFourteenDaysOfLogs) {
  EXPECT_EQ(SupportFileName(contents_.Now), "KeltoLoyalty-support-20270104-1200.zip");
  auto files = Files();
  std::vector<std::string> names;
  // The map is sorted by name, which makes the list comparable as a whole. The names are gathered
  // first because files[...] below adds an empty entry for a missing name.
  for (const auto& [name, data] : files) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"logs/KeltoLoyalty_202612.log",
                                             "logs/KeltoLoyalty_202701.log", "module-settings.json",
                                             "outbox.txt", "stores/001.txt", "summary.txt"}));

  const std::string& summary = files["summary.txt"];
  for (const char* part : {"Module version: 1.8.2", "Host version: 9.30.1.412",
                           "Operating system: Windows 10.0 build 19045", "001 (enabled)",
                           "Outbox: 2 waiting, 1 refused"}) {
    EXPECT_NE(summary.find(part), std::string::npos) << part << "\n" << summary;
  }
  const std::string& store = files["stores/001.txt"];
  // The store's file says that a password is saved, not what it is.
  for (const char* part : {"Username = store1", "FrequentBuyerEnabled = ", "Password = saved"}) {
    EXPECT_NE(store.find(part), std::string::npos) << part << "\n" << store;
  }
  const std::string& module = files["module-settings.json"];
  EXPECT_NE(module.find("\"PluginDatabaseUser\": \"pluginuser\""), std::string::npos) << module;
  EXPECT_NE(module.find("\"RequestTimeoutMs\": 5000"), std::string::npos) << module;

  const std::string& outbox = files["outbox.txt"];
  for (const char* part :
       {"Waiting: 2", "Refused: 1", "Damaged lines: 1", "Oldest waiting: 2027-01-02 10:15:00",
        "fb_redemption, waiting, outcome unknown: 1", "points_total, waiting: 1",
        "points_total, refused: 1", "receipt R-77", "is not enrolled"}) {
    EXPECT_NE(outbox.find(part), std::string::npos) << part << "\n" << outbox;
  }

  const std::string& december = files["logs/KeltoLoyalty_202612.log"];
  // The dropped line and the kept ones are in the same December log, so the window is applied line
  // by line and not to whole files.
  EXPECT_EQ(december.find("too old"), std::string::npos) << december;
  EXPECT_NE(december.find("[2026-12-21 10:00:00] Request:"), std::string::npos);
  // What support needs stays readable: item codes, receipt numbers, time stamps.
  EXPECT_NE(december.find("012345678905"), std::string::npos) << december;
  const std::string& january = files["logs/KeltoLoyalty_202701.log"];
  EXPECT_NE(january.find("[2027-01-04 11:59:00] cashier called"), std::string::npos) << january;
  EXPECT_NE(january.find("receipt 1234567"), std::string::npos) << january;
}

TEST_F(SupportFileTest, HoldsNoSecretAndNoUnmaskedContactData) {
  const auto files = Files();
  // Without this an empty archive would pass, as the loop would check nothing.
  ASSERT_FALSE(files.empty());
  for (const auto& [name, data] : files) {
    // The search runs over the unpacked data, because deflated bytes would hide a secret. KLENC1:
    // is the prefix in front of a stored secret, as in the masking cases below.
    for (const char* secret : {kPassword, kToken, kSettingsKey, kDbPassword, "KLENC1:"}) {
      EXPECT_EQ(data.find(secret), std::string::npos) << secret << " in " << name << "\n" << data;
    }
    for (const char* contact : kContacts) {
      EXPECT_EQ(data.find(contact), std::string::npos) << contact << " in " << name << "\n" << data;
    }
    // Even the names of the secret settings must be gone, while PluginDatabaseUser and its value
    // stay.
    EXPECT_EQ(data.find("PluginDatabasePassword"), std::string::npos) << name;
    EXPECT_EQ(data.find("SettingsKey"), std::string::npos) << name;
  }
}

TEST(SupportMasking, MasksContactDataAndRemovesSecretsWhereverTheyAppear) {
  struct Case {
    const char* text;
    const char* masked;
  };
  // The cases also fix what must survive: the full stop after the phone number, the fields beside
  // a password, the time stamp and the 12 digit item code. A lone at sign is not an address, and
  // customer_city is masked although its name is longer than the plain city field.
  const Case cases[] = {
      {"mail bob@shop.example.org now", "mail ***@*** now"},
      {"{\"customer_city\":\"Paris\",\"qty\":3}", "{\"customer_city\":\"***\",\"qty\":3}"},
      {"{\"password\": \"x\", \"user\": \"u\"}", "{\"password\": \"[removed]\", \"user\": \"u\"}"},
      {"call (555) 123-4567.", "call ***-****."},
      {"[2027-01-04 10:15:00] upc 012345678905", "[2027-01-04 10:15:00] upc 012345678905"},
      {"a=1&password=hunter2&b=2", "a=1&password=[removed]&b=2"},
      {"Bearer abc.def", "Bearer [removed]"},
      {"stored KLENC1:QUJD", "stored KLENC1:[removed]"},
      {"no at sign @ here", "no at sign @ here"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskForSupport(c.text), c.masked) << c.text;
}

TEST(ZipArchive, ReadsBackWhatItWrote) {
  const std::vector<TZipEntry> entries = {
      {"a.txt", "hello hello hello"}, {"logs/b.log", std::string(100000, 'x')}, {"empty.txt", ""}};
  const std::string bytes = ZipArchive(entries, At(2027, 1, 4));
  EXPECT_LT(bytes.size(), 2000u);  // deflated
  const std::vector<TZipEntry> back = ReadZipArchive(bytes);
  ASSERT_EQ(back.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(back[i].Name, entries[i].Name);
    EXPECT_EQ(back[i].Data, entries[i].Data);
  }
  std::string damaged = bytes;
  // A zip entry starts with a 30 byte header followed by its name, here five bytes, so byte 40
  // lies past both, in the first entry. One damaged entry makes the reader return nothing at all,
  // not the entries that are still whole.
  damaged[40] ^= 0x55;
  EXPECT_TRUE(ReadZipArchive(damaged).empty());
}

}  // namespace
}  // namespace kl
