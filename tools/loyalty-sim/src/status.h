// The service's outcome codes and the error that carries one out of a resource handler.
#pragma once

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace loyalty_sim {

using Json = nlohmann::ordered_json;

namespace status {
constexpr int kSuccess = 100;
constexpr int kInvalidCredentials = 220;
constexpr int kInvalidToken = 250;
constexpr int kInvalidClientId = 260;
constexpr int kTokenExpired = 300;
constexpr int kNoCustomer = 310;
constexpr int kAlreadyLinked = 320;
constexpr int kEmailOrPhoneInUse = 330;
constexpr int kInvalidEmail = 340;
constexpr int kIncompleteRequest = 400;
constexpr int kNoProgram = 410;
constexpr int kUndeterminedEvent = 575;
constexpr int kTransactionExists = 510;
constexpr int kTransactionMissing = 520;
constexpr int kNoItem = 550;
constexpr int kProgramUnavailable = 560;
constexpr int kCardRedeemed = 600;
constexpr int kCustomerExists = 625;
constexpr int kNoReward = 700;
constexpr int kAddressRequired = 710;
constexpr int kEmailRequired = 720;
constexpr int kIneligibleRewardItem = 730;
constexpr int kAlreadyRedeemed = 740;
constexpr int kOfferExpired = 745;
constexpr int kMaxEligibility = 755;
constexpr int kIneligiblePointsReward = 760;
constexpr int kIncorrectRedemptionQty = 775;
constexpr int kSmsNotEnabled = 790;
constexpr int kSmsNotSent = 795;
constexpr int kInvalidLocation = 900;
}  // namespace status

// The message the service sends with a code; empty for codes it has no text for.
std::string StatusMessage(int code);

// The misspelt message the live service is known to send for a code, or empty.
std::string TypoMessage(int code);

// Ends a request with a non-success envelope; returnData travels with it when set.
class ServiceError : public std::runtime_error {
 public:
  explicit ServiceError(int code, Json return_data = nullptr)
      : std::runtime_error(StatusMessage(code)),
        code_(code),
        return_data_(std::move(return_data)) {}
  int code() const { return code_; }
  const Json& return_data() const { return return_data_; }

 private:
  int code_;
  Json return_data_;
};

}  // namespace loyalty_sim
