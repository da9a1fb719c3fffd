// A store's catalogue of the items that take part in loyalty programs, keyed by formatted UPC.
// The account's whole list of eligible items comes at once, with each item's programs; an item
// listed without them has its programs read the first time it is looked up. A list that is not
// there yet, or has grown old, does not make the cashier wait: a code it does not list is asked
// about on its own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "api/status_codes.h"
#include "foundation/settings.h"
#include "receipt/hashed_list.h"
#include "receipt/pi_programs.h"

namespace kl {

// The programs of one kind an item counts toward, referred to, not owned. The items of a store
// share a few such lists (most take part in the same programs): a catalogue keeps each list once
// and its items refer to it, so a list is never changed in place; adding to one copies it.
template <class TProgram>
class TKeltoItemPrograms {
 public:
  using TList = std::vector<TProgram*>;

  int Count() const { return FList ? static_cast<int>(FList->size()) : 0; }
  // Nil when the index is out of range.
  TProgram* GetByIndex(int index) const {
    return index >= 0 && index < Count() ? (*FList)[static_cast<size_t>(index)] : nullptr;
  }
  // The first with that identifier, letter case ignored; nil when none.
  TProgram* GetByProgramID(const std::string& id) const {
    for (TProgram* program : *this) {
      if (CaseInsensitiveEqual()(program->ProgramID, id)) return program;
    }
    return nullptr;
  }
  TProgram* AddProgram(TProgram* program) {
    auto list = FList ? std::make_shared<TList>(*FList) : std::make_shared<TList>();
    list->push_back(program);
    FList = std::move(list);
    return program;
  }
  void Clear() { FList.reset(); }

  TProgram* const* begin() const { return FList ? FList->data() : nullptr; }
  TProgram* const* end() const { return FList ? FList->data() + FList->size() : nullptr; }

  const std::shared_ptr<const TList>& List() const { return FList; }
  void ReferTo(std::shared_ptr<const TList> list) { FList = std::move(list); }

 private:
  std::shared_ptr<const TList> FList;
};

class TKeltoPurchasableItem {
 public:
  std::string KeltoMFGID;
  std::string KeltoMFGName;
  std::string KeltoItemID;
  std::string ItemCode;           // exactly as the service returned it
  std::string FormattedItemCode;  // the store's UPC formatting of ItemCode: the lookup key
  std::string ItemDescription;
  TKeltoItemPrograms<TKeltoFBPIProgram> FreqBuyerPrograms;
  TKeltoItemPrograms<TKeltoOffersPIProgram> OffersPrograms;
  TKeltoOffersRebateItems OffersRebateItems;
  bool ProgramsLoaded = false;
};

// One copy of each program list the items of a catalogue refer to.
template <class TProgram>
class TKeltoItemProgramLists {
 public:
  using TList = typename TKeltoItemPrograms<TProgram>::TList;

  // The kept copy of the list, kept from now on when new; null for an empty list.
  std::shared_ptr<const TList> Shared(TList List) {
    if (List.empty()) return nullptr;
    auto found = FLists.find(List);
    if (found != FLists.end()) return found->second;
    auto kept = std::make_shared<const TList>(List);
    FLists.emplace(std::move(List), kept);
    return kept;
  }
  // Makes the item's list refer to the kept copy of its contents.
  void Share(TKeltoItemPrograms<TProgram>& Programs) {
    if (Programs.List()) Programs.ReferTo(Shared(*Programs.List()));
  }
  void Clear() { FLists.clear(); }
  void Swap(TKeltoItemProgramLists& Other) { FLists.swap(Other.FLists); }

 private:
  std::map<TList, std::shared_ptr<const TList>> FLists;
};

enum TMainPIStatus { mps_Unknown, mps_Success, mps_APIError, mps_InternalError };

// What a lookup found: the item with its programs, no such item, or nothing known because the
// store's list, or the item's programs, could not be read (LastError says why for the programs).
enum TCatalogueAnswer { cla_Listed, cla_NotListed, cla_ListUnread, cla_ProgramsUnread };

struct FormattedItemCodeKey {
  const std::string& operator()(const TKeltoPurchasableItem& i) const {
    return i.FormattedItemCode;
  }
};

class TKeltoPurchasableItems {
 public:
  TKeltoPurchasableItems();
  TKeltoPurchasableItems(const TKeltoPurchasableItems&) = delete;
  TKeltoPurchasableItems& operator=(const TKeltoPurchasableItems&) = delete;

  // Empties the catalogue, takes a copy of the settings, connects the own service connection
  // with them and remembers the store's program lists (which must outlive this catalogue).
  void Initialize(const TKeltoLoyaltySettings& KeltoSettings, TKeltoFBPIPrograms* FBPIPrograms,
                  TKeltoOffersPIPrograms* OffersPIPrograms);
  // The same with the connection settings given: away from the host's thread the module's own
  // settings are not read.
  void Initialize(const TKeltoLoyaltySettings& KeltoSettings, const TKeltoAPISettings& APISettings,
                  TKeltoFBPIPrograms* FBPIPrograms, TKeltoOffersPIPrograms* OffersPIPrograms);

  // Replaces the item list by the service's, each item made as its record is read; a failure
  // leaves it empty and not loaded.
  bool LoadAllFromKelto(std::string& LastError);
  // Replaces the item list by these products, read from the service at ReadAt (Unix seconds).
  void LoadFromProducts(std::vector<TKeltoLoyaltyProduct>& Products, std::int64_t ReadAt);
  // Exchanges the item lists (and what was learnt about them) of two catalogues of one store,
  // whose program lists are exchanged by the caller.
  void SwapContents(TKeltoPurchasableItems& Other);
  // Lists an item read back from the disk (its program lists then refer to the catalogue's
  // copies); MarkLoaded ends such a load.
  void AddItem(TKeltoPurchasableItem* Item);
  void MarkLoaded(std::int64_t ReadAt);
  // Fills the item's programs unless they are loaded already.
  bool LoadUPCFromKelto(TKeltoPurchasableItem& Item, std::string& LastError);
  // The listed item with its programs loaded; nil when the code is not listed or its programs
  // could not be loaded this time.
  TKeltoPurchasableItem* GetByFormattedUPC(const std::string& FormattedItemUPC);
  // The same lookup, and why it found no item; a list not loaded is not looked into.
  struct TLookup {
    TKeltoPurchasableItem* Item;
    TCatalogueAnswer Answer;
  };
  TLookup Lookup(const std::string& FormattedItemUPC);

  TKeltoPurchasableItem* GetByIndex(int index) const { return FItems.GetByIndex(index); }
  int Count() const { return FItems.Count(); }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }
  // Empties the item list; the store's program lists are left alone.
  void Clear();

  bool IsLoaded() const { return FIsLoaded; }
  // When the list was read from the service (Unix seconds); 0 when it is not loaded.
  std::int64_t ReadAt() const { return FReadAt; }
  // Older than the module's refresh period: it may miss items the service added since.
  bool IsStale() const;
  TKeltoFBPIPrograms* FBPIPrograms() const { return FFBPIPrograms; }
  TKeltoOffersPIPrograms* OffersPIPrograms() const { return FOffersPIPrograms; }
  TMainPIStatus LastPIStatus() const { return FLastPIStatus; }
  TMainAPIStatus LastMainAPIStatus() const { return FLastMainAPIStatus; }
  int LastKeltoStatus() const { return FLastKeltoStatus; }
  const std::string& LastError() const { return FLastError; }

 private:
  class TListReader;
  void ResetLastStatus();
  void DropItems();
  // Drops the items and the programs made since the store's lists held these many.
  void DropListRead(int FBKnown, int OffersKnown);
  void TakeEndpointOutcome(std::string& LastError);
  TKeltoPurchasableItem* NewItem(TKeltoLoyaltyProduct& Product);
  TLookup LookUpAlone(const std::string& FormattedItemUPC);
  void AddProgramsOf(TKeltoPurchasableItem& Item, const TKeltoLoyaltyProduct& product);
  TKeltoFBPIProgram* FBProgramFor(const TKeltoLoyaltyItemProgram& entry,
                                  const TKeltoLoyaltyProduct& product);
  TKeltoOffersPIProgram* OffersProgramFor(const TKeltoLoyaltyItemProgram& entry,
                                          const TKeltoLoyaltyProduct& product);

  TKeltoLoyaltySettings FSettings;
  TKeltoAPISettings FAPISettings;
  TKeltoLoyaltyAPIWrapper FAPIWrapper;
  TKeltoFBPIPrograms* FFBPIPrograms = nullptr;
  TKeltoOffersPIPrograms* FOffersPIPrograms = nullptr;
  TKeltoHashedList<TKeltoPurchasableItem, FormattedItemCodeKey> FItems;
  TKeltoItemProgramLists<TKeltoFBPIProgram> FFBLists;
  TKeltoItemProgramLists<TKeltoOffersPIProgram> FOffersLists;
  bool FIsLoaded = false;
  std::int64_t FReadAt = 0;
  // Codes the service said it does not know, asked since the list was read (case folded).
  std::unordered_set<std::string> FNotListed;
  TMainPIStatus FLastPIStatus = mps_Unknown;
  TMainAPIStatus FLastMainAPIStatus = mas_Unknown;
  int FLastKeltoStatus = -1;
  std::string FLastError;
};

}  // namespace kl
