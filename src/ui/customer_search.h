// Finding the loyalty-service customers that may be a host customer: by e-mail and phone first,
// then by name. The receipt's customer fly-out and the customer-management window share it.
#pragma once

#include <string>
#include <utility>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "foundation/settings.h"
#include "receipt/kelto_list.h"

namespace kl {

class TKeltoSearchCust {
 public:
  TKeltoSearchCust(std::string AKeltoCustID, std::string AFirstName, std::string ALastName,
                   std::string APhone, std::string AEmail)
      : FKeltoCustID(std::move(AKeltoCustID)),
        FFirstName(std::move(AFirstName)),
        FLastName(std::move(ALastName)),
        FPhone(std::move(APhone)),
        FEmail(std::move(AEmail)) {}

  const std::string& KeltoCustID() const { return FKeltoCustID; }
  const std::string& FirstName() const { return FFirstName; }
  const std::string& LastName() const { return FLastName; }
  const std::string& Phone() const { return FPhone; }
  const std::string& Email() const { return FEmail; }

 private:
  friend class TKeltoLoyaltyCustomerSearch;
  std::string FKeltoCustID, FFirstName, FLastName, FPhone, FEmail;
};

enum TSearchType { stUnknown, stByPhoneEmail, stByName };
enum TSearchRoute {
  srUnknown,
  srDirect,
  srNoPhoneEmailParam,
  srPhoneEmailParam,
  srNoPhoneEmailResults
};

class TKeltoSearchCustList : public TKeltoList<TKeltoSearchCust> {
 public:
  TSearchType SearchType() const { return FSearchType; }
  TSearchRoute SearchRoute() const { return FSearchRoute; }
  TKeltoSearchCust* GetByKeltoCustID(const std::string& KeltoCustID) const;

 private:
  friend class TKeltoLoyaltyCustomerSearch;
  TSearchType FSearchType = stUnknown;
  TSearchRoute FSearchRoute = srUnknown;
};

struct TSearchCustomerResult {
  bool IsOkay = false;
  std::string ReportedBy;
  std::string ErrorCausedBy;
  std::string ErrorMsg;
};

class TKeltoLoyaltyCustomerSearch {
 public:
  TKeltoLoyaltyCustomerSearch() = default;
  TKeltoLoyaltyCustomerSearch(const TKeltoLoyaltyCustomerSearch&) = delete;
  TKeltoLoyaltyCustomerSearch& operator=(const TKeltoLoyaltyCustomerSearch&) = delete;

  // Settings is kept, not owned; it must outlive the next Initialize.
  void Initialize(const TKeltoLoyaltySettings* Settings);
  bool Initialized() const { return FInitialized; }
  const TKeltoLoyaltySettings* Settings() const { return FSettings; }

  // E-mail and phone first; the names only when neither is given or neither found anybody.
  TSearchCustomerResult SearchCust(const std::string& FirstName, const std::string& LastName,
                                   const std::string& Phone, const std::string& Email,
                                   TKeltoSearchCustList& SearchCustList);
  TSearchCustomerResult SearchCustByPhoneOrEmail(const std::string& Phone, const std::string& Email,
                                                 TKeltoSearchCustList& SearchCustList);
  TSearchCustomerResult SearchCustByName(const std::string& FirstName, const std::string& LastName,
                                         TKeltoSearchCustList& SearchCustList);

 private:
  bool NotInitialized(TSearchCustomerResult& Result) const;
  void LookupPhoneOrEmail(const std::string& Phone, const std::string& Email,
                          TKeltoSearchCustList& List, TSearchCustomerResult& Result);
  // Both names, then the last name alone for customers not yet listed.
  TSearchCustomerResult NameSearch(const std::string& FirstName, const std::string& LastName,
                                   TKeltoSearchCustList& List);
  // A failed search call that is not "No Customer Found" (status 310) fails the result; true when
  // it did.
  bool ServiceFailed(TSearchCustomerResult& Result);

  bool FInitialized = false;
  const TKeltoLoyaltySettings* FSettings = nullptr;
  TKeltoAPISettings FAPISettings;
  TKeltoLoyaltyAPIWrapper FAPIWrapper;
};

}  // namespace kl
