// Customer accounts at the service, and its welcome e-mail and text message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/customer_messages.h"
#include "api/loyalty_program.h"

namespace kl {

// The calls return whether they succeeded and leave their data in the object. Read it through the
// accessors after a call that returned true and before the next call of the same kind, which loads
// into the same holder.
class TKeltoLoyaltyAPICustomer : public TKeltoLoyaltyAPILoyaltyProgram {
 public:
  // One customer as the add and update calls take it. LocationID is not passed on by either of
  // them.
  struct TCustomerDetailsRec {
    std::int64_t ID = -1;
    std::string FirstName, LastName, EmailAddr, Address, City, State, Zip, Phone, LocationID;
  };

  using TKeltoLoyaltyAPILoyaltyProgram::TKeltoLoyaltyAPILoyaltyProgram;

  // On a failed call NewCustID is read from the reply's "returnData" (the existing account of
  // a 625 reply); raises EKeltoAPIException when the reply carries none.
  bool AddCustomer(std::int64_t RPCustomerID, const std::string& FirstName,
                   const std::string& LastName, const std::string& Email, const std::string& Phone,
                   const std::string& Address, const std::string& City, const std::string& State,
                   const std::string& Zip);
  // Copies the record into request parameters and goes on to the overload below.
  bool AddCustomer(const TCustomerDetailsRec& details);
  // The other two overloads end here, so changes to sending or to NewCustID belong in this one.
  bool AddCustomer(const TAddCustomerParamsRec& params);

  bool GetCustomerStatus(std::int64_t CustomerID);
  bool GetCustomerStatus(const TCustomerStatusParamsRec& params);
  // Limits the status request to one program; the result is read through StatusResult as for the
  // other two.
  bool GetCustomerStatusForProgram(std::int64_t CustomerID, const std::string& ProgramID);

  bool LinkCustomer(std::int64_t RProCustID, const std::string& KeltoCustID);
  // Sets NewCustID from the reply on success and leaves it empty on failure.
  bool LinkCustomer(const TLinkCustomerParamsRec& params);
  bool UnlinkCustomer(std::int64_t RProCustID, const std::string& KeltoCustID);
  bool UnlinkCustomer(const TUnlinkCustomerParamsRec& params);

  // The record overload logs the customer whatever the outcome.
  bool UpdateCustomer(const TCustomerDetailsRec& details);
  // Writes no log line itself; the record overload adds it.
  bool UpdateCustomer(const TUpdateCustomerParamsRec& params);

  bool SearchCustomerByName(const std::string& FirstName, const std::string& LastName);
  bool SearchCustomerByName(const TSearchCustomerByNameParamsRec& params);
  bool SearchCustomerByPhoneOrEmail(const std::string& Phone, const std::string& Email);
  bool SearchCustomerByPhoneOrEmail(const TSearchCustomerByPhoneOrEmailParamsRec& params);

  // Shared by AddCustomer and LinkCustomer, which both clear it first, so copy the id before
  // calling either again.
  std::string NewCustID;
  // Returns a copy, which a later status call does not change.
  TCustomerStatusResultRec StatusResult() const { return status_.Result; }
  std::vector<TSearchCustomerByNameResult> SearchCustomerByNameResults() const {
    return by_name_.Results;
  }
  TSearchCustomerByPhoneOrEmailResults SearchCustomerByPhoneOrEmailResults() const {
    return by_phone_or_email_.Results;
  }

 private:
  // Also read after a failed add, when the return data may name the existing account.
  TAddCustomerReturnData add_;
  TCustomerStatusReturnData status_;
  TLinkCustomerReturnData link_;
  TSearchCustomerByNameReturnData by_name_;
  TSearchCustomerByPhoneOrEmailReturnData by_phone_or_email_;
};

// Adds no reply holders of its own: both messages report just success or failure, and the short
// overloads fill in the customer id alone.
class TKeltoLoyaltyAPIMarketing : public TKeltoLoyaltyAPILoyaltyProgram {
 public:
  using TKeltoLoyaltyAPILoyaltyProgram::TKeltoLoyaltyAPILoyaltyProgram;

  bool SendEmail(std::int32_t RProCustID);
  bool SendEmail(const TSendEmailParamsRec& params);
  bool SendSMS(std::int32_t RProCustID);
  bool SendSMS(const TSendSMSParamsRec& params);
};

}  // namespace kl
