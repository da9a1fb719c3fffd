/*
 * Looks up the text for a status code and corrects misspelt messages, each by a linear search of a
 * small constant table. Both searches compare the whole text exactly, letter case included. They
 * share no changing state, and the results are copies, so callers do not depend on the tables.
 */
#include "api/status_codes.h"

#include <iterator>
#include <string_view>

namespace kl {
namespace {

struct StatusRow {
  std::string_view code;
  std::string_view message;
};

// The search takes the first match, so a code listed twice would hide its second row. Codes are
// text, which lets "-1" and "1000" be matched without parsing.
constexpr StatusRow kStatusRows[] = {
    {"-1", "Unhandled Error"},
    {"100", "Success"},
    {"200", "Hourly Rate Limit Exceeded"},
    {"220", "Invalid API Credentials"},
    {"250", "Invalid Token"},
    {"260", "Invalid Client ID"},
    {"300", "Token Expired"},
    {"310", "No Customer Found"},
    {"315", "Customer Account has been combined with different customer"},
    {"320", "Customer Account Already Linked"},
    {"330", "Email or Phone Already in Use"},
    {"340", "Email address is invalid"},
    {"400", "Incomplete Request"},
    {"410", "No Program Found"},
    {"510", "TransactionID Already Exists"},
    {"520", "transactionID Does not Exist"},
    {"550", "No Item Found"},
    {"560", "Program No Longer Available"},
    {"575", "Undetermined Loyalty Event"},
    {"600", "Cannot Delete Card has been redeemed"},
    {"625", "Customer Already Exists"},
    {"650", "Multiple Program Error"},
    {"660", "No Eligible Coupon Purchase"},
    {"665", "Invalid Coupon Item"},
    {"670", "Invalid Coupon Code"},
    {"675", "Coupon Code Redeemed"},
    {"700", "No Reward Found"},
    {"710", "Customer Address Required"},
    {"720", "Customer Email Required"},
    {"730", "Ineligible Reward Item"},
    {"740", "Reward Already Redeemed"},
    {"745", "Offer Reward has Expired"},
    {"750", "Reward Marked as Fulfilled"},
    {"755", "Max Eligibility Reached"},
    {"760", "Ineligible Points Reward ID"},
    {"770", "Offer Program ID required"},
    {"775", "Incorrect Redemption Quantity"},
    {"780", "Invalid Customer Email Address"},
    {"790", "SMS Not enabled"},
    {"795", "SMS Not sent"},
    {"900", "Invalid internalLocationID"},
    {"1000", "Unknown error"},
};

// Here code holds the misspelt message and message its correction. The corrections repeat the
// texts of codes 330 and 755 above letter for letter; keep them the same if either changes, so
// that a corrected reply still equals the dictionary's message.
constexpr StatusRow kTypoRows[] = {
    {"Email or Phone Alreay in Use", "Email or Phone Already in Use"},
    {"Max Eligibilty Reached", "Max Eligibility Reached"},
    {"Max Eligibilty Reach", "Max Eligibility Reached"},
};

}  // namespace

std::string TKeltoAPIStatusDictionary::StatusMessageFor(const std::string& code_text) {
  for (const auto& row : kStatusRows) {
    if (row.code == code_text) return std::string(row.message);
  }
  return {};
}

int TKeltoAPIStatusDictionary::Count() { return static_cast<int>(std::size(kStatusRows)); }

std::string TKeltoAPIStatusMessageTypos::CorrectTypos(const std::string& message) const {
  for (const auto& row : kTypoRows) {
    if (row.code == message) return std::string(row.message);
  }
  // Correct and unknown messages alike pass through unchanged.
  return message;
}

}  // namespace kl
