// The receipt's customer as the loyalty service reports it; its customer id is the one every
// customer-specific request of the receipt sends.
#pragma once

#include <cstdint>
#include <string>

#include "api/customer_types.h"

namespace kl {

class TKeltoReceiptCustomer {
 public:
  void AssignFrom(const TCustomerStatusResultRec& CustomerStatus) {
    Clear();
    RetailProCustomerID = CustomerStatus.CustomerID;
    KeltoCustomerID = CustomerStatus.KeltoCustID;
    CustomerURL = CustomerStatus.CustomerURL;
    FirstName = CustomerStatus.FirstName;
    LastName = CustomerStatus.LastName;
    Email = CustomerStatus.EmailAddr;
    Phone = CustomerStatus.Phone;
    Address = CustomerStatus.Address;
    City = CustomerStatus.City;
    State = CustomerStatus.State;
    Zip = CustomerStatus.Zip;
  }
  void Clear() { *this = TKeltoReceiptCustomer(); }

  bool AddressEmpty() const {
    return Address.empty() || City.empty() || State.empty() || Zip.empty();
  }
  bool HasAddress() const { return !AddressEmpty(); }
  bool HasEmail() const { return !Email.empty(); }
  bool HasPhone() const { return !Phone.empty(); }

  std::int64_t RetailProCustomerID = 0;
  std::string KeltoCustomerID;
  std::string CustomerURL;
  std::string FirstName, LastName, Email, Phone, Address, City, State, Zip;
};

}  // namespace kl
