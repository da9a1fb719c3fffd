// The service connections and tokens of the process outlive a test, but the simulator behind
// them is reset between tests (its tokens, counters and open connections count anew): a test
// that starts from here signs in and connects as a freshly loaded module does.
#pragma once

#include "api/connection_pool.h"
#include "api/shared_token.h"

namespace kl::test {

inline void ForgetServiceConnections() {
  TConnectionPool::Instance().Clear();
  TSharedTokens::Instance().Clear();
}

}  // namespace kl::test
