/*
 * Prepares an offers scenario against the simulator and gives tests the means to fill and inspect
 * it. SetUp starts the base fixture, sets the item-code options, initialises the ledger and loads
 * the store's programs, which PlaceLastBatch later hands to the model along with the ledger's last
 * batch. Helpers that look at the service fetch a new state dump on each call, and the list
 * helpers return sorted text that can be compared directly.
 */
#include "offers_sim_fixture.h"

#include <algorithm>
#include <cstdio>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "offers_model_vs_service.h"

namespace kl::offers_it {

void OffersSimTest::SetUp() {
  ReceiptSimTest::SetUp();
  // These are set before the ledger and the API settings are made from them. PlaceLastBatch passes
  // the same item-code options to the model.
  settings.OffersEnabled = true;
  settings.RProItemUPCLength = 13;
  settings.RProItemUPCPrependZeros = true;
  settings.RProItemUPCCutLeadingZero = false;
  ledger.Initialize(settings);

  // The store's offers with their calculation types, as the store keeps them.
  TKeltoAPISettings api_settings = APISettingsFrom(settings);
  // The wrapper is given the address of `api_settings`, which is declared first and so is
  // destroyed after it.
  TKeltoLoyaltyAPIWrapper wrapper;
  wrapper.Initialize(&api_settings);
  TKeltoLoyaltyAPIOffers& offers = *wrapper.KeltoOffersAPI();
  ASSERT_TRUE(offers.ListOffers()) << offers.LastError();
  store_programs.AssignFrom(offers.OffersArray());
  for (TKeltoReceiptOffersProgram* program : store_programs) {
    // The details are copied into the program before the next load. A failed assertion leaves
    // SetUp at once, and the test body does not run.
    ASSERT_TRUE(offers.LoadMFGProgramDetailsLite(program->ProgramID)) << offers.LastError();
    program->AssignFrom(offers.MFGProgramDetailsLite());
  }
}

TKeltoPurchasableItem& OffersSimTest::Item(const std::string& code, const std::string& desc) {
  // Each item has its own allocation, so references returned earlier stay valid when the vector
  // grows.
  auto& item = *items_.emplace_back(std::make_unique<TKeltoPurchasableItem>());
  item.ItemCode = code;
  item.FormattedItemCode = code;
  item.ItemDescription = desc;
  return item;
}

std::string OffersSimTest::NewPOSTransID() {
  // Room for 32 hex digits and the terminating null. The first id ends in 1 and the tenth in A,
  // each after "001-4321-" and padding zeros.
  char guid[33];
  std::snprintf(guid, sizeof guid, "%032X", ++next_line_);
  return std::string("001-4321-") + guid;
}

void OffersSimTest::PlaceLastBatch(double item_rebate) {
  const TKeltoOffersBatchTransaction* batch = ledger.LastBatchTransaction();
  ASSERT_NE(batch, nullptr);
  for (const TKeltoOffersProgramTransaction* group : batch->ProgramTransactions) {
    for (const TKeltoOffersTransaction* entry : group->Transactions) {
      // Looked up anew for each entry, since placing the previous one may have added the program
      // and its first card.
      const TKeltoReceiptOffersProgram* program = model.Programs().GetByProgramID(group->ProgramID);
      model.AddPurchasesToCard(*group, *entry, program ? program->Cards.GetByIndex(0) : nullptr,
                               store_programs, item_rebate, settings.RProItemUPCLength,
                               settings.RProItemUPCPrependZeros,
                               settings.RProItemUPCCutLeadingZero);
    }
  }
}

::testing::AssertionResult OffersSimTest::MatchesService(const TKeltoReceiptOffers& offers,
                                                         const TKeltoOffersPurchases& purchases,
                                                         const std::string& receipt) {
  return receipt_it::OffersModelMatchesService(offers, purchases, Control("GET", "/state"),
                                               kKeltoCustomer, receipt);
}

std::vector<std::string> OffersSimTest::ServiceUnits() {
  std::vector<std::string> units;
  // The dump is held in a local because the loop walks a reference into it.
  const Json state = Control("GET", "/state");
  for (const Json& unit : state["offer_units"]) {
    if (unit["kelto_customer_id"] == kKeltoCustomer) units.push_back(unit["transaction_id"]);
  }
  std::sort(units.begin(), units.end());
  return units;
}

std::vector<std::string> OffersSimTest::ServiceRewardIDs() {
  std::vector<std::string> ids;
  const Json state = Control("GET", "/state");
  for (const Json& reward : state["rewards"]) {
    if (reward["source"] == "offer" && reward["kelto_customer_id"] == kKeltoCustomer &&
        !reward["redeemed"].get<bool>()) {
      ids.push_back(reward["id"]);
    }
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> OffersSimTest::LedgerUnits() const {
  std::vector<std::string> units;
  for (const TKeltoOffersPOSPurchase* unit : ledger.POSPurchases()) {
    units.push_back(unit->POSTransactionID);
  }
  std::sort(units.begin(), units.end());
  return units;
}

}  // namespace kl::offers_it
