// Misbehaviour on request: the ways the live service and the network have been seen to fail.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "status.h"

namespace loyalty_sim {

enum class FaultKind {
  kLatency,         // added delay before the reply
  kStatus,          // a forced "kelto_status" with its message, no returnData
  kHttpStatus,      // a forced HTTP status with the normal body
  kNotJson,         // an HTML error page instead of JSON
  kMalformedJson,   // a JSON text cut off in the middle
  kDrop,            // the connection closes without a reply
  kStatusAsString,  // "kelto_status" as a JSON string
  kNoReturnData,    // the envelope without "returnData"
  kTypoMessage,     // the service's misspelt status messages
  kTypoMember,      // "transacton_status_message" in transaction replies
  kElementStatus,   // chosen statuses on elements of an otherwise successful per-element reply
  kReturnData,      // a successful reply whose "returnData" is the given value
  kStall,           // a black-holed network: the request is never processed nor answered
};

struct Fault {
  std::uint64_t id = 0;        // given by the table, so a held request can tell its rule is gone
  std::string resource = "*";  // a resource name, "token", or "*" for all
  FaultKind kind = FaultKind::kLatency;
  int times = -1;  // replies left to spoil (kStall: requests left to hold); -1 until cleared
  int latency_ms = 0;
  int status = 0;  // kStatus: the code; kHttpStatus: the HTTP status
  // kStatus: a message other than the usual one; given empty, the envelope's message is empty.
  std::optional<std::string> message;
  nlohmann::json return_data;     // kReturnData: the value that replaces "returnData"
  bool after_processing = false;  // the request still takes effect, only the reply is lost
  int skip = 0;  // matching requests still to pass untouched before the fault applies
  // Members the request must hold, at top level or in any nested object; empty for every request.
  nlohmann::json match = nlohmann::json::object();
  std::vector<std::optional<int>> statuses;  // kElementStatus: per element, none = unchanged
  // The share of matching requests (after skip) the fault spoils, each drawn from the rule's
  // own generator, seeded by `seed`, so the same requests in the same order meet the same faults.
  double rate = 1.0;
  std::uint64_t seed = 0;
  std::mt19937_64 draws;
  long applied = 0;                        // replies it spoilt so far
  std::map<std::string, long> applied_to;  // the same, per resource
  long held = 0;                           // kStall: requests it holds now
};

const std::string& FaultKindName(FaultKind kind);

// Parses a fault as the control endpoint receives it; throws std::invalid_argument.
Fault FaultFromJson(const nlohmann::json& j);
nlohmann::json FaultToJson(const Fault& fault);

class FaultTable {
 public:
  void Add(Fault fault);
  void Clear();
  nlohmann::json ToJson() const;
  // The faults that apply to this reply, each counted as used once. `request` is the request's
  // JSON (for "token" its query parameters) that "match" is checked against.
  std::vector<Fault> Take(const std::string& resource, const nlohmann::json& request);
  // The same for a request outside the API's resources (its bare address, an unknown name): only
  // the stalls of every request ("*") reach it, as a black-holed network takes every request.
  std::vector<Fault> TakeStalls();

  // Blocks while any of the rules `ids` is in force, until the table stops or `gave_up` (asked
  // every few milliseconds) says the client is gone.
  void Hold(const std::vector<std::uint64_t>& ids, const std::function<bool()>& gave_up);
  // Requests held now, across all rules.
  long Held() const;
  // Lets every held request go, now and from now on: the server is shutting down.
  void Stop();

 private:
  bool InForce(const std::vector<std::uint64_t>& ids) const;
  void CountHeld(const std::vector<std::uint64_t>& ids, int change);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Fault> faults_;
  std::uint64_t next_id_ = 1;
  long held_ = 0;
  bool stopped_ = false;
};

// True when `request` holds every member of `match` with its value; a number matches its text.
bool RequestMatches(const nlohmann::json& match, const nlohmann::json& request);

// Rewrites a reply body as the reply-shaping faults ask.
void ApplyBodyFaults(const std::vector<Fault>& faults, Json& body);

// Gives the elements of a per-element reply the statuses chosen for them; an element made to
// fail keeps only its status and message, as a failing element of the live service does.
void ApplyElementStatuses(const std::vector<std::optional<int>>& statuses, Json& body);

}  // namespace loyalty_sim
