#include "receipt/points_manager.h"

#include <cstdio>
#include <set>

#include "platform/exception.h"
#include "platform/guid.h"
#include "receipt/points_evidence.h"

namespace kl {

void TKeltoLoyaltyReceiptPointsMngr::Initialize(const std::string& Store,
                                                const std::string& ReceiptSID,
                                                TKeltoLoyaltyAPIWrapper* KeltoAPIWrapper,
                                                const TKeltoLoyaltySettings* KeltoSettings) {
  Clear();
  FStore = Store;
  FReceiptSID = ReceiptSID;
  FAPIWrapper = KeltoAPIWrapper;
  FSettings = KeltoSettings;
}

void TKeltoLoyaltyReceiptPointsMngr::Clear() {
  FReceiptData.Clear();
  FSpentPoints = 0;
  FOwnTransactions.clear();
}

void TKeltoLoyaltyReceiptPointsMngr::InitializeFromStatus(
    const TCustomerStatusResultRec& CustomerStatus) {
  if (FSettings == nullptr) throw EProgrammerNotFound("The points manager has no store settings.");
  FReceiptData.AssignFrom(CustomerStatus, FSettings->RProItemUPCLength,
                          FSettings->RProItemUPCPrependZeros, FSettings->RProItemUPCCutLeadingZero);
  // The balance just loaded is the new starting point, so points spent before it must not be
  // subtracted from it again.
  FSpentPoints = 0;
}

TKeltoReceiptPointsReward* TKeltoLoyaltyReceiptPointsMngr::UnclaimReward(
    const std::string& RewardID) {
  return FReceiptData.UnclaimReward(RewardID);
}

void TKeltoLoyaltyReceiptPointsMngr::RevertActivity() {
  for (const TKeltoReceiptPointsReward* reward : FReceiptData.Rewards) {
    if (!reward->Claimed) continue;
    // The count is copied before the loop because UnclaimReward lowers QtyClaimed on this same
    // object. With 3 claims it runs three times, and the third call also clears Claimed.
    for (int n = reward->QtyClaimed; n > 0; --n)
      FReceiptData.UnclaimReward(reward->KeltoPointsRewardID);
  }
}

TKeltoLoyaltyAPIPoints& TKeltoLoyaltyReceiptPointsMngr::PointsAPI() const {
  if (FAPIWrapper == nullptr)
    throw EProgrammerNotFound("The points manager has no service connection.");
  return *FAPIWrapper->KeltoPointsAPI();
}

void TKeltoLoyaltyReceiptPointsMngr::ResetLastStatus() {
  FLastMainAPIStatus = mas_Unknown;
  FLastKeltoStatus = -1;
  FLastError.clear();
}

void TKeltoLoyaltyReceiptPointsMngr::TakeEndpointOutcome(std::string& LastError) {
  const TKeltoLoyaltyAPIPoints& endpoint = PointsAPI();
  FLastMainAPIStatus = endpoint.LastMainAPIStatus();
  FLastKeltoStatus = endpoint.LastKeltoStatus();
  FLastError = endpoint.LastError();
  LastError = FLastError;
}

template <class TSend>
TKeltoLoyaltyReceiptPointsMngr::TOutcome TKeltoLoyaltyReceiptPointsMngr::SendSettled(
    const TSend& Send, double Change, bool Exact) {
  const double before = ExpectedBalance();
  FLastBalanceBefore = before;
  FLastOutcomeUnknown = false;
  FLastSettleLater = false;
  FLastTimedOut = false;
  // What the request books, for its evidence in the customer's points history.
  TOutboxEntry request;
  request.Kind = Exact ? TOutboxKind::PointsRedemption : TOutboxKind::PointsTotal;
  request.Amount = Exact ? -Change : Change;
  request.SavedAt = EvidenceTimeNow();
  FLastAttemptAt = request.SavedAt;
  // The history as the customer was loaded and what this receipt booked since: none of it is
  // this request's.
  std::vector<TKeltoPointsTransaction> loaded;
  for (const TKeltoReceiptPointsPurchase* purchase : FReceiptData.Purchases) {
    TKeltoPointsTransaction tx;
    tx.KeltoPointsTransactionID = purchase->KeltoPointsTransactionID;
    tx.PointsQty = purchase->PointsQty;
    tx.TotalPoints = purchase->TotalPoints;
    loaded.push_back(tx);
  }
  FLastKnown = LikeTransactions(request, loaded);
  FLastKnown.insert(FOwnTransactions.begin(), FOwnTransactions.end());
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool done = Send();
    std::string ignored;
    TakeEndpointOutcome(ignored);
    if (done) {
      FOwnTransactions.insert(
          Exact ? PointsAPI().RedeemedPointsTransaction().KeltoPointsTransactionID
                : PointsAPI().PointsByDollarTransaction().KeltoPointsTransactionID);
      return oc_Done;
    }
    if (!OutcomeUnknown(FLastMainAPIStatus)) return oc_NotDone;
    FLastOutcomeUnknown = true;
    // A request still on its way may be carried out after the history was read, and a history
    // that cannot be read tells nothing: both are settled from the history later.
    FLastSettleLater = true;
    FLastTimedOut = FLastTimedOut || PointsAPI().LastRequestTimedOut();
    if (PointsAPI().LastRequestTimedOut()) return oc_CannotTell;
    TLoadCustomerPointsStatusParamsRec params;
    params.CustomerID = FReceiptData.CustomerID;
    if (!PointsAPI().LoadCustomerPointsStatus(params)) return oc_CannotTell;
    FLastSettleLater = false;
    // Never the balance: other receipts and workstations move it, and the balance of a customer
    // loaded without the service is not known at all.
    const TPointsVerdict verdict = PointsByEvidence(
        request, PointsAPI().CustomerPointsStatus().KeltoPointsTransactions, FLastKnown);
    if (verdict.Evidence == TPointsEvidence::NotArrived) {
      // Not carried out: the one case that may be sent again.
      FLastOutcomeUnknown = false;
      continue;
    }
    if (verdict.Evidence == TPointsEvidence::CannotTell) return oc_CannotTell;
    FOwnTransactions.insert(verdict.TransactionID);
    return oc_Done;
  }
  return oc_NotDone;
}

// Left to the outbox: what failed only for want of the service (not reachable, no reply, no
// token), and what the points history could not be read to tell while the reply was missing.
bool TKeltoLoyaltyReceiptPointsMngr::Keepable(TOutcome Outcome) const {
  if (Outcome == oc_NotDone) return SendAgainLater(FLastMainAPIStatus);
  return Outcome == oc_CannotTell && FLastSettleLater;
}

TOutboxEntry TKeltoLoyaltyReceiptPointsMngr::KeptEntry(TOutboxKind Kind, double Amount,
                                                       const std::string& Description) const {
  TOutboxEntry entry;
  entry.Kind = Kind;
  entry.Store = FStore;
  entry.ReceiptSID = FReceiptSID;
  entry.CustomerID = FReceiptData.CustomerID;
  entry.Amount = Amount;
  entry.Description = Description;
  entry.OutcomeUnknown = FLastOutcomeUnknown;
  // The outbox tells its points from the history by the time of the first attempt and by what
  // the history held before it, kept under the entry's identity.
  entry.SavedAt = FLastAttemptAt;
  if (FLastOutcomeUnknown) {
    entry.ID = GuidToString(NewGuid());
    KeepPointsBaseline(WorkstationOutbox().Folder(), entry.ID, FLastKnown);
  }
  if (FLastOutcomeUnknown) entry.BalanceBefore = FLastBalanceBefore;
  if (FLastTimedOut) entry.LateUntilMs = LateRequestUntilMs();
  return entry;
}

bool TKeltoLoyaltyReceiptPointsMngr::RedeemClaimedRewards(std::string& LastError,
                                                          std::vector<TOutboxEntry>* Keep) {
  LastError.clear();
  ResetLastStatus();
  bool result = true;
  // The triple tells of the last failure, not of the requests that went through after it.
  TMainAPIStatus failed_status = mas_Unknown;
  int failed_kelto_status = -1;
  for (TKeltoReceiptPointsReward* reward : FReceiptData.Rewards) {
    if (!reward->Claimed || reward->IsRedeemed) continue;
    TRedeemPointsParamsRec params;
    params.CustomerID = FReceiptData.CustomerID;
    params.KeltoPointsRewardID = reward->KeltoPointsRewardID;
    const int to_redeem = reward->QtyClaimed - reward->QtyRedeemed;
    for (int n = 0; n < to_redeem; ++n) {
      const TOutcome outcome = SendSettled([&] { return PointsAPI().RedeemPoints(params); },
                                           -reward->PointsRequired, true);
      if (Keep != nullptr && Keepable(outcome)) {
        TOutboxEntry entry = KeptEntry(TOutboxKind::PointsRedemption, reward->PointsRequired,
                                       "Points reward " + reward->RewardTitle);
        entry.RewardID = reward->KeltoPointsRewardID;
        Keep->push_back(std::move(entry));
        ++reward->QtyRedeemed;
        FSpentPoints += reward->PointsRequired;
        continue;
      }
      if (outcome == oc_NotDone) {
        // Not redeemed: the next save asks again. The other claims still go.
        LastError = FLastError;
        failed_status = FLastMainAPIStatus;
        failed_kelto_status = FLastKeltoStatus;
        result = false;
        continue;
      }
      ++reward->QtyRedeemed;
      if (outcome == oc_CannotTell) {
        // Sending it again could spend the points twice.
        LastError = "Kelto Loyalty did not confirm the redemption of points reward [" +
                    reward->RewardTitle +
                    "]; check the customer's points balance before redeeming it again.";
        result = false;
        continue;
      }
      FSpentPoints += reward->PointsRequired;
    }
    reward->IsRedeemed = reward->QtyRedeemed >= reward->QtyClaimed;
  }
  if (!result) {
    FLastMainAPIStatus = failed_status;
    FLastKeltoStatus = failed_kelto_status;
    FLastError = LastError;
  }
  return result;
}

bool TKeltoLoyaltyReceiptPointsMngr::AddPointsForReceiptTotal(std::int64_t CustomerID,
                                                              double ReceiptTotal,
                                                              std::string& LastError,
                                                              std::vector<TOutboxEntry>* Keep) {
  LastError.clear();
  ResetLastStatus();
  if (ReceiptTotal == 0) return true;
  const TOutcome outcome = SendSettled(
      [&] { return PointsAPI().AddPointsByDollar(CustomerID, ReceiptTotal); }, ReceiptTotal, false);
  if (Keep != nullptr && Keepable(outcome)) {
    char total[32];
    std::snprintf(total, sizeof total, "%.2f", ReceiptTotal);
    TOutboxEntry entry = KeptEntry(TOutboxKind::PointsTotal, ReceiptTotal,
                                   std::string("Points for a receipt total of ") + total);
    entry.CustomerID = CustomerID;
    Keep->push_back(std::move(entry));
    return true;
  }
  if (outcome == oc_CannotTell) {
    LastError =
        "Kelto Loyalty did not confirm the points for this receipt; check the customer's points "
        "balance before adding them by hand.";
  } else if (outcome == oc_NotDone) {
    LastError = OutcomeUnknown(FLastMainAPIStatus)
                    ? "Kelto Loyalty did not answer; the points for this receipt were not added."
                    : FLastError;
  }
  return outcome == oc_Done;
}

}  // namespace kl
