/*
 * Fills program records from the sources that describe an offer program, and finds them again by
 * id or display title. The overloads of AssignFrom differ in how much they set: a full offer or
 * another program replaces the descriptive fields, while the rest write a few and leave the others
 * as they were. Their order therefore matters when they are combined on one object.
 */
#include "receipt/offers_programs.h"

#include <array>
#include <utility>

#include "foundation/plugin_logger.h"
#include "receipt/hashed_list.h"
#include "receipt/offers_model.h"
#include "receipt/offers_purchase_records.h"

namespace kl {

// Whole names are compared, ignoring case, so "BuyXGetY" cannot match a longer entry that starts
// the same way and the table order has no effect. Text not in the table gives opct_Unknown.
TOffersProgramCalculationType OffersProgramCalculationTypeFromText(const std::string& text) {
  static const std::array<std::pair<const char*, TOffersProgramCalculationType>, 7> kTexts = {{
      {"Rebate", opct_Rebate},
      {"BuyXandYGetRebate", opct_BuyXandYGetRebate},
      {"BuyXGetYAnyProduct", opct_BuyXGetYAnyProduct},
      {"BuyAnyXGetAnyOtherY", opct_BuyAnyXGetAnyOtherY},
      {"BuyXGetYSameProduct", opct_BuyXGetYSameProduct},
      {"BuyXGetY", opct_BuyXGetY},
      {"FreePunch", opct_FreePunch},
  }};
  for (const auto& [name, type] : kTexts) {
    if (CaseInsensitiveEqual()(text, name)) return type;
  }
  return opct_Unknown;
}

// Resets the calculation type, so the overload taking TMFGProgramDetailsLite has to run after this
// one. Clearing the master fields keeps a reused object from holding on to an earlier parent.
void TKeltoReceiptOffersProgram::AssignFrom(const TOffer& offer) {
  ProgramID = offer.KeltoProgramID;
  ProgramTitle = offer.KeltoProgramTitle;
  MasterProgramID.clear();
  MasterProgramTitle.clear();
  ProgramLongDesc = offer.KeltoProgramLongDescription;
  ProgramImage = offer.KeltoProgramImage;
  ProgramStartDate = offer.KeltoProgramStartDate;
  ProgramEndDate = offer.KeltoProgramEndDate;
  MfgID = offer.KeltoMFGID;
  MfgName = offer.KeltoMFGName;
  ProgramCalculationType = opct_Unknown;
}

// The sub-program takes over id and title, and the offer becomes its master: for offer P with
// sub-programs A and B, index 1 gives program B under master P. An index out of range makes at()
// throw, a negative one included, since the cast turns it into a huge value.
void TKeltoReceiptOffersProgram::AssignFrom(const TOffer& offer, int SubProgramIndex) {
  AssignFrom(offer);
  const TSubProgram& sub = offer.SubProgramsArray.at(static_cast<size_t>(SubProgramIndex));
  ProgramID = sub.SubProgramID;
  ProgramTitle = sub.SubProgramTitle;
  MasterProgramID = offer.KeltoProgramID;
  MasterProgramTitle = offer.KeltoProgramTitle;
}

void TKeltoReceiptOffersProgram::AssignFrom(const TMFGProgramDetailsLite& details) {
  ProgramCalculationType = OffersProgramCalculationTypeFromText(details.ProgramCalculationType);
}

// Cards are not copied, because each card points back to the one program it was made for.
void TKeltoReceiptOffersProgram::AssignFrom(const TKeltoReceiptOffersProgram& other) {
  ProgramID = other.ProgramID;
  ProgramTitle = other.ProgramTitle;
  MasterProgramID = other.MasterProgramID;
  MasterProgramTitle = other.MasterProgramTitle;
  ProgramLongDesc = other.ProgramLongDesc;
  ProgramImage = other.ProgramImage;
  ProgramStartDate = other.ProgramStartDate;
  ProgramEndDate = other.ProgramEndDate;
  MfgID = other.MfgID;
  MfgName = other.MfgName;
  ProgramCalculationType = other.ProgramCalculationType;
}

void TKeltoReceiptOffersProgram::AssignFrom(const TKeltoOffersProgramTransaction& group) {
  ProgramID = group.ProgramID;
  ProgramTitle = group.ProgramTitle;
}

void TKeltoReceiptOffersProgram::AssignFrom(const TCustomerStatusOfferReward& reward) {
  // The status names the program only by its display title.
  ProgramID = "Unknown";
  // Programs built this way all share the same placeholder id, so the title is what tells them
  // apart.
  ProgramTitle = reward.OfferRewardTitle;
}

// The card must already point to its program, or the logged title is empty.
void TKeltoReceiptOffersProgram::AddCard(TKeltoReceiptOffersCard* card) {
  Cards.Add(card);
  if (KeltoLoyaltyLog != nullptr) {
    KeltoLoyaltyLog->Add("Offers: Add Card for Program: \"" + card->ProgramTitle() + "\"",
                         logNORMAL);
  }
}

// An offer with sub-programs is listed only through them: one plain offer and one with three
// sub-programs give four entries.
void TKeltoReceiptOffersPrograms::AssignFrom(const std::vector<TOffer>& offers) {
  Clear();
  for (const TOffer& offer : offers) {
    if (offer.SubProgramsArray.empty()) {
      Add(new TKeltoReceiptOffersProgram)->AssignFrom(offer);
      continue;
    }
    for (size_t i = 0; i < offer.SubProgramsArray.size(); ++i) {
      Add(new TKeltoReceiptOffersProgram)->AssignFrom(offer, static_cast<int>(i));
    }
  }
}

// A sub-program is found by its own id, not by that of its master.
TKeltoReceiptOffersProgram* TKeltoReceiptOffersPrograms::GetByProgramID(
    const std::string& id) const {
  return FindFirst(
      [&](const TKeltoReceiptOffersProgram& p) { return CaseInsensitiveEqual()(p.ProgramID, id); });
}

TKeltoReceiptOffersProgram* TKeltoReceiptOffersPrograms::GetByProgramTitle(
    const std::string& title) const {
  return FindFirst([&](const TKeltoReceiptOffersProgram& p) {
    return CaseInsensitiveEqual()(p.DisplayTitle(), title);
  });
}

}  // namespace kl
