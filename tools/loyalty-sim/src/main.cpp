// loyalty-sim: a local stand-in for the Kelto Loyalty cloud service.
#include <cstdlib>
#include <iostream>
#include <string>

#include "server.h"

namespace {

// Turns the command line into a ServerOptions value and hands it to RunServer, whose result
// becomes the exit code of the process. One pass over the arguments fills the options from left to
// right. The check that ties options together runs after that pass, so their order on the command
// line is free. Usage errors go to standard error and end with code 2, while a help request prints
// to standard output and ends with 0.
constexpr const char* kUsage = R"(Usage: loyalty-sim [options]

A stateful local Kelto Loyalty service: the JSON API below /api/json over HTTP or HTTPS,
seeded from a fixture file, with a control endpoint below /_sim (loopback clients only).

Options:
  --port N             port to listen on; 0 (the default) picks a free one
  --host ADDRESS       address to listen on (default 127.0.0.1)
  --fixture FILE       fixture to seed the state from (default: the demo fixture)
  --tls                serve HTTPS instead of HTTP; needs --cert and --key
  --cert FILE          PEM server certificate (chain) for --tls
  --key FILE           PEM private key for --tls
  --token-lifetime S   seconds a token stays valid (default 3600)
  --log FILE           append one line per API request to FILE ("-" for standard error)
  --help               show this text

On start it prints one line, "loyalty-sim listening on <scheme>://<host>:<port>/api/json",
and serves until SIGINT or SIGTERM.

Control endpoint (JSON bodies):
  GET  /_sim/state            whole state, faults and counters
  POST /_sim/reset            back to the fixture; clears tokens, faults, counters, clock
  GET  /_sim/clock            the service's clock
  POST /_sim/clock            {"now":"2024-03-05T10:00:00"} pins it, {"advance_seconds":N}
                              moves it, {"release":true} follows real time again
  GET  /_sim/faults           faults in force
  POST /_sim/faults           add {"resource":"addTransaction"|"token"|"*","kind":K,...}
                              K: latency (latency_ms), status (status, message), http_status
                              (status), not_json, malformed_json, drop, status_as_string,
                              no_return_data, typo_message, typo_member, element_status
                              ("statuses":[100,null,205]: per element of the reply; a failed
                              element changes nothing), return_data (return_data: the reply's
                              "returnData"), stall (the request is held unprocessed and
                              unanswered until the rule is gone, then its connection is
                              closed); "times":N limits it to N replies (stall: N requests
                              held, the N-th ends the stall);
                              "after_processing":true lets the request take effect before its
                              reply is spoilt (not with stall); "skip":N lets the first N
                              matching requests pass; "match":{"customerID":1002,...} limits
                              it to requests holding those members (also inside nested
                              objects);
                              "rate":R (0..1) spoils that share of the matching requests,
                              drawn from a generator seeded by "seed":S (0)
  DELETE /_sim/faults         clear faults (also POST /_sim/faults/clear)
  GET  /_sim/counters         requests per resource, connections accepted, TLS handshakes,
                              faults applied, requests still being answered, requests held
                              by stall rules
  POST /_sim/counters/reset   zero the counters
  POST /_sim/tokens/expire    expire every token issued so far
  POST /_sim/connections/drop close every other open connection, as a keep-alive time-out
                              does; answers {"dropped":N}
)";

// Tests only that another argument follows, not what it contains; main relies on this before it
// reads argv[++i].
bool NeedValue(int i, int argc, const std::string& flag) {
  if (i + 1 < argc) return true;
  std::cerr << "loyalty-sim: " << flag << " needs a value\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  loyalty_sim::ServerOptions options;
  // Set before parsing so that --fixture can replace it and the default stays when that option is
  // absent.
  options.fixture_path = LOYALTY_SIM_DEFAULT_FIXTURE;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes effect as soon as it is reached, so arguments after it are not checked; a bad option
    // before it has already ended the run.
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Takes no value, so it must leave the iteration before the value handling below consumes the
    // next argument.
    if (arg == "--tls") {
      options.tls = true;
      continue;
    }
    // An option with a value needs an entry here and an assignment below. Without the entry it is
    // rejected as unknown; without the assignment its value is read and dropped.
    if (arg != "--port" && arg != "--host" && arg != "--fixture" && arg != "--cert" &&
        arg != "--key" && arg != "--token-lifetime" && arg != "--log") {
      std::cerr << "loyalty-sim: unknown option " << arg << "\n" << kUsage;
      return 2;
    }
    if (!NeedValue(i, argc, arg)) return 2;
    // Steps onto the value, so that the loop's own increment lands on the next option: for "--port
    // 8080 --tls", i goes from 1 to 2 here and then to 3.
    std::string value = argv[++i];
    // Each assignment overwrites the earlier one, so the last occurrence of a repeated option
    // wins.
    if (arg == "--port") options.port = std::atoi(value.c_str());
    if (arg == "--host") options.host = value;
    if (arg == "--fixture") options.fixture_path = value;
    if (arg == "--cert") options.cert_path = value;
    if (arg == "--key") options.key_path = value;
    if (arg == "--token-lifetime") options.token_lifetime = std::atoll(value.c_str());
    if (arg == "--log") options.log_path = value;
  }
  // Without --tls, a certificate or key path is accepted and stored but not required.
  if (options.tls && (options.cert_path.empty() || options.key_path.empty())) {
    std::cerr << "loyalty-sim: --tls needs --cert and --key\n";
    return 2;
  }
  return loyalty_sim::RunServer(options);
}
