// Records of the offers operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/date_time.h"
#include "api/frequent_buyer_types.h"

namespace kl {

struct TListOffersParamsRec {
  std::string LocationID;
};

struct TMFGProgramDetailsLiteParamsRec {
  std::string KeltoProgramID, LocationID;
};

// The -1 values mean "not set". CustomerID is written to the request whatever it holds, so the
// caller must fill it; an ItemQty left at -1 is not sent.
struct TAddOfferTransactionParamsRec {
  std::int64_t CustomerID = -1;
  std::string TransactionID, ItemCode;
  std::int32_t ItemQty = -1;
  std::string KeltoOfferID, LocationID;
};

struct TRemoveOfferTransactionParamsRec {
  std::int64_t CustomerID = -1;
  std::string TransactionID, LocationID;
};

// An offer reward is redeemed with the members of a frequent buyer reward.
using TAddOfferRedemptionParamsRec = TAddRedemptionParamsRec;

struct TSubProgram {
  std::string SubProgramID, SubProgramTitle;
};

struct TOffer {
  std::string KeltoMFGID, KeltoMFGName, KeltoProgramID, KeltoProgramTitle,
      KeltoProgramLongDescription, KeltoProgramImage;
  TDateTime KeltoProgramStartDate = 0;
  TDateTime KeltoProgramEndDate = 0;
  std::vector<TSubProgram> SubProgramsArray;
};

struct TMFGProgramDetailsLite {
  std::string KeltoMFGProgramID, ProgramCalculationType;
};

// One item offered for an earned reward; read only for a unit whose KeltoRewardID is not "-1".
struct TKeltoEligibleRewardItem {
  std::string KeltoItemID, ItemDescription, ItemUPC;
};

// One element of the addOfferTransaction reply. Unless TransactionStatus is 100, only the status
// and its message are filled and the other members keep these defaults.
struct TOfferTransaction {
  std::int32_t TransactionStatus = -1;
  std::string TransactionStatusMessage, KeltoTransactionID, KeltoProgramID, KeltoProgramTitle;
  std::int32_t TransactionCount = -1;
  std::string ProgramType;
  // With -1 for a missing amount, a rebate of 0 can still be told apart.
  double RebateAmount = -1;
  std::string RebateItemCode, RebateItemDescription;
  // The text "-1", not an empty one, means that no reward was earned. ReadAcceptedUnit uses the
  // same text, so the two must change together.
  std::string KeltoRewardID = "-1";
  std::vector<TKeltoEligibleRewardItem> KeltoEligibleRewardItemsArray;
  bool CustomerAddressRequired = false;
  bool CustomerEmailRequired = false;
};

}  // namespace kl
