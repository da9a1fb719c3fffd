// What a store keeps on disk between runs so that the first receipt after a start does not wait
// for the service: its catalogue (items and programs) and its offer programs with their details.
// One file of each per store in the module's cache folder, each naming the service account and
// UPC formatting it was read with and the time it was read; a copy of another account or
// formatting, a damaged one, one dated ahead, or one the workstation's module did not write (its
// tag beside it does not match) is not used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/offers_types.h"
#include "foundation/settings.h"
#include "receipt/purchasable_items.h"

namespace kl {

// The account and formatting a copy belongs to; never the password.
struct TKeptIdentity {
  std::string Service;
  std::string Account;    // the user name, lower case: the service ignores its letter case
  std::string UPCFormat;  // the store's UPC length and padding
  bool operator==(const TKeptIdentity&) const = default;
};
TKeptIdentity KeptIdentityOf(const TKeltoLoyaltySettings& Settings);

// A catalogue built away from the receipts with program lists of its own, swapped in whole.
// The programs are declared first: the items refer to them and go first.
struct TCatalogueBundle {
  TKeltoFBPIPrograms FBPIPrograms;
  TKeltoOffersPIPrograms OffersPIPrograms;
  TKeltoPurchasableItems Items;
};

// The store's offer programs as the service listed them, and the details of each program read.
struct TStoreOffers {
  std::vector<TOffer> Offers;
  std::vector<std::pair<std::string, TMFGProgramDetailsLite>> Details;
  bool AllDetails = false;
  std::int64_t ReadAt = 0;
  // The replies' "returnData" as read, which the disk keeps.
  std::string ListText;
  std::vector<std::pair<std::string, std::string>> DetailTexts;
};

std::string KeptCataloguePath(const std::string& Store);
std::string KeptOffersPath(const std::string& Store);

// Tags the copy at Path as this workstation's (under the key that protects the stored
// passwords); a copy without a matching tag is never used. False when it cannot be tagged.
bool SignKeptFile(const std::string& Path);

bool SaveCatalogue(const std::string& Path, const TKeptIdentity& Identity,
                   const TKeltoPurchasableItems& Items);
// Fills `Into` (initialized, empty, with its own program lists); false leaves it empty.
bool RestoreCatalogue(const std::string& Path, const TKeptIdentity& Identity,
                      TKeltoPurchasableItems& Into);

bool SaveOffers(const std::string& Path, const TKeptIdentity& Identity, const TStoreOffers& Offers);
std::unique_ptr<TStoreOffers> RestoreOffers(const std::string& Path, const TKeptIdentity& Identity);
// The readers behind the two above, on a copy's text already found authentic; `Path` names it
// in the log.
bool RestoreCatalogueText(const std::string& Text, const std::string& Path,
                          const TKeptIdentity& Identity, TKeltoPurchasableItems& Into);
std::unique_ptr<TStoreOffers> RestoreOffersText(const std::string& Text, const std::string& Path,
                                                const TKeptIdentity& Identity);
// Reads the offers' texts into Offers and Details; false when the list cannot be read.
bool ReadStoreOffersTexts(TStoreOffers& Offers);

}  // namespace kl
