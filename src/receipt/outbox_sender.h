// Sends the outbox to the service in the background, on its own connections, never on the
// host's thread. Entries go in the order they were saved, per customer of a store: one customer's
// entry that must wait holds back her later ones only. Each is settled by its identity, so that
// the service holds it exactly once however often it was attempted: a purchase answered
// "TransactionID Already Exists" is there, a redemption answered "Reward Already Redeemed" after
// an attempt of its own went through, and points whose attempt may have arrived are looked for
// in the customer's points history before they are sent again. A line kept while its programs
// could not be looked up goes out as entries of its own, one per program and unit. An entry the
// service refuses for a business reason moves to the refused list with the service's message.
// Only one process of the workstation drains at a time; it drains every store with entries
// waiting, whose settings the host's thread loads for it (outbox_stores.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/api_settings.h"
#include "foundation/outbox.h"
#include "foundation/settings.h"
#include "platform/background_sequence.h"
#include "platform/mutex.h"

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
  // On the host's thread: the stores whose settings it should load and hand over with
  // KnowStore, each once. The first call starts the sender; until its first pass has read the
  // outbox they are the stores that had entries waiting when a sender last ran on this
  // workstation, then those it finds waiting and cannot send for.
  std::vector<std::string> StoresToLoad();
  // Loading the store's settings failed: the next StoresToLoad names it again.
  void LoadAgain(const std::string& Store);
  // Waits between attempts after a failure that is not the network's (tests make them short).
  void SetRetryDelays(std::chrono::milliseconds First, std::chrono::milliseconds Last);
  // Stops sending within the deadline; it starts again at the next Wake.
  void Stop(BackgroundSequence::Clock::time_point Deadline);
  // Until a pass that was asked for has run (tests).
  void WaitUntilIdle() { FSends.WaitUntilIdle(); }
  // Forgets every store and the retry delay (tests).
  void Reset();

  // NeedsLook: what the service holds of it cannot be told; never sent again on its own.
  enum class TResult { Settled, Refused, NeedsLook, Later };

 private:
  struct TStoreLink;

  using TStores = std::map<std::string, std::shared_ptr<TStoreLink>>;
  // A store and a customer of it: the entries that must go in the order they were saved.
  using TCustomerQueue = std::pair<std::string, std::int64_t>;
  // One pass on the sender's sequence, and the next one when something must be retried.
  void Pass();
  // One pass over the outbox; false when something waits for a retry.
  bool DrainOnce(const TStores& Stores);
  // Which stores have entries waiting: kept beside the outbox for the next process, and those
  // without settings here asked of the host's thread.
  void NoteWaitingStores(const TOutbox& Outbox, const std::set<std::string>& Waiting,
                         const TStores& Stores);
  // Send, with whatever it raises turned into a retry.
  TResult SendCaught(TOutbox& Outbox, const TOutboxEntry& Entry, TStoreLink& Link,
                     std::string& Message);
  TResult Send(TOutbox& Outbox, const TOutboxEntry& Entry, TStoreLink& Link, std::string& Message);
  TResult SendPoints(TOutbox& Outbox, const TOutboxEntry& Entry, TStoreLink& Link,
                     std::string& Message);
  TResult SendItem(TOutbox& Outbox, const TOutboxEntry& Entry, TStoreLink& Link,
                   std::string& Message);

  Mutex FMutex;
  // Shared with a drain in progress, which works on a copy of the map without the lock.
  TStores FStores KL_GUARDED_BY(FMutex);
  std::chrono::milliseconds FFirstRetry KL_GUARDED_BY(FMutex){std::chrono::seconds(15)};
  std::chrono::milliseconds FLastRetry KL_GUARDED_BY(FMutex){std::chrono::minutes(5)};
  std::chrono::milliseconds FRetry KL_GUARDED_BY(FMutex){0};
  bool FStarted KL_GUARDED_BY(FMutex) = false;
  // Stores with entries waiting and no settings here, and those already handed to the host's
  // thread for loading.
  std::set<std::string> FWanted KL_GUARDED_BY(FMutex);
  std::set<std::string> FHandedOver KL_GUARDED_BY(FMutex);
  // The stores file beside the outbox and what it holds, once read; only the sender's sequence
  // uses it.
  std::optional<std::pair<std::string, std::set<std::string>>> FStoresInFile;
  int FListener = 0;
  // Declared last: destroyed first, so no pass runs on the members above once they go.
  BackgroundSequence FSends{"outbox sender"};
};

}  // namespace kl
