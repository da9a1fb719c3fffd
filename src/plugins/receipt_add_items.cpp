/*
 * Spreads the added units of one item over ordinary receipt lines and loyalty reward lines. After
 * Initialize, AddItems settles what the open line holds and leaves the other units in
 * FQtyRemaining; AddRemainingItems must follow it and inserts a line for each remaining reward and
 * one for the rest. Free goods are tried first, units not given as free goods are counted as
 * purchases, and rebates are then sought for those. The UPC, item price, slots and refused lines
 * are member state that carries over from the first call to the second.
 */
#include "plugins/receipt_add_items.h"

#include <algorithm>
#include <utility>

#include "foundation/plugin_logger.h"
#include "foundation/retail_pro_lookups.h"
#include "plugins/host_refusal.h"
#include "plugins/receipt_line_vals.h"
#include "receipt/claimed_rewards.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"

namespace kl {

namespace {

using TSlot = TKeltoReceiptRewardSlot;

void LogNormal(const std::string& text) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(text, logNORMAL);
}

Variant BStrArray(const std::vector<std::string>& items) {
  return Variant::FromArray(MakeBStrArray(items, 0), VT_BSTR);
}

// The slot lists only ever hold the receipt models' rewards.
TKeltoReceiptFreqBuyerReward* FreqBuyerRewardOf(const TSlot& Slot) {
  return static_cast<TKeltoReceiptFreqBuyerReward*>(Slot.SelectedFreqBuyerReward());
}

TKeltoReceiptOffersReward* OffersRewardOf(const TSlot& Slot) {
  return static_cast<TKeltoReceiptOffersReward*>(Slot.SelectedOffersReward());
}

// The formatted UPC the claim was placed on; the added item's when the model names no item.
template <class TRewardItem>
std::string ClaimedUPCOf(const TRewardItem* Item, const std::string& FallbackUPC) {
  return Item != nullptr ? Item->FormattedItemUPC : FallbackUPC;
}

void FillCandidates(TKeltoReceiptRewardSlots& Slots, const TKeltoReceiptOffersRewards& Rewards) {
  for (TKeltoReceiptOffersReward* reward : Rewards) Slots.CandidateOffersRewards().Add(reward);
}

void FillCandidates(TKeltoReceiptRewardSlots& Slots, const TKeltoReceiptFreqBuyerRewards& Rewards) {
  for (TKeltoReceiptFreqBuyerReward* reward : Rewards) {
    Slots.CandidateFreqBuyerRewards().Add(reward);
  }
}

}  // namespace

TKeltoLoyaltyReceiptAddItems::TKeltoLoyaltyReceiptAddItems()
    : FInsertParams(BStrArray({"Item_Sid", "Qty"})), FInsertValues(BStrArray({"", "1"})) {}

TKeltoLoyaltyReceiptAddItems::~TKeltoLoyaltyReceiptAddItems() = default;

// Must run before AddItems. The adapter is shared; the other three are plain pointers that have to
// outlive their use here. ClaimedRewardIDs and ReceiptComm may be null, but ReceiptMngr is used
// without a test and has to be set.
void TKeltoLoyaltyReceiptAddItems::Initialize(std::shared_ptr<THostAdapter> Adapter,
                                              TClaimedRewardIDs* ClaimedRewardIDs,
                                              TKeltoLoyaltyReceiptMngr* ReceiptMngr,
                                              TKeltoLoyaltyReceiptComm* ReceiptComm) {
  FAdapter = std::move(Adapter);
  FClaimedRewardIDs = ClaimedRewardIDs;
  lgReceiptMngr = ReceiptMngr;
  lgReceiptComm = ReceiptComm;
  Clear();
}

// Forgets the state of one item but keeps what Initialize set. AddItems starts with it, so no
// slots, failed rebates or refused lines of the previous item carry over.
void TKeltoLoyaltyReceiptAddItems::Clear() {
  FItemSID.clear();
  FUPC.clear();
  FItemPrice = 0;
  FQtyRemaining = 0;
  FClaimOrReject = TSlot::corUnknown;
  FRewardSlots.Clear();
  FRewardSlotsFreqBuyer.Clear();
  FRewardSlotsOffers.Clear();
  FRewardSlotsOffersQty.Clear();
  FRewardSlots_FailedRebate.clear();
  FRefusedLines = {};
}

// Only reports: the callers below ignore the answer and carry on with the quantity. A quantity
// equal to kLargeQtyThreshold is not yet too big.
bool TKeltoLoyaltyReceiptAddItems::IsQtyTooBig(const std::string& Context, int32_t Qty) {
  if (Qty <= kLargeQtyThreshold) return false;
  LogNormal("Qty Too Big: " + Context + ": Qty=[" + std::to_string(Qty) + "]");
  return true;
}

bool TKeltoLoyaltyReceiptAddItems::IsItemSIDUnknown() const { return FItemSID == kItemSIDUnknown; }

// ---- gathering reward slots ----

void TKeltoLoyaltyReceiptAddItems::SettleOffersSlots(TKeltoReceiptRewardSlots& Slots,
                                                     TClaimOrReject ClaimOrReject) {
  Slots.AssignInformPrompt(false, ClaimOrReject, lgReceiptMngr->RPCustomer(),
                           lgReceiptMngr->Customer());
  RejectUnclaimed(Slots);
}

void TKeltoLoyaltyReceiptAddItems::SettleFreqBuyerSlots(TClaimOrReject ClaimOrReject) {
  // With no slots there is nothing to ask. A verdict passed in by the caller is applied to every
  // slot without a prompt, while corUnknown asks the cashier. If there is no lgReceiptComm to ask
  // through, slots without a claim verdict are turned down at the end.
  if (FRewardSlotsFreqBuyer.Count() == 0) return;
  if (ClaimOrReject != TSlot::corUnknown) {
    for (TSlot* slot : FRewardSlotsFreqBuyer) {
      slot->SetSelectedFreqBuyerReward(
          FRewardSlotsFreqBuyer.CandidateFreqBuyerRewards().GetByIndex(0));
      slot->ClaimOrReject = ClaimOrReject;
    }
  } else if (lgReceiptComm != nullptr) {
    // The receipt menu asks the cashier and sets every slot's verdict before this returns.
    lgReceiptComm->DoOnPromptUserToClaimOrRejectRewards(&FRewardSlotsFreqBuyer);
  }
  RejectUnclaimed(FRewardSlotsFreqBuyer);
}

// Builds the list of claimed slots, at most one per unit. Pass 1 looks for free goods, from offers
// and then from frequent-buyer rewards; pass 2 looks for rebates, beginning with those already
// claimed that still have units left. The failed rebates are cleared along with the old slots, so
// each pass starts afresh.
void TKeltoLoyaltyReceiptAddItems::GatherRewardSlots(int32_t Qty, TClaimOrReject ClaimOrReject,
                                                     int Pass) {
  FRewardSlots.Clear();
  FRewardSlotsFreqBuyer.Clear();
  FRewardSlotsOffers.Clear();
  FRewardSlotsOffersQty.Clear();
  FRewardSlots_FailedRebate.clear();
  int32_t q = std::max(Qty, 0);

  TKeltoReceiptOffersRewards offers(false);
  TKeltoReceiptOffersRewardItem* offers_item = nullptr;
  if (Pass == 2) {
    lgReceiptMngr->GetOffersClaimedRebateUnclaimedQtyForUPC(FUPC, offers_item, offers);
    FillCandidates(FRewardSlotsOffersQty, offers);
    // Units taken here are no longer open to new rebates. With 3 units, 1 partly used rebate and 4
    // new ones, n is 1, q drops to 2, and the new rebates get 2 slots.
    const int32_t n = std::min(q, offers.Count());
    FRewardSlotsOffersQty.Initialize(n, nullptr, offers_item);
    SettleOffersSlots(FRewardSlotsOffersQty, ClaimOrReject);
    q -= n;
  }

  lgReceiptMngr->GetOffersRewardsForUPC(FUPC, offers_item, offers,
                                        Pass == 1 ? ort_FreeGood : ort_Rebate);
  FillCandidates(FRewardSlotsOffers, offers);
  FRewardSlotsOffers.Initialize(std::min(q, offers.Count()), nullptr, offers_item);
  SettleOffersSlots(FRewardSlotsOffers, ClaimOrReject);

  if (Pass == 1) {
    // Frequent-buyer rewards get the units that no offers slot took: of 3 units with 1 offers
    // slot, left is 2.
    const int32_t left = q - FRewardSlotsOffers.Count();
    if (left > 0) {
      TKeltoReceiptFreqBuyerRewards rewards(false);
      TKeltoReceiptFreqBuyerRewardItem* item = nullptr;
      lgReceiptMngr->GetFreqBuyerRewardsForUPC(FUPC, item, rewards);
      FillCandidates(FRewardSlotsFreqBuyer, rewards);
      FRewardSlotsFreqBuyer.Initialize(std::min(left, rewards.Count()), item, nullptr);
    }
    SettleFreqBuyerSlots(ClaimOrReject);
  }

  TKeltoReceiptOffersRewardItem* collected_offers_item =
      FRewardSlotsOffersQty.OffersRewardItem() != nullptr ? FRewardSlotsOffersQty.OffersRewardItem()
                                                          : FRewardSlotsOffers.OffersRewardItem();
  FRewardSlots.Initialize(FRewardSlotsFreqBuyer.FreqBuyerRewardItem(), collected_offers_item);
  // The order of the appends matters, because AddItems_DoPurchasesOrRewardSlot takes the first
  // slot for the line already open: partly used rebates come first, then new offers, then
  // frequent-buyer rewards. Only claimed slots are taken over, so Count is the number of units
  // that go to rewards.
  FRewardSlots.AppendClaimed(FRewardSlotsOffersQty);
  FRewardSlots.AppendClaimed(FRewardSlotsOffers);
  FRewardSlots.AppendClaimed(FRewardSlotsFreqBuyer);
}

void TKeltoLoyaltyReceiptAddItems::RejectUnclaimed(TKeltoReceiptRewardSlots& Slots) {
  // Anything but an explicit claim counts as a refusal, including a verdict that is still
  // corUnknown.
  for (TSlot* slot : Slots) {
    if (slot->ClaimOrReject != TSlot::corClaim) RejectSlotReward(*slot);
  }
}

void TKeltoLoyaltyReceiptAddItems::RejectSlotReward(TSlot& Slot) {
  if (TKeltoReceiptFreqBuyerReward* reward = FreqBuyerRewardOf(Slot)) {
    lgReceiptMngr->RejectFreqBuyerRewardAndItem(reward,
                                                FRewardSlotsFreqBuyer.FreqBuyerRewardItem());
  } else if (TKeltoReceiptOffersReward* reward = OffersRewardOf(Slot)) {
    // Rejecting a reward forgets its claimed item. A rebate claimed for some units already
    // would so lose those units' claims while their lines stay on the receipt: turning down
    // one more unit leaves the rebate as it is.
    if (reward->OffersRewardType == ort_Rebate && reward->ClaimedRewardItem != nullptr) return;
    TKeltoReceiptOffersRewardItem* item = FRewardSlotsOffersQty.OffersRewardItem() != nullptr
                                              ? FRewardSlotsOffersQty.OffersRewardItem()
                                              : FRewardSlotsOffers.OffersRewardItem();
    lgReceiptMngr->RejectOffersRewardAndItem(reward, item);
  }
}

// ---- claiming and shaping lines ----

bool TKeltoLoyaltyReceiptAddItems::ClaimSlotReward(TSlot& Slot) {
  // Claims the slot's reward with the manager and records its ID on success. On failure the
  // cashier is warned, the reward turned down and the unit's purchase put right, so the caller
  // only has to give the unit an ordinary line.
  std::string error;
  bool claimed = false;
  if (TKeltoReceiptFreqBuyerReward* reward = FreqBuyerRewardOf(Slot)) {
    claimed =
        lgReceiptMngr->ClaimFreqBuyerReward(reward, FRewardSlots.FreqBuyerRewardItem(), error);
    if (claimed && FClaimedRewardIDs != nullptr) {
      FClaimedRewardIDs->AddFrom(reward->RewardID, ClaimedUPCOf(reward->ClaimedRewardItem, FUPC),
                                 lp_FreqBuyer, rk_FreeGood, 0, 0);
    }
  } else if (TKeltoReceiptOffersReward* reward = OffersRewardOf(Slot)) {
    // FItemPrice is the price AddItems read from the open line. At 5.00 a rebate of 6.00 is
    // refused, while one of exactly 5.00 passes and leaves the line at 0.
    if (Slot.SelectedRewardType() == TSlot::rtRebate && Slot.SelectedRebateAmount() > FItemPrice) {
      // A rebate beyond the item's price would give the customer money for taking it.
      error = "The rebate of the Kelto Loyalty offer for UPC [" + FUPC +
              "] is more than the item's price, so it was not used.";
    } else {
      claimed = lgReceiptMngr->ClaimOffersReward(reward, FRewardSlots.OffersRewardItem(), error);
    }
    if (claimed && FClaimedRewardIDs != nullptr) {
      const TRewardKind kind =
          Slot.SelectedRewardType() == TSlot::rtRebate ? rk_DollarsOff : rk_FreeGood;
      FClaimedRewardIDs->AddFrom(reward->RewardID, ClaimedUPCOf(reward->ClaimedRewardItem, FUPC),
                                 lp_Offers, kind, reward->RebateAmount_Item, 0);
    }
  }
  if (claimed) return true;

  // The manager names why in every case but one that the gathering rules out (a receipt that
  // is no longer live); the cashier still learns that the reward was not used.
  if (error.empty())
    error = "The Kelto Loyalty reward could not be claimed for UPC [" + FUPC + "].";
  ShowWarningDialog(error, mbCancel);
  RejectSlotReward(Slot);
  // A free-good unit has not been counted as a purchase, so it is counted now that it will be
  // sold. A rebate unit was already counted by AddLinePurchase before pass 2; only the failure is
  // noted, so that PlaceClaimedSlots does not try the same rebate again.
  if (Slot.SelectedRewardType() == TSlot::rtFreeGood) {
    AddLinePurchase(FUPC, FItemSID, 1, *lgReceiptMngr);
  } else if (Slot.SelectedRewardType() == TSlot::rtRebate) {
    FRewardSlots_FailedRebate.push_back(OffersRewardOf(Slot));
  }
  return false;
}

void TKeltoLoyaltyReceiptAddItems::SetQty(int32_t BOHandle, int32_t Qty) {
  FAdapter->BOSetAttributeValueByName(BOHandle, "Qty", Variant(Qty));
}

void TKeltoLoyaltyReceiptAddItems::MakeRewardLine(int32_t BOHandle, const TSlot& Slot) {
  // Starts from the price the line has at this moment, so a second call on the same line would
  // take the rebate off twice. A line at 10.00 with a rebate of 2.50 becomes 7.50.
  double price = ReadAttrFloat(FAdapter.get(), BOHandle, "Price");
  if (Slot.SelectedRewardType() == TSlot::rtFreeGood) {
    price = 0;
  } else if (Slot.SelectedRewardType() == TSlot::rtRebate) {
    price -= Slot.SelectedRebateAmount();
  }
  const std::string reason = lgReceiptMngr->StoreMngr() != nullptr
                                 ? lgReceiptMngr->StoreMngr()->RProDiscountReasonID()
                                 : std::string();
  SetQty(BOHandle, 1);
  FAdapter->BOSetAttributeValueByName(BOHandle, "Price", Variant(price));
  FAdapter->BOSetAttributeValueByName(BOHandle, "Discount Reason Id", Variant(reason));
}

TKeltoLoyaltyReceiptAddItems::TInsert TKeltoLoyaltyReceiptAddItems::InsertLine(int32_t BOHandle) {
  // A line still being changed cannot be followed by another; the claims it leaves without a
  // line are found later as missing.
  if (FAdapter->BOGetState(BOHandle) != kBOStateBrowsing) return TInsert::kNotNow;
  // The item is added through the receipt, the root object, but the new line is then edited
  // through BOHandle. The callers write quantity and price through that handle and finish with
  // BOPost, since the next InsertLine again demands the browsing state.
  FAdapter->BOLast(BOHandle);
  const int32_t receipt = FAdapter->GetHandleForRootBO(BOHandle);
  FInsertValues = BStrArray({FItemSID, "1"});
  std::string why;
  if (!AddLineItem(*FAdapter, receipt, FInsertParams, FInsertValues, why)) {
    LogNormal("TKeltoLoyaltyReceiptAddItems: the host did not add a line of UPC [" + FUPC +
              "]: " + why);
    // Only the latest reason is kept; TellRefusedLines shows it once for all refused lines.
    FRefusedLines.Why = why;
    return TInsert::kRefused;
  }
  FAdapter->BOEdit(BOHandle);
  return TInsert::kAdded;
}

void TKeltoLoyaltyReceiptAddItems::InsertRewardLine(int32_t BOHandle, TSlot& Slot) {
  const TInsert insert = InsertLine(BOHandle);
  if (insert == TInsert::kNotNow) return;
  if (insert == TInsert::kRefused) {
    // The reward has no line to stand on, so it is given back rather than redeemed at save; a
    // rebate's unit was counted as a purchase and is taken back with it.
    const bool rebate = Slot.SelectedRewardType() == TSlot::rtRebate;
    UnclaimSlotReward(Slot);
    if (rebate) lgReceiptMngr->RemovePurchaseItems(FUPC, 1, false);
    ++FRefusedLines.Rewards;
    return;
  }
  MakeRewardLine(BOHandle, Slot);
  FAdapter->BOPost(BOHandle);
}

// Puts Qty units on a new line without touching its price. By the time this runs the units have
// been counted through AddLinePurchase, which is why a refusal takes exactly Qty back.
void TKeltoLoyaltyReceiptAddItems::InsertPostPurchase(int32_t BOHandle, int32_t Qty) {
  const TInsert insert = InsertLine(BOHandle);
  if (insert == TInsert::kNotNow) return;
  if (insert == TInsert::kRefused) {
    // Units the receipt does not hold must not count for the customer's programs.
    lgReceiptMngr->RemovePurchaseItems(FUPC, Qty, false);
    FRefusedLines.Units += Qty;
    return;
  }
  IsQtyTooBig("TKeltoLoyaltyReceiptAddItems.InsertPostPurchase (Setting Qty)", Qty);
  SetQty(BOHandle, Qty);
  FAdapter->BOPost(BOHandle);
}

// One rebate can have several recorded IDs, one for each unit claimed, so only the latest entry is
// removed. The record stays as it is when the manager does not accept the unclaim.
void TKeltoLoyaltyReceiptAddItems::UnclaimSlotReward(TSlot& Slot) {
  std::string error;
  if (TKeltoReceiptFreqBuyerReward* reward = FreqBuyerRewardOf(Slot)) {
    if (lgReceiptMngr->UnclaimFreqBuyerReward(reward, error) && FClaimedRewardIDs != nullptr) {
      FClaimedRewardIDs->Remove(FClaimedRewardIDs->GetLastByRewardID(reward->RewardID));
    }
  } else if (TKeltoReceiptOffersReward* reward = OffersRewardOf(Slot)) {
    const bool rebate = Slot.SelectedRewardType() == TSlot::rtRebate;
    if (lgReceiptMngr->UnclaimOffersReward(reward, rebate, error) && FClaimedRewardIDs != nullptr) {
      FClaimedRewardIDs->Remove(FClaimedRewardIDs->GetLastByRewardID(reward->RewardID));
    }
  }
  if (!error.empty()) LogNormal("TKeltoLoyaltyReceiptAddItems.UnclaimSlotReward: " + error);
}

void TKeltoLoyaltyReceiptAddItems::TellRefusedLines() {
  if (FRefusedLines.Rewards == 0 && FRefusedLines.Units == 0) return;
  std::string text = "Retail Pro did not add ";
  if (FRefusedLines.Rewards > 0) {
    text += std::to_string(FRefusedLines.Rewards) + " reward line(s)";
    if (FRefusedLines.Units > 0) text += " and ";
  }
  if (FRefusedLines.Units > 0)
    text += "a line of " + std::to_string(FRefusedLines.Units) + " unit(s)";
  text += " of UPC [" + FUPC + "] (" + FRefusedLines.Why +
          ").\n\nThose units are not on the receipt: their rewards were not used and they were "
          "not counted for the customer's programs. Scan the item again if the customer takes "
          "them.";
  // Reset before the dialog opens, as the text already holds the numbers, so a later call does not
  // report the same lines again.
  FRefusedLines = {};
  ShowWarningDialog(text, mbOK);
}

int TKeltoLoyaltyReceiptAddItems::PlaceClaimedSlots(int32_t BOHandle) {
  // The result counts slots, not lines really added: each slot stands for one unit of
  // FQtyRemaining, whether it became a reward line, an ordinary line or was refused by the host.
  const int placed = FRewardSlots.Count();
  for (TSlot* slot : FRewardSlots) {
    TKeltoReceiptOffersReward* offers = OffersRewardOf(*slot);
    // Once a rebate's claim has failed, here or in AddItems, other slots with the same rebate go
    // straight to ordinary lines, and the cashier is not warned again for each unit.
    const bool failed_before =
        offers != nullptr &&
        std::find(FRewardSlots_FailedRebate.begin(), FRewardSlots_FailedRebate.end(), offers) !=
            FRewardSlots_FailedRebate.end();
    if (!failed_before && ClaimSlotReward(*slot)) {
      InsertRewardLine(BOHandle, *slot);
    } else {
      InsertPostPurchase(BOHandle, 1);
    }
  }
  return placed;
}

// ---- the two calls ----

bool TKeltoLoyaltyReceiptAddItems::AddItems_DoPurchasesOrRewardSlot(int32_t BOHandle, int32_t Keep,
                                                                    int32_t Remaining) {
  const std::string trace = "TKeltoLoyaltyReceiptAddItems.AddItems_DoPurchasesOrRewardSlot [";
  bool result = true;
  TSlot* slot = FRewardSlots.GetByIndex(0);
  // Keep is what the open line retains as ordinary units. If it is at least 1, no slot is used yet
  // and all of Remaining waits for AddRemainingItems; otherwise the open line itself becomes the
  // first reward's line and uses up one unit. Without a slot, the quantity is still set to at
  // least 1.
  if (Keep >= 1 || slot == nullptr) {
    const int32_t qty = std::max(Keep, 1);
    IsQtyTooBig("TKeltoLoyaltyReceiptAddItems.AddItems_DoPurchasesOrRewardSlot (Setting Qty)", qty);
    if (IsItemSIDUnknown()) LogNormal(trace + "1] Setting Qty to [" + std::to_string(qty) + "]");
    SetQty(BOHandle, qty);
  } else {
    result = ClaimSlotReward(*slot);
    if (result) {
      if (IsItemSIDUnknown()) LogNormal(trace + "2] Setting Qty to [1]");
      MakeRewardLine(BOHandle, *slot);
    } else {
      if (IsItemSIDUnknown()) LogNormal(trace + "3] Setting Qty to [1]");
      SetQty(BOHandle, 1);
    }
    // Removed after a failed claim too, because its unit now stands on the open line at the normal
    // price; left in the list, it would be placed a second time.
    FRewardSlots.Remove(slot);
    Remaining -= 1;
  }
  FQtyRemaining = Remaining;
  return result;
}

// Adding 3 units to a line of 2 with one free good claimed sets the line to 2 and leaves 3 units
// waiting. AddRemainingItems then inserts the free line, counts the other 2 as purchases and puts
// them on a line of their own, unless rebates take some.
bool TKeltoLoyaltyReceiptAddItems::AddItems(int32_t BOHandle, const std::string& ItemSID,
                                            const std::string& FormattedUPC, int32_t QtyIncrease,
                                            int32_t ItemsPreviouslyPurchased,
                                            TClaimOrReject ClaimOrReject) {
  Clear();
  FUPC = FormattedUPC;
  FItemSID = ItemSID;
  FItemPrice = ReadAttrFloat(FAdapter.get(), BOHandle, "Price");
  FClaimOrReject = ClaimOrReject;
  IsQtyTooBig("TKeltoLoyaltyReceiptAddItems.AddItems - QtyIncrease", QtyIncrease);
  const std::string trace =
      "TKeltoLoyaltyReceiptAddItems.AddItems calling AddItems_DoPurchasesOrRewardSlot with "
      "ItemSID = ITEMSIDUnknown [";

  bool result = false;
  GatherRewardSlots(QtyIncrease, ClaimOrReject, 1);
  if (FRewardSlots.Count() > 0) {
    if (IsItemSIDUnknown()) LogNormal(trace + "1]");
    result = AddItems_DoPurchasesOrRewardSlot(BOHandle, ItemsPreviouslyPurchased, QtyIncrease);
  } else {
    // Without claimed free goods every new unit is a purchase. It is counted before the rebates
    // are gathered, and ClaimSlotReward and InsertRewardLine rely on that when a rebate falls
    // through.
    result = AddLinePurchase(FUPC, FItemSID, QtyIncrease, *lgReceiptMngr);
    GatherRewardSlots(QtyIncrease, ClaimOrReject, 2);
    const int32_t claimed = FRewardSlots.Count();
    if (claimed == 0) {
      FQtyRemaining = 0;
    } else {
      if (IsItemSIDUnknown()) LogNormal(trace + "2]");
      // With 3 new units, 2 already there and 1 rebate, the line keeps 4 and 1 unit remains. The
      // call has to stand left of &&: placed after result, it would be skipped when
      // AddLinePurchase answered false, and the line's quantity would not be adjusted.
      result = AddItems_DoPurchasesOrRewardSlot(
                   BOHandle, QtyIncrease + ItemsPreviouslyPurchased - claimed, claimed) &&
               result;
    }
  }
  IsQtyTooBig("TKeltoLoyaltyReceiptAddItems.AddItems QtyRemaining", FQtyRemaining);
  return result;
}

// Needs the state AddItems left behind and the open line already posted, since InsertLine works
// only from the browsing state.
bool TKeltoLoyaltyReceiptAddItems::AddRemainingItems(int32_t BOHandle) {
  IsQtyTooBig("TKeltoLoyaltyReceiptAddItems.AddRemainingItems", FQtyRemaining);
  FQtyRemaining -= PlaceClaimedSlots(BOHandle);
  // After a rebate pass in AddItems the remaining units equal the remaining slots, so the call
  // ends here and those units are not counted as purchases twice.
  if (FQtyRemaining <= 0) {
    TellRefusedLines();
    return true;
  }

  // Reached only after a free-good pass. If 4 units remain beyond the slots, all 4 are counted as
  // purchases; should a rebate then take 1, the last 3 go on one line.
  const bool result = AddLinePurchase(FUPC, FItemSID, FQtyRemaining, *lgReceiptMngr);
  GatherRewardSlots(FQtyRemaining, FClaimOrReject, 2);
  FQtyRemaining -= PlaceClaimedSlots(BOHandle);
  if (FQtyRemaining > 0) InsertPostPurchase(BOHandle, FQtyRemaining);
  TellRefusedLines();
  return result;
}

}  // namespace kl
