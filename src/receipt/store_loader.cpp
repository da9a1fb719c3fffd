#include "receipt/store_loader.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "api/api_settings.h"
#include "foundation/date_time.h"
#include "api/api_wrapper.h"
#include "api/json_value.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "receipt/offers_programs.h"
#include "receipt/side_by_side.h"

namespace kl {
namespace {

// A run that found the service failing is not repeated at every scan.
constexpr std::int64_t kRetryPauseSeconds = 30;
// Program details go out this many at a time.
constexpr size_t kDetailConnections = 4;

// Never freed: the module's shutdown, which stops the loaders, may run after the statics of
// this file are gone.
std::mutex& RegistryMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::set<TStoreLoader*>& Registry() {
  static auto* loaders = new std::set<TStoreLoader*>;
  return *loaders;
}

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

TStoreLoader::TStoreLoader(std::string Store) : FStore(std::move(Store)) {
  std::lock_guard<std::mutex> lock(RegistryMutex());
  Registry().insert(this);
}

TStoreLoader::~TStoreLoader() {
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry().erase(this);
  }
#ifdef _WIN32
  // Inside the loader a thread cannot be waited for; StopAll ran when the module said it could
  // be unloaded.
  if (FThread.joinable() && Running()) {
    FThread.detach();
    return;
  }
#endif
  Stop();
}

void TStoreLoader::StopAll() {
  std::vector<TStoreLoader*> loaders;
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    loaders.assign(Registry().begin(), Registry().end());
  }
  for (TStoreLoader* loader : loaders) loader->Stop();
}

void TStoreLoader::Stop() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStop = true;
    FNext.reset();
  }
  FChanged.notify_all();
  if (FThread.joinable()) FThread.join();
}

bool TStoreLoader::Stopping() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FStop;
}

bool TStoreLoader::Running() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FRunning;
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
  std::lock_guard<std::mutex> lock(FMutex);
  if (FStop) return;
  if (FRunning) {
    if (Forced) FNext = plan;
    return;
  }
  const std::int64_t now = UnixNow();
  if (!Forced && FStartedAt != 0 && now - FStartedAt < kRetryPauseSeconds) return;
  if (FThread.joinable()) FThread.join();  // the last run has ended
  FRunning = true;
  FOffersPending = true;
  FStartedAt = now;
  // The copies are for a start: settings that change later are read through the service.
  const bool read_disk = !FDiskRead;
  FDiskRead = true;
  FThread = std::thread([this, plan, read_disk] { RunAll(plan, read_disk); });
}

void TStoreLoader::RunAll(TPlanCopy Plan, bool ReadDiskFirst) {
  while (Plan) {
    Run(*Plan, ReadDiskFirst);
    ReadDiskFirst = false;
    std::lock_guard<std::mutex> lock(FMutex);
    Plan = std::move(FNext);
    FNext.reset();
    FOffersPending = Plan != nullptr;
    FRunning = Plan != nullptr;
  }
  FChanged.notify_all();
}

void TStoreLoader::Run(const TPlan& Plan, bool ReadDiskFirst) {
  // Nothing may leave the thread: settings without a login raise where a request is prepared.
  try {
    RunSteps(Plan, ReadDiskFirst);
  } catch (const std::exception& e) {
    LoaderLog(FStore, std::string("stopped: ") + e.what());
  } catch (...) {
    LoaderLog(FStore, "stopped by an unknown error.");
  }
}

void TStoreLoader::RunSteps(const TPlan& Plan, bool ReadDiskFirst) {
  const TKeltoLoyaltySettings& settings = Plan.Settings;
  // A start whose copies are new enough asks the service nothing: they are read again when old.
  const TStillToRead still = ReadDiskFirst ? ReadDisk(Plan) : TStillToRead{};
  if (!Stopping() && settings.OffersEnabled && still.Offers) ReadOffers(Plan);
  OffersDone();
  const bool catalogue_used = settings.FrequentBuyerEnabled || settings.OffersEnabled;
  if (!Stopping() && catalogue_used && still.Catalogue) ReadCatalogue(Plan);
}

void TStoreLoader::OffersDone() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FOffersPending = false;
  }
  FChanged.notify_all();
}

TStoreLoader::TStillToRead TStoreLoader::ReadDisk(const TPlan& Plan) {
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

void TStoreLoader::ReadOffers(const TPlan& Plan) {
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

void TStoreLoader::ReadCatalogue(const TPlan& Plan) {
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

void TStoreLoader::PublishOffers(std::unique_ptr<TStoreOffers> Offers,
                                 const TKeptIdentity& Identity) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FOffers = std::move(Offers);
    FOffersIdentity = Identity;
  }
  FChanged.notify_all();
}

void TStoreLoader::PublishCatalogue(std::unique_ptr<TCatalogueBundle> Bundle,
                                    const TKeptIdentity& Identity) {
  std::lock_guard<std::mutex> lock(FMutex);
  FCatalogue = std::move(Bundle);
  FCatalogueIdentity = Identity;
}

std::unique_ptr<TCatalogueBundle> TStoreLoader::TakeCatalogue(const TKeptIdentity& Identity) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (!FCatalogue || !(FCatalogueIdentity == Identity)) return nullptr;
  return std::move(FCatalogue);
}

std::unique_ptr<TStoreOffers> TStoreLoader::TakeOffers(const TKeptIdentity& Identity) {
  std::lock_guard<std::mutex> lock(FMutex);
  if (!FOffers || !(FOffersIdentity == Identity)) return nullptr;
  return std::move(FOffers);
}

void TStoreLoader::WaitUntilIdle() {
  std::unique_lock<std::mutex> lock(FMutex);
  FChanged.wait(lock, [&] { return !FRunning; });
}

std::unique_ptr<TStoreOffers> TStoreLoader::WaitForOffers(const TKeptIdentity& Identity) {
  std::unique_lock<std::mutex> lock(FMutex);
  // A copy read from the disk serves at once; the service's comes with a later receipt.
  FChanged.wait(lock, [&] {
    return FStop || !FOffersPending || !FRunning || (FOffers && FOffersIdentity == Identity);
  });
  if (!FOffers || !(FOffersIdentity == Identity)) return nullptr;
  return std::move(FOffers);
}

}  // namespace kl
