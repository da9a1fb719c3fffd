// loyalty-sim as a child process on a free loopback port, for the tests and benchmarks that talk
// to a real service. It is stopped, and waited for, when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace loyalty_sim {

class ChildProcess {
 public:
  // Runs binary with the fixture and extra_args; raises when it does not say where it listens.
  ChildProcess(const std::string& binary, const std::string& fixture,
               const std::vector<std::string>& extra_args = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int port() const { return port_; }
  bool tls() const { return tls_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace loyalty_sim
