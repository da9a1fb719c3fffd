// The offers ledger and model of one receipt on top of the receipt engine's simulator fixture,
// signed in as store 001 with the store's offers and their calculation types loaded.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "receipt/offers_model.h"
#include "receipt/offers_purchases.h"
#include "receipt_sim_fixture.h"

namespace kl::offers_it {

using sim_test::Json;

inline constexpr std::int64_t kCustomer = 1001;
inline constexpr char kKeltoCustomer[] = "KC100001";

class OffersSimTest : public receipt_it::ReceiptSimTest {
 protected:
  void SetUp() override;

  // A catalogue item as the service knows it.
  TKeltoPurchasableItem& Item(const std::string& code, const std::string& desc);
  // A fresh POS transaction identifier of this receipt, as the managers make them.
  std::string NewPOSTransID();
  // Places every unit of the last batch on its program's first card, or on a new one.
  void PlaceLastBatch(double item_rebate);

  // The service's units of the customer (their POS identifiers) and unredeemed offer rewards,
  // both sorted.
  std::vector<std::string> ServiceUnits();
  std::vector<std::string> ServiceRewardIDs();
  Json ServiceReward(const std::string& id);
  // The ledger's posted units and the model's rewards, sorted.
  std::vector<std::string> LedgerUnits() const;
  std::vector<std::string> ModelRewardIDs() const { return RewardIDsOf(model); }
  static std::vector<std::string> RewardIDsOf(const TKeltoReceiptOffers& offers);

  TKeltoReceiptOffersPrograms store_programs;
  TKeltoOffersPurchases ledger;
  TKeltoReceiptOffers model;

 private:
  std::vector<std::unique_ptr<TKeltoPurchasableItem>> items_;
  int next_line_ = 0;
};

}  // namespace kl::offers_it
