/*
 * Finds claimed rewards that no longer have a line on the receipt. Populate walks the receipt once
 * and copies its loyalty lines into FReceiptLines; the two matching steps then strike out one
 * copied line for each claimed unit they can pair, and what finds no partner goes through
 * AddMissing into FItems. The matching deletes from the copies, not from the receipt, so after
 * Populate FReceiptLines holds just the lines that no claim used.
 */
#include "plugins/missing_claims.h"

#include <exception>

#include "foundation/plugin_logger.h"
#include "foundation/text_values.h"
#include "receipt/claimed_rewards.h"
#include "receipt/receipt_mngr.h"

namespace kl {

void TMissingClaimsList::Clear() {
  FItems.clear();
  FReceiptLines.SetLength(0);
}

void TMissingClaimsList::Populate(THostAdapter* AAdapter, int32_t BOHandle,
                                  const TFormatSettings& AFormatSettings,
                                  TKeltoLoyaltyReceiptMngr& AReceiptMngr,
                                  const TClaimedRewardIDs& AClaimedRewardIDs) {
  Clear();
  // The list is already empty here, so both early exits report nothing missing; a receipt that is
  // not in browse state is not walked at all.
  if (AClaimedRewardIDs.Count() == 0) return;
  if (AAdapter->BOGetState(BOHandle) != kBOStateBrowsing) return;
  PopulateReceiptClaims(AAdapter, BOHandle, AFormatSettings, AReceiptMngr);
  // Free goods go first and remove their lines, so the rebate step searches only what is left.
  MatchFreeGoods(AClaimedRewardIDs);
  MatchOffersRebates(AReceiptMngr, AClaimedRewardIDs);
}

void TMissingClaimsList::PopulateReceiptClaims(THostAdapter* AAdapter, int32_t BOHandle,
                                               const TFormatSettings& AFormatSettings,
                                               TKeltoLoyaltyReceiptMngr& AReceiptMngr) {
  // An empty receipt leaves FReceiptLines empty, so no claim finds a line later on.
  if (AAdapter->BOIsEmpty(BOHandle)) return;
  AAdapter->BODisableDataSetControls(BOHandle, false);
  bool position_saved = false;
  // The cashier's line and the screen come back however the walk ends.
  auto restore = [&] {
    // BOLocatePosition is called before the log is checked, so the cashier's line is restored even
    // without a log; a return of 0 counts as failure.
    if (position_saved && AAdapter->BOLocatePosition(BOHandle) == 0 && KeltoLoyaltyLog != nullptr) {
      KeltoLoyaltyLog->Add("TMissingClaimsList.PopulateReceiptClaims BOLocatePosition Failed",
                           logNORMAL);
    }
    AAdapter->BOEnableDataSetControls(BOHandle);
  };
  try {
    position_saved = AAdapter->BOGetPosition(BOHandle) == kHostSuccess;
    if (position_saved) {
      AAdapter->BOFirst(BOHandle);
      while (!AAdapter->Eof(BOHandle)) {
        TReceiptLineVals line;
        line.Load(AAdapter, BOHandle, AReceiptMngr, AFormatSettings);
        if (!line.UPC.empty() && line.IsKeltoDiscount) FReceiptLines.Append(line);
        AAdapter->BONext(BOHandle);
      }
    }
  } catch (...) {
    try {
      restore();
    } catch (...) {
      // The walk's own error is the one the caller needs to see.
    }
    throw;
  }
  restore();
}

void TMissingClaimsList::AddMissing(const std::string& UPC, bool IsFreeGood, int32_t Count,
                                    double RebateAmount) {
  // Claims of the same kind and UPC share one entry; rebates must also agree in amount, so two
  // different rebates on one UPC stay apart.
  for (TMissingClaims& item : FItems) {
    if (item.IsFreeGood != IsFreeGood || !SameTextIgnoringCase(item.UPC, UPC)) continue;
    if (!IsFreeGood && !RebateAmountsMatch(item.RebateAmount, RebateAmount)) continue;
    item.Count += Count;
    return;
  }
  FItems.push_back(TMissingClaims{UPC, IsFreeGood, Count, IsFreeGood ? 0 : RebateAmount});
}

void TMissingClaimsList::MatchFreeGoods(const TClaimedRewardIDs& AClaimedRewardIDs) {
  for (const TClaimedRewardID* claim : AClaimedRewardIDs) {
    if (claim == nullptr || claim->RewardKind != rk_FreeGood) continue;
    if (claim->LoyaltyProgram != lp_FreqBuyer && claim->LoyaltyProgram != lp_Offers) continue;
    const int idx = FReceiptLines.FindUPCAndFreeGood(claim->ClaimedUPC);
    if (idx >= 0) {
      FReceiptLines.DeleteAt(idx);  // one line answers for one claim only
    } else {
      AddMissing(claim->ClaimedUPC, true, 1, 0);
    }
  }
}

void TMissingClaimsList::MatchOffersRebates(TKeltoLoyaltyReceiptMngr& AReceiptMngr,
                                            const TClaimedRewardIDs& AClaimedRewardIDs) {
  for (const TClaimedRewardID* claim : AClaimedRewardIDs) {
    if (claim == nullptr || claim->RewardKind != rk_DollarsOff) continue;
    if (claim->LoyaltyProgram != lp_Offers) continue;
    const TKeltoReceiptOffersReward* reward =
        AReceiptMngr.Offers().Rewards().GetByRewardID(claim->RewardID);
    if (reward == nullptr) continue;
    int32_t missing = 0;
    // Each claimed unit needs a line of its own: with 3 claimed and 1 matching line, the first
    // pass deletes that line, the other two count up and AddMissing gets 2.
    for (int i = 0; i < reward->RebateQty_Claimed; ++i) {
      const int idx =
          FReceiptLines.FindUPCAndLeastRebateAmount(claim->ClaimedUPC, claim->RebateAmount);
      if (idx >= 0) {
        FReceiptLines.DeleteAt(idx);
      } else {
        ++missing;
      }
    }
    if (missing > 0) AddMissing(claim->ClaimedUPC, false, missing, claim->RebateAmount);
  }
}

}  // namespace kl
