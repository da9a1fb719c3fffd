#include "receipt/store_loader.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "api/api_settings.h"
#include "foundation/date_time.h"
#include "api/api_wrapper.h"
#include "api/json_value.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "platform/mutex.h"
#include "platform/side_by_side.h"
#include "platform/stop_signal.h"
#include "receipt/offers_programs.h"

namespace kl {
namespace {

// A run that found the service failing is not repeated at every scan.
constexpr std::int64_t kRetryPauseSeconds = 30;
// Program details go out this many at a time.
constexpr size_t kDetailConnections = 4;

void LoaderLog(const std::string& Store, const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) {
    KeltoLoyaltyLog->Add("Store [" + Store + "] background load: " + line, logNORMAL);
  }
}

// The reply's "returnData" as compact text; empty when it has none.
std::string ReturnDataText(const std::string& body) {
  std::optional<JsonValue> reply = ParseJson(body);
  const JsonValue* data = reply ? reply->Find("returnData") : nullptr;
  return data != nullptr ? data->Compact() : std::string();
}

struct TDetailResult {
  bool Read = false;
  std::string Text;
  TMFGProgramDetailsLite Details;
};

void ReadDetailsOn(TKeltoLoyaltyAPIOffers& api, const std::vector<std::string>& ids,
                   std::atomic<size_t>& next, std::vector<TDetailResult>& results) {
  for (size_t i = next++; i < ids.size(); i = next++) {
    if (!api.LoadMFGProgramDetailsLite(ids[i])) continue;
    results[i].Read = true;
    results[i].Text = ReturnDataText(api.GetResponseContent());
    results[i].Details = api.MFGProgramDetailsLite();
  }
}

// Every program's details, several at a time, each connection of its own.
std::vector<TDetailResult> ReadDetails(const TKeltoAPISettings& api_settings,
                                       TKeltoLoyaltyAPIOffers& first,
                                       const std::vector<std::string>& ids) {
  std::vector<TDetailResult> results(ids.size());
  std::atomic<size_t> next{0};
  std::vector<std::function<void()>> readers;
  readers.emplace_back([&] { ReadDetailsOn(first, ids, next, results); });
  for (size_t c = 1; c < std::min(kDetailConnections, ids.size()); ++c) {
    readers.emplace_back([&] {
      TKeltoLoyaltyAPIWrapper wrapper;
      wrapper.Initialize(&api_settings);
      ReadDetailsOn(*wrapper.KeltoOffersAPI(), ids, next, results);
    });
  }
  RunSideBySide(readers);
  return results;
}

}  // namespace

void ApplyStoreOffers(const TStoreOffers& Offers, TKeltoReceiptOffersPrograms& Programs) {
  Programs.AssignFrom(Offers.Offers);
  bool all_details = Offers.AllDetails;
  for (TKeltoReceiptOffersProgram* program : Programs) {
    const auto found = std::find_if(Offers.Details.begin(), Offers.Details.end(),
                                    [&](const auto& d) { return d.first == program->ProgramID; });
    if (found != Offers.Details.end()) {
      program->AssignFrom(found->second);
    } else {
      all_details = false;
    }
  }
  Programs.LoadFailed = !all_details;
}

struct TStoreLoader::TMailbox {
  mutable Mutex Lock;
  CondVar Changed;
  bool Running KL_GUARDED_BY(Lock) = false;
  bool OffersPending KL_GUARDED_BY(Lock) = false;
  bool DiskRead KL_GUARDED_BY(Lock) = false;
  std::int64_t StartedAt KL_GUARDED_BY(Lock) = 0;
  // Settings that came while a run for others was going.
  std::shared_ptr<const TPlan> Next KL_GUARDED_BY(Lock);
  TKeptIdentity CatalogueIdentity KL_GUARDED_BY(Lock);
  TKeptIdentity OffersIdentity KL_GUARDED_BY(Lock);
  std::unique_ptr<TCatalogueBundle> Catalogue KL_GUARDED_BY(Lock);
  std::unique_ptr<TStoreOffers> Offers KL_GUARDED_BY(Lock);

  // The run is over, finished or stopped: nobody waits for it any more. A run that was
  // stopped did not fail: the next use starts one at once, not after the retry pause.
  void Ended(bool Stopped) {
    {
      MutexLock lock(Lock);
      Running = false;
      OffersPending = false;
      Next.reset();
      if (Stopped) StartedAt = 0;
    }
    Changed.NotifyAll();
  }
};

// One run and the ones queued behind it, on the store's sequence.
class TStoreLoader::TRun {
 public:
  TRun(std::string Store, std::shared_ptr<TMailbox> Mailbox)
      : FStore(std::move(Store)), FMailbox(std::move(Mailbox)) {}

  void RunAll(TPlanCopy Plan, bool ReadDiskFirst) {
    while (Plan && !CurrentWorkStopped()) {
      Run(*Plan, ReadDiskFirst);
      ReadDiskFirst = false;
      MutexLock lock(FMailbox->Lock);
      Plan = std::move(FMailbox->Next);
      FMailbox->Next.reset();
      FMailbox->OffersPending = Plan != nullptr;
    }
    FMailbox->Ended(CurrentWorkStopped());
  }

 private:
  // What the kept copies left to read: those missing or old.
  struct TStillToRead {
    bool Offers = true;
    bool Catalogue = true;
  };

  void Run(const TPlan& Plan, bool ReadDiskFirst) {
    // Nothing may leave the run: settings without a login raise where a request is prepared.
    try {
      RunSteps(Plan, ReadDiskFirst);
    } catch (const std::exception& e) {
      LoaderLog(FStore, std::string("stopped: ") + e.what());
    } catch (...) {
      LoaderLog(FStore, "stopped by an unknown error.");
    }
    OffersDone();
  }

  void RunSteps(const TPlan& Plan, bool ReadDiskFirst) {
    const TKeltoLoyaltySettings& settings = Plan.Settings;
    // A start whose copies are new enough asks the service nothing: read again when old.
    const TStillToRead still = ReadDiskFirst ? ReadDisk(Plan) : TStillToRead{};
    if (!CurrentWorkStopped() && settings.OffersEnabled && still.Offers) ReadOffers(Plan);
    OffersDone();
    const bool catalogue_used = settings.FrequentBuyerEnabled || settings.OffersEnabled;
    if (!CurrentWorkStopped() && catalogue_used && still.Catalogue) ReadCatalogue(Plan);
  }

  void OffersDone() {
    {
      MutexLock lock(FMailbox->Lock);
      FMailbox->OffersPending = false;
    }
    FMailbox->Changed.NotifyAll();
  }

  TStillToRead ReadDisk(const TPlan& Plan);
  void ReadOffers(const TPlan& Plan);
  void ReadCatalogue(const TPlan& Plan);
  void PublishOffers(std::unique_ptr<TStoreOffers> Offers, const TKeptIdentity& Identity);
  void PublishCatalogue(std::unique_ptr<TCatalogueBundle> Bundle, const TKeptIdentity& Identity);

  const std::string FStore;
  const std::shared_ptr<TMailbox> FMailbox;
};

TStoreLoader::TStoreLoader(std::string Store)
    : FStore(std::move(Store)),
      FMailbox(std::make_shared<TMailbox>()),
      FRuns("store loader " + FStore) {}

TStoreLoader::~TStoreLoader() = default;

void TStoreLoader::Stop(BackgroundSequence::Clock::time_point Deadline) {
  FRuns.Stop(Deadline);
  // A run cancelled before it began, or left to end on its own, is not waited for; the next
  // use starts one at once, not after the pause that follows a failed run.
  FMailbox->Ended(true);
}

bool TStoreLoader::Running() const {
  MutexLock lock(FMailbox->Lock);
  return FMailbox->Running;
}

TStoreLoader::TPlanCopy TStoreLoader::MakePlan(const TKeltoLoyaltySettings& Settings) const {
  auto plan = std::make_shared<TPlan>();
  plan->Settings.AssignFrom(Settings);
  plan->API = APISettingsFrom(Settings);
  plan->Identity = KeptIdentityOf(Settings);
  plan->CataloguePath = KeptCataloguePath(FStore);
  plan->OffersPath = KeptOffersPath(FStore);
  plan->RefreshSeconds = std::int64_t{60} * ModuleSettings().CatalogueRefreshMinutes;
  return plan;
}

void TStoreLoader::Start(const TKeltoLoyaltySettings& Settings, bool Forced) {
  TPlanCopy plan = MakePlan(Settings);
  bool read_disk = false;
  {
    MutexLock lock(FMailbox->Lock);
    if (FMailbox->Running) {
      if (Forced) FMailbox->Next = plan;
      return;
    }
    const std::int64_t now = UnixNow();
    if (!Forced && FMailbox->StartedAt != 0 && now - FMailbox->StartedAt < kRetryPauseSeconds) {
      return;
    }
    FMailbox->Running = true;
    FMailbox->OffersPending = true;
    FMailbox->StartedAt = now;
    // The copies are for a start: settings that change later are read through the service.
    read_disk = !FMailbox->DiskRead;
    FMailbox->DiskRead = true;
  }
  auto run = std::make_shared<TRun>(FStore, FMailbox);
  // A run cancelled while it waits leaves the mailbox as if it had ended.
  struct TEndIfDropped {
    explicit TEndIfDropped(std::shared_ptr<TMailbox> Box) : Mailbox(std::move(Box)) {}
    ~TEndIfDropped() {
      if (!Ran) Mailbox->Ended(true);
    }
    std::shared_ptr<TMailbox> Mailbox;
    bool Ran = false;
  };
  auto guard = std::make_shared<TEndIfDropped>(FMailbox);
  FRuns.Post([run, plan, read_disk, guard] {
    guard->Ran = true;
    run->RunAll(plan, read_disk);
  });
}

TStoreLoader::TRun::TStillToRead TStoreLoader::TRun::ReadDisk(const TPlan& Plan) {
  TStillToRead still;
  const auto is_new = [&](std::int64_t read_at) {
    return UnixNow() - read_at < Plan.RefreshSeconds;
  };
  if (Plan.Settings.OffersEnabled) {
    if (std::unique_ptr<TStoreOffers> offers = RestoreOffers(Plan.OffersPath, Plan.Identity)) {
      still.Offers = !offers->AllDetails || !is_new(offers->ReadAt);
      PublishOffers(std::move(offers), Plan.Identity);
    }
  }
  auto bundle = std::make_unique<TCatalogueBundle>();
  bundle->Items.Initialize(Plan.Settings, Plan.API, &bundle->FBPIPrograms,
                           &bundle->OffersPIPrograms);
  if (RestoreCatalogue(Plan.CataloguePath, Plan.Identity, bundle->Items)) {
    still.Catalogue = !is_new(bundle->Items.ReadAt());
    PublishCatalogue(std::move(bundle), Plan.Identity);
  }
  return still;
}

void TStoreLoader::TRun::ReadOffers(const TPlan& Plan) {
  TKeltoLoyaltyAPIWrapper wrapper;
  wrapper.Initialize(&Plan.API);
  TKeltoLoyaltyAPIOffers& api = *wrapper.KeltoOffersAPI();
  auto offers = std::make_unique<TStoreOffers>();
  offers->ReadAt = UnixNow();
  if (!api.ListOffers())
    return LoaderLog(FStore, "the offers list was not read: " + api.LastError());
  offers->ListText = ReturnDataText(api.GetResponseContent());
  offers->Offers = api.OffersArray();
  TKeltoReceiptOffersPrograms programs;
  programs.AssignFrom(offers->Offers);
  std::vector<std::string> ids;
  for (const TKeltoReceiptOffersProgram* program : programs) ids.push_back(program->ProgramID);
  std::vector<TDetailResult> details = ReadDetails(Plan.API, api, ids);
  offers->AllDetails = true;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (!details[i].Read) {
      offers->AllDetails = false;
      continue;
    }
    offers->DetailTexts.emplace_back(ids[i], std::move(details[i].Text));
    offers->Details.emplace_back(ids[i], std::move(details[i].Details));
  }
  if (!offers->AllDetails) LoaderLog(FStore, "some offer programs' details were not read.");
  SaveOffers(Plan.OffersPath, Plan.Identity, *offers);
  PublishOffers(std::move(offers), Plan.Identity);
}

void TStoreLoader::TRun::ReadCatalogue(const TPlan& Plan) {
  auto bundle = std::make_unique<TCatalogueBundle>();
  bundle->Items.Initialize(Plan.Settings, Plan.API, &bundle->FBPIPrograms,
                           &bundle->OffersPIPrograms);
  std::string error;
  if (!bundle->Items.LoadAllFromKelto(error)) {
    return LoaderLog(FStore, "the catalogue was not read: " + error);
  }
  // Written before it is handed over: the store manager takes its items out of the bundle.
  SaveCatalogue(Plan.CataloguePath, Plan.Identity, bundle->Items);
  PublishCatalogue(std::move(bundle), Plan.Identity);
}

void TStoreLoader::TRun::PublishOffers(std::unique_ptr<TStoreOffers> Offers,
                                       const TKeptIdentity& Identity) {
  {
    MutexLock lock(FMailbox->Lock);
    FMailbox->Offers = std::move(Offers);
    FMailbox->OffersIdentity = Identity;
  }
  FMailbox->Changed.NotifyAll();
}

void TStoreLoader::TRun::PublishCatalogue(std::unique_ptr<TCatalogueBundle> Bundle,
                                          const TKeptIdentity& Identity) {
  MutexLock lock(FMailbox->Lock);
  FMailbox->Catalogue = std::move(Bundle);
  FMailbox->CatalogueIdentity = Identity;
}

std::unique_ptr<TCatalogueBundle> TStoreLoader::TakeCatalogue(const TKeptIdentity& Identity) {
  MutexLock lock(FMailbox->Lock);
  if (!FMailbox->Catalogue || !(FMailbox->CatalogueIdentity == Identity)) return nullptr;
  return std::move(FMailbox->Catalogue);
}

std::unique_ptr<TStoreOffers> TStoreLoader::TakeOffers(const TKeptIdentity& Identity) {
  MutexLock lock(FMailbox->Lock);
  if (!FMailbox->Offers || !(FMailbox->OffersIdentity == Identity)) return nullptr;
  return std::move(FMailbox->Offers);
}

void TStoreLoader::WaitUntilIdle() {
  TMailbox& box = *FMailbox;
  MutexLock lock(box.Lock);
  box.Changed.Wait(lock, [&box]() KL_NO_THREAD_SAFETY_ANALYSIS { return !box.Running; });
}

std::unique_ptr<TStoreOffers> TStoreLoader::WaitForOffers(const TKeptIdentity& Identity) {
  TMailbox& box = *FMailbox;
  MutexLock lock(box.Lock);
  // A copy read from the disk serves at once; the service's comes with a later receipt.
  box.Changed.Wait(lock, [&]() KL_NO_THREAD_SAFETY_ANALYSIS {
    return !box.OffersPending || !box.Running || (box.Offers && box.OffersIdentity == Identity);
  });
  if (!box.Offers || !(box.OffersIdentity == Identity)) return nullptr;
  return std::move(box.Offers);
}

}  // namespace kl
