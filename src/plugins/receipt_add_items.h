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

// Quantities above this need the cashier's approval before loyalty applies to them.
inline constexpr int32_t kLargeQtyThreshold = 100;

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

  // True above kLargeQtyThreshold, and then logged with the context.
  static bool IsQtyTooBig(const std::string& Context, int32_t Qty);

  int32_t QtyRemaining() const { return FQtyRemaining; }

 private:
  std::shared_ptr<THostAdapter> FAdapter;
  TClaimedRewardIDs* FClaimedRewardIDs = nullptr;
  TKeltoLoyaltyReceiptMngr* lgReceiptMngr = nullptr;
  TKeltoLoyaltyReceiptComm* lgReceiptComm = nullptr;
  std::string FItemSID;
  std::string FUPC;
  int32_t FQtyRemaining = 0;
  TClaimOrReject FClaimOrReject = TKeltoReceiptRewardSlot::corUnknown;
  TKeltoReceiptClaimedRewardSlots FRewardSlots;  // claimed, still to be placed; not owned
  TKeltoReceiptRewardSlots FRewardSlotsFreqBuyer;
  TKeltoReceiptRewardSlots FRewardSlotsOffers;
  TKeltoReceiptRewardSlots FRewardSlotsOffersQty;
  std::vector<TKeltoReceiptOffersReward*> FRewardSlots_FailedRebate;  // not owned
};

}  // namespace kl
