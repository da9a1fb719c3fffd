// Turns units added to a receipt line into purchases and reward lines: decides how many units
// stay ordinary purchases and how many become free goods or rebates, claims those rewards with
// the service and shapes the receipt's lines through the host. Each reward unit is a line of
// its own with quantity 1 and the store's loyalty discount reason.
//
// Two calls per addition: AddItems while the line is being edited (it only changes that line),
// then AddRemainingItems once the host has committed it (it appends the extra lines).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host_adapter.h"
#include "receipt/reward_slots.h"

namespace kl {

class TClaimedRewardIDs;
class TKeltoLoyaltyReceiptComm;
class TKeltoLoyaltyReceiptMngr;
class TKeltoReceiptOffersReward;

// The item id a unit carries when it is put back as a purchase without its line at hand.
inline constexpr char kItemSIDUnknown[] = "ITEMSIDUnknown";

class TKeltoLoyaltyReceiptAddItems {
 public:
  TKeltoLoyaltyReceiptAddItems();
  ~TKeltoLoyaltyReceiptAddItems();
  TKeltoLoyaltyReceiptAddItems(const TKeltoLoyaltyReceiptAddItems&) = delete;
  TKeltoLoyaltyReceiptAddItems& operator=(const TKeltoLoyaltyReceiptAddItems&) = delete;

  // Keeps the references (none owned), then Clear.
  void Initialize(std::shared_ptr<THostAdapter> Adapter, TClaimedRewardIDs* ClaimedRewardIDs,
                  TKeltoLoyaltyReceiptMngr* ReceiptMngr, TKeltoLoyaltyReceiptComm* ReceiptComm);
  void Clear();

  // BOHandle is the receipt-item object positioned on the line being edited; QtyIncrease the
  // units added; ItemsPreviouslyPurchased the units the line held before and keeps.
  bool AddItems(int32_t BOHandle, const std::string& ItemSID, const std::string& FormattedUPC,
                int32_t QtyIncrease, int32_t ItemsPreviouslyPurchased,
                TClaimOrReject ClaimOrReject);
  bool AddRemainingItems(int32_t BOHandle);

  // True above the large-quantity threshold of the receipt manager (kLargeQtyThreshold), and
  // then logged with the context.
  static bool IsQtyTooBig(const std::string& Context, int32_t Qty);

  int32_t QtyRemaining() const { return FQtyRemaining; }

 private:
  // Fills the slot lists for q added units: pass 1 looks for free goods, pass 2 for rebates.
  void GatherRewardSlots(int32_t Qty, TClaimOrReject ClaimOrReject, int Pass);
  void SettleOffersSlots(TKeltoReceiptRewardSlots& Slots, TClaimOrReject ClaimOrReject);
  void SettleFreqBuyerSlots(TClaimOrReject ClaimOrReject);
  void RejectUnclaimed(TKeltoReceiptRewardSlots& Slots);
  void RejectSlotReward(TKeltoReceiptRewardSlot& Slot);
  bool ClaimSlotReward(TKeltoReceiptRewardSlot& Slot);
  void MakeRewardLine(int32_t BOHandle, const TKeltoReceiptRewardSlot& Slot);
  // Appends a line of the item.
  enum class TInsert { kAdded, kNotNow, kRefused };
  TInsert InsertLine(int32_t BOHandle);
  void InsertRewardLine(int32_t BOHandle, TKeltoReceiptRewardSlot& Slot);
  void InsertPostPurchase(int32_t BOHandle, int32_t Qty);
  void UnclaimSlotReward(TKeltoReceiptRewardSlot& Slot);
  // Tells the cashier once what the host's refusals of this addition left off the receipt.
  void TellRefusedLines();
  // Places the slots of FRewardSlots; returns how many there were.
  int PlaceClaimedSlots(int32_t BOHandle);
  bool AddItems_DoPurchasesOrRewardSlot(int32_t BOHandle, int32_t Keep, int32_t Remaining);
  void SetQty(int32_t BOHandle, int32_t Qty);
  bool IsItemSIDUnknown() const;

  std::shared_ptr<THostAdapter> FAdapter;
  TClaimedRewardIDs* FClaimedRewardIDs = nullptr;
  TKeltoLoyaltyReceiptMngr* lgReceiptMngr = nullptr;
  TKeltoLoyaltyReceiptComm* lgReceiptComm = nullptr;
  std::string FItemSID;
  std::string FUPC;
  double FItemPrice = 0;  // the scanned item's line price: an offer's rebate may not pass it
  int32_t FQtyRemaining = 0;
  TClaimOrReject FClaimOrReject = TKeltoReceiptRewardSlot::corUnknown;
  TKeltoReceiptClaimedRewardSlots FRewardSlots;  // claimed, still to be placed; not owned
  TKeltoReceiptRewardSlots FRewardSlotsFreqBuyer;
  TKeltoReceiptRewardSlots FRewardSlotsOffers;
  TKeltoReceiptRewardSlots FRewardSlotsOffersQty;
  std::vector<TKeltoReceiptOffersReward*> FRewardSlots_FailedRebate;  // not owned
  // The host's "ADDLINEITEM" arguments, indexed from 0: names "Item_Sid", "Qty"; values the
  // item id and "1".
  Variant FInsertParams;
  Variant FInsertValues;
  struct TRefusedLines {
    int Rewards = 0;
    int Units = 0;
    std::string Why;
  };
  TRefusedLines FRefusedLines;
};

}  // namespace kl
