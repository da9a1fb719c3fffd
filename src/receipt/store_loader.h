// Reads a store's catalogue and offer programs away from the cashier: first the copies kept on
// disk, then the service's, which are kept on disk in turn. Runs go on the store's background
// sequence and their own connections (they share the store's token); the store manager takes what a
// run has read when it is next used, on the host's thread. A run's results carry the account and
// UPC formatting they were read with: what was read for other settings is never taken.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "api/api_settings.h"
#include "foundation/settings.h"
#include "platform/background_sequence.h"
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
  // Ends the running run within the deadline (its request is given up); the next Start runs
  // again.
  void Stop(BackgroundSequence::Clock::time_point Deadline);

  // What a run and the store manager share. A run holds it too, so that a run a stop could not
  // wait for ends on it harmlessly.
  struct TMailbox;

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
  class TRun;
  TPlanCopy MakePlan(const TKeltoLoyaltySettings& Settings) const;

  const std::string FStore;
  const std::shared_ptr<TMailbox> FMailbox;
  // Declared last: destroyed first.
  BackgroundSequence FRuns;
};

}  // namespace kl
