// A loyalty-sim child process on a free loopback port, for the benchmarks.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace bench {

// The constructor returns only after the child has printed its listening line, so the port is
// known and the address usable at once.
class Sim {
 public:
  explicit Sim(const std::string& fixture = LOYALTY_SIM_FIXTURE) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execl(LOYALTY_SIM_BINARY, LOYALTY_SIM_BINARY, "--port", "0", "--fixture", fixture.c_str(),
            static_cast<char*>(nullptr));
      // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
      // the parent.
      _exit(127);
    }
    // While the parent held this end open, the read below would never see end of file from a child
    // that died early.
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (std::sscanf(line.c_str(), "loyalty-sim listening on http://127.0.0.1:%d", &port_) != 1) {
      throw std::runtime_error("loyalty-sim did not start: " + line);
    }
  }
  ~Sim() {
    // The wait after the signal reaps the child, so none is left as a zombie.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  int port() const { return port_; }
  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/json"; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace bench
