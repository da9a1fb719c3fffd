// The receipt's customer as the loyalty service reports it; its customer id is the one every
// customer-specific request of the receipt sends.
#pragma once

#include <cstdint>
#include <string>

#include "api/customer_types.h"
#include "foundation/retail_pro_customer.h"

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

// Why a reward that needs the customer's mailing address or email cannot be claimed yet, or
// empty when it can: either the Retail Pro record or the service's customer may hold the data.
inline std::string MissingContactDataError(bool AddressRequired, bool EmailRequired,
                                           const TKeltoLoyaltyRetailProCustomer& RPCustomer,
                                           const TKeltoReceiptCustomer* Customer) {
  const bool address_missing = AddressRequired && RPCustomer.AddressEmpty() &&
                               (Customer == nullptr || Customer->AddressEmpty());
  const bool email_missing =
      EmailRequired && !RPCustomer.HasEmail() && (Customer == nullptr || !Customer->HasEmail());
  if (address_missing && email_missing) {
    return "This reward cannot be claimed without a customer email address and a complete "
           "customer mailing address.";
  }
  if (address_missing) {
    return "This reward cannot be claimed without a complete customer mailing address.";
  }
  if (email_missing) return "This reward cannot be claimed without a customer email address.";
  return std::string();
}

// Claims a reward in a receipt model once the customer's record holds what the reward needs;
// false, with why in LastError, when it does not.
template <class TModel, class TReward, class TRewardItem>
bool ClaimWithContactData(TModel& Model, TReward* Reward, TRewardItem* RewardItem,
                          const TKeltoLoyaltyRetailProCustomer& RPCustomer,
                          const TKeltoReceiptCustomer* Customer, std::string& LastError) {
  std::string missing =
      MissingContactDataError(Reward->AddressRequired, Reward->EmailRequired, RPCustomer, Customer);
  if (!missing.empty()) {
    LastError = std::move(missing);
    return false;
  }
  Model.ClaimReward(Reward, RewardItem);
  return true;
}

}  // namespace kl
