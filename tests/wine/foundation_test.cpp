// The Windows secrets backend: AES-256-GCM through CNG and the workstation key in the registry.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/outbox.h"
#include "foundation/plugin_logger.h"
#include "foundation/settings.h"
#include "platform/com.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/registry.h"
#include "platform/secret_box.h"
#include "platform/system_info.h"
#include "platform/zip_archive.h"

namespace kl {
namespace {

// The tests delete this whole tree under HKEY_LOCAL_MACHINE, so the run needs rights to write
// there, and a workstation key already stored on the machine is lost.
constexpr char kKeyPath[] = "Software\\KeltoLoyaltyPlugin";

TEST(WindowsSecrets, SealedTextOpensOnlyWithItsKeyAndContext) {
  const Bytes key = RandomBytes(kSecretKeySize);
  const Bytes sealed = SealSecret(key, "Tr0ub4dor&3", "ctx");
  EXPECT_EQ(OpenSecret(key, sealed, "ctx"), "Tr0ub4dor&3");
  // The context is bound to the sealed text: even the right key gives no value when the context
  // differs from the one used for sealing.
  EXPECT_FALSE(OpenSecret(key, sealed, "other").has_value());
  EXPECT_FALSE(OpenSecret(RandomBytes(kSecretKeySize), sealed, "ctx").has_value());
  Bytes tampered = sealed;
  // One flipped bit is enough. GCM authenticates what it decrypts, so the result is no value at
  // all rather than slightly altered text.
  tampered[14] ^= 1;
  EXPECT_FALSE(OpenSecret(key, tampered, "ctx").has_value());
  EXPECT_NE(SealSecret(key, "same", "ctx"), SealSecret(key, "same", "ctx"));  // fresh nonces
}

// A key CNG refuses must raise, never give a block of zeros that would be stored as the password.
TEST(WindowsSecrets, AFailingCngCallRaisesAndSealsNothing) {
  try {
    // AES keys are 16, 24 or 32 bytes long, so CNG has to refuse this one of 5 bytes.
    const Bytes sealed = SealSecret(Bytes(5, 1), "store-secret", "ctx");
    ADD_FAILURE() << "sealed " << sealed.size() << " bytes with a key CNG cannot use";
  } catch (const Exception& e) {
    // The message must name CNG, so that an Exception raised for some unrelated reason does not
    // pass the test.
    EXPECT_NE(std::string(e.what()).find("CNG"), std::string::npos) << e.what();
  }
}

TEST(WindowsSecrets, TheWorkstationKeyIsMadeOnceInTheMachineRegistry) {
  RegistryDeleteTree(RegistryRoot::LocalMachine, kKeyPath);
  EXPECT_FALSE(LoadSecretKey().has_value());
  const Bytes key = LoadOrCreateSecretKey();
  EXPECT_EQ(key.size(), kSecretKeySize);
  EXPECT_TRUE(RegistryReadString(RegistryRoot::LocalMachine, kKeyPath, "SettingsKey").has_value());
  EXPECT_EQ(LoadOrCreateSecretKey(), key);

  // The key that holds it is administrators' and SYSTEM's (and readable by its maker) alone.
  HKEY machine_key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\KeltoLoyaltyPlugin", 0, READ_CONTROL,
                          &machine_key),
            ERROR_SUCCESS);
  DWORD size = 0;
  RegGetKeySecurity(machine_key, DACL_SECURITY_INFORMATION, nullptr, &size);
  std::vector<BYTE> buffer(size);
  ASSERT_EQ(RegGetKeySecurity(machine_key, DACL_SECURITY_INFORMATION, buffer.data(), &size),
            ERROR_SUCCESS);
  RegCloseKey(machine_key);
  wchar_t* sddl = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr));
  const std::wstring text = sddl;
  LocalFree(sddl);
  EXPECT_EQ(text.rfind(L"D:P(A;CI;KA;;;SY)(A;CI;KA;;;BA)(A;CI;KR;;;S-1-5-21-", 0), 0u)
      << std::string(text.begin(), text.end());
  EXPECT_EQ(text.find(L";BU)"), std::wstring::npos) << "no entry for the local users";
  EXPECT_EQ(text.find(L";WD)"), std::wstring::npos) << "no entry for everyone";
}

TEST(WindowsSecrets, ADamagedKeyIsReportedAndLeftAsItIs) {
  RegistryWriteString(RegistryRoot::LocalMachine, kKeyPath, "SettingsKey", "not a key");
  // A value that is present but unusable counts as an error, not as a missing key, so nothing is
  // written over it.
  EXPECT_THROW(LoadOrCreateSecretKey(), Exception);
  EXPECT_EQ(RegistryReadString(RegistryRoot::LocalMachine, kKeyPath, "SettingsKey"), "not a key");
  // The damaged value is removed again, because the next test has to create a key and would
  // otherwise throw.
  RegistryDeleteTree(RegistryRoot::LocalMachine, kKeyPath);
}

TEST(WindowsSecrets, StoredPasswordsRoundTripAndAForeignKeyKeepsTheStoredText) {
  // The global logger has to exist before the settings are used, since the unreadable password is
  // reported through it and read back with LastLogLine.
  KeltoLoyaltyLog = new TKeltoLoyaltyPluginLogger("SecretsTest", "");
  TKeltoLoyaltySettings saved;
  saved.SetPassword("store-secret");
  const std::string stored = saved.StoredPassword();
  // Finding the prefix at position 0 means that the text starts with it; the search is not allowed
  // to go further.
  EXPECT_EQ(stored.rfind(kEncryptedPasswordPrefix, 0), 0u);
  EXPECT_EQ(stored.find("store-secret"), std::string::npos);

  TKeltoLoyaltySettings loaded;
  loaded.SetStoredPassword(stored);
  EXPECT_EQ(loaded.Password(), "store-secret");
  // Text without the encryption prefix is taken as the password itself, so settings stored in
  // clear still load.
  loaded.SetStoredPassword("clear-from-before");
  EXPECT_EQ(loaded.Password(), "clear-from-before");

  RegistryDeleteTree(RegistryRoot::LocalMachine, kKeyPath);
  LoadOrCreateSecretKey();  // a different workstation key
  // The text was sealed with the deleted key, so the password comes back empty and flagged as
  // unreadable. The sealed text is kept, so that saving on this workstation does not destroy a
  // password another key can open.
  loaded.SetStoredPassword(stored);
  EXPECT_EQ(loaded.Password(), "");
  EXPECT_TRUE(loaded.PasswordUnreadable());
  EXPECT_NE(KeltoLoyaltyLog->LastLogLine().find("cannot be read on this workstation"),
            std::string::npos);
  EXPECT_EQ(loaded.StoredPassword(), stored);  // saved back as it was
  // Entering a password ends the unreadable state: it is sealed with the present key and takes the
  // place of the kept text, as the reload below confirms.
  loaded.SetPassword("entered-here");
  const std::string replaced = loaded.StoredPassword();
  EXPECT_NE(replaced, stored);
  TKeltoLoyaltySettings reloaded;
  reloaded.SetStoredPassword(replaced);
  EXPECT_EQ(reloaded.Password(), "entered-here");
  delete KeltoLoyaltyLog;
  // The pointer is global and outlives the test, so it is cleared to keep later code from using
  // the deleted logger.
  KeltoLoyaltyLog = nullptr;
}

// ---- Several processes making the key at the same moment ----------------------------------------

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
// Parent and child build the same names from the round number, as in KlTestKeyGate0 for round 0,
// and each round gets objects of its own.
std::wstring GateName(const std::string& round) { return Wide("KlTestKeyGate" + round); }
std::wstring ReadyName(const std::string& round) { return Wide("KlTestKeyReady" + round); }

constexpr char kMakeKeyArg[] = "--make-settings-key";
constexpr int kProcesses = 5;

// The test starts its own executable five times and holds the children at a gate, so that they
// look for the missing key together. Whichever key ends up in the registry, each child must report
// that one.
TEST(WindowsSecrets, ProcessesMakingTheKeyAtOnceAllUseTheStoredOne) {
  wchar_t exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  for (int r = 0; r < 2; ++r) {
    const std::string round = std::to_string(r);
    RegistryDeleteTree(RegistryRoot::LocalMachine, kKeyPath);
    // A manual-reset event, closed at first: one SetEvent lets every waiting child through, and it
    // stays open for a child that reaches its wait late.
    HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, GateName(round).c_str());
    // The count starts at 0 and each child adds one, up to kProcesses.
    HANDLE ready = CreateSemaphoreW(nullptr, 0, kProcesses, ReadyName(round).c_str());
    ASSERT_TRUE(gate != nullptr && ready != nullptr);
    std::vector<HANDLE> processes;
    std::vector<std::string> outputs;
    for (int i = 0; i < kProcesses; ++i) {
      outputs.push_back("key-" + round + "-" + std::to_string(i) + ".txt");
      // The path is quoted because it may contain spaces. With the flag, the round and the output
      // name, the child sees argc == 4, which main tests for.
      std::wstring command = L"\"" + std::wstring(exe) + L"\" " + Wide(kMakeKeyArg) + L" " +
                             Wide(round) + L" " + Wide(outputs.back());
      STARTUPINFOW startup{};
      startup.cb = sizeof startup;
      PROCESS_INFORMATION info{};
      // CreateProcessW may write to the command line, so it gets the string's own buffer. The
      // child inherits the current directory, so the relative output name means the same file to
      // both.
      ASSERT_TRUE(CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &info));
      CloseHandle(info.hThread);
      processes.push_back(info.hProcess);
    }
    for (int i = 0; i < kProcesses; ++i) {
      // Each wait takes one count, so after five of them every child has its handles open and is
      // at the gate or about to wait there.
      ASSERT_EQ(WaitForSingleObject(ready, 60000), WAIT_OBJECT_0);
    }
    SetEvent(gate);  // all of them at once
    for (HANDLE process : processes) {
      ASSERT_EQ(WaitForSingleObject(process, 60000), WAIT_OBJECT_0);
      // Starts as a failure, so an exit code that could not be read is not taken for success.
      DWORD code = 1;
      GetExitCodeProcess(process, &code);
      EXPECT_EQ(code, 0u) << "round " << round;
      CloseHandle(process);
    }
    CloseHandle(gate);
    CloseHandle(ready);
    const auto stored = LoadSecretKey();
    ASSERT_TRUE(stored.has_value());
    for (const std::string& output : outputs) {
      std::ifstream in(output);
      std::string text;
      std::getline(in, text);
      EXPECT_EQ(text, Base64Encode(*stored)) << "round " << round << ", " << output;
    }
  }
}

// The child's part: ready, wait for the gate, then make or read the key and write it down.
int MakeKeyChild(const std::string& round, const std::string& output) {
  // The child opens the objects and never creates them, asking only for the right to wait on one
  // and to release the other.
  HANDLE gate = OpenEventW(SYNCHRONIZE, FALSE, GateName(round).c_str());
  HANDLE ready = OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, ReadyName(round).c_str());
  // Exit codes tell the failures apart: 3 for missing objects, 4 for a gate that did not open in
  // time, 1 for an exception while making the key.
  if (gate == nullptr || ready == nullptr) return 3;
  ReleaseSemaphore(ready, 1, nullptr);
  if (WaitForSingleObject(gate, 60000) != WAIT_OBJECT_0) return 4;
  try {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the process ends and the parent reads it.
    std::ofstream(output) << Base64Encode(LoadOrCreateSecretKey()) << "\n";
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

}  // namespace
}  // namespace kl

// One host lookup through a real COM adapter: SQL out, rows back, both as the host passes them.
#include "foundation/plugin_utils.h"
#include "platform/host_adapter.h"
#include "support/test_adapter.h"

namespace kl {
namespace {

TEST(WindowsLookups, DiscountReasonIsReadThroughTheAdapter) {
  KeltoLoyaltyLog = new TKeltoLoyaltyPluginLogger("LookupsSmokeTest", "");
  auto* adapter = new test::TestAdapter();
  // Rows come as an array of arrays: one row holding the single column "101".
  Variant row = Variant::FromArray(MakeVariantArray({Variant("101")}), VT_VARIANT);
  adapter->sql_rows = Variant::FromArray(MakeVariantArray({row}), VT_VARIANT);
  auto host = MakeDispatchHostAdapter(adapter);
  // The 1 becomes sbs_no in the statement, and the apostrophe in the name must be doubled there,
  // or it would end the SQL text early.
  EXPECT_EQ(TKeltoPluginUtils::LookupDiscReasonID(host.get(), 1, "Kelto's Loyalty"), "101");
  ASSERT_EQ(adapter->Calls().back().name, "ExecSQL");
  EXPECT_EQ(adapter->Calls().back().args.front(),
            "SELECT disc_reason_id FROM DISC_REASON_V WHERE active = 1 AND sbs_no = 1 AND "
            "local_disc_reason_name = 'Kelto''s Loyalty'");
  // The host wrapper is dropped before the test gives up its own reference, so the adapter
  // outlives its user.
  host.reset();
  adapter->Release();
  delete KeltoLoyaltyLog;
  KeltoLoyaltyLog = nullptr;
}

// A folder the module creates (log, cache, outbox) is given a protected ACL of its account,
// administrators and SYSTEM. Wine keeps no file ACLs (it answers one made from the Unix mode,
// with an Everyone entry of its own), so this checks that Windows takes the ACL and that the
// account and SYSTEM keep full access; which entries stay is for a Windows machine to show.
TEST(WindowsFolders, AFolderTheModuleCreatesTakesItsPrivateAcl) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string root = OleToUtf8(OleStringView(temp, wcslen(temp))) + "kl-acl-test";
  const std::string folder = root + "\\Cache";
  ASSERT_TRUE(ForceDirectories(folder));
  EXPECT_TRUE(MakeFolderPrivate(folder));
  const OleString wide = Utf8ToOle(folder);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            ERROR_SUCCESS);
  ASSERT_NE(dacl, nullptr);
  std::vector<std::wstring> full;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSidToStringSidW(&allowed->SidStart, &text));
    if ((allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS) full.emplace_back(text);
    LocalFree(text);
  }
  LocalFree(descriptor);
  EXPECT_NE(std::find(full.begin(), full.end(), L"S-1-5-18"), full.end());
  EXPECT_GE(full.size(), 2u) << "SYSTEM and the module's account";
  RemoveDirectoryW(wide.c_str());
  const OleString wide_root = Utf8ToOle(root);
  RemoveDirectoryW(wide_root.c_str());
}

// Look-alikes of the apostrophe must not become one when the quoted SQL is narrowed to the
// code page: the literal would end early and the rest of the name would be read as SQL.
TEST(WindowsLookups, LookAlikesOfAQuoteStayInsideTheQuotedText) {
  KeltoLoyaltyLog = new TKeltoLoyaltyPluginLogger("LookupsSmokeTest", "");
  const char* const look_alikes[] = {"\uFF07", "\u02BC", "\u02B9", "\u2032"};
  for (const char* c : look_alikes) {
    auto* adapter = new test::TestAdapter();
    auto host = MakeDispatchHostAdapter(adapter);
    const std::string name = std::string("x") + c + " or 1=1 or vend_code like " + c;
    TKeltoPluginUtils::LookupDiscReasonID(host.get(), 1, name);
    ASSERT_EQ(adapter->Calls().back().name, "ExecSQL");
    EXPECT_EQ(adapter->Calls().back().args.front(),
              "SELECT disc_reason_id FROM DISC_REASON_V WHERE active = 1 AND sbs_no = 1 AND "
              "local_disc_reason_name = 'x? or 1=1 or vend_code like ?'")
        << c;
    host.reset();
    adapter->Release();
  }
  delete KeltoLoyaltyLog;
  KeltoLoyaltyLog = nullptr;
}

// What the support file names of the computer, and its archive made with the Windows build's
// own zlib, read back.
// The outbox journal as the DLL writes and reads it: what one outbox object wrote, it and a
// fresh one (another process's view) read back as authentic entries, none damaged.
TEST(WindowsOutbox, WhatIsWrittenReadsBackAuthentic) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::string folder = OleToUtf8(OleStringView(temp, wcslen(temp))) + "kl-outbox-test";
  ForceDirectories(folder);
  DeleteFileW(Utf8ToOle(folder + "\\KeltoLoyalty.outbox").c_str());
  TOutbox outbox(folder);
  TOutboxEntry entry;
  entry.Kind = TOutboxKind::FreqBuyerPurchase;
  entry.Store = "001";
  entry.CustomerID = 1002;
  entry.POSTransID = "5100000001";
  entry.ItemCode = "012345678912";
  entry.Qty = 2;
  std::vector<TOutboxEntry> entries{entry};
  std::string error;
  ASSERT_EQ(outbox.Add(entries, &error), 0) << error;
  for (const TOutboxContents& read : {outbox.Read(), TOutbox(folder).Read()}) {
    EXPECT_EQ(read.ReadError, "");
    EXPECT_EQ(read.Damaged, 0);
    for (const auto& damaged : read.DamagedLines)
      ADD_FAILURE() << damaged.Why << ": " << damaged.Line;
    ASSERT_EQ(read.Waiting.size(), 1u);
    EXPECT_EQ(read.Waiting[0].POSTransID, "5100000001");
  }
  EXPECT_EQ(outbox.MarkSettled(entries[0].ID), 0);
  EXPECT_TRUE(TOutbox(folder).Read().Waiting.empty());
}

TEST(WindowsSupportFile, NamesWindowsAndItsArchiveReadsBack) {
  const std::string windows = OperatingSystemVersion();
  EXPECT_EQ(windows.rfind("Windows ", 0), 0u) << windows;
  EXPECT_NE(windows.find(" build "), std::string::npos) << windows;
  EXPECT_FALSE(HostProgramVersion().empty());

  std::tm now{};
  now.tm_year = 127;
  now.tm_mday = 4;
  const std::vector<TZipEntry> entries = {{"summary.txt", "Module version: 1.8.2\r\n"},
                                          {"logs/KeltoLoyalty_202701.log", std::string(5000, 'a')}};
  const std::vector<TZipEntry> back = ReadZipArchive(ZipArchive(entries, now));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].Name, "logs/KeltoLoyalty_202701.log");
  EXPECT_EQ(back[1].Data, entries[1].Data);
}

}  // namespace
}  // namespace kl

int main(int argc, char** argv) {
  // Handled before GoogleTest starts, so a child only makes its key and does not run the tests,
  // which would start further children.
  if (argc == 4 && std::string(argv[1]) == kl::kMakeKeyArg) {
    return kl::MakeKeyChild(argv[2], argv[3]);
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
