// The receipt-item update plug-in's work for the rest of the receipt: the hub asks it to put
// claimed rewards on the receipt, take them off again, forget the claims, and rebuild the
// loyalty lines of the whole receipt. Every handler that changes lines marks the changes as its
// own, so that the host's line events they cause are not taken for the cashier's.
#include <algorithm>
#include <string>
#include <vector>

#include "foundation/plugin_utils.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/text_values.h"
#include "plugins/host_refusal.h"
#include "plugins/missing_claims.h"
#include "plugins/receipt_add_items.h"
#include "plugins/receipt_item_update_helpers.h"
#include "plugins/receipt_item_update_plugin.h"
#include "receipt/claimed_rewards.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"

namespace kl {

namespace {

constexpr char kProcessLinesContext[] =
    "TKeltoLoyaltyReceiptItemUpdatePlugin.OnProcessReceiptLines";
constexpr char kFreeGoodsContext[] = "TKeltoLoyaltyReceiptItemUpdatePlugin.ProcessPointsFreeGoods";

// The callers below drop the result: they call this for its log entry, and the decision to skip a
// large line is made separately in ProcessReceiptLineForPurchases.
bool TooBig(const std::string& context, int32_t qty) {
  return TKeltoLoyaltyReceiptAddItems::IsQtyTooBig(context, qty);
}

// Sets the hub's flag for the host call that adds the points item, also when it raises.
class TInsertingPointsItemScope {
 public:
  // Remembers the earlier value instead of assuming false, so a scope opened inside another leaves
  // the flag up until the outer one ends. The hub must not be null and must outlive the scope.
  explicit TInsertingPointsItemScope(TKeltoLoyaltyReceiptComm* hub)
      : FHub(hub), FWas(hub->InsertingPointsItemSID) {
    FHub->InsertingPointsItemSID = true;
  }
  ~TInsertingPointsItemScope() { FHub->InsertingPointsItemSID = FWas; }
  TInsertingPointsItemScope(const TInsertingPointsItemScope&) = delete;
  TInsertingPointsItemScope& operator=(const TInsertingPointsItemScope&) = delete;

 private:
  TKeltoLoyaltyReceiptComm* FHub;
  bool FWas;
};

// The host's parameter arrays for adding one points item: three places, the last pair empty.
Variant PointsItemArray(const std::string& first, const std::string& second) {
  return Variant::FromArray(MakeBStrArray({first, second, ""}, 0), VT_BSTR);
}

}  // namespace

// ---- hub subscriptions ----

void TKeltoLoyaltyReceiptItemUpdatePlugin::InstallHubHandlers() {
  // The handlers capture this plug-in by pointer, so RemoveHubHandlers has to run before the
  // plug-in goes away; otherwise the hub would call into a destroyed object. The hub is kept in
  // FHandlersHub so that removal reaches the very hub that was subscribed to, whatever ReceiptComm
  // returns by then.
  TKeltoLoyaltyReceiptComm* hub = ReceiptComm();
  if (hub == nullptr) return;
  FHandlersHub = hub;
  hub->NotifyOnAfterItemRemove([this] { OnAfterItemRemove(); });
  hub->NotifyOnClaimFreqBuyerRewardOnReceipt(
      [this](TKeltoReceiptFreqBuyerReward* r) { OnClaimFreqBuyerRewardOnReceipt(r); });
  hub->NotifyOnClaimPointsRewardOnReceipt(
      [this](TKeltoReceiptPointsReward* r) { OnClaimPointsRewardOnReceipt(r); });
  hub->NotifyOnClearClaimsFromReceipt([this] { OnClearClaimsFromReceipt(); });
  hub->NotifyOnProcessReceiptLines([this] { OnProcessReceiptLines(); });
  hub->NotifyOnUnclaimFreqBuyerRewardOnReceipt(
      [this](TKeltoReceiptFreqBuyerReward* r) { OnUnclaimFreqBuyerRewardOnReceipt(r); });
  hub->NotifyOnUnclaimOffersRewardOnReceipt(
      [this](TKeltoReceiptOffersReward* r) { OnUnclaimOffersRewardOnReceipt(r); });
  hub->NotifyOnUnclaimPointsRewardOnReceipt(
      [this](TKeltoReceiptPointsReward* r) { OnUnclaimPointsRewardOnReceipt(r); });
  hub->NotifyOnHandleClaimsRemovedByRetailPro([this] { OnHandleClaimsRemovedByRetailPro(); });
  hub->NotifyOnReceiptClear(this, [this] { OnReceiptClear(); });
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::RemoveHubHandlers() {
  // The member is emptied before the work, which makes a second call, or a call without an earlier
  // install, do nothing. A subscription added in InstallHubHandlers needs its counterpart here;
  // the receipt-clear one is keyed by this plug-in and is removed with the same key.
  TKeltoLoyaltyReceiptComm* hub = FHandlersHub;
  FHandlersHub = nullptr;
  if (hub == nullptr) return;
  hub->UnnotifyOnAfterItemRemove();
  hub->UnnotifyOnClaimFreqBuyerRewardOnReceipt();
  hub->UnnotifyOnClaimPointsRewardOnReceipt();
  hub->UnnotifyOnClearClaimsFromReceipt();
  hub->UnnotifyOnProcessReceiptLines();
  hub->UnnotifyOnUnclaimFreqBuyerRewardOnReceipt();
  hub->UnnotifyOnUnclaimOffersRewardOnReceipt();
  hub->UnnotifyOnUnclaimPointsRewardOnReceipt();
  hub->UnnotifyOnHandleClaimsRemovedByRetailPro();
  hub->UnnotifyOnReceiptClear(this);
}

// ---- line helpers ----

void TKeltoLoyaltyReceiptItemUpdatePlugin::DeleteFirstFreeGoodLine(const std::string& UPC) {
  // Removes at most one line per call, matching one claimed unit. Without a browsing item list or
  // a matching line it does nothing and reports nothing, so callers drop their claim entry either
  // way.
  if (!ItemsBrowsing()) return;
  THostAdapter* host = Host();
  if (LocateFirstLine(host, 0,
                      [&] { return LineIsFreeGoodForUPC(host, 0, UPC, *ReceiptMngr()); })) {
    host->BODelete(0);
  }
}

// Places one free unit as a line of its own at price 0 with the loyalty reason, which is how such
// a line is told from a purchase later. It records no claim: the caller adds the entry to the
// claimed list after true, or gives the unit back after false, when Why holds the host's reason.
bool TKeltoLoyaltyReceiptItemUpdatePlugin::InsertFreeGoodLine(const std::string& UPC,
                                                              std::string& Why) {
  THostAdapter* host = Host();
  const bool placed = HostAccepts(
      [&] {
        host->BOInsert(0);
        host->BOSetAttributeValueByName(0, "Lookup UPC", Variant(UPC));
        host->BOSetAttributeValueByName(0, "Qty", Variant(int32_t{1}));
        host->BOSetAttributeValueByName(0, "Price", Variant(0.0));
        host->BOSetAttributeValueByName(0, "Discount Reason Id", Variant(LoyaltyReasonID()));
        host->BOPost(0);
      },
      Why);
  // A refusal can come at any step of the insert. If the line is still being inserted it is
  // cancelled, so that no half-filled line stays open for the next host call; a state other than
  // inserting is left alone.
  if (!placed && host->BOGetState(0) == kBOStateInserting) host->BOCancel(0);
  return placed;
}

// Adds the item through the receipt's root object and leaves its price and reason to the caller,
// which edits the current line straight afterwards. A refusal has already been logged and shown
// when this returns false, so callers only need to undo their own bookkeeping.
bool TKeltoLoyaltyReceiptItemUpdatePlugin::AddPointsItemLine() {
  THostAdapter* host = Host();
  const int32_t receipt = host->GetHandleForRootBO(0);
  const std::string points_item = ReceiptMngr()->StoreMngr()->RProPointsItemSID();
  std::string why;
  bool added = false;
  {
    // The block keeps the flag up for the host call alone. Without it the guard in the item
    // add/remove plug-in would take this addition for the cashier's and refuse it; held longer, it
    // would let a cashier's entry through.
    TInsertingPointsItemScope inserting(ReceiptComm());
    added = AddLineItem(*host, receipt, PointsItemArray("Item_Sid", "Qty"),
                        PointsItemArray(points_item, "1"), why);
  }
  if (added) return true;
  ItemUpdateLog("Couldn't add the rebate/discount item: " + why, logNORMAL);
  ShowErrorDialog(
      "Could not set the price and/or discount reason for the claimed points reward: " + why,
      mbIgnore);
  return false;
}

// Amount is the positive worth of the reward and becomes a negative price: 5 gives a line at -5.
// The claimed-list entry is left to the caller, which must add it only after true.
bool TKeltoLoyaltyReceiptItemUpdatePlugin::InsertPointsLine(double Amount) {
  THostAdapter* host = Host();
  host->BOLast(0);
  // After a refused addition the current line is another one, which must keep its price.
  if (!AddPointsItemLine()) return false;
  host->BOEdit(0);
  host->BOSetAttributeValueByName(0, "Price", Variant(-Amount));
  host->BOSetAttributeValueByName(0, "Discount Reason Id", Variant(LoyaltyReasonID()));
  host->BOPost(0);
  return true;
}

// ---- putting claimed rewards on the receipt ----

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnClaimFreqBuyerRewardOnReceipt(
    TKeltoReceiptFreqBuyerReward* Reward) {
  if (!FreqBuyerEnabled() || !CustomerLoaded()) return;
  if (Reward == nullptr || Reward->ClaimedRewardItem == nullptr || !ItemsBrowsing()) return;
  // Raised before the first host change, because the insert below causes line events of its own;
  // OnAfterItemRemove, for one, returns at once while it is up.
  TInternalUpdateScope internal(InternalUpdate);
  const std::string upc = Reward->ClaimedRewardItem->FormattedItemUPC;
  Host()->BOLast(0);
  std::string why;
  if (!InsertFreeGoodLine(upc, why)) {
    // No free item on the receipt, so the reward must not be redeemed at save either.
    std::string error;
    // The claim already stands in the manager when the hub asks for the line, so a refused line
    // has to be answered by taking the claim back. No entry has been added to the claimed list
    // yet, hence nothing to remove there.
    ReceiptMngr()->UnclaimFreqBuyerReward(Reward, error);
    ItemUpdateLog("Couldn't add the free item of the claimed reward: " + why, logNORMAL);
    ShowErrorDialog("Could not add the free item [" + upc +
                        "] of the claimed Frequent Buyer reward: " + why +
                        "\n\nThe reward was not used; it stays on the customer's card.",
                    mbOK);
    return;
  }
  // Recorded only now that the line exists, so the list does not name a reward without a line.
  // Amount and percent are 0 because a free good is priced at 0 on its own line.
  FClaimedRewardIDs->AddFrom(Reward->RewardID, upc, lp_FreqBuyer, rk_FreeGood, 0, 0);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnClaimPointsRewardOnReceipt(
    TKeltoReceiptPointsReward* Reward) {
  if (!PointsEnabled() || !CustomerLoaded()) return;
  bool recalc = false;
  {
    // The inner block ends the internal-update scope before the percent-off lines are
    // recalculated. Early returns inside it leave the whole method, so a claim that placed nothing
    // triggers no recalculation even where recalc was already set.
    TInternalUpdateScope internal(InternalUpdate);
    THostAdapter* host = Host();
    if (Reward == nullptr || !Reward->Claimed || !PrepareItemForClaim(host, 0)) return;
    host->BOLast(0);
    if (Reward->RewardTypeIsFreeItem()) {
      std::string why;
      const bool looked_up = HostAccepts(
          [&] {
            host->BOInsert(0);
            host->BOSetAttributeValueByName(0, "Lookup UPC", Variant(Reward->FormattedRewardValue));
          },
          why);
      const TKeltoLoyaltySettings& s = ReceiptMngr()->Settings();
      // The UPC is read back from the item the host put on the line, shaped by the store's UPC
      // settings, and then compared with the reward's value. This catches a lookup that landed on
      // a different item; a refused lookup yields an empty text and fails the same test.
      const std::string upc =
          looked_up ? TKeltoPluginUtils::LookupItemUPC(
                          host, s.RProItemUPCLength, s.RProItemUPCPrependZeros,
                          s.RProItemUPCCutLeadingZero, ReadAttrText(host, 0, "Item_Sid"))
                    : std::string();
      if (upc.empty() || !SameTextIgnoringCase(upc, Reward->FormattedRewardValue)) {
        // The host has no such item, or refused it: nothing is placed and this claim does not
        // stand. Only this one is taken back; earlier claims of the reward keep their lines and
        // their redemption.
        ReceiptMngr()->Points().UnclaimReward(Reward->KeltoPointsRewardID);
        // The reward can be claimed more than once, so the flag falls only when no claim is left:
        // with two claims and one taken back, QtyClaimed is 1 and the reward stays claimed.
        if (Reward->QtyClaimed < 1) Reward->Claimed = false;
        if (host->BOGetState(0) == kBOStateInserting) host->BOCancel(0);
        // Only a refusal has a reason from the host to show. The line under insertion has been
        // cancelled by now in both cases, before any dialog opens.
        if (!looked_up) {
          ItemUpdateLog("Couldn't add the free item of the claimed points reward: " + why,
                        logNORMAL);
          ShowErrorDialog("Could not add the free item [" + Reward->FormattedRewardValue +
                              "] of the claimed points reward: " + why +
                              "\n\nThe reward was not used.",
                          mbOK);
        }
        return;
      }
      host->BOSetAttributeValueByName(0, "Qty", Variant(int32_t{1}));
      host->BOSetAttributeValueByName(0, "Price", Variant(0.0));
      host->BOSetAttributeValueByName(0, "Discount Reason Id", Variant(LoyaltyReasonID()));
      host->BOPost(0);
      FClaimedRewardIDs->AddFrom(Reward->KeltoPointsRewardID, upc, lp_Points, rk_FreeGood, 0, 0);
    } else {
      double value = 0;
      if (!TryPointsValueToNumber(Reward->RewardValue, value)) return;
      double amount = value;
      double percent = 0;
      TRewardKind kind = rk_DollarsOff;
      recalc = true;
      if (Reward->RewardTypeIsDiscount()) {
        percent = value;
        // The reward's value is used as a fraction of the subtotal: 0.1 on a subtotal of 80 gives
        // an amount of 8 and a line at -8. For a dollars-off reward the value itself is the
        // amount.
        amount = percent * ReceiptSubtotal();
        kind = rk_PercentOff;
        recalc = false;
      } else if (amount > ReceiptSubtotal()) {
        // A rebate beyond what the receipt comes to would make its total negative.
        ReceiptMngr()->Points().UnclaimReward(Reward->KeltoPointsRewardID);
        ItemUpdateLog("The points rebate " + Reward->RewardValue + " is more than the subtotal.",
                      logNORMAL);
        ShowErrorDialog("The points reward [" + Reward->RewardTitle +
                            "] is worth more than this receipt's subtotal.\n\nThe reward was "
                            "not used.",
                        mbOK);
        return;
      }
      if (!AddPointsItemLine()) {
        // No line, no discount: the claim must not be redeemed at save either.
        ReceiptMngr()->Points().UnclaimReward(Reward->KeltoPointsRewardID);
        return;
      }
      // Relies on the points item just added being the current line. Any move of the cursor
      // between the addition and this edit would put the negative price on another line.
      host->BOEdit(0);
      host->BOSetAttributeValueByName(0, "Price", Variant(-amount));
      host->BOSetAttributeValueByName(0, "Discount Reason Id", Variant(LoyaltyReasonID()));
      host->BOPost(0);
      // The computed amount is stored next to the percent because OnUnclaimPointsRewardOnReceipt
      // finds a percent-off line by its price, which the reward's value alone does not give. The
      // UPC is empty: the line belongs to no purchased item.
      FClaimedRewardIDs->AddFrom(Reward->KeltoPointsRewardID, "", lp_Points, kind, amount, percent);
    }
  }
  // A dollars-off line changes the subtotal the percent-off lines are computed on.
  if (recalc) RecalcPointsPercentDiscounts();
}

// ---- taking rewards off the receipt ----

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnUnclaimFreqBuyerRewardOnReceipt(
    TKeltoReceiptFreqBuyerReward* Reward) {
  if (!FreqBuyerEnabled() || !CustomerLoaded()) return;
  if (Reward == nullptr || Reward->ClaimedRewardItem == nullptr) return;
  TInternalUpdateScope internal(InternalUpdate);
  DeleteFirstFreeGoodLine(Reward->ClaimedRewardItem->FormattedItemUPC);
  FClaimedRewardIDs->DeleteByRewardID(Reward->RewardID);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnUnclaimOffersRewardOnReceipt(
    TKeltoReceiptOffersReward* Reward) {
  if (!OffersEnabled() || !CustomerLoaded()) return;
  if (Reward == nullptr || Reward->ClaimedRewardItem == nullptr) return;
  bool recalc = false;
  {
    TInternalUpdateScope internal(InternalUpdate);
    const std::string upc = Reward->ClaimedRewardItem->FormattedItemUPC;
    // A free good has a line of its own, which is deleted. A rebate was taken off the price of
    // purchased units, which stay on the receipt, so their lines are restored from the claimed
    // quantity and the rebate per item. Only the rebate changes the subtotal, since the free line
    // was priced at 0, and so only it asks for a recalculation.
    if (Reward->OffersRewardType == ort_FreeGood) {
      DeleteFirstFreeGoodLine(upc);
    } else if (Reward->OffersRewardType == ort_Rebate) {
      RestoreRebateLines(upc, Reward->RebateQty_Claimed, Reward->RebateAmount_Item);
      recalc = true;
    }
    FClaimedRewardIDs->DeleteByRewardID(Reward->RewardID);
  }
  if (recalc) RecalcPointsPercentDiscounts();
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnUnclaimPointsRewardOnReceipt(
    TKeltoReceiptPointsReward* Reward) {
  if (!PointsEnabled() || !CustomerLoaded() || Reward == nullptr) return;
  bool recalc = false;
  {
    TInternalUpdateScope internal(InternalUpdate);
    THostAdapter* host = Host();
    double value = 0;
    if (Reward->RewardTypeIsFreeItem()) {
      DeleteFirstFreeGoodLine(Reward->FormattedRewardValue);
      FClaimedRewardIDs->DeleteByRewardID(Reward->KeltoPointsRewardID);
    } else if (Reward->RewardTypeIsRebate()) {
      // The line is looked for at the negated reward value, the price it was placed with. A value
      // that is not a number identifies no line, and then the claim entry stays and nothing is
      // recalculated.
      if (TryPointsValueToNumber(Reward->RewardValue, value)) {
        DeletePointsLineAtPrice(host, 0, *ReceiptMngr(), -value);
        FClaimedRewardIDs->DeleteByRewardID(Reward->KeltoPointsRewardID);
        recalc = true;
      }
    } else if (Reward->RewardTypeIsDiscount()) {
      // The price of a percent-off line depends on the subtotal it was computed from, so it is
      // taken from the claim entry: an entry of 8 leads to the line at -8. The last entry of the
      // reward is used and only that one removed, so earlier claims of the same reward keep
      // theirs.
      TClaimedRewardID* entry = FClaimedRewardIDs->GetLastByRewardID(Reward->KeltoPointsRewardID);
      if (entry != nullptr) {
        DeletePointsLineAtPrice(host, 0, *ReceiptMngr(), -entry->RebateAmount);
        FClaimedRewardIDs->Remove(entry);
      }
    }
  }
  if (recalc) RecalcPointsPercentDiscounts();
}

// ---- claims as a whole ----

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnClearClaimsFromReceipt() {
  // Has no check for a loaded customer or an enabled program, unlike the claim handlers: the
  // customer-assignment plug-in calls it right after cancelling the loyalty customer, and the
  // reward lines must still be reset then. It changes only the receipt and the local lists; taking
  // claims back from the service is up to the caller.
  TInternalUpdateScope internal(InternalUpdate);
  FClaimedRewardIDs->Clear();
  FKeltoReceiptAddItems->Clear();
  ClearDiscPercOnKeltoLines(Host(), 0, *ReceiptMngr());
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnHandleClaimsRemovedByRetailPro() {
  TInternalUpdateScope internal(InternalUpdate);
  CheckMissingClaims();
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnAfterItemRemove() {
  // Deletions made by the handlers here arrive as the same host event. They return at once,
  // because the handler that deleted the line settles the claims itself.
  if (InternalUpdate || !AnyProgramEnabled() || !CustomerLoaded()) return;
  // The flags tell what the deleted line was, which can no longer be read from the receipt. They
  // are copied first because they are reset below, while the notification at the end still depends
  // on them.
  const bool removed_purchases = RemovedPurchasesInBeforeDelete;
  const bool removed_free_good = RemovedFreeGoodRewardInBeforeDelete;
  const bool unclaimed = UnclaimedRewardInBeforeDelete;
  if (removed_purchases) {
    RemovedPurchasesInBeforeDelete = false;
    RemoveOrphanedRewards();
  }
  RemovedFreeGoodRewardInBeforeDelete = false;
  UnclaimedRewardInBeforeDelete = false;
  // Runs for any line removed, flagged or not, since the subtotal may have changed. It follows the
  // removal of orphaned rewards so that the percentages are taken of what is left.
  RecalcPointsPercentDiscounts();
  if (removed_purchases || removed_free_good || unclaimed) NotifyPurchasesChanged();
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnReceiptClear() {
  ItemUpdateLog("TKeltoLoyaltyReceiptItemUpdatePlugin.OnReceiptClear", logNORMAL);
  // The lists and the manager are tested for null, so a clear may arrive when they do not exist.
  if (FClaimedRewardIDs != nullptr) FClaimedRewardIDs->Clear();
  if (FKeltoReceiptAddItems != nullptr) FKeltoReceiptAddItems->Clear();
  FBeforeEditReceiptLineVals.Clear();
  if (FMissingClaimsList != nullptr) FMissingClaimsList->Clear();
  // An approval is looked up by UPC and quantity alone, so one left over would let the same large
  // quantity pass unasked on the next receipt.
  if (ReceiptMngr() != nullptr) ReceiptMngr()->ClearLargeQtyApprovals();
  InternalUpdate = false;
  AddedPurchasesInBeforeUpdate = false;
  RemovedPurchasesInBeforeUpdate = false;
  UnclaimedRewardInBeforeUpdate = false;
  RemovedPurchasesInBeforeDelete = false;
  RemovedFreeGoodRewardInBeforeDelete = false;
  UnclaimedRewardInBeforeDelete = false;
}

// ---- rebuilding the loyalty lines of the whole receipt ----

void TKeltoLoyaltyReceiptItemUpdatePlugin::OnProcessReceiptLines() {
  if (!AnyProgramEnabled() || !CustomerLoaded()) return;
  TInternalUpdateScope internal(InternalUpdate);
  THostAdapter* host = Host();
  // The bound controls stay switched off during the rebuild, which walks and edits the whole
  // receipt; switching them on again is passed as the clean-up step rather than placed after the
  // last call.
  host->BODisableDataSetControls(0, false);
  RunThenCleanUp(
      [&] {
        // The claims are recorded again as the lines are placed, so entries kept from before would
        // be counted twice.
        FClaimedRewardIDs->Clear();
        FKeltoReceiptAddItems->Clear();
        if (PointsEnabled()) {
          host->BOFirst(0);
          while (!host->Eof(0)) {
            if (LineIsPointsItem(host, 0, *ReceiptMngr())) {
              // After a deletion the loop does not step on: it tests whatever line is current
              // then, so two points lines in a row are both removed. Stepping here as well would
              // skip the second.
              host->BODelete(0);
            } else {
              host->BONext(0);
            }
          }
        }
        ClearDiscPercOnKeltoLines(host, 0, *ReceiptMngr());
        // The order of the three passes matters. Units claimed with points become free lines
        // first, so the purchase pass finds them marked as loyalty lines and passes over them;
        // points rebates and discounts come last because they are worked out from the subtotal the
        // other two leave.
        if (PointsEnabled()) ProcessPointsFreeGoods();
        if (FreqBuyerOrOffersEnabled()) ProcessReceiptLineForPurchases();
        if (PointsEnabled()) ProcessPointsRebatesAndDiscounts();
      },
      [&] { host->BOEnableDataSetControls(0); });
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::ProcessReceiptLineForPurchases() {
  THostAdapter* host = Host();
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  // Only the lines there now: the reward and purchase lines the walk appends are already done.
  const int32_t count = ReadAttrInteger(host, host->GetHandleForRootBO(0), "Item Count");
  // Counts lines visited, skipped ones included, against the number present at the start: with 3
  // lines of which the first brings 2 more, the walk ends after the third and not the fifth.
  int32_t looked_at = 0;
  bool position_okay = true;
  // Every line is posted again, so what was declined is known afresh from the lines skipped.
  mngr.UnitsWithoutLoyalty().Clear();
  host->BOFirst(0);
  while (!host->Eof(0) && looked_at < count && position_okay) {
    ++looked_at;
    // The place is saved before the line is handled, because appending lines moves the cursor;
    // BOLocatePosition returns to it further down. If either call fails the walk ends, since going
    // on from an unknown line could process one twice.
    position_okay = host->BOGetPosition(0) == kHostSuccess;
    if (!position_okay) break;
    TReceiptLineVals line;
    LoadLine(line);
    TooBig(std::string(kProcessLinesContext) + " (Getting Qty)", line.Qty);
    // A line with a negative quantity counts as 0 and is skipped below, so it earns nothing and
    // claims nothing.
    int32_t qty = std::max(line.Qty, 0);
    if (qty > kLargeQtyThreshold && !mngr.IsLargeQtyApproved(line.UPC, qty)) {
      ItemUpdateLog("Skipping line in OnProcessReceiptLines - quantity [" + std::to_string(qty) +
                        "] for UPC [" + line.UPC + "] is above the confirmation threshold of " +
                        std::to_string(kLargeQtyThreshold) + " and was not cashier-approved.",
                    logNORMAL);
      // The whole line goes on as a plain sale: its units are recorded as declined, and setting
      // qty to 0 makes the condition below pass over it. An approval holds for the UPC together
      // with this quantity.
      mngr.UnitsWithoutLoyalty().Decline(line.UPC, 0, qty, qty);
      qty = 0;
    }
    if (!line.IsKeltoDiscount && !line.UPC.empty() && qty > 0) {
      host->BOEdit(0);
      TooBig(kProcessLinesContext, qty);
      // The full quantity is given as the increase with nothing held before, as if the line had
      // just been scanned: a line of 3 is added as 3 and 0. The post has to come between the two
      // calls, since the second appends lines and the edited one must be closed by then.
      FKeltoReceiptAddItems->AddItems(0, line.ItemSID, line.UPC, qty, 0,
                                      TKeltoReceiptRewardSlot::corUnknown);
      host->BOPost(0);
      FKeltoReceiptAddItems->AddRemainingItems(0);
      position_okay = host->BOLocatePosition(0) == kHostSuccess;
    }
    host->BONext(0);
  }
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::ProcessPointsFreeGoods() {
  THostAdapter* host = Host();
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  // Collected first: unclaiming a unit changes the rewards' state.
  std::vector<TKeltoReceiptPointsReward*> rewards;
  for (TKeltoReceiptPointsReward* reward : mngr.Points().Rewards) {
    if (reward->RewardTypeIsFreeItem()) rewards.push_back(reward);
  }
  for (TKeltoReceiptPointsReward* reward : rewards) {
    const std::string upc = reward->FormattedRewardValue;
    // Taken once, because giving units back below changes the reward's claimed count, and a bound
    // that moved with it would end that loop early.
    const int32_t needed = reward->QtyClaimed;
    int32_t placed = 0;
    int32_t extra = 0;
    host->BOFirst(0);
    while (!host->Eof(0) && placed < needed) {
      TReceiptLineVals line;
      LoadLine(line);
      const int32_t q = line.Qty;
      TooBig(std::string(kFreeGoodsContext) + " (Getting Qty)", q);
      if (SameTextIgnoringCase(line.UPC, upc) && q > 0) {
        // Example with 3 units needed and lines of 2 and 4: the first line becomes one free unit,
        // with extra 1 and placed 2; the second is larger than the 1 still needed, keeps 3 units
        // at its price, and leaves extra 2 and placed 3. One converted line and two inserted ones
        // make the 3 free units.
        if (q > needed - placed) {
          // The line keeps its other units; the free ones get lines of their own.
          const int32_t r = needed - placed;
          host->BOEdit(0);
          TooBig(std::string(kFreeGoodsContext) + " (Setting Qty)", q - r);
          host->BOSetAttributeValueByName(0, "Qty", Variant(q - r));
          host->BOPost(0);
          extra += r;
          placed = needed;
        } else {
          host->BOEdit(0);
          host->BOSetAttributeValueByName(0, "Qty", Variant(int32_t{1}));
          host->BOSetAttributeValueByName(0, "Price", Variant(0.0));
          host->BOSetAttributeValueByName(0, "Discount Reason Id", Variant(LoyaltyReasonID()));
          host->BOPost(0);
          FClaimedRewardIDs->AddFrom(reward->KeltoPointsRewardID, upc, lp_Points, rk_FreeGood, 0,
                                     0);
          // The line itself now holds one free unit, so only the rest need lines of their own,
          // while all q units count as placed.
          extra += q - 1;
          placed += q;
        }
      }
      host->BONext(0);
    }
    std::string error;
    std::string why;
    int32_t refused = 0;
    // The inserts wait until the walk is over, as each moves the cursor and adds a line with the
    // UPC being searched for.
    for (int32_t i = 0; i < extra; ++i) {
      if (InsertFreeGoodLine(upc, why)) {
        FClaimedRewardIDs->AddFrom(reward->KeltoPointsRewardID, upc, lp_Points, rk_FreeGood, 0, 0);
      } else {
        ++refused;
      }
    }
    // Gives back the units that have no free line, whether too few were on the receipt or the host
    // refused some. With 3 needed, 2 found and 1 of those refused, the loop runs from 1 to 2 and
    // returns two units. When all are placed it does not run.
    for (int32_t i = placed - refused; i < needed; ++i) mngr.UnclaimPointsReward(*reward, error);
    if (refused > 0) {
      ItemUpdateLog("Couldn't add the free item of the claimed points reward: " + why, logNORMAL);
      std::string text = "Could not add the free item [" + upc + "] of the claimed points reward: ";
      text.append(why).append("\n\n").append(std::to_string(refused));
      text += " unit(s) of the reward were not used; scan the item again if the customer takes it.";
      ShowErrorDialog(text, mbOK);
    }
  }
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::ProcessPointsRebatesAndDiscounts() {
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  // Sorted into two lists so that the rebates go on first whatever the order of the rewards; a
  // reward that is neither, such as a free item, is left out.
  std::vector<TKeltoReceiptPointsReward*> rebates;
  std::vector<TKeltoReceiptPointsReward*> discounts;
  for (TKeltoReceiptPointsReward* reward : mngr.Points().Rewards) {
    if (reward->RewardTypeIsRebate()) rebates.push_back(reward);
    if (reward->RewardTypeIsDiscount()) discounts.push_back(reward);
  }
  for (TKeltoReceiptPointsReward* reward : rebates) {
    double v = 0;
    if (!TryPointsValueToNumber(reward->RewardValue, v)) continue;
    // One line and one claim entry per claimed unit, so that each can be taken off singly. A count
    // of 0 places nothing.
    for (int32_t i = 0; i < reward->QtyClaimed; ++i) {
      if (!InsertPointsLine(v)) continue;
      FClaimedRewardIDs->AddFrom(reward->KeltoPointsRewardID, "", lp_Points, rk_DollarsOff, v, 0);
    }
  }
  for (TKeltoReceiptPointsReward* reward : discounts) {
    double p = 0;
    if (!TryPointsValueToNumber(reward->RewardValue, p)) continue;
    for (int32_t i = 0; i < reward->QtyClaimed; ++i) {
      // Each discount sees the lines placed before it.
      const double a = p * ReceiptSubtotal();
      // The amount is worked out anew for each unit: with a subtotal of 100, a rebate of 10 and a
      // discount of 0.1 claimed twice, the first discount is 9 on 90 and the second 8.1 on 81.
      if (!InsertPointsLine(a)) continue;
      FClaimedRewardIDs->AddFrom(reward->KeltoPointsRewardID, "", lp_Points, rk_PercentOff, a, p);
    }
  }
}

}  // namespace kl
