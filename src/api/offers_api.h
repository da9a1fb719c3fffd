// Manufacturer offers: programs, offer purchases and the redemption of offer rewards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/frequent_buyer_messages.h"
#include "api/frequent_buyer_types.h"
#include "api/loyalty_program.h"
#include "api/offers_messages.h"

namespace kl {

class TKeltoLoyaltyAPIOffers : public TKeltoLoyaltyAPILoyaltyProgram {
 public:
  using TKeltoLoyaltyAPILoyaltyProgram::TKeltoLoyaltyAPILoyaltyProgram;

  bool ListOffers();
  bool ListOffers(const TListOffersParamsRec& params);
  bool LoadMFGProgramDetailsLite(const std::string& ProgramID);
  bool LoadMFGProgramDetailsLite(const TMFGProgramDetailsLiteParamsRec& params);
  // ProgramID is sent only when not empty; without it every running program takes the unit.
  bool AddOfferTransaction(std::int64_t CustomerID, std::int32_t Qty,
                           const std::string& TransactionID, const std::string& UPC,
                           const std::string& ProgramID);
  bool AddOfferTransaction(const TAddOfferTransactionParamsRec& params);
  // The reply's elements, one per unit taken back, are read as the frequent buyer removal's are:
  // an element the service refused is a unit still there.
  bool RemoveOfferTransaction(std::int64_t CustomerID, const std::string& TransactionID);
  bool RemoveOfferTransaction(const TRemoveOfferTransactionParamsRec& params);
  bool AddOfferRedemption(std::int64_t CustomerID, const std::string& KeltoRewardID,
                          const std::string& KeltoItemID, const std::string& Email,
                          const std::string& Address, const std::string& City,
                          const std::string& State, const std::string& Zip);
  bool AddOfferRedemption(const TAddOfferRedemptionParamsRec& params);
  bool RemoveRedemption(std::int64_t CustomerID, const std::string& KeltoRewardID);
  bool RemoveRedemption(const TRemoveRedemptionParamsRec& params);

  std::vector<TOfferTransaction> OfferTransactionsArray() const { return add_.Transactions; }
  std::vector<TOffer> OffersArray() const { return list_.Offers; }
  TMFGProgramDetailsLite MFGProgramDetailsLite() const { return details_.Result; }
  std::vector<TRemovedTransaction> RemovedOfferTransactionsArray() const {
    return remove_.Transactions;
  }

 private:
  TAddOfferTransactionReturnData add_;
  TListOffersReturnData list_;
  TMFGProgramDetailsLiteReturnData details_;
  TRemoveTransactionReturnData remove_;
};

}  // namespace kl
