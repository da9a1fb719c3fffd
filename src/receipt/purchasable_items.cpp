#include "receipt/purchasable_items.h"

#include <utility>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"

namespace kl {
namespace {

// The service's status for an item code it does not know.
constexpr int kNoSuchItem = 550;

void CatalogueLog(const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add("Catalogue: " + line, logNORMAL);
}

}  // namespace

// The items are created with new in LoadAllFromKelto, and the list is the one that deletes them.
TKeltoPurchasableItems::TKeltoPurchasableItems() { FItems.SetOwnsObjects(true); }

void TKeltoPurchasableItems::Initialize(const TKeltoLoyaltySettings& KeltoSettings,
                                        TKeltoFBPIPrograms* FBPIPrograms,
                                        TKeltoOffersPIPrograms* OffersPIPrograms) {
  Initialize(KeltoSettings, APISettingsFrom(KeltoSettings), FBPIPrograms, OffersPIPrograms);
}

void TKeltoPurchasableItems::Initialize(const TKeltoLoyaltySettings& KeltoSettings,
                                        const TKeltoAPISettings& APISettings,
                                        TKeltoFBPIPrograms* FBPIPrograms,
                                        TKeltoOffersPIPrograms* OffersPIPrograms) {
  Clear();
  FSettings.AssignFrom(KeltoSettings);
  FAPISettings = APISettings;
  FAPIWrapper.Initialize(&FAPISettings);
  FFBPIPrograms = FBPIPrograms;
  FOffersPIPrograms = OffersPIPrograms;
}

void TKeltoPurchasableItems::Clear() {
  DropItems();
  ResetLastStatus();
}

void TKeltoPurchasableItems::DropItems() {
  FItems.Clear();
  FFBLists.Clear();
  FOffersLists.Clear();
  FIsLoaded = false;
  FReadAt = 0;
  FNotListed.clear();
}

void TKeltoPurchasableItems::AddItem(TKeltoPurchasableItem* Item) {
  FFBLists.Share(Item->FreqBuyerPrograms);
  FOffersLists.Share(Item->OffersPrograms);
  FItems.Add(Item);
}

void TKeltoPurchasableItems::SwapContents(TKeltoPurchasableItems& Other) {
  FItems.Swap(Other.FItems);
  FFBLists.Swap(Other.FFBLists);
  FOffersLists.Swap(Other.FOffersLists);
  std::swap(FIsLoaded, Other.FIsLoaded);
  std::swap(FReadAt, Other.FReadAt);
  FNotListed.swap(Other.FNotListed);
}

void TKeltoPurchasableItems::MarkLoaded(std::int64_t ReadAt) {
  FIsLoaded = true;
  FReadAt = ReadAt;
  FLastPIStatus = mps_Success;
}

bool TKeltoPurchasableItems::IsStale() const {
  const std::int64_t period = std::int64_t{60} * ModuleSettings().CatalogueRefreshMinutes;
  return !FIsLoaded || UnixNow() - FReadAt >= period;
}

void TKeltoPurchasableItems::ResetLastStatus() {
  FLastPIStatus = mps_Unknown;
  FLastMainAPIStatus = mas_Unknown;
  FLastKeltoStatus = -1;
  FLastError.clear();
}

// Sets everything but FLastPIStatus, which each caller decides for itself once it has looked at
// the result.
void TKeltoPurchasableItems::TakeEndpointOutcome(std::string& LastError) {
  const TKeltoLoyaltyAPIProducts& endpoint = *FAPIWrapper.KeltoProductAPI();
  FLastError = endpoint.LastError();
  LastError = FLastError;
  FLastMainAPIStatus = endpoint.LastMainAPIStatus();
  FLastKeltoStatus = endpoint.LastKeltoStatus();
}

namespace {

// Frees the programs listed from position Keep on: those a failed load made.
template <class TProgram>
void DropProgramsFrom(TKeltoPIPrograms<TProgram>& Programs, int Keep) {
  if (Programs.Count() <= Keep) return;
  std::vector<TProgram*> all(Programs.begin(), Programs.end());
  const bool owns = Programs.OwnsObjects();
  Programs.SetOwnsObjects(false);
  Programs.Clear();
  Programs.SetOwnsObjects(owns);
  for (size_t i = 0; i < all.size(); ++i) {
    if (static_cast<int>(i) < Keep) {
      Programs.AddProgram(all[i]);
    } else if (owns) {
      delete all[i];
    }
  }
}

}  // namespace

// Makes the catalogue's items as the list's records are read. A reply read again (after a
// refused token) starts over: what the refused one listed is none of the catalogue.
class TKeltoPurchasableItems::TListReader : public TKeltoProductSink {
 public:
  explicit TListReader(TKeltoPurchasableItems& Into)
      : FInto(Into),
        FFBKnown(Into.FFBPIPrograms->Count()),
        FOffersKnown(Into.FOffersPIPrograms->Count()) {}

  void StartOver() override { Drop(); }
  void Take(TKeltoLoyaltyProduct& Product) override { FInto.FItems.Add(FInto.NewItem(Product)); }
  void Drop() { FInto.DropListRead(FFBKnown, FOffersKnown); }

 private:
  TKeltoPurchasableItems& FInto;
  const int FFBKnown;
  const int FOffersKnown;
};

void TKeltoPurchasableItems::DropListRead(int FBKnown, int OffersKnown) {
  // Items first: they point at the programs.
  DropItems();
  DropProgramsFrom(*FFBPIPrograms, FBKnown);
  DropProgramsFrom(*FOffersPIPrograms, OffersKnown);
}

// Each item is made as its record is read: the records of a store's list are never all held
// beside the reply and the items. The list's program arrays are taken too (see NewItem).
bool TKeltoPurchasableItems::LoadAllFromKelto(std::string& LastError) {
  LastError.clear();
  Clear();
  const std::int64_t read_at = UnixNow();
  TListReader reader(*this);
  FAPIWrapper.KeltoProductAPI()->GetAllEligibleItems(reader);
  TakeEndpointOutcome(LastError);
  if (FLastMainAPIStatus != mas_Success) {
    // What a refused or broken reply listed is none of the catalogue, nor of the store's
    // programs.
    reader.Drop();
    FLastPIStatus = mps_APIError;
    return false;
  }
  FNotListed.clear();
  MarkLoaded(read_at);
  return true;
}

void TKeltoPurchasableItems::LoadFromProducts(std::vector<TKeltoLoyaltyProduct>& Products,
                                              std::int64_t ReadAt) {
  DropItems();
  FItems.Reserve(Products.size());
  for (TKeltoLoyaltyProduct& product : Products) FItems.Add(NewItem(product));
  MarkLoaded(ReadAt);
}

// The list's program arrays are the ones the one-item request answers with: taking them now
// spares every item's first scan a request. An item listed without programs is asked about
// when it is first looked up, as before.
TKeltoPurchasableItem* TKeltoPurchasableItems::NewItem(TKeltoLoyaltyProduct& Product) {
  auto* item = new TKeltoPurchasableItem;
  // A program met first here takes the product's manufacturer, which stays with the product.
  item->KeltoMFGID = Product.KeltoMfgID;
  item->KeltoMFGName = Product.KeltoMfgName;
  item->KeltoItemID = std::move(Product.KeltoItemID);
  item->FormattedItemCode = TKeltoPluginUtils::FormatUPC(
      Product.ItemCode, FSettings.RProItemUPCLength, FSettings.RProItemUPCPrependZeros,
      FSettings.RProItemUPCCutLeadingZero);
  item->ItemCode = std::move(Product.ItemCode);
  item->ItemDescription = std::move(Product.ItemDescription);
  if (!Product.AvailablePrograms.empty()) {
    AddProgramsOf(*item, Product);
    item->ProgramsLoaded = true;
  }
  return item;
}

bool TKeltoPurchasableItems::LoadUPCFromKelto(TKeltoPurchasableItem& Item, std::string& LastError) {
  LastError.clear();
  ResetLastStatus();
  // No request is needed, but the status is reported as success just as after a real load;
  // FLastKeltoStatus stays at -1.
  if (Item.ProgramsLoaded) {
    FLastPIStatus = mps_Success;
    FLastMainAPIStatus = mas_Success;
    return true;
  }
  std::vector<TKeltoLoyaltyProduct> products;
  FAPIWrapper.KeltoProductAPI()->GetEligibleItems(Item.ItemCode, products);
  TakeEndpointOutcome(LastError);
  if (FLastMainAPIStatus != mas_Success) {
    FLastPIStatus = mps_APIError;
    return false;
  }
  // One code has to give exactly one product; with 0 or 2 it would be unclear whose programs to
  // attach. FLastMainAPIStatus still says success in this case, so only FLastPIStatus and the
  // error text show the failure.
  if (products.size() != 1) {
    FLastPIStatus = mps_InternalError;
    FLastError =
        "TKeltoPurchasableItems.LoadUPCFromKelto received an unexpected number of items. " +
        std::to_string(products.size());
    LastError = FLastError;
    return false;
  }
  AddProgramsOf(Item, products.front());
  // AddProgramsOf appends, so this flag is what stops a later call from adding the same programs
  // twice. It is not set on the failure paths, so the next lookup asks the service again.
  Item.ProgramsLoaded = true;
  FLastPIStatus = mps_Success;
  return true;
}

// Null means either that no item was found or that its programs could not be loaded. FLastPIStatus
// tells them apart: it stays mps_Unknown for a missing item and holds an error after a failed
// load. It is also mps_Unknown when the item was already complete.
TKeltoPurchasableItem* TKeltoPurchasableItems::GetByFormattedUPC(
    const std::string& FormattedItemUPC) {
  ResetLastStatus();
  TKeltoPurchasableItem* item = FItems.Find(FormattedItemUPC);
  if (item == nullptr || item->ProgramsLoaded) return item;
  // The text is dropped here, but LoadUPCFromKelto leaves the same text in FLastError.
  std::string error;
  return LoadUPCFromKelto(*item, error) ? item : nullptr;
}

TKeltoPurchasableItems::TLookup TKeltoPurchasableItems::Lookup(
    const std::string& FormattedItemUPC) {
  ResetLastStatus();
  TKeltoPurchasableItem* item = FItems.Find(FormattedItemUPC);
  if (item == nullptr) {
    if (FNotListed.count(FoldedCase(FormattedItemUPC)) > 0) return {nullptr, cla_NotListed};
    // A list that is there and new enough is the answer; otherwise the service is asked.
    return IsStale() ? LookUpAlone(FormattedItemUPC) : TLookup{nullptr, cla_NotListed};
  }
  std::string error;
  if (item->ProgramsLoaded || LoadUPCFromKelto(*item, error)) return {item, cla_Listed};
  // Decided by the load's outcome, never by whether the failure came with words.
  return {nullptr, cla_ProgramsUnread};
}

// One code asked about while the list is missing or old. The service's "no such item" is
// remembered until the next list; any other failure leaves a missing list unread and an old
// list's answer standing.
TKeltoPurchasableItems::TLookup TKeltoPurchasableItems::LookUpAlone(
    const std::string& FormattedItemUPC) {
  std::vector<TKeltoLoyaltyProduct> products;
  FAPIWrapper.KeltoProductAPI()->GetEligibleItems(FormattedItemUPC, products);
  std::string error;
  TakeEndpointOutcome(error);
  if (FLastMainAPIStatus == mas_Success && products.size() == 1) {
    TKeltoPurchasableItem* item = FItems.Add(NewItem(products.front()));
    item->ProgramsLoaded = true;
    if (CaseInsensitiveEqual()(item->FormattedItemCode, FormattedItemUPC)) {
      FLastPIStatus = mps_Success;
      return {item, cla_Listed};
    }
  }
  const bool unknown = FLastMainAPIStatus == mas_Success || FLastKeltoStatus == kNoSuchItem;
  if (unknown) {
    FNotListed.insert(FoldedCase(FormattedItemUPC));
    ResetLastStatus();
    return {nullptr, cla_NotListed};
  }
  FLastPIStatus = mps_APIError;
  CatalogueLog("UPC [" + FormattedItemUPC + "] could not be looked up: " + FLastError);
  if (!FIsLoaded) return {nullptr, cla_ListUnread};
  ResetLastStatus();
  return {nullptr, cla_NotListed};
}

void TKeltoPurchasableItems::AddProgramsOf(TKeltoPurchasableItem& Item,
                                           const TKeltoLoyaltyProduct& product) {
  std::vector<TKeltoFBPIProgram*> fb(Item.FreqBuyerPrograms.begin(), Item.FreqBuyerPrograms.end());
  std::vector<TKeltoOffersPIProgram*> offers(Item.OffersPrograms.begin(),
                                             Item.OffersPrograms.end());
  for (const TKeltoLoyaltyItemProgram& entry : product.AvailablePrograms) {
    // Types are compared exactly: any other spelling is a program kind this module ignores.
    if (entry.MfgProgramType == "frequent_buyer") {
      fb.push_back(FBProgramFor(entry, product));
    } else if (entry.MfgProgramType == "offer") {
      TKeltoOffersPIProgram* program = OffersProgramFor(entry, product);
      offers.push_back(program);
      // Each item keeps its own rebate amount, also under a program shared with other items.
      Item.OffersRebateItems.Add(new TKeltoOffersRebateItem(program, entry.RebateAmount));
    }
  }
  Item.FreqBuyerPrograms.ReferTo(FFBLists.Shared(std::move(fb)));
  Item.OffersPrograms.ReferTo(FOffersLists.Shared(std::move(offers)));
}

namespace {

// Details of a program met for the first time; a program already known keeps its own.
void FillNewProgram(TKeltoPIProgram& program, const TKeltoLoyaltyItemProgram& entry,
                    const TKeltoLoyaltyProduct& product) {
  program.ProgramID = entry.MfgProgramID;
  program.ProgramTitle = entry.MfgProgramCard;
  program.ProgramDesc = entry.ProgramDesc;
  program.MfgID = product.KeltoMfgID;
  program.MfgName = product.KeltoMfgName;
  program.MfgProgramTitle = entry.MfgProgramTitle;
  program.IsCustomProgram = entry.IsCustomProgram;
}

// Letter case counts here, so \"Rebate\" gives art_Unknown.
TKeltoRewardType RewardTypeOf(const std::string& text) {
  if (text == "rebate") return art_Rebate;
  if (text == "free_good") return art_FreeGood;
  return art_Unknown;
}

}  // namespace

TKeltoFBPIProgram* TKeltoPurchasableItems::FBProgramFor(const TKeltoLoyaltyItemProgram& entry,
                                                        const TKeltoLoyaltyProduct& product) {
  // If two items name the same program id, the second gets the object made for the first, with the
  // title and manufacturer filled in at that time.
  if (TKeltoFBPIProgram* known = FFBPIPrograms->GetByProgramID(entry.MfgProgramID)) return known;
  auto* program = new TKeltoFBPIProgram;
  FillNewProgram(*program, entry, product);
  program->NewCardCutoffDate = entry.NewCardCustoffDate;
  // The pointer AddProgram returns is the one passed on, so the item refers to what the shared
  // collection holds.
  return FFBPIPrograms->AddProgram(program);
}

TKeltoOffersPIProgram* TKeltoPurchasableItems::OffersProgramFor(
    const TKeltoLoyaltyItemProgram& entry, const TKeltoLoyaltyProduct& product) {
  // A known offer also keeps its reward type and its start and end dates; the values in this entry
  // are not compared with them.
  if (TKeltoOffersPIProgram* known = FOffersPIPrograms->GetByProgramID(entry.MfgProgramID)) {
    return known;
  }
  auto* program = new TKeltoOffersPIProgram;
  FillNewProgram(*program, entry, product);
  program->RewardType = RewardTypeOf(entry.RewardType);
  program->StartDate = entry.StartDate;
  program->EndDate = entry.EndDate;
  return FOffersPIPrograms->AddProgram(program);
}

}  // namespace kl
