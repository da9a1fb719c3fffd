// Program details a store's receipts share: the Frequent Buyer and Offers programs the program
// managers learn from the service, kept by the store manager so that each receipt of the store
// does not ask again. The managers fill them; the store manager empties them when the store's
// service account changes.
#pragma once

#include <string>

#include "foundation/date_time.h"
#include "receipt/hashed_list.h"
#include "receipt/kelto_list.h"
#include "receipt/offers_programs.h"

namespace kl {

class TKeltoReceiptFreqBuyerProgram {
 public:
  std::string ProgramID;
  std::string ProgramSource;
  std::string ProgramTitle;
  std::string ProgramLongDesc;
  std::string ProgramImage;
  std::string MfgName;
  int PurchasesRequired = 0;
  int RewardCount = 0;
};

class TKeltoReceiptFreqBuyerPrograms : public TKeltoList<TKeltoReceiptFreqBuyerProgram> {
 public:
  TKeltoReceiptFreqBuyerProgram* GetByProgramID(const std::string& id) const {
    return FindFirst([&](const TKeltoReceiptFreqBuyerProgram& p) {
      return CaseInsensitiveEqual()(p.ProgramID, id);
    });
  }
};

}  // namespace kl
