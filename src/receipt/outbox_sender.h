// Sends the outbox to the service in the background, on its own connections, never on the
// host's thread. Entries go in the order they were saved, per store; each is settled by its
// identity, so that the service holds it exactly once however often it was attempted: a
// purchase answered "TransactionID Already Exists" is there, a redemption answered "Reward
// Already Redeemed" after an attempt of its own went through, and points whose attempt may have
// arrived are checked against the customer's balance before they are sent again. An entry the
// service refuses for a business reason moves to the refused list with the service's message.
// Only one process of the workstation drains at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/api_settings.h"
#include "foundation/settings.h"
#include "foundation/outbox.h"

namespace kl {

class TOutboxSender {
 public:
  TOutboxSender();
  ~TOutboxSender();
  TOutboxSender(const TOutboxSender&) = delete;
  TOutboxSender& operator=(const TOutboxSender&) = delete;

  // The process's one sender.
  static TOutboxSender& Instance();

  // How to reach a store's service and read its UPCs; entries of a store wait until it is
  // known here.
  void KnowStore(const std::string& Store, const TKeltoLoyaltySettings& Settings);
  // Something to send (entries added, a retry asked for, the service back).
  void Wake();
  // Waits between attempts after a failure that is not the network's (tests make them short).
  void SetRetryDelays(std::chrono::milliseconds First, std::chrono::milliseconds Last);
  // Stops and joins the thread; it starts again at the next Wake.
  void Stop();

  enum class TResult { Settled, Refused, Later };

 private:
  struct TStoreLink;

  void EnsureThread();
  bool Stopping();
  void Run();
  // One pass over the outbox; false when something waits for a retry.
  bool DrainOnce(const std::map<std::string, std::shared_ptr<TStoreLink>>& Stores);
  TResult Send(TOutbox& Outbox, const TOutboxEntry& Entry, TStoreLink& Link, std::string& Message);
  TResult SendPoints(TOutbox& Outbox, const TOutboxEntry& Entry, TStoreLink& Link,
                     std::string& Message);
  TResult SendItem(TOutbox& Outbox, const TOutboxEntry& Entry, TStoreLink& Link,
                   std::string& Message);

  std::mutex FMutex;
  std::condition_variable FWake;
  // Shared with a drain in progress, which works on a copy of the map without the lock.
  std::map<std::string, std::shared_ptr<TStoreLink>> FStores;
  bool FWoken = false;
  bool FStopping = false;
  std::chrono::milliseconds FFirstRetry{std::chrono::seconds(15)};
  std::chrono::milliseconds FLastRetry{std::chrono::minutes(5)};
  std::chrono::milliseconds FRetry{0};
  int FListener = 0;
  std::thread FThread;
};

}  // namespace kl
