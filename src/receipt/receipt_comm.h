// How the pieces of one open receipt tell each other what happened without holding each other:
// the plug-ins the host calls and the cashier's windows. Broadcast events reach every
// subscriber but the one raising them; directed events hand one piece of work to the one
// component that does it. The hub carries no loyalty logic of its own.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "foundation/retail_pro_lookups.h"
#include "receipt/kelto_list.h"

namespace kl {

class TKeltoReceiptFreqBuyerReward;
class TKeltoReceiptOffersReward;
class TKeltoReceiptPointsReward;
class TKeltoReceiptRewardSlots;

// Each callback is a function bound to its object; an empty one means no handler.
using TKeltoStatusCallback = std::function<void(TKeltoStatus& KeltoStatus)>;
using TProcedureOfObjectCallback = std::function<void()>;
using TFreqBuyerRewardCallback = std::function<void(TKeltoReceiptFreqBuyerReward* Reward)>;
using TOffersRewardCallback = std::function<void(TKeltoReceiptOffersReward* Reward)>;
using TPointsRewardCallback = std::function<void(TKeltoReceiptPointsReward* Reward)>;
using TPromptUserToClaimOrRejectRewardsCallback =
    std::function<void(TKeltoReceiptRewardSlots* RewardSlots)>;

// Subscribers are told apart by the object they registered for; it is never dereferenced.
using TNotifyOwner = const void*;

template <class TCallback>
struct TNotify {
  TNotifyOwner Owner = nullptr;
  TCallback Callback;
  // Tells an entry from one added later at the same address while a dispatch runs.
  unsigned long long Serial = 0;
};

// Subscriptions of one broadcast event, in registration order.
template <class TCallback>
class TNotifyList : public TKeltoList<TNotify<TCallback>> {
 public:
  using TEntry = TNotify<TCallback>;

  // The first registration of an owner wins: a second one does nothing.
  void Add(TNotifyOwner Owner, TCallback Callback) {
    if (GetByOwner(Owner) != nullptr) return;
    TKeltoList<TEntry>::Add(new TEntry{Owner, std::move(Callback), ++FSerials});
  }
  void Remove(TNotifyOwner Owner) { TKeltoList<TEntry>::Remove(GetByOwner(Owner)); }
  TEntry* GetByOwner(TNotifyOwner Owner) const {
    return this->FindFirst([Owner](const TEntry& e) { return e.Owner == Owner; });
  }

  // Calls every entry registered when the dispatch starts and still registered when its turn
  // comes, in registration order, except the caller's own. Subscribers may unsubscribe
  // themselves or others from inside their callback.
  template <class... Args>
  void Dispatch(TNotifyOwner Caller, Args&... args) {
    std::vector<unsigned long long> serials;
    serials.reserve(static_cast<size_t>(this->Count()));
    for (const TEntry* e : *this) serials.push_back(e->Serial);
    for (unsigned long long serial : serials) {
      TEntry* e = this->FindFirst([serial](const TEntry& x) { return x.Serial == serial; });
      if (e == nullptr || !e->Callback) continue;
      if (Caller != nullptr && Caller == e->Owner) continue;
      // A copy: the callback may unsubscribe itself and so free the entry holding it.
      TCallback call = e->Callback;
      call(args...);
    }
  }

 private:
  unsigned long long FSerials = 0;
};

using TKeltoStatusNotify = TNotify<TKeltoStatusCallback>;
using TProcedureOfObjectNotify = TNotify<TProcedureOfObjectCallback>;
using TKeltoStatusNotifyList = TNotifyList<TKeltoStatusCallback>;
using TProcedureOfObjectNotifyList = TNotifyList<TProcedureOfObjectCallback>;

// The one handler of a directed event; setting it again replaces the previous one.
template <class TCallback>
class TDirectedHandler {
 public:
  void Set(TCallback Callback) { FCallback = std::move(Callback); }
  void Reset() { FCallback = nullptr; }
  bool IsSet() const { return static_cast<bool>(FCallback); }
  template <class... Args>
  void Call(Args... args) const {
    if (!FCallback) return;
    TCallback call = FCallback;  // the handler may replace or clear itself
    call(args...);
  }

 private:
  TCallback FCallback;
};

class TKeltoLoyaltyReceiptComm {
 public:
  TKeltoLoyaltyReceiptComm() = default;
  TKeltoLoyaltyReceiptComm(const TKeltoLoyaltyReceiptComm&) = delete;
  TKeltoLoyaltyReceiptComm& operator=(const TKeltoLoyaltyReceiptComm&) = delete;

  // ---- broadcast events; Caller is not called back ----
  void NotifyOnAddPurchase(TNotifyOwner Owner, TProcedureOfObjectCallback Callback);
  void UnnotifyOnAddPurchase(TNotifyOwner Owner);
  void DoOnAddPurchase(TNotifyOwner Caller);

  void NotifyOnCustomerChange(TNotifyOwner Owner, TKeltoStatusCallback Callback);
  void UnnotifyOnCustomerChange(TNotifyOwner Owner);
  // Every subscriber reads the same status; the raiser keeps owning it.
  void DoOnCustomerChange(TNotifyOwner Caller, TKeltoStatus& KeltoStatus);

  void NotifyOnCustomerInfoChange(TNotifyOwner Owner, TKeltoStatusCallback Callback);
  void UnnotifyOnCustomerInfoChange(TNotifyOwner Owner);
  void DoOnCustomerInfoChange(TNotifyOwner Caller, TKeltoStatus& KeltoStatus);

  void NotifyOnReceiptClear(TNotifyOwner Owner, TProcedureOfObjectCallback Callback);
  void UnnotifyOnReceiptClear(TNotifyOwner Owner);
  void DoOnReceiptClear(TNotifyOwner Caller);

  void NotifyOnSuspendedPunchesAndClaimsChange(TNotifyOwner Owner,
                                               TProcedureOfObjectCallback Callback);
  void UnnotifyOnSuspendedPunchesAndClaimsChange(TNotifyOwner Owner);
  void DoOnSuspendedPunchesAndClaimsChange(TNotifyOwner Caller);

  // ---- directed events; raising one without a handler does nothing ----
  void NotifyOnClaimFreqBuyerRewardOnReceipt(TFreqBuyerRewardCallback Callback);
  void UnnotifyOnClaimFreqBuyerRewardOnReceipt();
  void DoOnClaimFreqBuyerRewardOnReceipt(TKeltoReceiptFreqBuyerReward* Reward);

  void NotifyOnUnclaimFreqBuyerRewardOnReceipt(TFreqBuyerRewardCallback Callback);
  void UnnotifyOnUnclaimFreqBuyerRewardOnReceipt();
  void DoOnUnclaimFreqBuyerRewardOnReceipt(TKeltoReceiptFreqBuyerReward* Reward);

  void NotifyOnClaimOffersRewardOnReceipt(TOffersRewardCallback Callback);
  void UnnotifyOnClaimOffersRewardOnReceipt();
  void DoOnClaimOffersRewardOnReceipt(TKeltoReceiptOffersReward* Reward);

  void NotifyOnUnclaimOffersRewardOnReceipt(TOffersRewardCallback Callback);
  void UnnotifyOnUnclaimOffersRewardOnReceipt();
  void DoOnUnclaimOffersRewardOnReceipt(TKeltoReceiptOffersReward* Reward);

  void NotifyOnClaimPointsRewardOnReceipt(TPointsRewardCallback Callback);
  void UnnotifyOnClaimPointsRewardOnReceipt();
  void DoOnClaimPointsRewardOnReceipt(TKeltoReceiptPointsReward* Reward);

  void NotifyOnUnclaimPointsRewardOnReceipt(TPointsRewardCallback Callback);
  void UnnotifyOnUnclaimPointsRewardOnReceipt();
  void DoOnUnclaimPointsRewardOnReceipt(TKeltoReceiptPointsReward* Reward);

  void NotifyOnAfterItemRemove(TProcedureOfObjectCallback Callback);
  void UnnotifyOnAfterItemRemove();
  void DoOnAfterItemRemove();

  void NotifyOnProcessReceiptLines(TProcedureOfObjectCallback Callback);
  void UnnotifyOnProcessReceiptLines();
  void DoOnProcessReceiptLines();

  void NotifyOnPromptUserToClaimOrRejectRewards(TPromptUserToClaimOrRejectRewardsCallback Callback);
  void UnnotifyOnPromptUserToClaimOrRejectRewards();
  void DoOnPromptUserToClaimOrRejectRewards(TKeltoReceiptRewardSlots* RewardSlots);

  void NotifyOnClearClaimsFromReceipt(TProcedureOfObjectCallback Callback);
  void UnnotifyOnClearClaimsFromReceipt();
  void DoOnClearClaimsFromReceipt();

  // The lines are processed again when the receipt's claims can stand in the service (a live
  // customer whose earlier activity was all taken back); otherwise posting again would count
  // what stayed there twice, so only the reward lines go back to full price.
  void DoOnProcessOrClearReceiptLines(bool ClaimsCanStand) {
    if (ClaimsCanStand) {
      DoOnProcessReceiptLines();
    } else {
      DoOnClearClaimsFromReceipt();
    }
  }

  void NotifyOnHandleClaimsRemovedByRetailPro(TProcedureOfObjectCallback Callback);
  void UnnotifyOnHandleClaimsRemovedByRetailPro();
  void DoOnHandleClaimsRemovedByRetailPro();

  // Read-only views of the subscriptions.
  const TProcedureOfObjectNotifyList& AddPurchaseNotifies() const { return FAddPurchase; }
  const TKeltoStatusNotifyList& CustomerChangeNotifies() const { return FCustomerChange; }
  const TKeltoStatusNotifyList& CustomerInfoChangeNotifies() const { return FCustomerInfoChange; }
  const TProcedureOfObjectNotifyList& ReceiptClearNotifies() const { return FReceiptClear; }
  const TProcedureOfObjectNotifyList& SuspendedPunchesAndClaimsChangeNotifies() const {
    return FSuspendedChange;
  }

  // Set by the item-update plug-in while it inserts the points reward item, so that its own
  // item-added handling leaves that insertion alone.
  bool InsertingPointsItemSID = false;
  // Set while the receipt is not a regular sale: no punches, claims, unclaims, redemptions or
  // reverts of the receipt's service activity.
  bool SuspendedPunchesAndClaims = false;

 private:
  TProcedureOfObjectNotifyList FAddPurchase;
  TKeltoStatusNotifyList FCustomerChange;
  TKeltoStatusNotifyList FCustomerInfoChange;
  TProcedureOfObjectNotifyList FReceiptClear;
  TProcedureOfObjectNotifyList FSuspendedChange;

  TDirectedHandler<TFreqBuyerRewardCallback> FClaimFreqBuyerReward, FUnclaimFreqBuyerReward;
  TDirectedHandler<TOffersRewardCallback> FClaimOffersReward, FUnclaimOffersReward;
  TDirectedHandler<TPointsRewardCallback> FClaimPointsReward, FUnclaimPointsReward;
  TDirectedHandler<TProcedureOfObjectCallback> FAfterItemRemove;
  TDirectedHandler<TProcedureOfObjectCallback> FProcessReceiptLines;
  TDirectedHandler<TPromptUserToClaimOrRejectRewardsCallback> FPromptUserToClaimOrReject;
  TDirectedHandler<TProcedureOfObjectCallback> FClearClaimsFromReceipt;
  TDirectedHandler<TProcedureOfObjectCallback> FHandleClaimsRemovedByRetailPro;
};

}  // namespace kl
