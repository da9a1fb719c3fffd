// Compares a receipt's frequent buyer model with what loyalty-sim holds for the customer: the
// same cards (a placeholder stands for the service card that holds its punches), the same
// punches on each, the same rewards per card with the same redeemed state, and a model whose
// own lists agree with each other.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "receipt/fb_receipt_model.h"
#include "sim_harness.h"

namespace kl::receipt_it {

// `state` is loyalty-sim's GET /_sim/state dump; `kelto_customer_id` the customer's service id.
// Cards the service has fully redeemed count only when the model still shows them.
::testing::AssertionResult FreqBuyerModelMatchesService(const TKeltoReceiptFreqBuyer& model,
                                                        const sim_test::Json& state,
                                                        const std::string& kelto_customer_id);

}  // namespace kl::receipt_it
