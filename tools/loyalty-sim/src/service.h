// The loyalty service as one object: the state behind a lock, the token desk and the envelope
// every resource answers in. Transport-free, so the HTTP layer only moves text.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "context.h"
#include "status.h"
#include "world.h"

namespace loyalty_sim {

struct ApiReply {
  Json body;
  int kelto_status = 0;
};

class Service {
 public:
  Service(nlohmann::json fixture, std::int64_t token_lifetime_seconds);

  // Back to the fixture: customers, programs and activity as loaded, no tokens, ids restart.
  void Reset();

  // The token request; parameters as received in the query string.
  ApiReply IssueToken(const std::map<std::string, std::string>& params);

  // One resource call. False when the resource does not exist.
  bool IsResource(const std::string& resource) const;
  // `element_faults`, when given, makes chosen elements of a per-element reply fail.
  ApiReply Call(const std::string& resource, const std::optional<std::string>& json_data,
                const std::string& authorization, const ElementFaults* element_faults = nullptr);

  nlohmann::json Dump();
  SimClock& clock() { return clock_; }
  void ExpireAllTokens();

 private:
  // Returns the store code of the account whose token signed the call.
  std::string Authorize(const std::string& authorization, UnixTime now);
  void SeedPunches();

  std::mutex mutex_;
  nlohmann::json fixture_;
  World world_;
  SimClock clock_;
  std::int64_t token_lifetime_;
};

Json Envelope(int code, const std::string& message, const Json* return_data);

}  // namespace loyalty_sim
