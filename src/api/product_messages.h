// Request texts and reply parsers of the product operations.
#pragma once

#include <string>
#include <vector>

#include "api/product_types.h"
#include "api/return_data.h"

namespace kl {

// Declares how the two item queries are written as JSON and the classes that keep their parsed
// replies. Initialize restores a reply object to its defaults, and Read then fills it from the
// reply data.
std::string EligiblePurchaseItemsRequest(const TEligiblePurchaseItemsParamsRec& p);
std::string EligibleRewardItemsRequest(const TEligibleRewardItemsParamsRec& p);

// Takes a list's products one by one as they are read.
class TKeltoProductSink {
 public:
  virtual ~TKeltoProductSink() = default;
  // A reply begins (a refused one may be followed by the one asked again): the products handed
  // before are none of the list.
  virtual void StartOver() = 0;
  virtual void Take(TKeltoLoyaltyProduct& Product) = 0;
};

class TEligiblePurchaseItemsReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TEligiblePurchaseItemsReturnData() { Initialize(); }
  void Initialize() override;
  // A store's whole catalogue comes in one reply of tens of MB.
  bool ReadsElementsAsTheyCome() const override { return true; }
  std::vector<TKeltoLoyaltyProduct> Products;
  // When set, each product goes to it as it is read instead of into Products, so that a caller
  // can make its own records without all of these being held at once.
  TKeltoProductSink* ProductSink = nullptr;
  void Start() override;

 protected:
  void Read(const JsonValue& data) override;
  void ReadElement(const JsonValue& element) override;

 private:
  void Take(const JsonValue& element);
};

// Result combines the reward's own details with its item list, so one Initialize resets both.
class TEligibleRewardItemsReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TEligibleRewardItemsReturnData() { Initialize(); }
  void Initialize() override;
  TKeltoLoyaltyRewardItems Result;

 protected:
  void Read(const JsonValue& data) override;
};

}  // namespace kl
