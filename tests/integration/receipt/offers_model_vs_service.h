// Compares a receipt's offers model and ledger with what loyalty-sim holds for the customer: the
// same rewards (type, rebate units and amount, redeemed state and the item taken), the same
// posted units, and a model whose own lists agree with each other and with the ledger.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "receipt/offers_model.h"
#include "receipt/offers_purchases.h"
#include "sim_harness.h"

namespace kl::receipt_it {

// `state` is loyalty-sim's GET /_sim/state dump; `kelto_customer_id` the customer's service id.
// `receipt` ("store-SID", the head of the receipt's POS identifiers) is needed only when the
// customer has units of other receipts: then only this receipt's units and rebates count. Rewards
// the service redeemed before this receipt count only when the model still shows them.
::testing::AssertionResult OffersModelMatchesService(const TKeltoReceiptOffers& model,
                                                     const TKeltoOffersPurchases& ledger,
                                                     const sim_test::Json& state,
                                                     const std::string& kelto_customer_id,
                                                     const std::string& receipt = "");

}  // namespace kl::receipt_it
