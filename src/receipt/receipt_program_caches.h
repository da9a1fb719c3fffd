// Program details a store's receipts share: the Frequent Buyer and Offers programs the program
// managers learn from the service, kept by the store manager so that each receipt of the store
// does not ask again. The managers fill them; the store manager empties them when the store's
// service account changes.
#pragma once

#include <string>

#include "foundation/date_time.h"
#include "receipt/fb_receipt_model.h"
#include "receipt/hashed_list.h"
#include "receipt/kelto_list.h"

namespace kl {

enum TOffersProgramCalculationType {
  opct_Unknown,
  opct_Rebate,
  opct_BuyXandYGetRebate,
  opct_BuyXGetYAnyProduct,
  opct_BuyAnyXGetAnyOtherY,
  opct_BuyXGetYSameProduct,
  opct_BuyXGetY,
  opct_FreePunch
};

class TKeltoReceiptOffersProgram {
 public:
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
};

class TKeltoReceiptOffersPrograms : public TKeltoList<TKeltoReceiptOffersProgram> {
 public:
  TKeltoReceiptOffersProgram* GetByProgramID(const std::string& id) const {
    return FindFirst([&](const TKeltoReceiptOffersProgram& p) {
      return CaseInsensitiveEqual()(p.ProgramID, id);
    });
  }
  TKeltoReceiptOffersProgram* GetByProgramTitle(const std::string& title) const {
    return FindFirst([&](const TKeltoReceiptOffersProgram& p) {
      return CaseInsensitiveEqual()(p.DisplayTitle(), title);
    });
  }
};

}  // namespace kl
