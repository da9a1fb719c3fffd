#include "receipt/purchasable_items.h"

#include <utility>
#include <vector>

#include "foundation/plugin_utils.h"

namespace kl {

TKeltoPurchasableItems::TKeltoPurchasableItems() { FItems.SetOwnsObjects(true); }

void TKeltoPurchasableItems::Initialize(const TKeltoLoyaltySettings& KeltoSettings,
                                        TKeltoFBPIPrograms* FBPIPrograms,
                                        TKeltoOffersPIPrograms* OffersPIPrograms) {
  Clear();
  FSettings.AssignFrom(KeltoSettings);
  FAPISettings = APISettingsFrom(FSettings);
  FAPIWrapper.Initialize(&FAPISettings);
  FFBPIPrograms = FBPIPrograms;
  FOffersPIPrograms = OffersPIPrograms;
}

void TKeltoPurchasableItems::Clear() {
  FItems.Clear();
  FIsLoaded = false;
  ResetLastStatus();
}

void TKeltoPurchasableItems::ResetLastStatus() {
  FLastPIStatus = mps_Unknown;
  FLastMainAPIStatus = mas_Unknown;
  FLastKeltoStatus = -1;
  FLastError.clear();
}

void TKeltoPurchasableItems::TakeEndpointOutcome(std::string& LastError) {
  const TKeltoLoyaltyAPIProducts& endpoint = *FAPIWrapper.KeltoProductAPI();
  FLastError = endpoint.LastError();
  LastError = FLastError;
  FLastMainAPIStatus = endpoint.LastMainAPIStatus();
  FLastKeltoStatus = endpoint.LastKeltoStatus();
}

bool TKeltoPurchasableItems::LoadAllFromKelto(std::string& LastError) {
  LastError.clear();
  Clear();
  std::vector<TKeltoLoyaltyProduct> products;
  FAPIWrapper.KeltoProductAPI()->GetAllEligibleItems(products);
  TakeEndpointOutcome(LastError);
  if (FLastMainAPIStatus != mas_Success) {
    FLastPIStatus = mps_APIError;
    return false;
  }
  FItems.Reserve(products.size());
  for (TKeltoLoyaltyProduct& product : products) {
    auto* item = new TKeltoPurchasableItem;
    item->KeltoMFGID = std::move(product.KeltoMfgID);
    item->KeltoMFGName = std::move(product.KeltoMfgName);
    item->KeltoItemID = std::move(product.KeltoItemID);
    item->FormattedItemCode = TKeltoPluginUtils::FormatUPC(
        product.ItemCode, FSettings.RProItemUPCLength, FSettings.RProItemUPCPrependZeros,
        FSettings.RProItemUPCCutLeadingZero);
    item->ItemCode = std::move(product.ItemCode);
    item->ItemDescription = std::move(product.ItemDescription);
    FItems.Add(item);
  }
  FIsLoaded = true;
  FLastPIStatus = mps_Success;
  return true;
}

bool TKeltoPurchasableItems::LoadUPCFromKelto(TKeltoPurchasableItem& Item, std::string& LastError) {
  LastError.clear();
  ResetLastStatus();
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
  if (products.size() != 1) {
    FLastPIStatus = mps_InternalError;
    FLastError =
        "TKeltoPurchasableItems.LoadUPCFromKelto received an unexpected number of items. " +
        std::to_string(products.size());
    LastError = FLastError;
    return false;
  }
  AddProgramsOf(Item, products.front());
  Item.ProgramsLoaded = true;
  FLastPIStatus = mps_Success;
  return true;
}

TKeltoPurchasableItem* TKeltoPurchasableItems::GetByFormattedUPC(
    const std::string& FormattedItemUPC) {
  ResetLastStatus();
  TKeltoPurchasableItem* item = FItems.Find(FormattedItemUPC);
  if (item == nullptr || item->ProgramsLoaded) return item;
  std::string error;
  return LoadUPCFromKelto(*item, error) ? item : nullptr;
}

TKeltoPurchasableItems::TLookup TKeltoPurchasableItems::Lookup(
    const std::string& FormattedItemUPC) {
  if (!FIsLoaded) return {nullptr, cla_ListUnread};
  TKeltoPurchasableItem* item = GetByFormattedUPC(FormattedItemUPC);
  if (item != nullptr) return {item, cla_Listed};
  // A programs load that failed without a word from the service has always counted as no item.
  return {nullptr, FLastError.empty() ? cla_NotListed : cla_ProgramsUnread};
}

void TKeltoPurchasableItems::AddProgramsOf(TKeltoPurchasableItem& Item,
                                           const TKeltoLoyaltyProduct& product) {
  for (const TKeltoLoyaltyItemProgram& entry : product.AvailablePrograms) {
    // Types are compared exactly: any other spelling is a program kind this module ignores.
    if (entry.MfgProgramType == "frequent_buyer") {
      Item.FreqBuyerPrograms.AddProgram(FBProgramFor(entry, product));
    } else if (entry.MfgProgramType == "offer") {
      TKeltoOffersPIProgram* program = OffersProgramFor(entry, product);
      Item.OffersPrograms.AddProgram(program);
      // Each item keeps its own rebate amount, also under a program shared with other items.
      Item.OffersRebateItems.Add(new TKeltoOffersRebateItem(program, entry.RebateAmount));
    }
  }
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

TKeltoRewardType RewardTypeOf(const std::string& text) {
  if (text == "rebate") return art_Rebate;
  if (text == "free_good") return art_FreeGood;
  return art_Unknown;
}

}  // namespace

TKeltoFBPIProgram* TKeltoPurchasableItems::FBProgramFor(const TKeltoLoyaltyItemProgram& entry,
                                                        const TKeltoLoyaltyProduct& product) {
  if (TKeltoFBPIProgram* known = FFBPIPrograms->GetByProgramID(entry.MfgProgramID)) return known;
  auto* program = new TKeltoFBPIProgram;
  FillNewProgram(*program, entry, product);
  program->NewCardCutoffDate = entry.NewCardCustoffDate;
  return FFBPIPrograms->AddProgram(program);
}

TKeltoOffersPIProgram* TKeltoPurchasableItems::OffersProgramFor(
    const TKeltoLoyaltyItemProgram& entry, const TKeltoLoyaltyProduct& product) {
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
