/*
 * Packs the single values of a redemption into one params record, and ends a redemption request
 * with the optional members of such a record.
 */
#include "api/program_messages.h"

namespace kl {

TAddRedemptionParamsRec RedemptionParams(std::int64_t CustomerID, const std::string& KeltoRewardID,
                                         const std::string& KeltoItemID, const std::string& Email,
                                         const std::string& Address, const std::string& City,
                                         const std::string& State, const std::string& Zip) {
  // LocationID is not among the arguments and keeps the record's default; a caller that needs one
  // sets it on the result.
  TAddRedemptionParamsRec p;
  p.CustomerID = CustomerID;
  p.KeltoRewardID = KeltoRewardID;
  p.KeltoItemID = KeltoItemID;
  p.CustomerEmailAddress = Email;
  p.CustomerAddress = Address;
  p.CustomerCity = City;
  p.CustomerState = State;
  p.CustomerZip = Zip;
  return p;
}

std::string RedemptionRequestText(TRequestText& request, const TAddRedemptionParamsRec& p) {
  // Adds to whatever the caller has already put into the request. With only the city set, to
  // "Rome", the one member added is "customer_city".
  return request.StringIfSet("customer_email_address", p.CustomerEmailAddress)
      .StringIfSet("customer_address", p.CustomerAddress)
      .StringIfSet("customer_city", p.CustomerCity)
      .StringIfSet("customer_state", p.CustomerState)
      .StringIfSet("customer_zip", p.CustomerZip)
      .Location(p.LocationID)
      .Text();
}

}  // namespace kl
