// What the benchmarks read: requests per resource, connections accepted, TLS handshakes, faults
// applied and the API requests still being answered.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace loyalty_sim {

class Counters {
 public:
  void CountRequest(const std::string& resource) {
    std::lock_guard lock(mutex_);
    ++requests_[resource];
  }
  void CountFault() { ++faults_applied_; }
  // A request being answered, from its arrival until its reply is written: a client that gave
  // up on a stalled reply waits for zero before it reads what the request did.
  std::atomic<long>& in_progress() { return in_progress_; }
  std::atomic<long>& connections() { return connections_; }
  std::atomic<long>& tls_handshakes() { return tls_handshakes_; }

  nlohmann::json ToJson() const {
    std::lock_guard lock(mutex_);
    long total = 0;
    for (const auto& [name, count] : requests_) total += count;
    return {{"requests", requests_},
            {"requests_total", total},
            {"connections_accepted", connections_.load()},
            {"tls_handshakes", tls_handshakes_.load()},
            {"faults_applied", faults_applied_.load()},
            {"requests_in_progress", in_progress_.load()}};
  }

  // Counters are zeroed in place, so references from connections() and tls_handshakes() stay
  // valid.
  void Reset() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    connections_ = 0;
    tls_handshakes_ = 0;
    faults_applied_ = 0;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, long> requests_;
  std::atomic<long> connections_{0};
  std::atomic<long> tls_handshakes_{0};
  std::atomic<long> faults_applied_{0};
  std::atomic<long> in_progress_{0};
};

}  // namespace loyalty_sim
