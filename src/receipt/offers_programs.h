// The offer programs a receipt knows: one per offer, or one per sub-program of an offer that has
// them. The store keeps one list for all its receipts; each receipt's model keeps its own.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "api/customer_types.h"
#include "api/offers_types.h"
#include "foundation/date_time.h"
#include "receipt/kelto_list.h"
#include "receipt/offers_types.h"

namespace kl {

class TKeltoReceiptOffersCard;
class TKeltoOffersProgramTransaction;

// The cards of one program. A view: the receipt model owns the cards.
class TKeltoReceiptOffersProgramCards {
 public:
  int Count() const { return static_cast<int>(FCards.size()); }
  TKeltoReceiptOffersCard* GetByIndex(int index) const {
    return index >= 0 && index < Count() ? FCards[static_cast<size_t>(index)] : nullptr;
  }
  void Add(TKeltoReceiptOffersCard* card) { FCards.push_back(card); }
  bool Remove(TKeltoReceiptOffersCard* card) {
    auto it = std::find(FCards.begin(), FCards.end(), card);
    if (it == FCards.end()) return false;
    FCards.erase(it);
    return true;
  }
  void Clear() { FCards.clear(); }
  auto begin() const { return FCards.begin(); }
  auto end() const { return FCards.end(); }

 private:
  std::vector<TKeltoReceiptOffersCard*> FCards;
};

class TKeltoReceiptOffersProgram {
 public:
  // A list-offers record: the offer itself.
  void AssignFrom(const TOffer& offer);
  // A list-offers record and one of its sub-programs.
  void AssignFrom(const TOffer& offer, int SubProgramIndex);
  // Program details: the calculation type only.
  void AssignFrom(const TMFGProgramDetailsLite& details);
  // Every field, the calculation type included; the cards stay.
  void AssignFrom(const TKeltoReceiptOffersProgram& other);
  // A posted program group of the ledger: identifier and title.
  void AssignFrom(const TKeltoOffersProgramTransaction& group);
  // An earlier reward of the customer whose program this receipt does not know otherwise.
  void AssignFrom(const TCustomerStatusOfferReward& reward);

  // Lists the card among the program's cards and logs it.
  void AddCard(TKeltoReceiptOffersCard* card);

  // ProgramTitle, or for a sub-program its offer's title, " - " and ProgramTitle.
  std::string DisplayTitle() const {
    return MasterProgramTitle.empty() ? ProgramTitle : MasterProgramTitle + " - " + ProgramTitle;
  }

  std::string ProgramID;
  std::string ProgramTitle;
  std::string MasterProgramID;
  std::string MasterProgramTitle;
  std::string ProgramLongDesc;
  std::string ProgramImage;
  TDateTime ProgramStartDate = 0;
  TDateTime ProgramEndDate = 0;
  std::string MfgID;
  std::string MfgName;
  TOffersProgramCalculationType ProgramCalculationType = opct_Unknown;
  TKeltoReceiptOffersProgramCards Cards;
};

class TKeltoReceiptOffersPrograms : public TKeltoList<TKeltoReceiptOffersProgram> {
 public:
  explicit TKeltoReceiptOffersPrograms(bool owns_objects = true) { OwnsObjects = owns_objects; }

  // Empties the list, then one program per sub-program of each offer (in their order), or one
  // for the offer itself when it has none.
  void AssignFrom(const std::vector<TOffer>& offers);
  TKeltoReceiptOffersProgram* GetByProgramID(const std::string& id) const;
  // By display title ("Master - Sub"), letter case ignored.
  TKeltoReceiptOffersProgram* GetByProgramTitle(const std::string& title) const;

  // The last read of the list and every program's details from the service failed: the next
  // receipt of the store reads them again.
  bool LoadFailed = false;
};

}  // namespace kl
