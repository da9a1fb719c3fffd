// What the frequent buyer and the offers messages have in common: the reward redemption's record
// and the end of its request, and the program members of a unit the service took.
#pragma once

#include <cstdint>
#include <string>

#include "api/frequent_buyer_types.h"
#include "api/request_text.h"
#include "api/return_data.h"

namespace kl {

TAddRedemptionParamsRec RedemptionParams(std::int64_t CustomerID, const std::string& KeltoRewardID,
                                         const std::string& KeltoItemID, const std::string& Email,
                                         const std::string& Address, const std::string& City,
                                         const std::string& State, const std::string& Zip);

// The customer's contact members, each only when set, and the location: how both programs'
// redemption requests end.
std::string RedemptionRequestText(TRequestText& request, const TAddRedemptionParamsRec& p);

// The transaction and the program a unit went to; both programs' replies carry them so.
template <class Unit>
void ReadUnitProgram(const JsonValue& e, Unit& unit) {
  using R = TKeltoLoyaltyAPIReturnData;
  unit.KeltoTransactionID = R::ReadString("kelto_transaction_id", e);
  unit.KeltoProgramID = R::ReadString("kelto_program_id", e);
  unit.KeltoProgramTitle = R::ReadString("kelto_program_title", e);
}

}  // namespace kl
