// The programs catalogue items count toward. One object per program identifier per store, held
// by the store manager and referred to by every item that takes part in the program.
#pragma once

#include <string>

#include "foundation/date_time.h"
#include "receipt/hashed_list.h"
#include "receipt/kelto_list.h"

namespace kl {

class TKeltoPIProgram {
 public:
  virtual ~TKeltoPIProgram() = default;

  std::string ProgramID;
  std::string ProgramTitle;  // the service's program-card text
  std::string MfgName;
  std::string ProgramDesc;
  std::string MfgID;
  std::string MfgProgramTitle;
  bool IsCustomProgram = false;
};

class TKeltoFBPIProgram : public TKeltoPIProgram {
 public:
  std::string NewCardCutoffDate;  // as received
};

enum TKeltoRewardType { art_Unknown, art_FreeGood, art_Rebate };

class TKeltoOffersPIProgram : public TKeltoPIProgram {
 public:
  TKeltoRewardType RewardType = art_Unknown;
  TDateTime StartDate = 0;
  TDateTime EndDate = 0;
};

struct ProgramIDKey {
  const std::string& operator()(const TKeltoPIProgram& p) const { return p.ProgramID; }
};

// Keyed by ProgramID ignoring letter case. The store's lists own their programs; an item's
// lists only refer to them.
template <class TProgram>
class TKeltoPIPrograms {
 public:
  explicit TKeltoPIPrograms(bool owns_objects = true) { FList.SetOwnsObjects(owns_objects); }

  // No duplicate check: callers look the identifier up first.
  TProgram* AddProgram(TProgram* program) { return FList.Add(program); }
  TProgram* GetByProgramID(const std::string& id) const { return FList.Find(id); }
  TProgram* GetByIndex(int index) const { return FList.GetByIndex(index); }
  int Count() const { return FList.Count(); }
  void Clear() { FList.Clear(); }
  void Swap(TKeltoPIPrograms& other) { FList.Swap(other.FList); }
  bool OwnsObjects() const { return FList.OwnsObjects(); }
  void SetOwnsObjects(bool value) { FList.SetOwnsObjects(value); }

  auto begin() const { return FList.begin(); }
  auto end() const { return FList.end(); }

 private:
  TKeltoHashedList<TProgram, ProgramIDKey> FList;
};

using TKeltoFBPIPrograms = TKeltoPIPrograms<TKeltoFBPIProgram>;
using TKeltoOffersPIPrograms = TKeltoPIPrograms<TKeltoOffersPIProgram>;

// The rebate one item earns under one offers program.
class TKeltoOffersRebateItem {
 public:
  TKeltoOffersRebateItem(TKeltoOffersPIProgram* program, double rebate_amount)
      : OffersPIProgram(program), RebateAmount(rebate_amount) {}

  TKeltoOffersPIProgram* OffersPIProgram;  // shared with the store, not owned
  double RebateAmount;
};

class TKeltoOffersRebateItems : public TKeltoList<TKeltoOffersRebateItem> {
 public:
  // The first entry whose program has that identifier (letter case ignored); nil when none.
  TKeltoOffersRebateItem* GetByProgramID(const std::string& id) const {
    return FindFirst([&](const TKeltoOffersRebateItem& r) {
      return r.OffersPIProgram != nullptr &&
             CaseInsensitiveEqual()(r.OffersPIProgram->ProgramID, id);
    });
  }
};

}  // namespace kl
