// The HTTP(S) front of the service and its control endpoint.
#pragma once

#include <cstdint>
#include <string>

namespace loyalty_sim {

struct ServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string fixture_path;
  bool tls = false;
  std::string cert_path;
  std::string key_path;
  std::int64_t token_lifetime = 3600;
  std::string log_path;  // "-" for standard error; empty for none
};

// Serves until SIGINT or SIGTERM. Returns the process exit code.
int RunServer(const ServerOptions& options);

}  // namespace loyalty_sim
