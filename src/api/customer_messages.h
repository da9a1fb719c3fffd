// Request texts and reply parsers of the customer and marketing operations.
#pragma once

#include <string>
#include <vector>

#include "api/customer_types.h"
#include "api/return_data.h"

namespace kl {

// "addCustomer" and "updateCustomer".
std::string AddCustomerRequest(const TAddCustomerParamsRec& p);
// Writes completed_cards and kelto_mfg_program_id only when their Use flags are set in the record.
std::string CustomerStatusRequest(const TCustomerStatusParamsRec& p);
// "linkCustomer" and "unlinkCustomer".
std::string LinkCustomerRequest(const TLinkCustomerParamsRec& p);
std::string SearchCustomerByNameRequest(const TSearchCustomerByNameParamsRec& p);
std::string SearchCustomerRequest(const TSearchCustomerByPhoneOrEmailParamsRec& p);
// "sendEmail" and "sendSMS".
std::string SendMessageRequest(const TSendEmailParamsRec& p);

// addCustomer's reply.
class TAddCustomerReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  // A virtual call in a constructor reaches this class's own Initialize, not that of a class
  // derived from it. A subclass with fields of its own has to reset them in its own constructor.
  TAddCustomerReturnData() { Initialize(); }
  void Initialize() override;
  std::string KeltoCustomerID;

 protected:
  void Read(const JsonValue& data) override;
};

// linkCustomer answers like addCustomer.
class TLinkCustomerReturnData : public TAddCustomerReturnData {};

// Holds the whole customer status reply in one record. After a reply that was read only in part,
// Result keeps what was filled up to that point.
class TCustomerStatusReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TCustomerStatusReturnData() { Initialize(); }
  void Initialize() override;
  TCustomerStatusResultRec Result;

 protected:
  void Read(const JsonValue& data) override;
};

class TSearchCustomerByNameReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TSearchCustomerByNameReturnData() { Initialize(); }
  void Initialize() override;
  // One entry per element of customerArray, in the order of the reply.
  std::vector<TSearchCustomerByNameResult> Results;

 protected:
  void Read(const JsonValue& data) override;
};

class TSearchCustomerByPhoneOrEmailReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TSearchCustomerByPhoneOrEmailReturnData() { Initialize(); }
  void Initialize() override;
  // Not a plain list as in the search by name: a single record with its own customer fields and a
  // Customers list.
  TSearchCustomerByPhoneOrEmailResults Results;

 protected:
  void Read(const JsonValue& data) override;
};

}  // namespace kl
