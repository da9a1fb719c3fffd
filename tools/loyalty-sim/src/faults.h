// Misbehaviour on request: the ways the live service and the network have been seen to fail.
#pragma once

#include <mutex>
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
  kReturnData,      // a successful reply whose "returnData" is the given value
};

struct Fault {
  std::string resource = "*";  // a resource name, "token", or "*" for all
  FaultKind kind = FaultKind::kLatency;
  int times = -1;  // replies left to spoil; -1 until cleared
  int latency_ms = 0;
  int status = 0;                 // kStatus: the code; kHttpStatus: the HTTP status
  std::string message;            // kStatus: a message other than the usual one
  nlohmann::json return_data;     // kReturnData: the value that replaces "returnData"
  bool after_processing = false;  // the request still takes effect, only the reply is lost
};

// Parses a fault as the control endpoint receives it; throws std::invalid_argument.
Fault FaultFromJson(const nlohmann::json& j);
nlohmann::json FaultToJson(const Fault& fault);

class FaultTable {
 public:
  void Add(Fault fault);
  void Clear();
  nlohmann::json ToJson() const;
  // The faults that apply to this reply, each counted as used once.
  std::vector<Fault> Take(const std::string& resource);

 private:
  mutable std::mutex mutex_;
  std::vector<Fault> faults_;
};

// Rewrites a reply body as the reply-shaping faults ask.
void ApplyBodyFaults(const std::vector<Fault>& faults, Json& body);

}  // namespace loyalty_sim
