/*
 * Ties each resource name to the function that answers it, in a single table, so that requests are
 * dispatched by lookup rather than by a chain of comparisons.
 */
#include "resources.h"

namespace loyalty_sim {

// The table is built on the first call and only read afterwards; C++ guards the initialization of
// a local static, so several worker threads may call this at once. Keys match exactly, letter case
// included: addPoints is found, addpoints isn't. The token request has no entry because the server
// handles it separately.
const std::map<std::string, Resource>& Resources() {
  static const std::map<std::string, Resource> kResources = {
      {"addCustomer", AddCustomer},
      {"updateCustomer", UpdateCustomer},
      {"customerStatus", CustomerStatus},
      {"linkCustomer", LinkCustomer},
      {"unlinkCustomer", UnlinkCustomer},
      {"searchCustomerByName", SearchCustomerByName},
      {"searchCustomer", SearchCustomer},
      {"sendEmail", SendEmail},
      {"sendSMS", SendSms},
      {"eligiblePurchaseItems", EligiblePurchaseItems},
      {"eligibleRewardItems", EligibleRewardItems},
      {"addTransaction", AddTransaction},
      {"addTransactionBatch", AddTransactionBatch},
      {"removeTransaction", RemoveTransaction},
      {"checkRedemptionEligibility", CheckRedemptionEligibility},
      {"addRedemption", AddRedemption},
      {"removeRedemption", RemoveRedemption},
      {"listOffers", ListOffers},
      {"mfgProgramDetails", MfgProgramDetails},
      {"addOfferTransaction", AddOfferTransaction},
      {"removeOfferTransaction", RemoveOfferTransaction},
      {"addOfferRedemption", AddOfferRedemption},
      {"customerPointsStatus", CustomerPointsStatus},
      {"addPoints", AddPoints},
      {"addPointsByDollar", AddPointsByDollar},
      {"redeemPoints", RedeemPoints},
      {"listPointsEvents", ListPointsEvents},
      {"listPointsRewards", ListPointsRewards},
  };
  return kResources;
}

}  // namespace loyalty_sim
