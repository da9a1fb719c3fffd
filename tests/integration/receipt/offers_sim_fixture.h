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

  // Whether a receipt's model and ledger agree with what the service holds for the customer;
  // `receipt` ("store-SID") when the customer has units of other receipts.
  ::testing::AssertionResult MatchesService(const TKeltoReceiptOffers& offers,
                                            const TKeltoOffersPurchases& purchases,
                                            const std::string& receipt = "");
  ::testing::AssertionResult MatchesService() { return MatchesService(model, ledger); }

  // The service's units of the customer (their POS identifiers) and unredeemed offer rewards,
  // both sorted.
  std::vector<std::string> ServiceUnits();
  std::vector<std::string> ServiceRewardIDs();
  // The ledger's posted units, sorted.
  std::vector<std::string> LedgerUnits() const;

  TKeltoReceiptOffersPrograms store_programs;
  TKeltoOffersPurchases ledger;
  TKeltoReceiptOffers model;

 private:
  std::vector<std::unique_ptr<TKeltoPurchasableItem>> items_;
  int next_line_ = 0;
};

}  // namespace kl::offers_it
