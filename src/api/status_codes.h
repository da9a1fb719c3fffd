// The service's status codes, their messages, and the misspelt messages it is known to send.
#pragma once

#include <string>

namespace kl {

// Outcome of one request.
enum TCommonAPIStatus {
  cas_Unknown = 0,
  cas_SendError = 1,
  cas_Success = 2,
  cas_KeltoStatusError = 3,
  cas_KeltoStatusNotIntegerError = 4,
  cas_NoKeltoStatusError = 5,
  cas_ParseError = 6,
  // The service counts as unreachable: the request never went out.
  cas_NotSent = 8
};

// Outcome of one facade operation; 0 to 6 match TCommonAPIStatus.
enum TMainAPIStatus {
  mas_Unknown = 0,
  mas_SendError = 1,
  mas_Success = 2,
  mas_KeltoStatusError = 3,
  mas_KeltoStatusNotIntegerError = 4,
  mas_NoKeltoStatusError = 5,
  mas_ParseError = 6,
  mas_TokenError = 7,
  mas_NotSent = 8
};

inline TMainAPIStatus ToMainAPIStatus(TCommonAPIStatus status) {
  return static_cast<TMainAPIStatus>(status);
}

// The service knows no such customer ("No Customer Found").
inline constexpr int kStatusNoCustomer = 310;

// Statuses that tell what the service holds under the module's own identifiers.
inline constexpr int kStatusTransactionExists = 510;      // "TransactionID Already Exists"
inline constexpr int kStatusTransactionMissing = 520;     // "transactionID Does not Exist"
inline constexpr int kStatusNoReward = 700;               // "No Reward Found"
inline constexpr int kStatusRewardAlreadyRedeemed = 740;  // "Reward Already Redeemed"

// No reply, a server error, a time-out or a reply that cannot be read: the service may or may
// not have carried the request out, so its outcome must be settled before anything is booked.
inline bool OutcomeUnknown(TMainAPIStatus status) {
  return status == mas_SendError || status == mas_NoKeltoStatusError ||
         status == mas_KeltoStatusNotIntegerError || status == mas_ParseError;
}

// A request that changes the service and may be sent again later under its identity: its outcome
// is unknown, or it never went out (no token could be had for it, or the service could not be
// reached).
inline bool SendAgainLater(TMainAPIStatus status) {
  return OutcomeUnknown(status) || status == mas_TokenError || status == mas_NotSent;
}

// What the cashier reads when the network failed; the technical detail goes to the log.
inline constexpr char kTextNotReachable[] = "Kelto Loyalty is not reachable.";
inline constexpr char kTextNoAnswerInTime[] = "Kelto Loyalty did not answer in time.";
inline constexpr char kTextConnectionLost[] =
    "The connection to Kelto Loyalty was lost before it answered.";
inline constexpr char kTextServerTrouble[] = "Kelto Loyalty had a problem and did not answer.";

// Code text to message, keyed by the text exactly as the reply carries it ("100", not "0100").
class TKeltoAPIStatusDictionary {
 public:
  // The message for a code text; empty for an unknown code.
  static std::string StatusMessageFor(const std::string& code_text);
  static int Count();
};

class TKeltoAPIStatusMessageTypos {
 public:
  // The correction of a known misspelt message, else the message itself.
  std::string CorrectTypos(const std::string& message) const;
};

}  // namespace kl
