// Records of the customer and marketing operations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/date_time.h"
#include "api/points_types.h"

namespace kl {

// Serves both adding and updating, since the update record is an alias and the compiler cannot
// tell the two apart. CustomerID starts at -1 and is passed on unchecked, so callers have to set
// it.
struct TAddCustomerParamsRec {
  std::int64_t CustomerID = -1;
  std::string FirstName, LastName, EmailAddr, Address, City, State, Zip, Phone, LocationID;
};
using TUpdateCustomerParamsRec = TAddCustomerParamsRec;

// A value and its Use flag belong together: setting CompletedCards or KeltoMfgProgramID alone has
// no effect on the request.
struct TCustomerStatusParamsRec {
  std::int64_t CustomerID = -1;
  std::int32_t CompletedCards = -1;
  bool UseCompletedCards = false;
  std::string KeltoMfgProgramID;
  bool UseKeltoMfgProgramID = false;
  std::string LocationID;
};

// Pairs the CustomerID known to the caller with the KeltoCustomerID. Unlinking uses the same
// record through the alias below.
struct TLinkCustomerParamsRec {
  std::int64_t CustomerID = -1;
  std::string KeltoCustomerID;
  std::string LocationID;
};
using TUnlinkCustomerParamsRec = TLinkCustomerParamsRec;

struct TSearchCustomerByNameParamsRec {
  std::string FirstName, LastName, LocationID;
};

struct TSearchCustomerByPhoneOrEmailParamsRec {
  std::string Phone, Email, LocationID;
};

// Email and SMS share this record; the address or number is not part of it.
struct TSendEmailParamsRec {
  std::int64_t CustomerID = -1;
  std::string LocationID;
};
using TSendSMSParamsRec = TSendEmailParamsRec;

struct TCustomerStatusCardPurchase {
  std::string TransactionID, KeltoTransID, ItemCode, ItemDescription;
  // 0 stands for "no date", as for the other dates in these records.
  TDateTime PurchaseDate = 0;
};

struct TCustomerCardFreeGood {
  std::string KeltoRewardID, KeltoItemID, ItemDescription;
  std::int32_t FreeQty = 0;
  TDateTime RedeemedOn = 0;
};

// One card with its program, its counts and its entries. The two counts are taken as sent and are
// not worked out from the sizes of the lists, so they need not agree with them.
struct TCustomerKeltoCardData {
  std::string KeltoProgramID, KeltoProgramSource, KeltoProgramTitle, KeltoProgramLongDescription,
      KeltoProgramImage, KeltoMfgName, KeltoCardID, KeltoCardStatus;
  std::int32_t CardPurchaseRequiredCount = 0;
  std::int32_t CardRewardCount = 0;
  std::vector<TCustomerStatusCardPurchase> CardPurchases;
  std::vector<TCustomerCardFreeGood> CardFreeGoods;
};

struct TCustomerStatusOfferReward {
  // OfferRewardID holds "-1" when the reader's fallback was taken, and is empty only in a record
  // that was not filled.
  std::string OfferRewardTitle, RewardMessage, RewardType, OfferRewardID;
  double RebateAmount = 0;
  TDateTime RewardExpires = 0;
};

struct TCustomerKeltoPointsTransaction {
  std::string TransactionID, Description;
  TDateTime TransDate = 0;
  double Qty = 0;
  double Total = 0;
};

// The defaults here are also the reset state, since the reply class assigns a fresh record. A new
// field needs a default, or it would start without a defined value if it is a plain number.
struct TCustomerStatusResultRec {
  std::int64_t CustomerID = -1;
  std::string KeltoCustID, FirstName, LastName, EmailAddr, Phone, Address, City, State, Zip,
      EmailStatus, SMSStatus, CustomerURL;
  std::vector<TCustomerKeltoCardData> CardData;
  std::vector<TCustomerStatusOfferReward> OfferRewards;
  double PointsBalance = 0;
  std::vector<TCustomerKeltoPointsTransaction> PointsTransactions;
  std::vector<TPointsReward> PointsEligibleRewards;
};

struct TSearchCustomerByNameResult {
  std::string KeltoCustomerID, FirstName, LastName, Phone, Email;
};

struct TSearchCustomerByPhoneOrEmailRec {
  std::string KeltoCustomerID, FirstName, LastName;
};

// The three strings describe the customer at the top level of the reply; Customers holds those of
// its array and may be empty.
struct TSearchCustomerByPhoneOrEmailResults {
  std::string KeltoCustomerID, FirstName, LastName;
  std::vector<TSearchCustomerByPhoneOrEmailRec> Customers;
};

}  // namespace kl
