/*
 * Turns numeric outcome codes into the text sent beside them. Service puts StatusMessage results
 * into envelopes and token failures, and ServiceError uses the same lookup for its what() text.
 * TypoMessage is a separate lookup for codes that have a misspelt variant.
 */
#include "status.h"

#include <map>

namespace loyalty_sim {

std::string StatusMessage(int code) {
  // Built once, on the first call, and only read afterwards, so concurrent calls can share it.
  static const std::map<int, std::string> kMessages = {
      {-1, "Unhandled Error"},
      {100, "Success"},
      {200, "Hourly Rate Limit Exceeded"},
      {220, "Invalid API Credentials"},
      {250, "Invalid Token"},
      {260, "Invalid Client ID"},
      {300, "Token Expired"},
      {310, "No Customer Found"},
      {315, "Customer Account has been combined with different customer"},
      {320, "Customer Account Already Linked"},
      {330, "Email or Phone Already in Use"},
      {340, "Email address is invalid"},
      {400, "Incomplete Request"},
      {410, "No Program Found"},
      {510, "TransactionID Already Exists"},
      {520, "transactionID Does not Exist"},
      {550, "No Item Found"},
      {560, "Program No Longer Available"},
      {575, "Undetermined Loyalty Event"},
      {600, "Cannot Delete Card has been redeemed"},
      {625, "Customer Already Exists"},
      {650, "Multiple Program Error"},
      {660, "No Eligible Coupon Purchase"},
      {665, "Invalid Coupon Item"},
      {670, "Invalid Coupon Code"},
      {675, "Coupon Code Redeemed"},
      {700, "No Reward Found"},
      {710, "Customer Address Required"},
      {720, "Customer Email Required"},
      {730, "Ineligible Reward Item"},
      {740, "Reward Already Redeemed"},
      {745, "Offer Reward has Expired"},
      {750, "Reward Marked as Fulfilled"},
      {755, "Max Eligibility Reached"},
      {760, "Ineligible Points Reward ID"},
      {770, "Offer Program ID required"},
      {775, "Incorrect Redemption Quantity"},
      {780, "Invalid Customer Email Address"},
      {790, "SMS Not enabled"},
      {795, "SMS Not sent"},
      {900, "Invalid internalLocationID"},
      {1000, "Unknown error"},
  };
  auto it = kMessages.find(code);
  // An unlisted code such as 999 gives an empty string; it does not fall back to the text of -1 or
  // 1000.
  return it == kMessages.end() ? std::string() : it->second;
}

// The misspellings are deliberate output and must stay: 330 gives "Alreay" here but "Already" in
// StatusMessage. An empty result means the code has no variant.
std::string TypoMessage(int code) {
  switch (code) {
    case status::kEmailOrPhoneInUse:
      return "Email or Phone Alreay in Use";
    case status::kMaxEligibility:
      return "Max Eligibilty Reach";
    default:
      return {};
  }
}

}  // namespace loyalty_sim
