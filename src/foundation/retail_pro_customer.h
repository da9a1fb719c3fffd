// A host customer as the loyalty service needs it, with the customer's opt-in kept in the host
// user-defined field "KeltoLoyal" (list value "ACCEPTED" or "DECLINED", direct value the
// customer's id at the service).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/retail_pro_lookups.h"

namespace kl {

enum TOptStatus { osOptUnknown = 0, osOptIn = 1, osOptOut = 2 };

TOptStatus OptStatusFromText(const std::string& text);
std::string OptStatusToText(TOptStatus status);

class TKeltoLoyaltyRetailProCustomer {
 public:
  std::string SID;
  int64_t ID = 0;
  int32_t SubsidiaryNo = 0;
  int32_t AddrNo = 0;
  std::string LastName, FirstName;
  std::string Address, City, State, Zip;
  std::string EmailAddr, Phone;
  std::string KeltoCustID;
  TOptStatus OptStatus = osOptUnknown;

  void Clear() { *this = TKeltoLoyaltyRetailProCustomer(); }
  void AssignFrom(const TKeltoLoyaltyRetailProCustomer& other) { *this = other; }
  void UpdateContactInfo(const TKeltoLoyaltyRetailProCustomer& other);

  std::string FullName() const;
  bool AddressEmpty() const {
    return Address.empty() || City.empty() || State.empty() || Zip.empty();
  }
  bool HasAddress() const { return !AddressEmpty(); }
  bool HasEmail() const { return !EmailAddr.empty(); }
  bool HaveEmailOrPhone() const { return !EmailAddr.empty() || !Phone.empty(); }
  std::string OptStatusToDisplayString() const;
};

class TKeltoLoyaltyRetailProCustomerLoad : public TKeltoLoyaltyRetailProCustomer {
 public:
  // Fills the customer from the host's views; true when the customer was found.
  bool GetRProCustDetails(THostAdapter* Adapter, const std::string& RProCustCityFieldName,
                          const std::string& RProCustStateFieldName,
                          const std::string& RProCustPhoneFieldName, const std::string& CustSID,
                          int32_t SBSNum);
  // Writes the opt-in to the host customer; CustBOHandle is created when negative.
  bool SaveKeltoOptIn(THostAdapter* Adapter, int32_t& CustBOHandle,
                      const std::string& NewKeltoCustID);
  bool SaveKeltoOptOut(THostAdapter* Adapter, int32_t& CustBOHandle);

 private:
  bool SaveOptStatus(THostAdapter* adapter, int32_t& handle, const std::string& list_value,
                     const std::string& direct_value);
};

std::string CityFromAddressLine(const std::string& line);
std::string StateFromAddressLine(const std::string& line);

// The receipt's customer (handle 0 of the plug-in's root business object) into customer.
void LoadReceiptCustomer(THostAdapter* adapter, const std::string& city_field,
                         const std::string& state_field, TKeltoStatus& status,
                         TKeltoLoyaltyRetailProCustomerLoad& customer,
                         const std::string& phone_field);

}  // namespace kl
