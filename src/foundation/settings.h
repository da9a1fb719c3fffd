// Each store's loyalty settings and the module-wide default store, persisted in the host's
// plug-in data store.
#pragma once

#include <string>

#include "foundation/date_time.h"
#include "foundation/persistence.h"

namespace kl {

class TKeltoLoyaltySettings {
 public:
  TKeltoLoyaltySettings() { Clear(); }

  void Clear();
  void AssignFrom(const TKeltoLoyaltySettings& other);
  // Same user name (ignoring letter case) and the same password (exactly).
  bool IsSameConnection(const TKeltoLoyaltySettings& other) const;

  // The service's JSON API and the client identifier it issued to the module.
  std::string APIBaseURL() const;
  std::string ClientID() const;

  const std::string& Password() const { return FEncryptedPassword; }
  void SetPassword(const std::string& value) { SetEncryptedPassword(value); }
  const std::string& EncryptedPassword() const { return FEncryptedPassword; }
  // A new password, entered, replaces a stored one this workstation could not read; an empty
  // text keeps it.
  void SetEncryptedPassword(const std::string& value);
  // The stored password could not be read on this workstation (another workstation's settings
  // key, or none): the password reads empty and is saved back as it was stored until a new one
  // is entered. The configuration window asks for the password again or for the key to be copied.
  bool PasswordUnreadable() const { return !FUnreadableStoredPassword.empty(); }

  // Debug logging stays on for 7 whole days after it was switched on.
  bool DebugLogging() const { return DebugLoggingAt(Now()); }
  bool DebugLoggingAt(TDateTime now) const;
  void SetDebugLogging(bool value) { SetDebugStartedDate(value ? Now() : kNever); }
  TDateTime DebugStartedDate() const;
  void SetDebugStartedDate(TDateTime value);

  // The password as the data store holds it: encrypted under the workstation key. Reading a
  // value that is not encrypted takes it as a password saved in the clear by an older version.
  // Raises when the password cannot be encrypted (the key can be neither read nor made).
  std::string StoredPassword() const;
  void SetStoredPassword(const std::string& stored);

  static const TClassDescription<TKeltoLoyaltySettings>& Description();

  bool StoreEnabled;
  std::string Username;
  std::string DebugStartedDateStr;
  bool AutoReceiptMenu;
  bool AutoLinkCustomers;
  std::string RProCustCityFieldName;
  std::string RProCustStateFieldName;
  std::string RProCustPhoneFieldName;
  std::string RProRewardItemDiscountType;
  std::string RProDiscountReasonID;
  int32_t RProItemUPCLength;
  bool RProItemUPCPrependZeros;
  bool RProItemUPCCutLeadingZero;
  bool FrequentBuyerEnabled;
  bool OffersEnabled;
  bool PointsEnabled;
  bool CouponEnabled;
  // "Keep loyalty activity while Kelto Loyalty is unreachable": what a saved receipt's service
  // did not confirm goes to the workstation's outbox, to be sent when the service is back.
  bool KeepActivityWhileUnreachable;
  std::string PointsItemSID;
  std::string PointsItemDesc;

 private:
  std::string FEncryptedPassword;
  std::string FUnreadableStoredPassword;  // as stored, when this workstation cannot decrypt it
};

class TKeltoLoyaltyGlobalSettings {
 public:
  std::string DefaultStoreCode;

  static const TClassDescription<TKeltoLoyaltyGlobalSettings>& Description();
};

// The module-wide settings: absent until first needed, freed when the module unloads.
extern TKeltoLoyaltyGlobalSettings* KeltoGlobalSettings;
void FreeKeltoGlobalSettings();

// The prefix of an encrypted stored password; what follows is base64.
inline constexpr char kEncryptedPasswordPrefix[] = "KLENC1:";

}  // namespace kl
