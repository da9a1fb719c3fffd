/*
 * Turns each offers operation into a resource name and a request text. The short overloads fill a
 * parameter record and pass it to the overload that takes the record, so the sending is written
 * once for each operation. Operations with results go through SendAndLoad, each with a parser
 * member of its own, which the getters read and which keeps its records until the same operation
 * is called again. The two redemption operations use SendRequest and leave only a status and an
 * error.
 */
#include "api/offers_api.h"

#include "api/frequent_buyer_messages.h"
#include "api/program_messages.h"

namespace kl {

bool TKeltoLoyaltyAPIOffers::ListOffers() { return ListOffers(TListOffersParamsRec{}); }

bool TKeltoLoyaltyAPIOffers::ListOffers(const TListOffersParamsRec& params) {
  return SendAndLoad("listOffers", ListOffersRequest(params), list_);
}

bool TKeltoLoyaltyAPIOffers::LoadMFGProgramDetailsLite(const std::string& ProgramID) {
  TMFGProgramDetailsLiteParamsRec p;
  p.KeltoProgramID = ProgramID;
  return LoadMFGProgramDetailsLite(p);
}

// SendAndLoad empties details_ before it sends, so a failed call also discards the program loaded
// before.
bool TKeltoLoyaltyAPIOffers::LoadMFGProgramDetailsLite(
    const TMFGProgramDetailsLiteParamsRec& params) {
  return SendAndLoad("mfgProgramDetails", MFGProgramDetailsLiteRequest(params), details_);
}

bool TKeltoLoyaltyAPIOffers::AddOfferTransaction(std::int64_t CustomerID, std::int32_t Qty,
                                                 const std::string& TransactionID,
                                                 const std::string& UPC,
                                                 const std::string& ProgramID) {
  TAddOfferTransactionParamsRec p;
  p.CustomerID = CustomerID;
  p.ItemQty = Qty;
  p.TransactionID = TransactionID;
  p.ItemCode = UPC;
  if (!ProgramID.empty()) p.KeltoOfferID = ProgramID;
  return AddOfferTransaction(p);
}

// True means that the reply was read, not that the units were accepted. Each record of
// OfferTransactionsArray() has its own TransactionStatus, and 100 marks an accepted unit.
bool TKeltoLoyaltyAPIOffers::AddOfferTransaction(const TAddOfferTransactionParamsRec& params) {
  return SendAndLoad("addOfferTransaction", AddOfferTransactionRequest(params), add_);
}

bool TKeltoLoyaltyAPIOffers::RemoveOfferTransaction(std::int64_t CustomerID,
                                                    const std::string& TransactionID) {
  TRemoveOfferTransactionParamsRec p;
  p.CustomerID = CustomerID;
  p.TransactionID = TransactionID;
  return RemoveOfferTransaction(p);
}

bool TKeltoLoyaltyAPIOffers::RemoveOfferTransaction(
    const TRemoveOfferTransactionParamsRec& params) {
  return SendAndLoad("removeOfferTransaction", RemoveOfferTransactionRequest(params), remove_);
}

bool TKeltoLoyaltyAPIOffers::AddOfferRedemption(std::int64_t CustomerID,
                                                const std::string& KeltoRewardID,
                                                const std::string& KeltoItemID,
                                                const std::string& Email,
                                                const std::string& Address, const std::string& City,
                                                const std::string& State, const std::string& Zip) {
  return AddOfferRedemption(
      RedemptionParams(CustomerID, KeltoRewardID, KeltoItemID, Email, Address, City, State, Zip));
}

// No parser is involved, so a reply with status 100 and no "returnData" is a success here, where
// SendAndLoad would report a failure.
bool TKeltoLoyaltyAPIOffers::AddOfferRedemption(const TAddOfferRedemptionParamsRec& params) {
  return SendRequest("addOfferRedemption", AddOfferRedemptionRequest(params));
}

bool TKeltoLoyaltyAPIOffers::RemoveRedemption(std::int64_t CustomerID,
                                              const std::string& KeltoRewardID) {
  TRemoveRedemptionParamsRec p;
  p.CustomerID = CustomerID;
  p.KeltoRewardID = KeltoRewardID;
  return RemoveRedemption(p);
}

bool TKeltoLoyaltyAPIOffers::RemoveRedemption(const TRemoveRedemptionParamsRec& params) {
  return SendRequest("removeRedemption", RemoveRedemptionRequest(params));
}

}  // namespace kl
