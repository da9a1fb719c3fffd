// The per-store runtime that outlives receipts: the store's current settings, its program
// catalogue, the program objects the catalogue shares, and the program details every receipt
// of the store reads. One manager per store code lives in the process-wide list.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/settings.h"
#include "receipt/kelto_list.h"
#include "receipt/kept_store_data.h"
#include "receipt/pi_programs.h"
#include "receipt/purchasable_items.h"
#include "receipt/receipt_program_caches.h"
#include "receipt/store_loader.h"

namespace kl {

class TKeltoLoyaltyStoreMngr {
 public:
  TKeltoLoyaltyStoreMngr() = default;
  TKeltoLoyaltyStoreMngr(const TKeltoLoyaltyStoreMngr&) = delete;
  TKeltoLoyaltyStoreMngr& operator=(const TKeltoLoyaltyStoreMngr&) = delete;

  const std::string& Store() const { return FStore; }

  // The catalogue. What the background read last is taken first; a catalogue that is missing or
  // old is read again in the background. Never waits for the service: a code a missing or old
  // list does not hold is looked up on its own (see TKeltoPurchasableItems::Lookup).
  TKeltoPurchasableItems& PurchasableItems();
  // Takes the offer programs the background read into ReceiptOffersPrograms; with Wait, first
  // waits for a running read that has none yet. False when nothing was taken.
  bool TakeStoreOffers(bool Wait);
  // The offer programs were read by a receipt itself.
  void NoteStoreOffersRead();
  bool HasStoreOffers() const { return FOffersReadAt != 0; }
  // Waits for the background to finish what it is reading and takes it (tests).
  void WaitForBackgroundLoad();
  // Reads the catalogue and offer programs again in the background now, as when they are old
  // (tests and benchmarks).
  void ReadAgainInBackground() { StartLoading(true); }
  // How many items the catalogue last replaced still holds; 0 once it is let go, at the next
  // receipt's start (tests).
  int RetiredItems() const { return FRetired ? FRetired->Items.Count() : 0; }

  void AssignTo(TKeltoLoyaltySettings& KeltoSettings) const { KeltoSettings.AssignFrom(FSettings); }
  // Takes the store's new settings. A changed service account (user name or password) drops
  // every cached program and the catalogue, which the next access reloads through the new
  // account; ObjectsCleared tells the caller so.
  void UpdateSettings(const TKeltoLoyaltySettings& KeltoSettings, bool& ObjectsCleared);

  bool AutoLinkCustomers() const { return FSettings.AutoLinkCustomers; }
  const std::string& RProCustCityFieldName() const { return FSettings.RProCustCityFieldName; }
  const std::string& RProCustStateFieldName() const { return FSettings.RProCustStateFieldName; }
  const std::string& RProCustPhoneFieldName() const { return FSettings.RProCustPhoneFieldName; }
  int32_t RProItemUPCLength() const { return FSettings.RProItemUPCLength; }
  bool RProItemUPCPrependZeros() const { return FSettings.RProItemUPCPrependZeros; }
  bool RProItemUPCCutLeadZero() const { return FSettings.RProItemUPCCutLeadingZero; }
  const std::string& RProRewardItemDiscountType() const {
    return FSettings.RProRewardItemDiscountType;
  }
  const std::string& RProDiscountReasonID() const { return FSettings.RProDiscountReasonID; }
  const std::string& RProPointsItemSID() const { return FSettings.PointsItemSID; }
  const std::string& RProPointsItemDesc() const { return FSettings.PointsItemDesc; }
  bool IsStoreEnabled() const { return FSettings.StoreEnabled; }
  bool IsFrequentBuyerEnabled() const { return FSettings.FrequentBuyerEnabled; }
  bool IsOffersEnabled() const { return FSettings.OffersEnabled; }
  bool IsPointsEnabled() const { return FSettings.PointsEnabled; }
  bool IsCouponEnabled() const { return FSettings.CouponEnabled; }
  // Enabled with at least one program; a store that is not usable has no loyalty integration.
  bool IsStoreUsable() const;

  TKeltoReceiptFreqBuyerPrograms& ReceiptFreqBuyerPrograms() { return FReceiptFreqBuyerPrograms; }
  TKeltoReceiptOffersPrograms& ReceiptOffersPrograms() { return FReceiptOffersPrograms; }
  TKeltoFBPIPrograms& FBPIPrograms() { return FFBPIPrograms; }
  TKeltoOffersPIPrograms& OffersPIPrograms() { return FOffersPIPrograms; }

 private:
  friend class TKeltoLoyaltyStoreMngrList;
  void SetUp(const std::string& Store, const TKeltoLoyaltySettings& KeltoSettings);
  void ClearAll();
  void DropCachedPrograms();
  void TakeLoadedCatalogue();
  void StartLoading(bool Forced);

  std::string FStore;
  // Declared in the reverse of the order they are freed in: catalogue items refer to the
  // program objects without owning them, so the catalogue goes before the program lists.
  TKeltoFBPIPrograms FFBPIPrograms;
  TKeltoOffersPIPrograms FOffersPIPrograms;
  TKeltoReceiptFreqBuyerPrograms FReceiptFreqBuyerPrograms;
  TKeltoReceiptOffersPrograms FReceiptOffersPrograms;
  TKeltoPurchasableItems FPurchasableItems;
  // The catalogue replaced last, while an item looked up in it may still be in use: the
  // exchange happens inside a lookup, and the caller of an earlier lookup may still be posting
  // that item's line. Let go at the next receipt's start (receipts refer to items only while
  // one of their calls runs) or at the next exchange; an empty one at once.
  std::unique_ptr<TCatalogueBundle> FRetired;
  std::int64_t FOffersReadAt = 0;
  TKeltoLoyaltySettings FSettings;
  // Last: it goes first, so that its thread has ended before anything it fills.
  std::unique_ptr<TStoreLoader> FLoader;
};

// The process-wide list: one manager per store code, in the order the stores were first met.
class TKeltoLoyaltyStoreMngrList : public TKeltoList<TKeltoLoyaltyStoreMngr> {
 public:
  // The store's manager; a store met for the first time gets a new one set up with the
  // settings (an existing manager's settings are not touched).
  TKeltoLoyaltyStoreMngr* AddStoreMngr(const std::string& Store,
                                       const TKeltoLoyaltySettings& KeltoSettings);
  // Store codes compare exactly: "001" and "1" are different stores.
  TKeltoLoyaltyStoreMngr* GetByStore(const std::string& Store) const;
};

// Exists from module load to unload.
extern TKeltoLoyaltyStoreMngrList* KeltoStoreMngrList;
void CreateKeltoStoreMngrList();
void FreeKeltoStoreMngrList();

}  // namespace kl
