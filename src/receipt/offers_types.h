// How a manufacturer offer computes its reward, and the kinds of reward it gives.
#pragma once

#include <string>

namespace kl {

enum TOffersProgramCalculationType {
  opct_Unknown,
  opct_Rebate,
  opct_BuyXandYGetRebate,
  opct_BuyXGetYAnyProduct,
  opct_BuyAnyXGetAnyOtherY,
  opct_BuyXGetYSameProduct,
  opct_BuyXGetY,
  opct_FreePunch
};

enum TOffersRewardType { ort_Unknown, ort_FreeGood, ort_Rebate };

// The service's calculation-type text, letter case ignored; any text it does not know, the
// empty text included, is opct_Unknown so that such offers are still placed.
TOffersProgramCalculationType OffersProgramCalculationTypeFromText(const std::string& text);

}  // namespace kl
