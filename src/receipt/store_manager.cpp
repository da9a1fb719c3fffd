/*
 * Keeps the loyalty state of each store in a manager found by store code through one process-wide
 * list. AddStoreMngr finds or sets up a manager, whose catalogue is loaded on first access and
 * shares the program lists the manager holds. UpdateSettings compares old and new settings to
 * decide whether to drop everything, re-key the catalogue or just store the values. Catalogue
 * items point at program objects, so clearing follows a fixed order.
 */
#include "receipt/store_manager.h"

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
  if (!FPurchasableItems.IsLoaded()) {
    std::string ignored;
    // The error text is dropped and the catalogue is returned either way, so after a failed load
    // the caller holds one that is not loaded.
    FPurchasableItems.LoadAllFromKelto(ignored);
  }
  return FPurchasableItems;
}

bool TKeltoLoyaltyStoreMngr::IsStoreUsable() const {
  return IsStoreEnabled() &&
         (IsFrequentBuyerEnabled() || IsOffersEnabled() || IsPointsEnabled() || IsCouponEnabled());
}

void TKeltoLoyaltyStoreMngr::UpdateSettings(const TKeltoLoyaltySettings& KeltoSettings,
                                            bool& ObjectsCleared) {
  // Both comparisons with the old settings must come before AssignFrom, after which the two sides
  // would no longer differ.
  ObjectsCleared = !FSettings.IsSameConnection(KeltoSettings);
  if (ObjectsCleared) DropCachedPrograms();
  // The catalogue is keyed by formatted UPC: new formatting settings must re-key it, or every
  // receipt line would miss it. Its program objects stay valid.
  const bool upc_format_changed = !SameUPCFormatting(FSettings, KeltoSettings);
  FSettings.AssignFrom(KeltoSettings);
  // Initialize runs after the assignment so that it sees the new settings. If just the
  // zero-prepending flag changes, the programs stay and the catalogue is re-keyed; if just the
  // points item description changes, neither is touched.
  if (ObjectsCleared || upc_format_changed) {
    FPurchasableItems.Initialize(FSettings, &FFBPIPrograms, &FOffersPIPrograms);
  }
}

void TKeltoLoyaltyStoreMngr::DropCachedPrograms() {
  // Items go first: they point at the program objects freed below.
  FPurchasableItems.Clear();
  FReceiptFreqBuyerPrograms.Clear();
  FReceiptOffersPrograms.Clear();
  FFBPIPrograms.Clear();
  FOffersPIPrograms.Clear();
}

void TKeltoLoyaltyStoreMngr::SetUp(const std::string& Store,
                                   const TKeltoLoyaltySettings& KeltoSettings) {
  ClearAll();
  FStore = Store;
  FSettings.AssignFrom(KeltoSettings);
  FPurchasableItems.Initialize(FSettings, &FFBPIPrograms, &FOffersPIPrograms);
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
