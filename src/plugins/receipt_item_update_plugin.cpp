/*
 * Keeps a receipt's loyalty punches and claimed rewards in step with its lines as the host
 * inserts, edits and deletes them. Before an edit the line's values are stored; before the update
 * they are compared with the new ones, which either puts the line back or unclaims rewards and
 * adds or removes purchases. Flags set before the update tell the after-update step which
 * follow-up work is due, since that work moves through the receipt and changes other lines, so it
 * waits for the browsing state. InternalUpdate is raised around those changes, and the host events
 * return early while it is set. The list of claimed reward IDs is shared with the add-items engine
 * and ties rewards in the receipt manager to lines on the receipt.
 */
#include "plugins/receipt_item_update_plugin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/retail_pro_lookups.h"
#include "foundation/text_values.h"
#include "plugins/missing_claims.h"
#include "plugins/receipt_add_items.h"
#include "plugins/receipt_item_update_helpers.h"
#include "receipt/claimed_rewards.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"

namespace kl {

namespace {

constexpr char kClass[] = "TKeltoLoyaltyReceiptItemUpdatePlugin";

std::string Ctx(const char* method) { return std::string(kClass) + "." + method; }

// Only the quantity-increase path acts on the result. The other calls drop it, so an oversized
// quantity does not stop those updates; the context tells the calls apart.
bool TooBig(const std::string& context, int32_t qty) {
  return TKeltoLoyaltyReceiptAddItems::IsQtyTooBig(context, qty);
}

const char kToKeltoDiscountMsg[] =
    "Setting the discount reason to the Kelto discount reason is not allowed. \n\n"
    "Changes to quantity and price will be reverted.";
// Unlike the text below, this one names the discount reason too, because its path calls
// PutLineBack with RestoreReason set to true.
const char kPointsGlobalDiscountMsg[] =
    "This receipt line is for a claimed reward in the Points loyalty program that is either for "
    "$off of the purchase or for %off of the purchase. These types of rewards may not be "
    "modified. \n\nChanges to quantity, price, and discount reason will be reverted.";
// The discount reason is left out on purpose of the promise made here: this path calls PutLineBack
// with RestoreReason false, so only quantity and price are written back.
const char kRemainIsKeltoDiscountMsg[] =
    "This receipt line is for a claimed reward in one of the Kelto loyalty programs. The quantity "
    "and price for a claimed reward may not be modified. \n\n"
    "Changes to quantity and price will be reverted.";

}  // namespace

// Compares the line as stored before the edit with the line about to be posted. The flags decide
// both which branch handles an edit and which fields PutLineBack writes.
TReceiptLineChanges CompareLines(const TReceiptLineVals& Before, const TReceiptLineVals& After) {
  TReceiptLineChanges c;
  c.UPCChanged = !SameTextIgnoringCase(Before.UPC, After.UPC);
  c.QtyChanged = Before.Qty != After.Qty;
  // Prices are floating-point values, so tiny differences do not count: 9.99 against 9.99005 is
  // unchanged, while 9.99 against 9.98 is a change.
  c.PriceChanged = std::fabs(Before.Price - After.Price) > 0.0001;
  c.DiscountReasonChanged = !SameTextIgnoringCase(Before.DiscountReasonID, After.DiscountReasonID);
  c.LineTypeChanged = Before.ReceiptLineType != After.ReceiptLineType;
  c.IsKeltoDiscountChanged = Before.IsKeltoDiscount != After.IsKeltoDiscount;
  return c;
}

TKeltoLoyaltyReceiptItemUpdatePlugin::TKeltoLoyaltyReceiptItemUpdatePlugin()
    : TEntityUpdatePluginCom(
          kClass, TPluginInfo{kClass, IidOf<KeltoLoyaltyReceiptItemUpdate>(),
                              "Kelto Loyalty Receipt Item Update", kBOTypeReceiptItem}) {}

TKeltoLoyaltyReceiptItemUpdatePlugin::~TKeltoLoyaltyReceiptItemUpdatePlugin() = default;

// ---- lifecycle ----

void TKeltoLoyaltyReceiptItemUpdatePlugin::PrepareClass() {
  // The order matters: the engine is handed a raw pointer to the claimed-reward list, so the list
  // must exist first, and the hub handlers go in last, when the objects made here are ready.
  FFormatSettings = TFormatSettings::System();
  FClaimedRewardIDs = std::make_unique<TClaimedRewardIDs>();
  FKeltoReceiptAddItems = std::make_unique<TKeltoLoyaltyReceiptAddItems>();
  FMissingClaimsList = std::make_unique<TMissingClaimsList>();
  FKeltoReceiptAddItems->Initialize(SharedAdapter(), FClaimedRewardIDs.get(), ReceiptMngr(),
                                    ReceiptComm());
  InstallHubHandlers();
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::CleanUpClass() {
  // Runs PrepareClass backwards. The handlers are taken out before the objects go, so that no hub
  // event arrives when the lists and the engine are already gone.
  RemoveHubHandlers();
  FMissingClaimsList.reset();
  // The engine refers to the claimed-reward list: it goes first.
  FKeltoReceiptAddItems.reset();
  FClaimedRewardIDs.reset();
}

// ---- state of the receipt ----

bool TKeltoLoyaltyReceiptItemUpdatePlugin::FreqBuyerEnabled() const {
  // This and the next three tests answer false when there is no receipt manager, so a caller can
  // use them without checking for one first.
  return ReceiptMngr() != nullptr && ReceiptMngr()->Settings().FrequentBuyerEnabled;
}
bool TKeltoLoyaltyReceiptItemUpdatePlugin::OffersEnabled() const {
  return ReceiptMngr() != nullptr && ReceiptMngr()->Settings().OffersEnabled;
}
bool TKeltoLoyaltyReceiptItemUpdatePlugin::PointsEnabled() const {
  return ReceiptMngr() != nullptr && ReceiptMngr()->Settings().PointsEnabled;
}
bool TKeltoLoyaltyReceiptItemUpdatePlugin::CustomerLoaded() const {
  return ReceiptMngr() != nullptr && ReceiptMngr()->CustomerLoadedFromKelto();
}

// The weaker of two gates: an initialised receipt, a usable store and at least one enabled
// program. It asks nothing about the customer, so the loyalty reason stays guarded on receipts
// where no punches or claims are made. A true result also means that the manager, the receipt
// communication object and the engine are not null.
bool TKeltoLoyaltyReceiptItemUpdatePlugin::GuardsLoyaltyReason() const {
  const TKeltoLoyaltyReceiptMngr* mngr = ReceiptMngr();
  if (mngr == nullptr || ReceiptComm() == nullptr || FKeltoReceiptAddItems == nullptr) {
    return false;
  }
  return mngr->ReceiptInitialized() && mngr->StoreMngr() != nullptr &&
         mngr->StoreMngr()->IsStoreUsable() && AnyProgramEnabled();
}

// The full gate for punches and claims. GuardsLoyaltyReason has to come first, because its null
// checks are what allow the two pointers to be used in the rest of the expression.
bool TKeltoLoyaltyReceiptItemUpdatePlugin::IsActive() const {
  return GuardsLoyaltyReason() && !ReceiptComm()->SuspendedPunchesAndClaims &&
         ReceiptMngr()->CustomerLoadedFromKelto();
}

// True when no line is being inserted or edited. The methods that walk the receipt and post
// changes to other lines ask this first, as moving away from a line still open would disturb the
// pending change.
bool TKeltoLoyaltyReceiptItemUpdatePlugin::ItemsBrowsing() {
  return Host()->BOGetState(0) == kBOStateBrowsing;
}

// Gives an empty string when there is no receipt manager or no store manager.
std::string TKeltoLoyaltyReceiptItemUpdatePlugin::LoyaltyReasonID() const {
  const TKeltoLoyaltyReceiptMngr* mngr = ReceiptMngr();
  return mngr != nullptr && mngr->StoreMngr() != nullptr ? mngr->StoreMngr()->RProDiscountReasonID()
                                                         : std::string();
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::LoadLine(TReceiptLineVals& Vals) {
  // The manager is dereferenced without a check, so call this only after IsActive or
  // GuardsLoyaltyReason has returned true, as the callers here do.
  Vals.Load(Host(), 0, *ReceiptMngr(), FFormatSettings);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::NotifyPurchasesChanged() {
  if (ReceiptComm() != nullptr) ReceiptComm()->DoOnAddPurchase(this);
}

// ---- host events ----

bool TKeltoLoyaltyReceiptItemUpdatePlugin::DoBeforeEdit() {
  ItemUpdateLog("===" + Ctx("BeforeEdit") + "===", logDEBUG);
  // An edit the plug-in makes itself must not replace the stored values of the cashier's edit, nor
  // start another check for missing claims.
  if (InternalUpdate) return true;
  FBeforeEditReceiptLineVals.Clear();
  if (!IsActive()) {
    // Without a loyalty customer only the reason is guarded, so the line is all it needs.
    if (GuardsLoyaltyReason()) LoadLine(FBeforeEditReceiptLineVals);
    return true;
  }
  // This first load serves only the quantity check before the claims are examined; the values kept
  // for the comparison are those of the second load.
  LoadLine(FBeforeEditReceiptLineVals);
  TooBig(Ctx("BeforeEdit (Getting Qty) - 1"), FBeforeEditReceiptLineVals.Qty);
  CheckMissingClaims();
  // The check may have changed the receipt's lines.
  LoadLine(FBeforeEditReceiptLineVals);
  TooBig(Ctx("BeforeEdit (Getting Qty) - 2"), FBeforeEditReceiptLineVals.Qty);
  return true;
}

bool TKeltoLoyaltyReceiptItemUpdatePlugin::DoBeforeInsert() {
  // No values are stored for an insert: BeforeUpdate_Insert works from the new line alone.
  if (!InternalUpdate && IsActive()) CheckMissingClaims();
  return true;
}

bool TKeltoLoyaltyReceiptItemUpdatePlugin::DoBeforeUpdate() {
  ItemUpdateLog("===" + Ctx("BeforeUpdate") + "===", logDEBUG);
  if (InternalUpdate) return true;
  // The flags and the engine are reset before the gates are tested, so nothing left from an
  // earlier update can be acted on in DoAfterUpdate, even when this update does nothing.
  AddedPurchasesInBeforeUpdate = false;
  RemovedPurchasesInBeforeUpdate = false;
  UnclaimedRewardInBeforeUpdate = false;
  if (FKeltoReceiptAddItems != nullptr) FKeltoReceiptAddItems->Clear();
  if (IsActive()) {
    const int32_t state = Host()->BOGetState(0);
    if (state == kBOStateInserting || state == kBOStateEditing) {
      TReceiptLineVals after;
      LoadLine(after);
      TooBig(Ctx("BeforeUpdate (Getting Qty)"), after.Qty);
      // A negative quantity counts as no purchased units. Changing a line from 3 to -1 therefore
      // removes at most the 3 units it had, not 4.
      after.Qty = std::max(after.Qty, 0);
      if (state == kBOStateInserting) {
        BeforeUpdate_Insert(after);
      } else {
        BeforeUpdate_Edit(after);
      }
    }
  } else if (GuardsLoyaltyReason()) {
    BeforeUpdate_GuardLoyaltyReason();
  }
  // The stored values belong to one edit only. Dropping them here keeps a later update from being
  // compared with another line.
  FBeforeEditReceiptLineVals.Clear();
  return true;
}

// The loyalty discount reason marks the reward lines the module placed; on a receipt without a
// loyalty customer (or with punches and claims suspended) there are none to make, so a line the
// cashier gives that reason is put back as on any other receipt.
void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_GuardLoyaltyReason() {
  const int32_t state = Host()->BOGetState(0);
  if (state != kBOStateInserting && state != kBOStateEditing) return;
  TReceiptLineVals after;
  LoadLine(after);
  if (!after.IsKeltoDiscount) return;
  // A new line has no earlier values to return to, so only its reason is cleared and its quantity
  // and price stay as entered.
  if (state == kBOStateInserting) {
    ShowInformationDialog(kToKeltoDiscountMsg, mbOK);
    Host()->BOSetAttributeValueByName(0, "Discount Reason Id", Variant::Null());
    return;
  }
  const TReceiptLineChanges changes = CompareLines(FBeforeEditReceiptLineVals, after);
  // A line that already had the loyalty reason before the edit passes untouched; only a change to
  // that reason is put back.
  if (changes.IsKeltoDiscountChanged) BeforeUpdate_Edit_ToKeltoDiscount(changes);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_Insert(const TReceiptLineVals& After) {
  // A new line counts only with a UPC and a positive quantity, and only while the frequent buyer
  // or offers program is on. All its units are new, so the number previously purchased is 0 and
  // the added quantity equals the line quantity.
  if (!FreqBuyerOrOffersEnabled() || After.UPC.empty() || After.Qty <= 0) return;
  TooBig(Ctx("BeforeUpdate_Insert"), After.Qty);
  BeforeUpdate_AddItems(After.ItemSID, After.UPC, TKeltoReceiptRewardSlot::corUnknown, 0, After.Qty,
                        After.Qty);
}

// Chooses the handler from whether the line had the loyalty reason before and has it now. Gaining
// it is refused; losing it is refused for a points discount and otherwise unclaims the reward;
// keeping it puts quantity and price back; a line without it before and after just has its
// quantity followed.
void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_Edit(const TReceiptLineVals& After) {
  const TReceiptLineVals& before = FBeforeEditReceiptLineVals;
  const TReceiptLineChanges changes = CompareLines(before, After);
  if (changes.UPCChanged) return;
  if (changes.IsKeltoDiscountChanged) {
    if (After.IsKeltoDiscount) {
      BeforeUpdate_Edit_ToKeltoDiscount(changes);
    } else if (before.IsPointDiscount) {
      BeforeUpdate_Edit_FromKeltoDiscount_PointsGlobalDiscount(changes);
    } else {
      BeforeUpdate_Edit_FromKeltoDiscount(After, changes);
    }
  } else if (After.IsKeltoDiscount) {
    BeforeUpdate_Edit_RemainIsKeltoDiscount(changes);
  } else {
    BeforeUpdate_Edit_RemainNotIsKeltoDiscount(After, changes);
  }
}

// Writes the stored values over the pending edit, still before the host posts it. Quantity and
// price are written only if they changed; with RestoreReason the reason is written regardless, and
// an empty earlier reason goes back as null rather than as an empty string.
void TKeltoLoyaltyReceiptItemUpdatePlugin::PutLineBack(const TReceiptLineChanges& Changes,
                                                       const std::string& Context,
                                                       bool RestoreReason) {
  const TReceiptLineVals& before = FBeforeEditReceiptLineVals;
  if (Changes.QtyChanged) {
    TooBig(Context, before.Qty);
    Host()->BOSetAttributeValueByName(0, "Qty", Variant(before.Qty));
  }
  if (Changes.PriceChanged) Host()->BOSetAttributeValueByName(0, "Price", Variant(before.Price));
  if (RestoreReason) {
    Host()->BOSetAttributeValueByName(
        0, "Discount Reason Id",
        before.DiscountReasonID.empty() ? Variant::Null() : Variant(before.DiscountReasonID));
  }
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_Edit_ToKeltoDiscount(
    const TReceiptLineChanges& Changes) {
  ShowInformationDialog(kToKeltoDiscountMsg, mbOK);
  PutLineBack(Changes, Ctx("BeforeUpdate_Edit_ToKeltoDiscount (Setting Qty)"), true);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_Edit_FromKeltoDiscount_PointsGlobalDiscount(
    const TReceiptLineChanges& Changes) {
  // With the points program off the cashier's change stands, and no message is shown.
  if (!PointsEnabled()) return;
  ShowInformationDialog(kPointsGlobalDiscountMsg, mbOK);
  PutLineBack(Changes,
              Ctx("BeforeUpdate_Edit_FromKeltoDiscount_PointsGlobalDiscount (Setting Qty)"), true);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_Edit_FromKeltoDiscount(
    const TReceiptLineVals& After, const TReceiptLineChanges& Changes) {
  // The cashier took the loyalty reason off a reward line, so the claim is given up and the line's
  // units become ordinary purchases. Without a UPC neither the claim nor the purchases can be
  // found.
  if (After.UPC.empty()) return;
  bool was_rebate = false;
  if (FBeforeEditReceiptLineVals.IsKeltoFreeGood) {
    UnclaimLastFreeGoodForUPC(After.UPC);
    UnclaimedRewardInBeforeUpdate = true;
  } else {
    if (OffersEnabled()) {
      // The claim is looked up by the discount amount stored before the edit, since the edited
      // line may no longer carry it.
      UnclaimLastOffersRebateForUPC(After.UPC, true, FBeforeEditReceiptLineVals.DiscAmt);
      UnclaimedRewardInBeforeUpdate = true;
    }
    was_rebate = true;
  }
  // A price the cashier typed in the same edit is left alone. Otherwise the discount is added
  // back: a price of 7.50 with a discount of 2.50 becomes 10.00.
  if (!Changes.PriceChanged && After.ReceiptLineType == rlt_Purchase) {
    // Without the reason the reward's discount has no cause: the line gets its price back.
    const double price = ReadAttrFloat(Host(), 0, "Price", FFormatSettings);
    const double disc_amt = ReadAttrFloat(Host(), 0, "Disc Amt", FFormatSettings);
    Host()->BOSetAttributeValueByName(0, "Price", Variant(price + disc_amt));
  }
  if (!FreqBuyerOrOffersEnabled()) return;
  // A rebate's unit already was a purchase; a free good's unit was not.
  const int32_t n = was_rebate ? After.Qty - 1 : After.Qty;
  if (n > 0) {
    TooBig(Ctx("BeforeUpdate_Edit_FromKeltoDiscount"), n);
    BeforeUpdate_AddItems(After.ItemSID, After.UPC, TKeltoReceiptRewardSlot::corReject, 0, n,
                          After.Qty);
  } else if (n < 0) {
    RemovePurchasesIfDecreased(After.UPC, n, false);
  }
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_Edit_RemainIsKeltoDiscount(
    const TReceiptLineChanges& Changes) {
  ShowInformationDialog(kRemainIsKeltoDiscountMsg, mbOK);
  PutLineBack(Changes, Ctx("BeforeUpdate_Edit_RemainIsKeltoDiscount (Setting Qty)"), false);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_Edit_RemainNotIsKeltoDiscount(
    const TReceiptLineVals& After, const TReceiptLineChanges& Changes) {
  if (After.UPC.empty() || !FreqBuyerOrOffersEnabled() || !Changes.QtyChanged) return;
  // Both sides are held at zero or above, so the difference counts purchased units only. From 2 to
  // 5 gives 3 units to add with 2 previously purchased; from 5 to 2 gives -3.
  const int32_t old_qty = std::max(FBeforeEditReceiptLineVals.Qty, 0);
  const int32_t d = After.Qty - old_qty;
  if (d > 0) {
    const std::string context = Ctx("BeforeUpdate_Edit_RemainNotIsKeltoDiscount");
    if (TooBig(context, d)) {
      ItemUpdateLog(context + " FBeforeEditReceiptLineVals.Qty=[" + std::to_string(old_qty) + "]",
                    logNORMAL);
      ItemUpdateLog(context + " ReceiptLineVals.Qty=[" + std::to_string(After.Qty) + "]",
                    logNORMAL);
    }
    BeforeUpdate_AddItems(After.ItemSID, After.UPC,
                          Changes.DiscountReasonChanged ? TKeltoReceiptRewardSlot::corReject
                                                        : TKeltoReceiptRewardSlot::corUnknown,
                          old_qty, d, After.Qty);
  } else if (d < 0) {
    // The number to remove is not taken straight from the difference: the record that Decline and
    // Grow keep is asked for it, because units the cashier declined were never added as purchases.
    // A result of 0 removes nothing.
    const int32_t posted =
        ReceiptMngr()->UnitsWithoutLoyalty().PostedUnitsRemoved(After.UPC, old_qty, After.Qty);
    RemovePurchasesIfDecreased(After.UPC, -posted, true);
  }
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::BeforeUpdate_AddItems(const std::string& ItemSID,
                                                                 const std::string& UPC,
                                                                 TClaimOrReject ClaimOrReject,
                                                                 int32_t ItemsPreviouslyPurchased,
                                                                 int32_t Qty, int32_t LineQty) {
  // Qty is the number of units to add and LineQty the line's whole new quantity, so LineQty - Qty
  // is where the line stood before. A line going from 2 to 5 arrives with Qty 3 and LineQty 5,
  // which gives 2.
  if (Qty <= 0) return;
  TUnitsWithoutLoyalty& without = ReceiptMngr()->UnitsWithoutLoyalty();
  const std::string qty = std::to_string(Qty);
  // The question is asked only above the threshold, not at it, and not again for a UPC and
  // quantity the manager already holds as approved.
  if (Qty > kLargeQtyThreshold && !ReceiptMngr()->IsLargeQtyApproved(UPC, Qty)) {
    const ui::ModalResult answer =
        ShowConfirmationDialog("The quantity on this line is " + qty +
                                   ", which is unusually high.\n\n"
                                   "Apply Kelto Loyalty (punches and rewards) for this quantity?",
                               mbNo);
    // Any answer but Yes counts as declining. The units are recorded as being without loyalty, and
    // the added-purchases flag stays false, so DoAfterUpdate has no remaining items to add for
    // them.
    if (answer != ui::mrYes) {
      ItemUpdateLog("Cashier DECLINED large quantity [" + qty + "] for UPC [" + UPC +
                        "]; loyalty was not applied for this line.",
                    logNORMAL);
      without.Decline(UPC, LineQty - Qty, LineQty, Qty);
      return;
    }
    ReceiptMngr()->ApproveLargeQty(UPC, Qty);
    ItemUpdateLog("Cashier APPROVED large quantity [" + qty + "] for UPC [" + UPC + "].",
                  logNORMAL);
  }
  without.Grow(UPC, LineQty - Qty, LineQty);
  AddedPurchasesInBeforeUpdate = true;
  TooBig(Ctx("BeforeUpdate_AddItems"), Qty);
  FKeltoReceiptAddItems->AddItems(0, ItemSID, UPC, Qty, ItemsPreviouslyPurchased, ClaimOrReject);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::RemovePurchasesIfDecreased(
    const std::string& UPC, int32_t QtyDelta, bool RemoveFromFailuresFirst) {
  // Takes a change in quantity, so a decrease is negative: -3 removes 3 units. Zero or an increase
  // does nothing and leaves the flag alone.
  if (QtyDelta >= 0) return;
  RemovedPurchasesInBeforeUpdate = true;
  ReceiptMngr()->RemovePurchaseItems(UPC, -QtyDelta, RemoveFromFailuresFirst);
}

// Finishes what DoBeforeUpdate began. Purchases are completed first, since they can mark rebates
// for unclaiming; rewards that lost their basis go next; the percent discounts follow, once the
// line prices they depend on are settled. Listeners are told once, at the end.
void TKeltoLoyaltyReceiptItemUpdatePlugin::DoAfterUpdate() {
  ItemUpdateLog("===" + Ctx("AfterUpdate") + "===", logDEBUG);
  if (InternalUpdate) return;
  if (IsActive()) {
    bool notify = false;
    if (FreqBuyerOrOffersEnabled()) {
      if (AddedPurchasesInBeforeUpdate) {
        FKeltoReceiptAddItems->AddRemainingItems(0);
        UnclaimRebatesBeingUnclaimed();
        AddedPurchasesInBeforeUpdate = false;
        notify = true;
      }
      if (RemovedPurchasesInBeforeUpdate) {
        RemoveOrphanedRewards();
        RemovedPurchasesInBeforeUpdate = false;
        notify = true;
      }
    }
    if (UnclaimedRewardInBeforeUpdate) {
      UnclaimRebatesBeingUnclaimed();
      notify = true;
    }
    RecalcPointsPercentDiscounts();
    if (notify) NotifyPurchasesChanged();
  }
  if (FKeltoReceiptAddItems != nullptr) FKeltoReceiptAddItems->Clear();
}

bool TKeltoLoyaltyReceiptItemUpdatePlugin::DoBeforeDelete() {
  ItemUpdateLog("===" + Ctx("BeforeDelete") + "===", logDEBUG);
  if (InternalUpdate) return true;
  // These flags are cleared before the gate, so a deletion that is not handled leaves none set
  // from an earlier one.
  RemovedPurchasesInBeforeDelete = false;
  RemovedFreeGoodRewardInBeforeDelete = false;
  UnclaimedRewardInBeforeDelete = false;
  if (!IsActive()) return true;
  TReceiptLineVals line;
  LoadLine(line);
  TooBig(Ctx("BeforeDelete (Getting Qty) - 1"), line.Qty);
  CheckMissingClaims();
  // Loaded again because the claims check can change purchases and claims, and the decisions below
  // must rest on the line as it is now.
  LoadLine(line);
  TooBig(Ctx("BeforeDelete (Getting Qty) - 2"), line.Qty);
  if (line.IsPointDiscount) {
    if (PointsEnabled()) {
      // A points reward line carries its amount as a negative price while the claim holds it as a
      // positive one: a line at -5.00 is matched to a claim of 5.00.
      UnclaimLastPointsRebate(-line.Price);
      UnclaimedRewardInBeforeDelete = true;
    }
    return true;
  }
  if (line.UPC.empty()) return true;
  if (line.IsKeltoFreeGood) {
    // A free good's unit was not counted as a purchase, so only the claim is given up and no
    // purchase is removed.
    if (UnclaimLastFreeGoodForUPC(line.UPC)) RemovedFreeGoodRewardInBeforeDelete = true;
    return true;
  }
  if (line.Qty < 1) return true;
  bool failures_first = true;
  if (line.IsKeltoDiscount && OffersEnabled()) {
    // The claim is released before the purchases are removed, and the removal then no longer
    // starts with the failed items.
    UnclaimLastOffersRebateForUPC(line.UPC, false, line.DiscAmt);
    failures_first = false;
  }
  if (FreqBuyerOrOffersEnabled()) {
    // Deleting is treated as a decrease to zero, so units recorded as being without loyalty are
    // again left to that record to sort out.
    const int32_t posted =
        ReceiptMngr()->UnitsWithoutLoyalty().PostedUnitsRemoved(line.UPC, std::abs(line.Qty), 0);
    if (posted > 0) ReceiptMngr()->RemovePurchaseItems(line.UPC, posted, failures_first);
    RemovedPurchasesInBeforeDelete = true;
  }
  return true;
}

// ---- claims ----

bool TKeltoLoyaltyReceiptItemUpdatePlugin::UnclaimClaimedReward(TClaimedRewardID* Entry,
                                                                bool PurchaseRemoved) {
  // Finds the reward behind the entry in its own program and unclaims it through the manager. The
  // entry leaves the list only after success, so a failed unclaim can be tried again; a reward
  // that is not found gives false and keeps the entry. After a success the entry may be gone from
  // the list, so callers must not use it again.
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  std::string error;
  bool okay = false;
  switch (Entry->LoyaltyProgram) {
    case lp_FreqBuyer: {
      TKeltoReceiptFreqBuyerReward* reward =
          mngr.FreqBuyer().Rewards.GetByRewardID(Entry->RewardID);
      if (reward == nullptr) return false;
      okay = mngr.UnclaimFreqBuyerReward(reward, error);
      if (okay) FClaimedRewardIDs->Remove(Entry);
      break;
    }
    case lp_Offers: {
      TKeltoReceiptOffersReward* reward = mngr.Offers().Rewards().GetByRewardID(Entry->RewardID);
      if (reward == nullptr) return false;
      okay = mngr.UnclaimOffersReward(reward, PurchaseRemoved, error);
      // A rebate claimed for several units stays listed until its last unit is unclaimed.
      if (okay && reward->ClaimedRewardItem == nullptr) FClaimedRewardIDs->Remove(Entry);
      break;
    }
    case lp_Points: {
      TKeltoReceiptPointsReward* reward = mngr.Points().Rewards.GetByRewardID(Entry->RewardID);
      if (reward == nullptr) return false;
      okay = mngr.UnclaimPointsReward(*reward, error);
      if (okay) FClaimedRewardIDs->Remove(Entry);
      break;
    }
  }
  if (!okay && !error.empty()) ItemUpdateLog(Ctx("UnclaimClaimedReward") + ": " + error, logNORMAL);
  return okay;
}

bool TKeltoLoyaltyReceiptItemUpdatePlugin::UnclaimLastFreeGoodForUPC(const std::string& UPC) {
  TClaimedRewardID* entry = FClaimedRewardIDs->GetLastFreeGoodRewardByClaimedUPC(UPC);
  return entry != nullptr && UnclaimClaimedReward(entry, false);
}

bool TKeltoLoyaltyReceiptItemUpdatePlugin::UnclaimLastOffersRebateForUPC(const std::string& UPC,
                                                                         bool PurchaseRemoved,
                                                                         double Amount) {
  TClaimedRewardID* entry =
      FClaimedRewardIDs->GetLastOffersRebateRewardByClaimedUPCAndRebateAmount(UPC, Amount);
  return entry != nullptr && UnclaimClaimedReward(entry, PurchaseRemoved);
}

bool TKeltoLoyaltyReceiptItemUpdatePlugin::UnclaimLastPointsRebate(double Amount) {
  TClaimedRewardID* entry = FClaimedRewardIDs->GetLastPointsRebateRewardByRebateAmount(Amount);
  return entry != nullptr && UnclaimClaimedReward(entry, false);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::CheckMissingClaims() {
  // Handles claims whose reward line is no longer on the receipt. Each missing one is unclaimed; a
  // free good's unit is then added as a purchase, while a rebate's purchase is marked as failed.
  // It runs ahead of the cashier's next insert, edit or delete, so that step starts from claims
  // that match the receipt.
  FMissingClaimsList->Populate(Host(), 0, FFormatSettings, *ReceiptMngr(), *FClaimedRewardIDs);
  bool changed = false;
  for (int i = 0; i < FMissingClaimsList->Count(); ++i) {
    const TMissingClaims missing = (*FMissingClaimsList)[i];
    for (int n = 0; n < missing.Count; ++n) {
      if (missing.IsFreeGood) {
        // When no claim can be unclaimed for this UPC, the unit is skipped: adding a purchase
        // without releasing its claim would count it twice.
        if (!UnclaimLastFreeGoodForUPC(missing.UPC)) continue;
        // The unit whose free good is gone counts as an ordinary purchase again.
        FKeltoReceiptAddItems->AddItems(0, kItemSIDUnknown, missing.UPC, 1, 0,
                                        TKeltoReceiptRewardSlot::corReject);
        ItemUpdateLog("RECEIPT - FREE GOOD CLAIM FAIL: UPC [" + missing.UPC + "]", logNORMAL);
      } else {
        if (!UnclaimLastOffersRebateForUPC(missing.UPC, false, missing.RebateAmount)) continue;
        ReceiptMngr()->FailOffersPurchaseItem(missing.UPC,
                                              TKeltoFailure::aoft_KeltoDiscountMissingFromReceipt);
        ItemUpdateLog("RECEIPT - REBATE CLAIM FAIL: UPC [" + missing.UPC + "]", logNORMAL);
      }
      changed = true;
    }
  }
  if (changed) NotifyPurchasesChanged();
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::RemoveOrphanedRewards() {
  // Finds claims whose reward no longer exists in its program, for instance after purchases were
  // removed, and takes their effect off the receipt. Only frequent buyer and offers entries can be
  // found orphaned here.
  if (InternalUpdate || !ItemsBrowsing()) return;
  // The deletions and posts below raise the same host events again; the flag makes those return at
  // once instead of handling the lines as the cashier's changes.
  TInternalUpdateScope internal(InternalUpdate);
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  THostAdapter* host = Host();
  // Entries are left nil while the list is walked by position and packed at the end.
  RunThenCleanUp(
      [&] {
        for (int i = 0; i < FClaimedRewardIDs->Count(); ++i) {
          TClaimedRewardID* entry = FClaimedRewardIDs->GetByIndex(i);
          if (entry == nullptr) continue;
          bool orphaned = false;
          if (entry->LoyaltyProgram == lp_FreqBuyer) {
            orphaned = mngr.FreqBuyer().Rewards.GetByRewardID(entry->RewardID) == nullptr;
          } else if (entry->LoyaltyProgram == lp_Offers) {
            orphaned = mngr.Offers().Rewards().GetByRewardID(entry->RewardID) == nullptr;
          }
          if (!orphaned) continue;
          const std::string upc = entry->ClaimedUPC;
          bool remove = false;
          if (entry->RewardKind == rk_FreeGood) {
            bool found = false;
            host->BOFirst(0);
            while (!host->Eof(0)) {
              if (LineIsFreeGoodForUPC(host, 0, upc, mngr)) {
                found = true;
                // If the host refuses the deletion, the entry stays in the list, because the free
                // good is still on the receipt.
                remove = host->BODelete(0) == kHostSuccess;
                break;
              }
              host->BONext(0);
            }
            if (!found) {
              // The line is already gone, so there is nothing to delete, and the unit is added
              // back as a purchase without offering it for another reward.
              FKeltoReceiptAddItems->AddItems(0, kItemSIDUnknown, upc, 1, 0,
                                              TKeltoReceiptRewardSlot::corReject);
              ItemUpdateLog("RECEIPT - FREE GOOD CLAIM FAIL (RemoveReward): UPC [" + upc + "]",
                            logNORMAL);
              remove = true;
            }
          } else if (entry->RewardKind == rk_DollarsOff) {
            RestoreRebateLines(upc, 1, entry->RebateAmount);
            remove = true;
          }
          // Removing an entry outright would shift the later ones and make the loop skip one;
          // packing sits in the clean-up so that it also happens after an error.
          if (remove) FClaimedRewardIDs->SetNilByIndex(i);
        }
      },
      [&] { FClaimedRewardIDs->Pack(); });
}

bool TKeltoLoyaltyReceiptItemUpdatePlugin::UnclaimRebatesBeingUnclaimed() {
  if (InternalUpdate || !ItemsBrowsing()) return false;
  TInternalUpdateScope internal(InternalUpdate);
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  // Collected first: unclaiming changes the rewards' state the selection is made on.
  std::vector<TKeltoReceiptOffersReward*> rewards;
  for (TKeltoReceiptOffersReward* reward : mngr.Offers().Rewards()) {
    if (reward->OffersRewardType == ort_Rebate && reward->ClaimedRewardItem != nullptr &&
        reward->RebateClaimBeingUnclaimed) {
      rewards.push_back(reward);
    }
  }
  for (TKeltoReceiptOffersReward* reward : rewards) {
    // Unclaiming an earlier reward in this loop can also have released this one.
    if (reward->ClaimedRewardItem == nullptr) continue;
    // The count and the UPC are used before the first unclaim, because unclaiming can clear the
    // claimed item they depend on. With 3 claimed units at 2.00, up to three lines each get 2.00
    // back, and then the reward is unclaimed three times.
    const int32_t claimed = reward->RebateQty_Claimed;
    RestoreRebateLines(reward->ClaimedRewardItem->FormattedItemUPC, claimed,
                       reward->RebateAmount_Item);
    std::string error;
    for (int32_t i = 0; i < claimed; ++i) {
      if (!mngr.UnclaimOffersReward(reward, false, error) && !error.empty()) {
        ItemUpdateLog(Ctx("UnclaimRebatesBeingUnclaimed") + ": " + error, logNORMAL);
      }
    }
    FClaimedRewardIDs->DeleteByRewardID(reward->RewardID);
  }
  return !rewards.empty();
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::RestoreRebateLines(const std::string& UPC, int32_t Count,
                                                              double Amount) {
  THostAdapter* host = Host();
  // Goes from the last line upwards, so the latest rebate lines are restored first. Count is a
  // number of lines, and fewer may be found. A line at 8.00 with an amount of 2.00 goes back to
  // 10.00 and loses its reason, so it no longer passes as a rebate line.
  host->BOLast(0);
  int32_t restored = 0;
  while (!host->Bof(0) && restored < Count) {
    if (LineIsRebateForUPC(host, 0, UPC, *ReceiptMngr(), Amount)) {
      host->BOEdit(0);
      const double price = ReadAttrFloat(host, 0, "Price", FFormatSettings);
      host->BOSetAttributeValueByName(0, "Price", Variant(price + Amount));
      host->BOSetAttributeValueByName(0, "Discount Reason Id", Variant::Null());
      host->BOPost(0);
      ++restored;
    }
    host->BOPrior(0);
  }
  host->BOLast(0);
}

void TKeltoLoyaltyReceiptItemUpdatePlugin::RecalcPointsPercentDiscounts() {
  // Works out percent-off points rewards again, as their amount depends on the receipt's subtotal.
  // Needs a loaded customer and no open line.
  if (InternalUpdate || !PointsEnabled() || !CustomerLoaded() || !ItemsBrowsing()) return;
  TInternalUpdateScope internal(InternalUpdate);
  THostAdapter* host = Host();
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  host->BODisableDataSetControls(0, false);
  RunThenCleanUp(
      [&] {
        // Nothing is changed unless the host could note the current position, which is returned to
        // at the end. This return leaves only the body, so the controls are still enabled again.
        if (host->BOGetPosition(0) != kHostSuccess) return;
        std::vector<TClaimedRewardID*> percent_entries;
        for (TClaimedRewardID* entry : *FClaimedRewardIDs) {
          if (entry != nullptr && entry->LoyaltyProgram == lp_Points &&
              entry->RewardKind == rk_PercentOff) {
            percent_entries.push_back(entry);
          }
        }
        // Zeroed first, so that the subtotal the new amounts come from leaves them out.
        for (TClaimedRewardID* entry : percent_entries) {
          // The line is recognised by its price, the negative of the amount held in the entry, so
          // the entry's amount has to be updated together with the line's price.
          if (!LocateFirstLine(host, 0, [&] {
                return LineIsPointsDiscountAtPrice(host, 0, mngr, -entry->RebateAmount);
              })) {
            continue;
          }
          host->BOEdit(0);
          host->BOSetAttributeValueByName(0, "Price", Variant(0.0));
          host->BOPost(0);
          entry->RebateAmount = 0;
        }
        for (TClaimedRewardID* entry : percent_entries) {
          // The percent is held as a fraction: 0.1 of a subtotal of 200.00 gives 20.00, posted as
          // a price of -20.00. The subtotal is read again for each entry, after the previous one
          // was posted.
          const double amount = entry->DiscountPercent * ReceiptSubtotal();
          // The lines zeroed above are found by their price of 0. Once a line has its new amount
          // it no longer matches, so the next entry takes another line.
          if (!LocateFirstLine(host, 0,
                               [&] { return LineIsPointsDiscountAtPrice(host, 0, mngr, 0); })) {
            continue;
          }
          host->BOEdit(0);
          host->BOSetAttributeValueByName(0, "Price", Variant(-amount));
          host->BOPost(0);
          entry->RebateAmount = amount;
        }
        host->BOLocatePosition(0);
      },
      [&] { host->BOEnableDataSetControls(0); });
}

double TKeltoLoyaltyReceiptItemUpdatePlugin::ReceiptSubtotal() {
  // The subtotal belongs to the receipt, not to a line, so it is read through the handle of the
  // root object above the items.
  THostAdapter* host = Host();
  return ReadAttrFloat(host, host->GetHandleForRootBO(0), "Subtotal", FFormatSettings);
}

}  // namespace kl
