// The rule for every request that changes the service: an outcome that is unknown (no reply, a
// server error, a time-out, an unreadable reply) is settled by sending the request once more
// under the same identity, never a new one. The service then answers what it holds under that
// identity: "TransactionID Already Exists", "transactionID Does not Exist", "Reward Already
// Redeemed".
#pragma once

#include <string>

#include "api/status_codes.h"

namespace kl {

// Send() makes the request through Endpoint and answers whether it succeeded.
template <class TEndpoint, class TSend>
bool SendOnceMoreIfUnknown(const TEndpoint& Endpoint, TSend&& Send) {
  if (Send()) return true;
  return OutcomeUnknown(Endpoint.LastMainAPIStatus()) && Send();
}

// The same, also telling whether an attempt timed out: such a request may still reach the
// service later, even after it was answered on the second attempt.
template <class TEndpoint, class TSend>
bool SendOnceMoreIfUnknown(const TEndpoint& Endpoint, TSend&& Send, bool& TimedOut) {
  TimedOut = false;
  return SendOnceMoreIfUnknown(Endpoint, [&] {
    const bool ok = Send();
    TimedOut = TimedOut || Endpoint.LastRequestTimedOut();
    return ok;
  });
}

// A redemption of this receipt's Reward (which has RedemptionSent), sent once more when its
// outcome is unknown. "Reward Already Redeemed" after a lost attempt of this receipt's own means
// the redemption went through.
template <class TEndpoint, class TReward, class TSend>
bool RedeemSettled(const TEndpoint& Endpoint, TReward& Reward, TSend&& Send) {
  const bool done = SendOnceMoreIfUnknown(Endpoint, [&] {
    const bool ok = Send();
    if (!ok && OutcomeUnknown(Endpoint.LastMainAPIStatus())) Reward.RedemptionSent = true;
    return ok;
  });
  return done ||
         (Reward.RedemptionSent && Endpoint.LastKeltoStatus() == kStatusRewardAlreadyRedeemed);
}

// A redemption taken back: "No Reward Found" answers a reward that is not redeemed (any more),
// which is what the take-back wanted, also when its first attempt went unanswered.
template <class TEndpoint, class TSend>
bool UndoRedemption(const TEndpoint& Endpoint, TSend&& Send) {
  return SendOnceMoreIfUnknown(Endpoint, Send) || Endpoint.LastKeltoStatus() == kStatusNoReward;
}

// What the cashier reads when a redemption went unanswered twice: the technical detail is in
// the log's call lines.
inline std::string NoAnswerToRedemption(const std::string& ItemDescription) {
  return "Kelto Loyalty did not answer when the reward [" + ItemDescription +
         "] was redeemed. Nothing is lost: save the receipt again to finish it.";
}

}  // namespace kl
