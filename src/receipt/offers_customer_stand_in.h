// The receipt's customer as the service reports it, which the program managers read the
// customer id and contact data from. It belongs to the receipt manager's
// "receipt/receipt_customer.h"; until that header is in this tree, this stand-in gives the
// offers manager the same names. Once it is, the real one is used and everything below the
// #else goes.
#pragma once

#if __has_include("receipt/receipt_customer.h")
#include "receipt/receipt_customer.h"
#else

#include <cstdint>
#include <string>

#include "api/customer_types.h"

namespace kl {

class TKeltoReceiptCustomer {
 public:
  void AssignFrom(const TCustomerStatusResultRec& status) {
    Clear();
    RetailProCustomerID = status.CustomerID;
    KeltoCustomerID = status.KeltoCustID;
    CustomerURL = status.CustomerURL;
    FirstName = status.FirstName;
    LastName = status.LastName;
    Email = status.EmailAddr;
    Phone = status.Phone;
    Address = status.Address;
    City = status.City;
    State = status.State;
    Zip = status.Zip;
  }
  void Clear() { *this = TKeltoReceiptCustomer(); }
  bool AddressEmpty() const {
    return Address.empty() || City.empty() || State.empty() || Zip.empty();
  }
  bool HasAddress() const { return !AddressEmpty(); }
  bool HasEmail() const { return !Email.empty(); }
  bool HasPhone() const { return !Phone.empty(); }

  std::int64_t RetailProCustomerID = 0;
  std::string KeltoCustomerID, CustomerURL, FirstName, LastName, Email, Phone, Address, City, State,
      Zip;
};

}  // namespace kl

#endif
