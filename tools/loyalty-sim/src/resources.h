// The resources below the API base path. Each takes the request's jsonData and returns the
// reply's "returnData", or throws ServiceError.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "context.h"

namespace loyalty_sim {

using Resource = std::function<Json(Context&, const Json&)>;

// Every resource the service answers, by name.
const std::map<std::string, Resource>& Resources();

// Customer and marketing
Json AddCustomer(Context& ctx, const Json& request);
Json UpdateCustomer(Context& ctx, const Json& request);
Json CustomerStatus(Context& ctx, const Json& request);
Json LinkCustomer(Context& ctx, const Json& request);
Json UnlinkCustomer(Context& ctx, const Json& request);
Json SearchCustomerByName(Context& ctx, const Json& request);
Json SearchCustomer(Context& ctx, const Json& request);
Json SendEmail(Context& ctx, const Json& request);
Json SendSms(Context& ctx, const Json& request);

// Products
Json EligiblePurchaseItems(Context& ctx, const Json& request);
Json EligibleRewardItems(Context& ctx, const Json& request);

// Frequent Buyer
Json AddTransaction(Context& ctx, const Json& request);
Json AddTransactionBatch(Context& ctx, const Json& request);
Json RemoveTransaction(Context& ctx, const Json& request);
Json CheckRedemptionEligibility(Context& ctx, const Json& request);
Json AddRedemption(Context& ctx, const Json& request);
Json RemoveRedemption(Context& ctx, const Json& request);
// The customer's cards as customerStatus lists them.
Json CardDataJson(Context& ctx, const Customer& customer, const std::string& program_filter,
                  int completed_cards);
// One punch on the customer's card of the program, filling cards and issuing rewards.
// Returns the id of the card it went on; used by posting and by the FreePunch offer.
std::string PunchCard(Context& ctx, const Customer& customer, const FrequentBuyerProgram& program,
                      Punch punch);
// Takes one punch back; false when its card already paid out a reward ("Cannot Delete Card
// has been redeemed").
bool CanTakePunchBack(const World& world, const std::string& kelto_transaction_id);
void TakePunchBack(World& world, const std::string& kelto_transaction_id);

// Offers
Json ListOffers(Context& ctx, const Json& request);
Json MfgProgramDetails(Context& ctx, const Json& request);
Json AddOfferTransaction(Context& ctx, const Json& request);
Json RemoveOfferTransaction(Context& ctx, const Json& request);
Json AddOfferRedemption(Context& ctx, const Json& request);
Json OfferRewardsJson(Context& ctx, const Customer& customer, const std::string& program_filter);
// The program's calculation type in its usual spelling: the service, like the module, reads the
// type ignoring letter case. An unknown type comes back as it is and never earns a reward.
std::string CalculationType(const OfferProgram& program);
// "Master - Sub" for a sub-program, else the program's own title.
std::string OfferDisplayTitle(World& world, const OfferProgram& program);

// Points
Json CustomerPointsStatus(Context& ctx, const Json& request);
Json AddPoints(Context& ctx, const Json& request);
Json AddPointsByDollar(Context& ctx, const Json& request);
Json RedeemPoints(Context& ctx, const Json& request);
Json ListPointsEvents(Context& ctx, const Json& request);
Json ListPointsRewards(Context& ctx, const Json& request);
Json PointsTransactionsJson(Context& ctx, const Customer& customer);
Json EligiblePointsRewardsJson(Context& ctx, const Customer& customer);

}  // namespace loyalty_sim
