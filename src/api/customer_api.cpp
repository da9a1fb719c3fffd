#include "api/customer_api.h"

#include "api/api_exception.h"
#include "api/api_log.h"

namespace kl {
namespace {

using TCustomerDetailsRec = TKeltoLoyaltyAPICustomer::TCustomerDetailsRec;

// The location is not copied: the details record's location is not the request's.
TAddCustomerParamsRec FromDetails(const TCustomerDetailsRec& d) {
  TAddCustomerParamsRec p;
  // The id is copied as it is, so a record whose ID was not set sends the default of -1.
  p.CustomerID = d.ID;
  p.FirstName = d.FirstName;
  p.LastName = d.LastName;
  p.EmailAddr = d.EmailAddr;
  p.Address = d.Address;
  p.City = d.City;
  p.State = d.State;
  p.Zip = d.Zip;
  p.Phone = d.Phone;
  return p;
}

// Puts a space between the names when both are present; with one missing it returns the other, and
// with both missing an empty string.
std::string FullName(const std::string& first, const std::string& last) {
  if (!first.empty() && !last.empty()) return first + " " + last;
  return first.empty() ? last : first;
}

}  // namespace

bool TKeltoLoyaltyAPICustomer::AddCustomer(std::int64_t RPCustomerID, const std::string& FirstName,
                                           const std::string& LastName, const std::string& Email,
                                           const std::string& Phone, const std::string& Address,
                                           const std::string& City, const std::string& State,
                                           const std::string& Zip) {
  // The location is not among the arguments, so the record keeps its default for it.
  TAddCustomerParamsRec p;
  p.CustomerID = RPCustomerID;
  p.FirstName = FirstName;
  p.LastName = LastName;
  p.EmailAddr = Email;
  p.Phone = Phone;
  p.Address = Address;
  p.City = City;
  p.State = State;
  p.Zip = Zip;
  return AddCustomer(p);
}

bool TKeltoLoyaltyAPICustomer::AddCustomer(const TCustomerDetailsRec& details) {
  return AddCustomer(FromDetails(details));
}

bool TKeltoLoyaltyAPICustomer::AddCustomer(const TAddCustomerParamsRec& params) {
  // Cleared before sending, so an exception from the send or from the read below cannot leave the
  // id of an earlier customer.
  NewCustID.clear();
  if (SendAndLoad("addCustomer", AddCustomerRequest(params), add_)) {
    NewCustID = add_.KeltoCustomerID;
    return true;
  }
  // An existing account (625) comes back with its id; callers link to it.
  const JsonValue* data = add_.LastReturnData();
  // Without return data an empty JsonValue is read instead of a null pointer. The read then
  // raises, so callers must be ready for an exception as well as for false.
  NewCustID = TKeltoLoyaltyAPIReturnData::ReadString("kelto_customer_id",
                                                     data != nullptr ? *data : JsonValue());
  return false;
}

bool TKeltoLoyaltyAPICustomer::GetCustomerStatus(std::int64_t CustomerID) {
  TCustomerStatusParamsRec p;
  p.CustomerID = CustomerID;
  return GetCustomerStatus(p);
}

bool TKeltoLoyaltyAPICustomer::GetCustomerStatus(const TCustomerStatusParamsRec& params) {
  if (!SendAndLoad("customerStatus", CustomerStatusRequest(params), status_)) return false;
  if (status_.Result.CustomerID != params.CustomerID) {
    status_.Initialize();
    return RefuseReply("customerStatus", "it is another customer's status.");
  }
  return true;
}

bool TKeltoLoyaltyAPICustomer::GetCustomerStatusForProgram(std::int64_t CustomerID,
                                                           const std::string& ProgramID) {
  TCustomerStatusParamsRec p;
  p.CustomerID = CustomerID;
  // The flag is set together with the id, which tells this request apart from the plain status
  // request above.
  p.UseKeltoMfgProgramID = true;
  p.KeltoMfgProgramID = ProgramID;
  return GetCustomerStatus(p);
}

bool TKeltoLoyaltyAPICustomer::LinkCustomer(std::int64_t RProCustID,
                                            const std::string& KeltoCustID) {
  TLinkCustomerParamsRec p;
  p.CustomerID = RProCustID;
  p.KeltoCustomerID = KeltoCustID;
  return LinkCustomer(p);
}

bool TKeltoLoyaltyAPICustomer::LinkCustomer(const TLinkCustomerParamsRec& params) {
  // Unlike AddCustomer, a failed link reads no id from the reply, so NewCustID stays empty.
  NewCustID.clear();
  if (!SendAndLoad("linkCustomer", LinkCustomerRequest(params), link_)) return false;
  NewCustID = link_.KeltoCustomerID;
  return true;
}

bool TKeltoLoyaltyAPICustomer::UnlinkCustomer(std::int64_t RProCustID,
                                              const std::string& KeltoCustID) {
  TUnlinkCustomerParamsRec p;
  p.CustomerID = RProCustID;
  p.KeltoCustomerID = KeltoCustID;
  return UnlinkCustomer(p);
}

bool TKeltoLoyaltyAPICustomer::UnlinkCustomer(const TUnlinkCustomerParamsRec& params) {
  // Uses the same request builder as LinkCustomer; the operation name is what makes it an unlink.
  // NewCustID is left as it was, so it may still hold the id from an earlier link.
  return SendRequest("unlinkCustomer", LinkCustomerRequest(params));
}

bool TKeltoLoyaltyAPICustomer::UpdateCustomer(const TCustomerDetailsRec& details) {
  // The result is held back so that the log line follows the request. A false result is logged
  // like a true one, but an exception from the send skips the line.
  bool ok = UpdateCustomer(FromDetails(details));
  ApiLog("Update Customer: " + std::to_string(details.ID) + " - " +
             FullName(details.FirstName, details.LastName),
         logNORMAL);
  return ok;
}

bool TKeltoLoyaltyAPICustomer::UpdateCustomer(const TUpdateCustomerParamsRec& params) {
  // An update is built like a new customer, so a change to AddCustomerRequest affects both
  // operations.
  return SendRequest("updateCustomer", AddCustomerRequest(params));
}

bool TKeltoLoyaltyAPICustomer::SearchCustomerByName(const std::string& FirstName,
                                                    const std::string& LastName) {
  TSearchCustomerByNameParamsRec p;
  p.FirstName = FirstName;
  p.LastName = LastName;
  return SearchCustomerByName(p);
}

bool TKeltoLoyaltyAPICustomer::SearchCustomerByName(const TSearchCustomerByNameParamsRec& params) {
  // Results land in a holder of their own, so a search by phone or e-mail does not replace them.
  return SendAndLoad("searchCustomerByName", SearchCustomerByNameRequest(params), by_name_);
}

bool TKeltoLoyaltyAPICustomer::SearchCustomerByPhoneOrEmail(const std::string& Phone,
                                                            const std::string& Email) {
  TSearchCustomerByPhoneOrEmailParamsRec p;
  p.Phone = Phone;
  p.Email = Email;
  return SearchCustomerByPhoneOrEmail(p);
}

bool TKeltoLoyaltyAPICustomer::SearchCustomerByPhoneOrEmail(
    const TSearchCustomerByPhoneOrEmailParamsRec& params) {
  // One operation covers both phone and e-mail; the record carries both fields, and an argument
  // passed as empty goes into it unchanged.
  return SendAndLoad("searchCustomer", SearchCustomerRequest(params), by_phone_or_email_);
}

bool TKeltoLoyaltyAPIMarketing::SendEmail(std::int32_t RProCustID) {
  TSendEmailParamsRec p;
  p.CustomerID = RProCustID;
  return SendEmail(p);
}

bool TKeltoLoyaltyAPIMarketing::SendEmail(const TSendEmailParamsRec& params) {
  // SendEmail and SendSMS build their requests with the same function, so the operation name alone
  // selects the channel there.
  return SendRequest("sendEmail", SendMessageRequest(params));
}

bool TKeltoLoyaltyAPIMarketing::SendSMS(std::int32_t RProCustID) {
  TSendSMSParamsRec p;
  p.CustomerID = RProCustID;
  return SendSMS(p);
}

bool TKeltoLoyaltyAPIMarketing::SendSMS(const TSendSMSParamsRec& params) {
  return SendRequest("sendSMS", SendMessageRequest(params));
}

}  // namespace kl
