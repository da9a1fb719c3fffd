#include "child_process.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace loyalty_sim {

ChildProcess::ChildProcess(const std::string& binary, const std::string& fixture,
                           const std::vector<std::string>& extra_args) {
  std::vector<std::string> args = {binary, "--port", "0", "--fixture", fixture};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ == 0) {
    // A test that dies (a sanitizer's report ends it at once) takes its service with it: an
    // orphan would hold the test runner's output open until its time-out.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  // The first line names the scheme and the port that was picked.
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  char scheme[8] = {};
  if (std::sscanf(line.c_str(), "loyalty-sim listening on %5[a-z]://127.0.0.1:%d", scheme,
                  &port_) != 2) {
    throw std::runtime_error("loyalty-sim did not start: '" + line + "'");
  }
  tls_ = std::string(scheme) == "https";
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace loyalty_sim
