#include "api/connection_pool.h"

#include <utility>

#include "platform/forever.h"

namespace kl {

TConnectionKey ConnectionKeyOf(const TKeltoAPISettings& settings) {
  return {TokenAccountOf(settings), settings.CABundle, settings.Timeout, settings.ConnectTimeout};
}

TConnectionPool& TConnectionPool::Instance() {
  static TConnectionPool* pool = [] {
    auto* kept = new TConnectionPool;  // a private constructor: NewForever cannot make it
    KeptForever(kept);
    return kept;
  }();
  return *pool;
}

std::shared_ptr<TKeltoLoyaltyAPI> TConnectionPool::Acquire(const TKeltoAPISettings* settings) {
  if (settings == nullptr) return std::make_shared<TKeltoLoyaltyAPI>();
  // Taken now: the holder may change its settings in place before it drops the connection.
  TConnectionKey key = ConnectionKeyOf(*settings);
  std::unique_ptr<TKeltoLoyaltyAPI> connection;
  {
    MutexLock lock(mutex_);
    auto found = idle_.find(key);
    if (found != idle_.end() && !found->second.empty()) {
      connection = std::move(found->second.back());
      found->second.pop_back();
    }
  }
  if (!connection) connection = std::make_unique<TKeltoLoyaltyAPI>();
  connection->InitSettings(settings);
  return {connection.release(),
          [this, key = std::move(key)](TKeltoLoyaltyAPI* dropped) { Release(key, dropped); }};
}

void TConnectionPool::Release(const TConnectionKey& key, TKeltoLoyaltyAPI* connection) {
  // Declared before the lock: a connection beyond the cap is closed after it is let go.
  std::unique_ptr<TKeltoLoyaltyAPI> owned(connection);
  // Its holder's settings may be gone as soon as the holder is.
  owned->InitSettings(nullptr);
  MutexLock lock(mutex_);
  std::vector<std::unique_ptr<TKeltoLoyaltyAPI>>& idle = idle_[key];
  if (idle.size() < kIdlePerKey) idle.push_back(std::move(owned));
}

std::size_t TConnectionPool::IdleCount(const TKeltoAPISettings& settings) const {
  MutexLock lock(mutex_);
  auto found = idle_.find(ConnectionKeyOf(settings));
  return found == idle_.end() ? 0 : found->second.size();
}

void TConnectionPool::Clear() {
  std::map<TConnectionKey, std::vector<std::unique_ptr<TKeltoLoyaltyAPI>>> closing;
  {
    MutexLock lock(mutex_);
    closing.swap(idle_);
  }
}

}  // namespace kl
