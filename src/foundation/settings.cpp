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
  KeltoGlobalSettings = nullptr;
}

namespace {

constexpr char kServiceBaseURL[] = "https://api.keltoloyalty.com/api/json";
constexpr char kServiceClientID[] = "814fd3cf449ddede6ef824c7852d7b34";
// Binds an encrypted password to its use.
constexpr char kPasswordContext[] = "KeltoLoyalty.EncryptedPassword";

// An override of the service's address must never go unnoticed: it is logged once.
const std::string& Overridden(const std::string& value, const char* what) {
  static bool logged = false;
  if (!value.empty() && !logged && KeltoLoyaltyLog != nullptr) {
    logged = true;
    KeltoLoyaltyLog->Add(std::string("The loyalty service ") + what + " is overridden by " +
                             ModuleSettingsFile() + ": " + value,
                         logNORMAL);
  }
  return value;
}

// The text split at every "-" and blank, without empty parts.
std::vector<std::string> DateParts(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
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
  PointsItemSID.clear();
  PointsItemDesc.clear();
}

void TKeltoLoyaltySettings::AssignFrom(const TKeltoLoyaltySettings& other) { *this = other; }

bool TKeltoLoyaltySettings::IsSameConnection(const TKeltoLoyaltySettings& other) const {
  return SameTextIgnoringCase(Username, other.Username) && Password() == other.Password();
}

std::string TKeltoLoyaltySettings::APIBaseURL() const {
  const std::string& override_url = Overridden(ModuleSettings().APIBaseURLOverride, "address");
  return override_url.empty() ? kServiceBaseURL : override_url;
}

std::string TKeltoLoyaltySettings::ClientID() const {
  const std::string& override_id = ModuleSettings().ClientIDOverride;
  return override_id.empty() ? kServiceClientID : override_id;
}

TDateTime TKeltoLoyaltySettings::DebugStartedDate() const {
  const std::vector<std::string> parts = DateParts(DebugStartedDateStr);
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
  std::snprintf(text, sizeof text, "%04d-%02d-%02d-%02d-%02d", p.year, p.month, p.day, p.hour,
                p.minute);
  DebugStartedDateStr = text;
}

bool TKeltoLoyaltySettings::DebugLoggingAt(TDateTime now) const {
  const TDateTime started = DebugStartedDate();
  if (started == kNever) return false;
  const TDateTime today = static_cast<double>(static_cast<int64_t>(now));
  const double days = today > started ? today - started : started - today;
  return static_cast<int64_t>(days) <= 7;
}

std::string TKeltoLoyaltySettings::StoredPassword() const {
  if (FEncryptedPassword.empty()) return {};
  const auto key = LoadOrCreateSecretKey();
  if (!key) {
    throw Exception("The Kelto Loyalty password cannot be protected: the settings key at " +
                    SecretKeyLocation() + " could not be created.");
  }
  return kEncryptedPasswordPrefix +
         Base64Encode(SealSecret(*key, FEncryptedPassword, kPasswordContext));
}

void TKeltoLoyaltySettings::SetStoredPassword(const std::string& stored) {
  const std::string prefix = kEncryptedPasswordPrefix;
  if (stored.compare(0, prefix.size(), prefix) != 0) {
    FEncryptedPassword = stored;  // saved in the clear before; encrypted at the next save
    return;
  }
  const auto key = LoadSecretKey();
  const auto sealed = Base64Decode(std::string_view(stored).substr(prefix.size()));
  std::optional<std::string> plain;
  if (key && sealed) plain = OpenSecret(*key, *sealed, kPasswordContext);
  FEncryptedPassword = plain.value_or("");
  if (!plain && KeltoLoyaltyLog != nullptr) {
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
          Field("PointsItemSID", &T::PointsItemSID),
          Field("PointsItemDesc", &T::PointsItemDesc),
      }};
  return description;
}

const TClassDescription<TKeltoLoyaltyGlobalSettings>& TKeltoLoyaltyGlobalSettings::Description() {
  using T = TKeltoLoyaltyGlobalSettings;
  static const TClassDescription<T> description{"TKeltoLoyaltyGlobalSettings",
                                                PersistSectionName{"KeltoLoyaltyGlobal"},
                                                {Field("DefaultStoreCode", &T::DefaultStoreCode)}};
  return description;
}

}  // namespace kl
