// Request texts and reply parsers of the points operations.
#pragma once

#include <string>
#include <vector>

#include "api/points_types.h"
#include "api/return_data.h"

namespace kl {

// Pairs the request text of the points operations with classes that hold the parsed replies. A
// request function turns a parameter record into JSON text; a reply object's Initialize restores
// its defaults and its Read fills it from the reply data. The results are public members, which
// the API class reads directly, while Read is protected and so is reached through the base class.
std::string CustomerPointsStatusRequest(const TLoadCustomerPointsStatusParamsRec& p);
std::string AddPointsRequest(const TAddPointsParamsRec& p);
std::string AddPointsByDollarRequest(const TAddPointsByDollarParamsRec& p);
std::string RedeemPointsRequest(const TRedeemPointsParamsRec& p);
// "listPointsEvents" and "listPointsRewards".
std::string ListPointsRequest(const TListPointsEventsParamsRec& p);

class TCustomerPointsStatusReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  // A virtual call made in a constructor runs the version of the class under construction, so this
  // reliably resets Result.
  TCustomerPointsStatusReturnData() { Initialize(); }
  void Initialize() override;
  TCustomerPointsStatus Result;

 protected:
  void Read(const JsonValue& data) override;
};

// addPoints and addPointsByDollar answer alike.
class TAddPointsReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TAddPointsReturnData() { Initialize(); }
  void Initialize() override;
  TPointsTransaction Result;

 protected:
  void Read(const JsonValue& data) override;
};
// Needs no code of its own: the inherited constructor step already resets the inherited Result. A
// separate type still lets the by-dollar operation have its own reply class.
class TAddPointsByDollarReturnData : public TAddPointsReturnData {};

class TRedeemPointsReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TRedeemPointsReturnData() { Initialize(); }
  void Initialize() override;
  TRedeemedPointsTransaction Result;

 protected:
  void Read(const JsonValue& data) override;
};

// Events keeps the order of the reply's array, since Read appends row by row.
class TListPointsEventsReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TListPointsEventsReturnData() { Initialize(); }
  void Initialize() override;
  std::vector<TPointsEvent> Events;

 protected:
  void Read(const JsonValue& data) override;
};

class TListPointsRewardsReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TListPointsRewardsReturnData() { Initialize(); }
  void Initialize() override;
  std::vector<TPointsReward> Rewards;

 protected:
  void Read(const JsonValue& data) override;
};

}  // namespace kl
