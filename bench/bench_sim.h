// A loyalty-sim child process on a free loopback port, for the benchmarks.
#pragma once

#include <string>

#include "child_process.h"

namespace bench {

class Sim {
 public:
  explicit Sim(const std::string& fixture = LOYALTY_SIM_FIXTURE)
      : process_(LOYALTY_SIM_BINARY, fixture) {}

  int port() const { return process_.port(); }
  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port()) + "/api/json"; }

 private:
  loyalty_sim::ChildProcess process_;
};

}  // namespace bench
