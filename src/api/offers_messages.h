// Request texts and reply parsers of the offers operations.
#pragma once

#include <string>
#include <vector>

#include "api/offers_types.h"
#include "api/return_data.h"
#include "api/status_codes.h"

namespace kl {

// These functions only build text and send nothing; the facade passes the result on as the params
// of a request.
std::string ListOffersRequest(const TListOffersParamsRec& p);
std::string MFGProgramDetailsLiteRequest(const TMFGProgramDetailsLiteParamsRec& p);
std::string AddOfferTransactionRequest(const TAddOfferTransactionParamsRec& p);
std::string RemoveOfferTransactionRequest(const TRemoveOfferTransactionParamsRec& p);
std::string AddOfferRedemptionRequest(const TAddOfferRedemptionParamsRec& p);

class TAddOfferTransactionReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  // Inside a constructor the virtual call resolves to this class's own Initialize, and the members
  // already exist by then.
  TAddOfferTransactionReturnData() { Initialize(); }
  void Initialize() override;
  std::vector<TOfferTransaction> Transactions;

 protected:
  // Protected because callers go through the base's Load, after Initialize: Read appends to
  // Transactions and would otherwise add to the previous reply's units.
  void Read(const JsonValue& data) override;

 private:
  // Applied to each status message before it is stored, so callers compare corrected text.
  TKeltoAPIStatusMessageTypos typos_;
};

class TListOffersReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TListOffersReturnData() { Initialize(); }
  void Initialize() override;
  std::vector<TOffer> Offers;

 protected:
  void Read(const JsonValue& data) override;
};

class TMFGProgramDetailsLiteReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TMFGProgramDetailsLiteReturnData() { Initialize(); }
  void Initialize() override;
  // Holds one record, not a list, so a cleared result is a default record.
  TMFGProgramDetailsLite Result;

 protected:
  void Read(const JsonValue& data) override;
};

}  // namespace kl
