// Reads a store's catalogue and offer programs away from the cashier: first the copies kept on
// disk, then the service's, which are kept on disk in turn. Each run goes on its own thread and
// its own connections (they share the store's token); the store manager takes what a run has
// read when it is next used, on the host's thread. A run's results carry the account and UPC
// formatting they were read with: what was read for other settings is never taken.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "api/api_settings.h"
#include "foundation/settings.h"
#include "receipt/kept_store_data.h"

namespace kl {

class TKeltoReceiptOffersPrograms;

// The store's offer programs from what was read: one per offer or sub-program, each with its
// details; a program without them marks the list for reading again.
void ApplyStoreOffers(const TStoreOffers& Offers, TKeltoReceiptOffersPrograms& Programs);

class TStoreLoader {
 public:
  explicit TStoreLoader(std::string Store);
  ~TStoreLoader();
  TStoreLoader(const TStoreLoader&) = delete;
  TStoreLoader& operator=(const TStoreLoader&) = delete;

  // Starts a run with these settings unless one is running (Forced: the run after it); a run
  // started less than the retry pause ago is not repeated unless Forced. Only the first run of
  // a process reads the disk first.
  void Start(const TKeltoLoyaltySettings& Settings, bool Forced);
  bool Running() const;

  // What a run finished reading for these settings since the last take; null when nothing.
  std::unique_ptr<TCatalogueBundle> TakeCatalogue(const TKeptIdentity& Identity);
  std::unique_ptr<TStoreOffers> TakeOffers(const TKeptIdentity& Identity);
  // Waits until the running run has read the offers (or given up on them), then takes them.
  std::unique_ptr<TStoreOffers> WaitForOffers(const TKeptIdentity& Identity);

  // Until no run is going (tests, and a store whose settings are about to go).
  void WaitUntilIdle();
  // Lets the running run end after its current request and waits for it.
  void Stop();
  // Stops every store's loader: the module is about to be unloaded.
  static void StopAll();

 private:
  // What a run needs, taken on the host's thread: the run reads no settings of the process.
  struct TPlan {
    TKeltoLoyaltySettings Settings;
    TKeltoAPISettings API;
    TKeptIdentity Identity;
    std::string CataloguePath;
    std::string OffersPath;
    std::int64_t RefreshSeconds = 0;
  };
  using TPlanCopy = std::shared_ptr<const TPlan>;
  TPlanCopy MakePlan(const TKeltoLoyaltySettings& Settings) const;
  void RunAll(TPlanCopy Plan, bool ReadDiskFirst);
  void Run(const TPlan& Plan, bool ReadDiskFirst);
  void RunSteps(const TPlan& Plan, bool ReadDiskFirst);
  // What the kept copies left to read: those missing or old.
  struct TStillToRead {
    bool Offers = true;
    bool Catalogue = true;
  };
  TStillToRead ReadDisk(const TPlan& Plan);
  void ReadOffers(const TPlan& Plan);
  void ReadCatalogue(const TPlan& Plan);
  void PublishOffers(std::unique_ptr<TStoreOffers> Offers, const TKeptIdentity& Identity);
  void PublishCatalogue(std::unique_ptr<TCatalogueBundle> Bundle, const TKeptIdentity& Identity);
  void OffersDone();
  bool Stopping() const;

  const std::string FStore;
  mutable std::mutex FMutex;
  std::condition_variable FChanged;
  std::thread FThread;
  bool FRunning = false;
  bool FOffersPending = false;
  bool FStop = false;
  bool FDiskRead = false;
  std::int64_t FStartedAt = 0;
  TPlanCopy FNext;  // settings that came while a run for others was going
  TKeptIdentity FCatalogueIdentity;
  TKeptIdentity FOffersIdentity;
  std::unique_ptr<TCatalogueBundle> FCatalogue;
  std::unique_ptr<TStoreOffers> FOffers;
};

}  // namespace kl
