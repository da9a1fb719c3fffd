// The support file: one zip archive that tells support what they ask first when a store calls
// (the versions, each store's settings, the recent logs, what waits in the outbox and the
// module's own settings), without the secrets and with customers' contact data masked.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "foundation/outbox.h"
#include "foundation/settings.h"

namespace kl {

struct TSupportStore {
  std::string Code;
  TKeltoLoyaltySettings Settings;
};

struct TSupportFileContents {
  std::string ModuleVersion;
  std::string HostVersion;
  std::string WindowsVersion;
  std::vector<TSupportStore> Stores;
  std::string LogFolder;  // the monthly KeltoLoyalty_yyyymm.log files
  TOutboxContents Outbox;
  std::string ModuleSettingsJson;  // KeltoLoyalty.settings.json as it is on the disk, if any
  std::tm Now{};                   // local time: the logs' last 14 days end here
};

inline constexpr int kSupportLogDays = 14;

// E-mail addresses, phone numbers and postal addresses masked; passwords, tokens and the
// settings key removed. Applied to every text the support file carries.
std::string MaskForSupport(const std::string& text);

// The archive's files: summary.txt, stores/<code>.txt, module-settings.json, outbox.txt and
// logs/KeltoLoyalty_yyyymm.log (only the lines of the last 14 days).
std::string SupportArchive(const TSupportFileContents& contents);

// Writes the archive to path; false with the reason in error when it cannot.
bool SaveSupportFile(const std::string& path, const TSupportFileContents& contents,
                     std::string* error);

// "KeltoLoyalty-support-20270104-1815.zip"
std::string SupportFileName(const std::tm& now);

}  // namespace kl
