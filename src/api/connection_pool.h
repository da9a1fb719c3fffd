// Idle service connections kept per store account, so that one receipt after another, the
// catalogue and the outbox reuse an open connection (its TCP and TLS session and its token)
// instead of opening one each.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/mutex.h"

#include "api/api_settings.h"
#include "api/connection.h"
#include "api/shared_token.h"

namespace kl {

// A connection serves only holders that would set it up alike.
struct TConnectionKey {
  TTokenAccount Account;
  std::string CABundle;
  std::chrono::milliseconds Timeout{0};
  std::chrono::milliseconds ConnectTimeout{0};
  bool operator<(const TConnectionKey& other) const {
    return std::tie(Account, CABundle, Timeout, ConnectTimeout) <
           std::tie(other.Account, other.CABundle, other.Timeout, other.ConnectTimeout);
  }
};

TConnectionKey ConnectionKeyOf(const TKeltoAPISettings& settings);

// Thread-safe.
class TConnectionPool {
 public:
  // Idle connections kept per key; one released beyond them is closed.
  static constexpr std::size_t kIdlePerKey = 4;

  // The process's one instance, never destroyed: a connection may be released while the
  // process ends.
  static TConnectionPool& Instance();

  // A connection pointed at `settings` (which must outlive it, as TKeltoLoyaltyAPI asks): an
  // idle one of the same key, the last released first, or a new one. When its last holder drops
  // it, it goes back idle, pointed at no settings. Without settings, a connection of its own that
  // is closed when dropped.
  std::shared_ptr<TKeltoLoyaltyAPI> Acquire(const TKeltoAPISettings* settings);
  std::size_t IdleCount(const TKeltoAPISettings& settings) const;
  // Closes every idle connection (module unload, tests); those in use come back later.
  void Clear();

 private:
  TConnectionPool() = default;
  void Release(const TConnectionKey& key, TKeltoLoyaltyAPI* connection);

  mutable Mutex mutex_;
  std::map<TConnectionKey, std::vector<std::unique_ptr<TKeltoLoyaltyAPI>>> idle_
      KL_GUARDED_BY(mutex_);
};

}  // namespace kl
