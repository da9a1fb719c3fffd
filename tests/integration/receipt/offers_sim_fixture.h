// The offers ledger and model of one receipt against a loyalty-sim reset to the demo fixture
// before each test, signed in as store 001 through the module settings' service override.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "receipt/offers_model.h"
#include "receipt/offers_purchases.h"
#include "sim_harness.h"

namespace kl::offers_it {

using sim_test::Json;

inline constexpr std::int64_t kCustomer = 1001;
inline constexpr char kKeltoCustomer[] = "KC100001";

class OffersSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;

  Json Control(const std::string& method, const std::string& path,
               const Json& body = Json::object());
  void Fault(const Json& rule) { Control("POST", "/faults", rule); }
  long RequestsOf(const std::string& resource);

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

  TKeltoLoyaltySettings settings;
  TKeltoReceiptOffersPrograms store_programs;
  TKeltoOffersPurchases ledger;
  TKeltoReceiptOffers model;

 private:
  static std::unique_ptr<sim_test::SimProcess> sim_;
  static std::string settings_file_;
  std::unique_ptr<httplib::Client> control_;
  std::vector<std::unique_ptr<TKeltoPurchasableItem>> items_;
  int next_line_ = 0;
};

}  // namespace kl::offers_it
