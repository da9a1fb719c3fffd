/*
 * Builds the support zip in memory, then writes it to disk. SupportArchive hands
 * TSupportFileContents to one text builder per part; the builders mask what they gathered with
 * MaskForSupport, and ZipArchive packs the results. The data comes from that structure, except for
 * the monthly logs, which LogEntries reads from LogFolder. SupportArchive adds no masking of its
 * own, so a new part has to call MaskForSupport itself. SaveSupportFile turns exceptions into a
 * false result.
 */
#include "foundation/support_file.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "foundation/kelto_data_store.h"
#include "platform/path.h"
#include "platform/whole_file.h"
#include "platform/zip_archive.h"

namespace kl {
namespace {

constexpr char kMasked[] = "***";
constexpr char kRemoved[] = "[removed]";

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsSecretName(const std::string& lower) {
  static const std::set<std::string> names = {
      "password",     "encryptedpassword", "plugindatabasepassword",
      "access_token", "refresh_token",     "token",
      "secret",       "client_secret",     "settingskey",
      "authorization"};
  return names.count(lower) != 0;
}

bool IsContactName(std::string lower) {
  static const std::set<std::string> names = {
      "email",    "email_address", "phone",       "phone_number", "mobile", "address",
      "address1", "address2",      "street",      "city",         "state",  "zip",
      "zip_code", "zipcode",       "postal_code", "postcode"};
  // "customer_" is 9 characters, so "customer_phone_number" is looked up as "phone_number" and the
  // table needs no prefixed copies.
  if (lower.rfind("customer_", 0) == 0) lower.erase(0, 9);
  return names.count(lower) != 0;
}

// The end of the JSON value starting at `at`: past its closing quote for a string, else at the
// next comma, brace or bracket.
size_t JsonValueEnd(const std::string& text, size_t at) {
  if (at < text.size() && text[at] == '"') {
    // A backslash skips the character after it, so an escaped quote does not end the string. An
    // unclosed string can carry i + 1 past the text, hence the limit on the result.
    size_t i = at + 1;
    while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
    return std::min(i + 1, text.size());
  }
  size_t i = at;
  while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && text[i] != '\n')
    ++i;
  return i;
}

// "name": value pairs whose name is a secret or a customer's contact field.
std::string MaskJsonFields(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '"') {
      out += text[i++];
      continue;
    }
    const size_t end = JsonValueEnd(text, i);
    // A lone quote at the end of the text spans one character, for which the subtraction would
    // wrap around, so it gives an empty name.
    const std::string name = end >= i + 2 ? text.substr(i + 1, end - i - 2) : std::string();
    out.append(text, i, end - i);
    i = end;
    size_t colon = i;
    while (colon < text.size() && text[colon] == ' ') ++colon;
    if (colon >= text.size() || text[colon] != ':') continue;
    const std::string lower = Lower(name);
    const bool secret = IsSecretName(lower);
    // An unmasked pair leaves i just after the name, so the main loop goes on through the value
    // and still finds names inside a nested object.
    if (!secret && !IsContactName(lower)) continue;
    size_t value = colon + 1;
    while (value < text.size() && text[value] == ' ') ++value;
    out.append(text, i, value - i);
    const size_t value_end = JsonValueEnd(text, value);
    const bool quoted = value < text.size() && text[value] == '"';
    const std::string replacement = secret ? kRemoved : kMasked;
    out += quoted ? "\"" + replacement + "\"" : replacement;
    i = value_end;
  }
  return out;
}

// name=value in a form body or a query, and "Bearer <token>".
std::string MaskAssignments(std::string text) {
  for (const char* marker : {"password=", "access_token=", "refresh_token=", "token=", "Bearer ",
                             kEncryptedPasswordPrefix}) {
    const std::string m = marker;
    // Searches a lowercased copy, whose positions match the text's because Lower changes bytes one
    // for one. The marker stays in place, so the next search starts one past it.
    // "access_token=abc&x=1" becomes "access_token=[removed]&x=1"; the later "token=" pass finds
    // that value again and replaces it with the same word.
    for (size_t at = Lower(text).find(Lower(m)); at != std::string::npos;
         at = Lower(text).find(Lower(m), at + 1)) {
      size_t end = at + m.size();
      while (end < text.size() && text[end] != '&' && text[end] != '"' && text[end] != ' ' &&
             text[end] != '\n' && text[end] != '\r' && text[end] != ',')
        ++end;
      text.replace(at + m.size(), end - at - m.size(), kRemoved);
    }
  }
  return text;
}

bool IsEmailLocal(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '%' ||
         c == '+' || c == '-';
}
bool IsDomain(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
}

std::string MaskEmails(const std::string& text) {
  std::string out;
  size_t copied = 0;
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
    size_t begin = at, end = at + 1;
    while (begin > copied && IsEmailLocal(text[begin - 1])) --begin;
    while (end < text.size() && IsDomain(text[end])) ++end;
    const std::string domain = text.substr(at + 1, end - at - 1);
    // With nothing before the @, or no dot after it, the text is not taken as an address: "@home"
    // and "qty@5" stay.
    if (begin == at || domain.find('.') == std::string::npos) continue;
    out.append(text, copied, begin - copied);
    out += "***@***";
    copied = end;
    at = end - 1;
  }
  return out + text.substr(copied);
}

// Written phone numbers: 10 to 15 digits in groups with separators, "(555) 123-4567",
// "+1 555 123 4567". A run followed by ':' is a time stamp; plain digit runs (item codes,
// receipt numbers) are left as they are.
std::string MaskPhones(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool may_start = std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '(';
    // A run cannot start right after a letter or digit. As a rejected run is copied one character
    // at a time, this also prevents a retry in the middle of a number. A retry after a separator
    // is possible: "1234567890 555 123 4567" (20 digits) fails as a whole and becomes "1234567890
    // ***-****".
    if (!may_start || (i > 0 && std::isalnum(static_cast<unsigned char>(text[i - 1])))) {
      out += text[i++];
      continue;
    }
    size_t end = i, digits = 0, separators = 0;
    while (end < text.size()) {
      const char d = text[end];
      if (std::isdigit(static_cast<unsigned char>(d))) {
        ++digits;
      } else if (d == ' ' || d == '-' || d == '.' || d == '(' || d == ')' || d == '+') {
        ++separators;
      } else {
        break;
      }
      ++end;
    }
    while (end > i && !std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
    // "2027-01-04 18:15" gives a run of 4+2+2+2 = 10 digits with separators, which would pass as a
    // phone number; the colon after it is what keeps the date.
    const bool timestamp = end < text.size() && text[end] == ':';
    const bool word_follows =
        end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]));
    if (digits >= 10 && digits <= 15 && separators > 0 && !timestamp && !word_follows) {
      out += "***-****";
      i = end;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string TwoDigits(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// tm_year counts from 1900 and tm_mon from 0. Year first and zero padding make text order equal to
// date order, which LogLinesSince relies on.
std::string DateText(const std::tm& t) {
  return std::to_string(t.tm_year + 1900) + "-" + TwoDigits(t.tm_mon + 1) + "-" +
         TwoDigits(t.tm_mday);
}

std::tm DaysBefore(std::tm t, int days) {
  // The day may fall to zero or below; mktime brings the date back into range. 4 January less 14
  // gives day -10, which becomes 21 December of the year before. The -1 lets mktime work out
  // daylight saving for the new date.
  t.tm_mday -= days;
  t.tm_isdst = -1;
  std::mktime(&t);
  return t;
}

// The lines of one log file from `since` ("yyyy-mm-dd") on; a line without a time stamp goes
// with the line before it.
std::string LogLinesSince(const std::string& log, const std::string& since) {
  std::string out;
  // Lines ahead of the first time stamp have no date to go by and are dropped.
  bool keep = false;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    end = end == std::string::npos ? log.size() : end + 1;
    // Expects "[yyyy-mm-dd". The length test comes first and keeps the read at offset 5 and the
    // ten compared characters inside the line.
    const bool stamped = end - at > 12 && log[at] == '[' && log[at + 5] == '-';
    if (stamped) keep = log.compare(at + 1, 10, since) >= 0;
    if (keep) out.append(log, at, end - at);
    at = end;
  }
  return out;
}

std::vector<TZipEntry> LogEntries(const TSupportFileContents& c) {
  const std::tm first = DaysBefore(c.Now, kSupportLogDays);
  const std::string since = DateText(first);
  std::vector<TZipEntry> entries;
  std::set<std::string> months;
  // 14 days touch at most two calendar months, so the months of the first and last day are enough;
  // the set merges them when equal. On 4 January 2027 this gives 202612 and 202701.
  for (const std::tm& t : {first, c.Now}) {
    months.insert(std::to_string(t.tm_year + 1900) + TwoDigits(t.tm_mon + 1));
  }
  for (const std::string& month : months) {
    const std::string name = "KeltoLoyalty_" + month + ".log";
    std::string log;
    if (!ReadWholeFile(PathJoin(c.LogFolder, name), log)) continue;
    entries.push_back({"logs/" + name, MaskForSupport(LogLinesSince(log, since))});
  }
  return entries;
}

std::string StoreText(const TSupportStore& store) {
  std::string out = "Store " + store.Code + "\r\n";
  // Walks the described properties, so one added to Description appears here without a change. Of
  // the password, only its state is reported, after the loop.
  for (const auto& property : TKeltoLoyaltySettings::Description().Properties) {
    const std::string lower = Lower(std::string(property.Name));
    if (property.Annotations.Ignore || lower.find("password") != std::string::npos) continue;
    out += std::string(property.Name) + " = " +
           TKeltoDataStore::GetValue(property.Read(store.Settings)) + "\r\n";
  }
  // Unreadable is tested first: such a password reads as empty and would otherwise be reported as
  // "none".
  out += std::string("Password = ") +
         (store.Settings.PasswordUnreadable()          ? "saved, unreadable on this workstation"
          : store.Settings.EncryptedPassword().empty() ? "none"
                                                       : "saved") +
         "\r\n";
  return MaskForSupport(out);
}

// Matches parts of names, more widely than IsSecretName, and removes the member entirely instead
// of replacing its value.
void DropSecrets(nlohmann::json& j) {
  if (!j.is_object()) return;
  for (auto it = j.begin(); it != j.end();) {
    const std::string lower = Lower(it.key());
    const bool secret =
        lower.find("password") != std::string::npos || lower.find("token") != std::string::npos ||
        lower.find("secret") != std::string::npos || lower.find("key") != std::string::npos;
    if (secret) {
      it = j.erase(it);
    } else {
      DropSecrets(*it);
      ++it;
    }
  }
}

std::string ModuleSettingsText(const std::string& json) {
  if (json.empty()) return "{}\n";
  // With exceptions off, bad input comes back as a discarded value. Its raw text is not copied
  // into the archive; a fixed message, itself a JSON string, takes its place.
  nlohmann::json parsed = nlohmann::json::parse(json, nullptr, false);
  if (parsed.is_discarded()) return "\"the settings file is not valid JSON\"\n";
  DropSecrets(parsed);
  return MaskForSupport(parsed.dump(2)) + "\n";
}

std::string OutboxText(const TOutboxContents& outbox) {
  // Counts per kind and state.
  std::map<std::string, std::map<std::string, int>> counts;
  for (const TOutboxEntry& e : outbox.Waiting) {
    ++counts[OutboxKindName(e.Kind)][e.OutcomeUnknown ? "waiting, outcome unknown" : "waiting"];
  }
  for (const TOutboxEntry& e : outbox.Refused) ++counts[OutboxKindName(e.Kind)]["refused"];
  std::string out = "Waiting: " + std::to_string(outbox.Waiting.size()) +
                    "\r\nRefused: " + std::to_string(outbox.Refused.size()) +
                    "\r\nDamaged lines: " + std::to_string(outbox.Damaged) + "\r\n";
  if (!outbox.ReadError.empty())
    out += "The journal could not be read: " + outbox.ReadError + "\r\n";
  // Takes the first waiting entry as the oldest, which holds as long as the outbox keeps them in
  // the order they were saved.
  if (!outbox.Waiting.empty()) out += "Oldest waiting: " + outbox.Waiting.front().SavedAt + "\r\n";
  out += "\r\nPer kind and state:\r\n";
  for (const auto& [kind, states] : counts) {
    for (const auto& [state, n] : states) {
      out += "  " + kind + ", " + state + ": " + std::to_string(n) + "\r\n";
    }
  }
  out += "\r\nRefused entries:\r\n";
  for (const TOutboxEntry& e : outbox.Refused) {
    out += "  " + e.SavedAt + "  store " + e.Store + "  " + OutboxKindName(e.Kind) + "  receipt " +
           e.ReceiptSID + "  " + e.Description + ": " + e.RefusedMessage + "\r\n";
  }
  return MaskForSupport(out);
}

std::string SummaryText(const TSupportFileContents& c) {
  std::string out = "Kelto Loyalty support file, " + DateText(c.Now) + " " +
                    TwoDigits(c.Now.tm_hour) + ":" + TwoDigits(c.Now.tm_min) + "\r\n\r\n";
  out += "Module version: " + c.ModuleVersion + "\r\n";
  out += "Host version: " + c.HostVersion + "\r\n";
  out += "Operating system: " + c.WindowsVersion + "\r\n";
  out += "Stores: " + std::to_string(c.Stores.size()) + "\r\n";
  for (const TSupportStore& s : c.Stores) {
    out += "  " + s.Code + (s.Settings.StoreEnabled ? " (enabled)" : " (disabled)") + "\r\n";
  }
  out += "Outbox: " + std::to_string(c.Outbox.Waiting.size()) + " waiting, " +
         std::to_string(c.Outbox.Refused.size()) + " refused\r\n";
  out += "Logs: the last " + std::to_string(kSupportLogDays) + " days\r\n";
  return MaskForSupport(out);
}

}  // namespace

std::string MaskForSupport(const std::string& text) {
  return MaskPhones(MaskEmails(MaskAssignments(MaskJsonFields(text))));
}

std::string SupportArchive(const TSupportFileContents& contents) {
  std::vector<TZipEntry> entries = {{"summary.txt", SummaryText(contents)}};
  for (const TSupportStore& store : contents.Stores) {
    entries.push_back({"stores/" + store.Code + ".txt", StoreText(store)});
  }
  entries.push_back({"module-settings.json", ModuleSettingsText(contents.ModuleSettingsJson)});
  entries.push_back({"outbox.txt", OutboxText(contents.Outbox)});
  for (TZipEntry& e : LogEntries(contents)) entries.push_back(std::move(e));
  return ZipArchive(entries, contents.Now);
}

bool SaveSupportFile(const std::string& path, const TSupportFileContents& contents,
                     std::string* error) {
  try {
    // The archive is built in full before writing starts, so a failure while building leaves a
    // file already at the path untouched.
    if (ReplaceWholeFile(path, SupportArchive(contents))) return true;
    if (error != nullptr) *error = "The file could not be written: " + path;
  } catch (const std::exception& e) {
    if (error != nullptr) *error = e.what();
  }
  return false;
}

// Precise to the minute: two files made within the same minute get the same name.
std::string SupportFileName(const std::tm& now) {
  return "KeltoLoyalty-support-" + std::to_string(now.tm_year + 1900) + TwoDigits(now.tm_mon + 1) +
         TwoDigits(now.tm_mday) + "-" + TwoDigits(now.tm_hour) + TwoDigits(now.tm_min) + ".zip";
}

}  // namespace kl
