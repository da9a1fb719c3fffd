// Request texts and reply parsers of the product operations.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "api/product_types.h"
#include "api/return_data.h"

namespace kl {

std::string EligiblePurchaseItemsRequest(const TEligiblePurchaseItemsParamsRec& p);
std::string EligibleRewardItemsRequest(const TEligibleRewardItemsParamsRec& p);

class TEligiblePurchaseItemsReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TEligiblePurchaseItemsReturnData() { Initialize(); }
  void Initialize() override;
  // A store's whole catalogue comes in one reply of tens of MB.
  bool ReadsElementsAsTheyCome() const override { return true; }
  std::vector<TKeltoLoyaltyProduct> Products;
  // When set, each product is handed to it as it is read instead of going into Products, so
  // that a caller can make its own records without all of these being held at once.
  std::function<void(TKeltoLoyaltyProduct&)> EachProduct;

 protected:
  void Read(const JsonValue& data) override;
  void ReadElement(const JsonValue& element) override;

 private:
  void Take(const JsonValue& element);
};

class TEligibleRewardItemsReturnData : public TKeltoLoyaltyAPIReturnData {
 public:
  TEligibleRewardItemsReturnData() { Initialize(); }
  void Initialize() override;
  TKeltoLoyaltyRewardItems Result;

 protected:
  void Read(const JsonValue& data) override;
};

}  // namespace kl
