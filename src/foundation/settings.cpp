/*
 * Holds a store's loyalty settings and works out those that are not kept as they are used: the
 * service address, the client identifier, the debug period and the password. The class
 * descriptions tie setting names to members, and for the password to StoredPassword and
 * SetStoredPassword, so that it leaves as sealed text and is held in memory in plain form. The
 * address and client identifier are built-in constants unless the module settings override them,
 * which is logged. A stored password that cannot be opened here is carried along unchanged and
 * given back at the next save, until a new one is entered.
 */
#include "foundation/settings.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "foundation/text_values.h"
#include "platform/exception.h"
#include "platform/secret_box.h"

namespace kl {

TKeltoLoyaltyGlobalSettings* KeltoGlobalSettings = nullptr;

void FreeKeltoGlobalSettings() {
  delete KeltoGlobalSettings;
  // Cleared so that later null checks hold and a second call does nothing.
  KeltoGlobalSettings = nullptr;
}

namespace {

constexpr char kServiceBaseURL[] = "https://api.keltoloyalty.com/api/json";
constexpr char kServiceClientID[] = "814fd3cf449ddede6ef824c7852d7b34";
// Binds an encrypted password to its use.
constexpr char kPasswordContext[] = "KeltoLoyalty.EncryptedPassword";

void LogSettingsNotice(const std::string& text) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(text, logNORMAL);
}

// An override of the service's address or client identifier must never go unnoticed: each value
// in effect is logged once.
const std::string& Overridden(const std::string& value, const char* what,
                              std::string* last_logged) {
  // Compared with the last value logged, so repeated reads stay quiet while a changed override is
  // announced again.
  if (!value.empty() && value != *last_logged) {
    *last_logged = value;
    LogSettingsNotice(std::string("The loyalty service ") + what + " is overridden by " +
                      ModuleSettingsFile() + ": " + value);
  }
  return value;
}

// The token request carries the store's password: an address that could expose it on the way
// is refused, and the service's own address is used.
std::string AcceptedAddressOverride(const std::string& url) {
  // Accepted and refused addresses are remembered separately, so logging one does not make the
  // other look new.
  static std::string logged_address;
  static std::string logged_refusal;
  if (url.empty() || IsAcceptableServiceAddress(url)) {
    return Overridden(url, "address", &logged_address);
  }
  if (url != logged_refusal) {
    logged_refusal = url;
    LogSettingsNotice("The loyalty service address " + url + " in " + ModuleSettingsFile() +
                      " is refused: only an https address, or http to this computer, may "
                      "replace the service's address. The service's own address is used.");
  }
  // Empty means no override, which makes APIBaseURL fall back to the built-in address.
  return {};
}

// The text split at every "-" and blank, without empty parts.
std::vector<std::string> DateParts(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  // The added "-" closes the last part, which would otherwise never be pushed: "2024-03-05 14-30"
  // gives the five parts 2024, 03, 05, 14 and 30.
  for (char c : text + "-") {
    if (c == '-' || c == ' ') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  return parts;
}

bool ParseInt(const std::string& text, int* value) {
  // Nine digits make at most 999999999, which fits a 32-bit int, so the loop cannot overflow.
  // Signs and blanks are refused, and on failure *value is left untouched.
  if (text.empty() || text.size() > 9) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

}  // namespace

void TKeltoLoyaltySettings::Clear() {
  StoreEnabled = false;
  Username.clear();
  FEncryptedPassword.clear();
  // Has to go together with the password above, or the next save would bring the old unreadable
  // text back through StoredPassword.
  FUnreadableStoredPassword.clear();
  DebugStartedDateStr.clear();
  AutoReceiptMenu = true;
  AutoLinkCustomers = false;
  RProCustCityFieldName.clear();
  RProCustStateFieldName.clear();
  RProCustPhoneFieldName.clear();
  RProRewardItemDiscountType.clear();
  RProDiscountReasonID.clear();
  RProItemUPCLength = 0;
  RProItemUPCPrependZeros = false;
  RProItemUPCCutLeadingZero = false;
  FrequentBuyerEnabled = false;
  OffersEnabled = false;
  PointsEnabled = false;
  CouponEnabled = false;
  KeepActivityWhileUnreachable = true;
  PointsItemSID.clear();
  PointsItemDesc.clear();
}

void TKeltoLoyaltySettings::AssignFrom(const TKeltoLoyaltySettings& other) { *this = other; }

bool TKeltoLoyaltySettings::IsSameConnection(const TKeltoLoyaltySettings& other) const {
  // User names that differ only in case, such as "Store1" and "STORE1", count as the same
  // connection; passwords must match exactly.
  return SameTextIgnoringCase(Username, other.Username) && Password() == other.Password();
}

std::string TKeltoLoyaltySettings::APIBaseURL() const {
  const std::string override_url = AcceptedAddressOverride(ModuleSettings().APIBaseURLOverride);
  // An override that is not set and one that was refused both arrive here as empty text.
  return override_url.empty() ? kServiceBaseURL : override_url;
}

std::string TKeltoLoyaltySettings::ClientID() const {
  static std::string logged_id;
  const std::string& override_id =
      Overridden(ModuleSettings().ClientIDOverride, "client identifier", &logged_id);
  return override_id.empty() ? kServiceClientID : override_id;
}

TDateTime TKeltoLoyaltySettings::DebugStartedDate() const {
  const std::vector<std::string> parts = DateParts(DebugStartedDateStr);
  // Year, month, day, hour and minute are needed, and parts beyond the fifth are ignored. Too few
  // parts, a part that is no number or an impossible date all read as kNever, which DebugLoggingAt
  // takes as switched off.
  if (parts.size() < 5) return kNever;
  int v[5];
  for (int i = 0; i < 5; ++i) {
    if (!ParseInt(parts[i], &v[i])) return kNever;
  }
  return TryEncodeDateTime(v[0], v[1], v[2], v[3], v[4]).value_or(kNever);
}

void TKeltoLoyaltySettings::SetDebugStartedDate(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  char text[64];
  // Writes the five parts DebugStartedDate reads back, for example "2024-03-05-14-30". Seconds are
  // dropped.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d", p.year, p.month, p.day, p.hour,
                p.minute);
  DebugStartedDateStr = text;
}

bool TKeltoLoyaltySettings::DebugLoggingAt(TDateTime now) const {
  const TDateTime started = DebugStartedDate();
  if (started == kNever) return false;
  // The whole part of a TDateTime is the day and the fraction the time, so this is midnight of the
  // current day.
  const TDateTime today = static_cast<double>(static_cast<int64_t>(now));
  const double days = today > started ? today - started : started - today;
  // Part days are cut off. Started at 45000.6, day 45008 gives 7.4, so 7, and logging is still on;
  // day 45009 gives 8.4 and it is off. The distance is taken either way, so a start up to 7 whole
  // days ahead counts as well.
  return static_cast<int64_t>(days) <= 7;
}

void TKeltoLoyaltySettings::SetEncryptedPassword(const std::string& value) {
  // Despite its name this member holds the plain password; StoredPassword seals it on the way out.
  FEncryptedPassword = value;
  // An empty value leaves the unreadable text in place, so saving with a blank password does not
  // erase what another workstation can still read.
  if (!value.empty()) FUnreadableStoredPassword.clear();
}

std::string TKeltoLoyaltySettings::StoredPassword() const {
  // Saving on a workstation that cannot read the password must not erase it for every other one.
  if (FEncryptedPassword.empty()) return FUnreadableStoredPassword;
  // Any failure to get the key or to seal ends in an exception, so neither a plain nor an empty
  // password is handed to the save. The key is created here when there is none yet.
  try {
    const Bytes key = LoadOrCreateSecretKey();
    return kEncryptedPasswordPrefix +
           Base64Encode(SealSecret(key, FEncryptedPassword, kPasswordContext));
  } catch (const std::exception& e) {
    throw Exception(std::string("The Kelto Loyalty password cannot be protected, so the settings "
                                "were not saved. ") +
                    e.what());
  }
}

void TKeltoLoyaltySettings::SetStoredPassword(const std::string& stored) {
  // Dropped first, so that text left from an earlier load cannot outlive the value being read now.
  FUnreadableStoredPassword.clear();
  const std::string prefix = kEncryptedPasswordPrefix;
  // Text shorter than the prefix differs as well, so an empty stored value takes this branch and
  // gives an empty password.
  if (stored.compare(0, prefix.size(), prefix) != 0) {
    FEncryptedPassword = stored;  // saved in the clear before; encrypted at the next save
    return;
  }
  // Only loads the key and does not create one: a new key could not open text sealed with another.
  const auto key = LoadSecretKey();
  const auto sealed = Base64Decode(std::string_view(stored).substr(prefix.size()));
  std::optional<std::string> plain;
  // A missing key, text that is not Base64 and a secret that does not open all leave `plain`
  // without a value and are treated alike below. A secret that opens to an empty text still counts
  // as read.
  if (key && sealed) plain = OpenSecret(*key, *sealed, kPasswordContext);
  FEncryptedPassword = plain.value_or("");
  if (plain) return;
  FUnreadableStoredPassword = stored;
  // The notice names Username, so that has to be filled in before this runs; Description lists
  // Username ahead of EncryptedPassword.
  if (KeltoLoyaltyLog != nullptr) {
    KeltoLoyaltyLog->Add("The Kelto Loyalty password saved for user \"" + Username +
                             "\" cannot be read on this workstation. Enter the store's password "
                             "again in the configuration, or copy the settings key (" +
                             SecretKeyLocation() + ") from the workstation that saved it.",
                         logNORMAL);
  }
}

const TClassDescription<TKeltoLoyaltySettings>& TKeltoLoyaltySettings::Description() {
  using T = TKeltoLoyaltySettings;
  using Default = PersistDefaultPropertyValue;
  using Name = PersistPropertyName;
  using Ignore = PersistIgnoreProperty;
  // Built once, at the first call, and shared from then on. "Password" carries Ignore and
  // "EncryptedPassword" does not: the latter goes through the sealing pair, so removing that
  // Ignore would expose the plain text to persistence. APIBaseURL and ClientID are computed and
  // have no setter.
  static const TClassDescription<T> description{
      "TKeltoLoyaltySettings",
      PersistSectionName{"KeltoLoyaltyAccount"},
      {
          Field("StoreEnabled", &T::StoreEnabled, Default{"False"}),
          Property<T>("APIBaseURL", &T::APIBaseURL, nullptr, Ignore{}),
          Property<T>("ClientID", &T::ClientID, nullptr, Ignore{}),
          Field("Username", &T::Username),
          Property<T>("Password", &T::Password, &T::SetPassword, Ignore{}),
          Property<T>("EncryptedPassword", &T::StoredPassword, &T::SetStoredPassword),
          Property<T>("DebugLogging", &T::DebugLogging, &T::SetDebugLogging, Ignore{}),
          Field("DebugStartedDateStr", &T::DebugStartedDateStr),
          Field("AutoReceiptMenu", &T::AutoReceiptMenu, Default{"True"}),
          Field("AutoLinkCustomers", &T::AutoLinkCustomers, Default{"True"}),
          Field("RProCustCityFieldName", &T::RProCustCityFieldName, Name{"RProCustCityField"},
                Default{"Address 4"}),
          Field("RProCustStateFieldName", &T::RProCustStateFieldName, Name{"RProCustStField"},
                Default{"Address 5"}),
          Field("RProCustPhoneFieldName", &T::RProCustPhoneFieldName, Name{"RProCustFoneField"}),
          Field("RProRewardItemDiscountType", &T::RProRewardItemDiscountType),
          Field("RProDiscountReasonID", &T::RProDiscountReasonID),
          Field("RProItemUPCLength", &T::RProItemUPCLength, Default{"13"}),
          Field("RProItemUPCPrependZeros", &T::RProItemUPCPrependZeros, Name{"RProUPCLeadZeros"},
                Default{"True"}),
          Field("RProItemUPCCutLeadingZero", &T::RProItemUPCCutLeadingZero,
                Name{"RProUPCCutLeadZeros"}, Default{"False"}),
          Field("FrequentBuyerEnabled", &T::FrequentBuyerEnabled, Default{"False"}),
          Field("OffersEnabled", &T::OffersEnabled, Default{"False"}),
          Field("PointsEnabled", &T::PointsEnabled, Default{"False"}),
          Field("CouponEnabled", &T::CouponEnabled, Default{"False"}),
          Field("KeepActivityWhileUnreachable", &T::KeepActivityWhileUnreachable, Default{"True"}),
          Field("PointsItemSID", &T::PointsItemSID),
          Field("PointsItemDesc", &T::PointsItemDesc),
      }};
  return description;
}

const TClassDescription<TKeltoLoyaltyGlobalSettings>& TKeltoLoyaltyGlobalSettings::Description() {
  using T = TKeltoLoyaltyGlobalSettings;
  // Uses a section of its own, apart from the account settings, so the default store code does not
  // mix with a store's values.
  static const TClassDescription<T> description{"TKeltoLoyaltyGlobalSettings",
                                                PersistSectionName{"KeltoLoyaltyGlobal"},
                                                {Field("DefaultStoreCode", &T::DefaultStoreCode)}};
  return description;
}

}  // namespace kl
