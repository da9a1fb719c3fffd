/*
 * Routes each receipt event to the member that holds its callbacks. Broadcast events keep a list
 * of subscribers keyed by owner, and raising one walks that list past the caller's own entry.
 * Directed events keep a single handler, and raising one calls it if it is set. Both kinds run in
 * the raiser's own call, so a DoOn method returns only after the callbacks it started have
 * returned. Nothing is queued or stored for a component that registers later.
 */
#include "receipt/receipt_comm.h"

namespace kl {

using Comm = TKeltoLoyaltyReceiptComm;

// To swap a callback, the owner has to unsubscribe first; otherwise the old one stays and the new
// one is dropped.
void Comm::NotifyOnAddPurchase(TNotifyOwner Owner, TProcedureOfObjectCallback Callback) {
  FAddPurchase.Add(Owner, std::move(Callback));
}
// The list holds only the owner's address and cannot tell when that object dies, so a callback
// bound to a raw pointer must be removed before then.
void Comm::UnnotifyOnAddPurchase(TNotifyOwner Owner) { FAddPurchase.Remove(Owner); }
// Caller has to be the same address that was registered, or the raiser is called back too. A null
// Caller excludes nobody.
void Comm::DoOnAddPurchase(TNotifyOwner Caller) { FAddPurchase.Dispatch(Caller); }

void Comm::NotifyOnCustomerChange(TNotifyOwner Owner, TKeltoStatusCallback Callback) {
  FCustomerChange.Add(Owner, std::move(Callback));
}
void Comm::UnnotifyOnCustomerChange(TNotifyOwner Owner) { FCustomerChange.Remove(Owner); }
// The status travels by reference from one subscriber to the next, so what one of them changes is
// seen by those after it and by the raiser.
void Comm::DoOnCustomerChange(TNotifyOwner Caller, TKeltoStatus& KeltoStatus) {
  FCustomerChange.Dispatch(Caller, KeltoStatus);
}

void Comm::NotifyOnCustomerInfoChange(TNotifyOwner Owner, TKeltoStatusCallback Callback) {
  FCustomerInfoChange.Add(Owner, std::move(Callback));
}
void Comm::UnnotifyOnCustomerInfoChange(TNotifyOwner Owner) { FCustomerInfoChange.Remove(Owner); }
// This list is separate from the customer change list: an owner can be in both, and leaving one
// does not leave the other.
void Comm::DoOnCustomerInfoChange(TNotifyOwner Caller, TKeltoStatus& KeltoStatus) {
  FCustomerInfoChange.Dispatch(Caller, KeltoStatus);
}

void Comm::NotifyOnReceiptClear(TNotifyOwner Owner, TProcedureOfObjectCallback Callback) {
  FReceiptClear.Add(Owner, std::move(Callback));
}
void Comm::UnnotifyOnReceiptClear(TNotifyOwner Owner) { FReceiptClear.Remove(Owner); }
// An exception thrown by a callback ends the dispatch, and the subscribers after it are not told.
void Comm::DoOnReceiptClear(TNotifyOwner Caller) { FReceiptClear.Dispatch(Caller); }

void Comm::NotifyOnSuspendedPunchesAndClaimsChange(TNotifyOwner Owner,
                                                   TProcedureOfObjectCallback Callback) {
  FSuspendedChange.Add(Owner, std::move(Callback));
}
void Comm::UnnotifyOnSuspendedPunchesAndClaimsChange(TNotifyOwner Owner) {
  FSuspendedChange.Remove(Owner);
}
// Raising the event does not touch SuspendedPunchesAndClaims; a raiser that changes the flag has
// to do so first if subscribers are to read the new value.
void Comm::DoOnSuspendedPunchesAndClaimsChange(TNotifyOwner Caller) {
  FSuspendedChange.Dispatch(Caller);
}

// Here the last registration wins, the reverse of the broadcast lists.
void Comm::NotifyOnClaimFreqBuyerRewardOnReceipt(TFreqBuyerRewardCallback Callback) {
  FClaimFreqBuyerReward.Set(std::move(Callback));
}
// There is no owner check: this clears whichever handler is set, even one that another component
// put in place later.
void Comm::UnnotifyOnClaimFreqBuyerRewardOnReceipt() { FClaimFreqBuyerReward.Reset(); }
// Nothing is returned, so the raiser cannot tell a handled claim from one raised with no handler
// set. The pointer is passed on unchecked.
void Comm::DoOnClaimFreqBuyerRewardOnReceipt(TKeltoReceiptFreqBuyerReward* Reward) {
  FClaimFreqBuyerReward.Call(Reward);
}

void Comm::NotifyOnUnclaimFreqBuyerRewardOnReceipt(TFreqBuyerRewardCallback Callback) {
  FUnclaimFreqBuyerReward.Set(std::move(Callback));
}
void Comm::UnnotifyOnUnclaimFreqBuyerRewardOnReceipt() { FUnclaimFreqBuyerReward.Reset(); }
void Comm::DoOnUnclaimFreqBuyerRewardOnReceipt(TKeltoReceiptFreqBuyerReward* Reward) {
  FUnclaimFreqBuyerReward.Call(Reward);
}

void Comm::NotifyOnClaimOffersRewardOnReceipt(TOffersRewardCallback Callback) {
  FClaimOffersReward.Set(std::move(Callback));
}
void Comm::UnnotifyOnClaimOffersRewardOnReceipt() { FClaimOffersReward.Reset(); }
void Comm::DoOnClaimOffersRewardOnReceipt(TKeltoReceiptOffersReward* Reward) {
  FClaimOffersReward.Call(Reward);
}

void Comm::NotifyOnUnclaimOffersRewardOnReceipt(TOffersRewardCallback Callback) {
  FUnclaimOffersReward.Set(std::move(Callback));
}
void Comm::UnnotifyOnUnclaimOffersRewardOnReceipt() { FUnclaimOffersReward.Reset(); }
void Comm::DoOnUnclaimOffersRewardOnReceipt(TKeltoReceiptOffersReward* Reward) {
  FUnclaimOffersReward.Call(Reward);
}

void Comm::NotifyOnClaimPointsRewardOnReceipt(TPointsRewardCallback Callback) {
  FClaimPointsReward.Set(std::move(Callback));
}
void Comm::UnnotifyOnClaimPointsRewardOnReceipt() { FClaimPointsReward.Reset(); }
void Comm::DoOnClaimPointsRewardOnReceipt(TKeltoReceiptPointsReward* Reward) {
  FClaimPointsReward.Call(Reward);
}

void Comm::NotifyOnUnclaimPointsRewardOnReceipt(TPointsRewardCallback Callback) {
  FUnclaimPointsReward.Set(std::move(Callback));
}
void Comm::UnnotifyOnUnclaimPointsRewardOnReceipt() { FUnclaimPointsReward.Reset(); }
void Comm::DoOnUnclaimPointsRewardOnReceipt(TKeltoReceiptPointsReward* Reward) {
  FUnclaimPointsReward.Call(Reward);
}

void Comm::NotifyOnAfterItemRemove(TProcedureOfObjectCallback Callback) {
  FAfterItemRemove.Set(std::move(Callback));
}
void Comm::UnnotifyOnAfterItemRemove() { FAfterItemRemove.Reset(); }
// Without an argument or a caller, the handler has to find the affected lines by itself.
void Comm::DoOnAfterItemRemove() { FAfterItemRemove.Call(); }

void Comm::NotifyOnProcessReceiptLines(TProcedureOfObjectCallback Callback) {
  FProcessReceiptLines.Set(std::move(Callback));
}
void Comm::UnnotifyOnProcessReceiptLines() { FProcessReceiptLines.Reset(); }
void Comm::DoOnProcessReceiptLines() { FProcessReceiptLines.Call(); }

void Comm::NotifyOnPromptUserToClaimOrRejectRewards(
    TPromptUserToClaimOrRejectRewardsCallback Callback) {
  FPromptUserToClaimOrReject.Set(std::move(Callback));
}
void Comm::UnnotifyOnPromptUserToClaimOrRejectRewards() { FPromptUserToClaimOrReject.Reset(); }
// The handler works on the raiser's own slots object, so its changes are there when this returns.
void Comm::DoOnPromptUserToClaimOrRejectRewards(TKeltoReceiptRewardSlots* RewardSlots) {
  FPromptUserToClaimOrReject.Call(RewardSlots);
}

void Comm::NotifyOnClearClaimsFromReceipt(TProcedureOfObjectCallback Callback) {
  FClearClaimsFromReceipt.Set(std::move(Callback));
}
void Comm::UnnotifyOnClearClaimsFromReceipt() { FClearClaimsFromReceipt.Reset(); }
void Comm::DoOnClearClaimsFromReceipt() { FClearClaimsFromReceipt.Call(); }

void Comm::NotifyOnHandleClaimsRemovedByRetailPro(TProcedureOfObjectCallback Callback) {
  FHandleClaimsRemovedByRetailPro.Set(std::move(Callback));
}
void Comm::UnnotifyOnHandleClaimsRemovedByRetailPro() { FHandleClaimsRemovedByRetailPro.Reset(); }
void Comm::DoOnHandleClaimsRemovedByRetailPro() { FHandleClaimsRemovedByRetailPro.Call(); }

}  // namespace kl
