// Compares a receipt's points model with what loyalty-sim holds for the customer: the balance,
// and the rewards the model offers against the service's points rewards.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "receipt/points_model.h"
#include "sim_harness.h"

namespace kl::receipt_it {

// `state` is loyalty-sim's GET /_sim/state dump; `kelto_customer_id` the customer's service id.
// The model does not follow what saving a receipt sends (redemptions, the points the total
// earns); `taken_at_save` is what those took from the balance (earned points count negative).
::testing::AssertionResult PointsBalanceMatchesService(const TKeltoReceiptPoints& model,
                                                       const sim_test::Json& state,
                                                       const std::string& kelto_customer_id,
                                                       double taken_at_save = 0);

// Right after the rewards were loaded or refreshed: the model offers each service reward its
// balance affords, as the service defines it, and besides those only rewards claimed on it.
::testing::AssertionResult PointsRewardsMatchService(const TKeltoReceiptPoints& model,
                                                     const sim_test::Json& state);

}  // namespace kl::receipt_it
