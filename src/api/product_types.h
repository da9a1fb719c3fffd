// Records of the product operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/date_time.h"

namespace kl {

// Records for the item queries: the two ParamsRec types are input, the rest is the reply. They
// nest by value, a product owning its programs and a reward owning its items, so copying an outer
// record copies the whole tree.
struct TEligiblePurchaseItemsParamsRec {
  std::string ItemCode, LocationID;
};

struct TEligibleRewardItemsParamsRec {
  std::int64_t CustomerID = -1;
  std::string KeltoRewardID, LocationID;
};

struct TKeltoLoyaltyItemProgram {
  std::string MfgProgramID, MfgProgramTitle, MfgProgramCard, ProgramDesc, MfgProgramType;
  std::string NewCardCustoffDate;  // the service's text, unconverted
  std::string RewardType;
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
  double RebateAmount = 0;
  // Tells which of the two reply layouts filled the Mfg fields above.
  bool IsCustomProgram = false;
};

struct TKeltoLoyaltyProduct {
  std::string KeltoMfgID, KeltoMfgName, KeltoItemID, ItemCode, ItemDescription;
  std::vector<TKeltoLoyaltyItemProgram> AvailablePrograms;
};

struct TKeltoLoyaltyRewardItem {
  // The default is the text "-1", not an empty string, so test for that value.
  std::string KeltoItemID = "-1";
  std::string ItemUPC, ItemDescription;
};

struct TKeltoLoyaltyRewardItems {
  std::int64_t CustomerID = -1;
  std::string KeltoRewardID = "-1";
  std::string KeltoRewardSource;
  bool CustomerAddressRequired = false;
  bool CustomerEmailRequired = false;
  std::vector<TKeltoLoyaltyRewardItem> EligibleItemArray;
};

}  // namespace kl
