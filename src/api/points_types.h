// Records of the points operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/date_time.h"

namespace kl {

// Value records that carry the input of a points call to the request functions and the parsed
// reply back to the caller. Numbers to be sent start at -1, while balances and totals received
// start at 0. Two aliases let pairs of operations share one record, so a change to a shared record
// reaches both.
struct TLoadCustomerPointsStatusParamsRec {
  std::int64_t CustomerID = -1;
  std::string LocationID;
};

struct TAddPointsParamsRec {
  std::int64_t CustomerID = -1;
  double TotalPoints = -1;
  std::string KeltoPointsEventID;
  std::string LocationID;
};

struct TAddPointsByDollarParamsRec {
  std::int64_t CustomerID = -1;
  double DollarAmount = -1;
  std::string KeltoPointsEventID;
  std::string LocationID;
};

struct TRedeemPointsParamsRec {
  std::int64_t CustomerID = -1;
  std::string KeltoPointsRewardID;
  std::string LocationID;
};

// TListPointsRewardsParamsRec is another name for this same type, which lets one request function
// serve both lists; two overloads differing just in these names would clash.
struct TListPointsEventsParamsRec {
  std::string LocationID;
};
using TListPointsRewardsParamsRec = TListPointsEventsParamsRec;

struct TKeltoPointsTransaction {
  std::string KeltoPointsTransactionID;
  std::string PointsDescription;
  // -1 stands for a date not read yet.
  TDateTime PointsDate = -1;
  double PointsQty = 0;
  double TotalPoints = 0;
};

struct TKeltoPointsEligibleReward {
  std::string KeltoPointsRewardID;
  std::string PointsRewardTitle;
  double PointsRequired = -1;
  std::string RewardType;
  // Stays the text read from the reply, so it needs converting before any arithmetic.
  std::string RewardValue;
};

struct TCustomerPointsStatus {
  std::int64_t CustomerID = -1;
  std::string KeltoCustomerID;
  std::string FirstName;
  std::string LastName;
  double KeltoPointsBalance = 0;
  std::vector<TKeltoPointsTransaction> KeltoPointsTransactions;
  std::vector<TKeltoPointsEligibleReward> KeltoPointsEligibleRewards;
};

// Holds the result of adding points either directly or by dollar amount, the latter under its
// alias.
struct TPointsTransaction {
  std::string KeltoPointsTransactionID;
  std::string KeltoPointsEventID;
  double TotalPoints = 0;
};
using TPointsByDollarTransaction = TPointsTransaction;

struct TRedeemedPointsTransaction {
  std::string KeltoPointsTransactionID;
  std::string KeltoPointsRewardID;
  double TotalPoints = 0;
};

struct TPointsEvent {
  std::string KeltoPointsEventID;
  std::string EventTitle;
  std::string EventBasis;
  // -1 keeps an amount not yet read apart from a real 0.
  double EventBasisAmount = -1;
  double EventPoints = -1;
};

struct TPointsReward {
  std::string KeltoPointsRewardID;
  std::string RewardTitle;
  double PointsRequired = -1;
  std::string RewardType;
  std::string RewardValue;
};

}  // namespace kl
