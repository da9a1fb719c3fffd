#include "receipt/store_manager.h"

#include "foundation/date_time.h"
#include "foundation/module_settings.h"

namespace kl {

TKeltoLoyaltyStoreMngrList* KeltoStoreMngrList = nullptr;

void CreateKeltoStoreMngrList() {
  if (KeltoStoreMngrList == nullptr) KeltoStoreMngrList = new TKeltoLoyaltyStoreMngrList;
}

void FreeKeltoStoreMngrList() {
  // Deleting null is harmless, so this may run without a list; resetting the pointer lets a later
  // create call make a fresh one.
  delete KeltoStoreMngrList;
  KeltoStoreMngrList = nullptr;
}

namespace {

bool SameUPCFormatting(const TKeltoLoyaltySettings& a, const TKeltoLoyaltySettings& b) {
  return a.RProItemUPCLength == b.RProItemUPCLength &&
         a.RProItemUPCPrependZeros == b.RProItemUPCPrependZeros &&
         a.RProItemUPCCutLeadingZero == b.RProItemUPCCutLeadingZero;
}

}  // namespace

TKeltoPurchasableItems& TKeltoLoyaltyStoreMngr::PurchasableItems() {
  TakeLoadedCatalogue();
  if (FPurchasableItems.IsStale()) StartLoading(false);
  return FPurchasableItems;
}

void TKeltoLoyaltyStoreMngr::TakeLoadedCatalogue() {
  if (!FLoader) return;
  std::unique_ptr<TCatalogueBundle> bundle = FLoader->TakeCatalogue(KeptIdentityOf(FSettings));
  // A copy from the disk that comes after the service's list is older than it.
  if (!bundle || bundle->Items.ReadAt() < FPurchasableItems.ReadAt()) return;
  FPurchasableItems.SwapContents(bundle->Items);
  FFBPIPrograms.Swap(bundle->FBPIPrograms);
  FOffersPIPrograms.Swap(bundle->OffersPIPrograms);
  // Nothing can refer to a catalogue that held no item.
  if (bundle->Items.Count() == 0) bundle.reset();
  FRetired = std::move(bundle);
}

bool TKeltoLoyaltyStoreMngr::TakeStoreOffers(bool Wait) {
  if (!FLoader) return false;
  const TKeptIdentity identity = KeptIdentityOf(FSettings);
  std::unique_ptr<TStoreOffers> offers = FLoader->TakeOffers(identity);
  if (!offers && Wait && FLoader->Running()) offers = FLoader->WaitForOffers(identity);
  const bool taken = offers && offers->ReadAt >= FOffersReadAt;
  if (taken) {
    ApplyStoreOffers(*offers, FReceiptOffersPrograms);
    FOffersReadAt = offers->ReadAt;
  }
  const std::int64_t period = std::int64_t{60} * ModuleSettings().CatalogueRefreshMinutes;
  if (FOffersReadAt != 0 && UnixNow() - FOffersReadAt >= period) StartLoading(false);
  return taken;
}

void TKeltoLoyaltyStoreMngr::WaitForBackgroundLoad() {
  if (!FLoader) return;
  FLoader->WaitUntilIdle();
  TakeLoadedCatalogue();
}

void TKeltoLoyaltyStoreMngr::NoteStoreOffersRead() { FOffersReadAt = UnixNow(); }

// A read while a replaced catalogue is still held would hold three at once; the next receipt's
// start lets that one go, and its first lookup starts the read.
void TKeltoLoyaltyStoreMngr::StartLoading(bool Forced) {
  if (!Forced && FRetired) return;
  if (FLoader && IsStoreUsable()) FLoader->Start(FSettings, Forced);
}

bool TKeltoLoyaltyStoreMngr::IsStoreUsable() const {
  return IsStoreEnabled() &&
         (IsFrequentBuyerEnabled() || IsOffersEnabled() || IsPointsEnabled() || IsCouponEnabled());
}

void TKeltoLoyaltyStoreMngr::UpdateSettings(const TKeltoLoyaltySettings& KeltoSettings,
                                            bool& ObjectsCleared) {
  // A receipt starts: no call of a receipt is under way that could still use a replaced item.
  FRetired.reset();
  ObjectsCleared = !FSettings.IsSameConnection(KeltoSettings);
  if (ObjectsCleared) DropCachedPrograms();
  // The catalogue is keyed by formatted UPC: new formatting settings must re-key it, or every
  // receipt line would miss it. Its program objects stay valid.
  const bool upc_format_changed = !SameUPCFormatting(FSettings, KeltoSettings);
  const bool was_usable = IsStoreUsable();
  FSettings.AssignFrom(KeltoSettings);
  if (ObjectsCleared || upc_format_changed) {
    FPurchasableItems.Initialize(FSettings, &FFBPIPrograms, &FOffersPIPrograms);
  }
  if (ObjectsCleared || upc_format_changed || !was_usable) StartLoading(true);
}

void TKeltoLoyaltyStoreMngr::DropCachedPrograms() {
  // Items go first: they point at the program objects freed below.
  FPurchasableItems.Clear();
  FRetired.reset();
  FReceiptFreqBuyerPrograms.Clear();
  FReceiptOffersPrograms.Clear();
  FOffersReadAt = 0;
  FFBPIPrograms.Clear();
  FOffersPIPrograms.Clear();
}

void TKeltoLoyaltyStoreMngr::SetUp(const std::string& Store,
                                   const TKeltoLoyaltySettings& KeltoSettings) {
  ClearAll();
  FStore = Store;
  FSettings.AssignFrom(KeltoSettings);
  FPurchasableItems.Initialize(FSettings, &FFBPIPrograms, &FOffersPIPrograms);
  FLoader = std::make_unique<TStoreLoader>(Store);
  StartLoading(true);
}

void TKeltoLoyaltyStoreMngr::ClearAll() {
  FStore.clear();
  FSettings.Clear();
  DropCachedPrograms();
}

TKeltoLoyaltyStoreMngr* TKeltoLoyaltyStoreMngrList::AddStoreMngr(
    const std::string& Store, const TKeltoLoyaltySettings& KeltoSettings) {
  // This lookup is what prevents a second manager for the same code.
  if (TKeltoLoyaltyStoreMngr* known = GetByStore(Store)) return known;
  auto* manager = new TKeltoLoyaltyStoreMngr;
  manager->SetUp(Store, KeltoSettings);
  return Add(manager);
}

TKeltoLoyaltyStoreMngr* TKeltoLoyaltyStoreMngrList::GetByStore(const std::string& Store) const {
  return FindFirst([&](const TKeltoLoyaltyStoreMngr& m) { return m.Store() == Store; });
}

}  // namespace kl
