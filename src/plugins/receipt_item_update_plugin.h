// The receipt item's update plug-in: keeps the loyalty state in step with the receipt's lines.
//
// The host calls it around every change of a line: added units become purchases and the rewards
// they earn (through the add-items engine), removed units are taken back, and the module's own
// reward lines are guarded against the cashier's edits. It also does the line work the receipt's
// other pieces ask for through the hub: putting claimed rewards on the receipt, taking them off,
// and rebuilding the loyalty lines of the whole receipt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/variant.h"
#include "plugins/logged_receipt_plugin.h"
#include "plugins/plugin_com.h"
#include "plugins/receipt_line_vals.h"
#include "receipt/reward_slots.h"

namespace kl {

class TClaimedRewardIDs;
struct TClaimedRewardID;
class TKeltoLoyaltyReceiptAddItems;
class TMissingClaimsList;
class TKeltoReceiptFreqBuyerReward;
class TKeltoReceiptOffersReward;
class TKeltoReceiptPointsReward;

// What differs between a line before and after the cashier's edit.
struct TReceiptLineChanges {
  bool UPCChanged = false;  // letter case ignored
  bool QtyChanged = false;
  bool PriceChanged = false;           // by more than 0.0001
  bool DiscountReasonChanged = false;  // letter case ignored
  bool LineTypeChanged = false;
  bool IsKeltoDiscountChanged = false;
};

TReceiptLineChanges CompareLines(const TReceiptLineVals& Before, const TReceiptLineVals& After);

class TKeltoLoyaltyReceiptItemUpdatePlugin final
    : public TEntityUpdatePluginCom<TLoggedReceiptPlugin<TBOPlugin>> {
 public:
  TKeltoLoyaltyReceiptItemUpdatePlugin();
  ~TKeltoLoyaltyReceiptItemUpdatePlugin() override;

 protected:
  void PrepareClass() override;
  void CleanUpClass() override;

  bool DoBeforeEdit() override;
  bool DoBeforeInsert() override;
  bool DoBeforeUpdate() override;
  void DoAfterUpdate() override;
  bool DoBeforeDelete() override;

 private:
  // ---- state of the receipt ----
  bool FreqBuyerEnabled() const;
  bool OffersEnabled() const;
  bool PointsEnabled() const;
  bool AnyProgramEnabled() const {
    return FreqBuyerEnabled() || OffersEnabled() || PointsEnabled();
  }
  bool FreqBuyerOrOffersEnabled() const { return FreqBuyerEnabled() || OffersEnabled(); }
  bool CustomerLoaded() const;
  // Receipt initialized in a usable store, punches and claims not suspended, a program enabled
  // and the loyalty customer loaded.
  // The receipt is initialised for a usable store with a program on: the loyalty discount
  // reason then belongs to reward lines only, customer or not.
  bool GuardsLoyaltyReason() const;
  bool IsActive() const;
  bool ItemsBrowsing();
  std::string LoyaltyReasonID() const;
  THostAdapter* Host() { return &Adapter(); }
  void LoadLine(TReceiptLineVals& Vals);
  void NotifyPurchasesChanged();

  // ---- line events ----
  void BeforeUpdate_Insert(const TReceiptLineVals& After);
  void BeforeUpdate_GuardLoyaltyReason();
  void BeforeUpdate_Edit(const TReceiptLineVals& After);
  void BeforeUpdate_Edit_ToKeltoDiscount(const TReceiptLineChanges& Changes);
  void BeforeUpdate_Edit_FromKeltoDiscount_PointsGlobalDiscount(const TReceiptLineChanges& Changes);
  void BeforeUpdate_Edit_FromKeltoDiscount(const TReceiptLineVals& After,
                                           const TReceiptLineChanges& Changes);
  void BeforeUpdate_Edit_RemainIsKeltoDiscount(const TReceiptLineChanges& Changes);
  void BeforeUpdate_Edit_RemainNotIsKeltoDiscount(const TReceiptLineVals& After,
                                                  const TReceiptLineChanges& Changes);
  void BeforeUpdate_AddItems(const std::string& ItemSID, const std::string& UPC,
                             TClaimOrReject ClaimOrReject, int32_t ItemsPreviouslyPurchased,
                             int32_t Qty, int32_t LineQty);
  void RemovePurchasesIfDecreased(const std::string& UPC, int32_t QtyDelta,
                                  bool RemoveFromFailuresFirst);
  // Gives the line its values from before the edit back; the host then stores it so.
  void PutLineBack(const TReceiptLineChanges& Changes, const std::string& Context,
                   bool RestoreReason);

  // ---- claims ----
  bool UnclaimClaimedReward(TClaimedRewardID* Entry, bool PurchaseRemoved);
  bool UnclaimLastFreeGoodForUPC(const std::string& UPC);
  bool UnclaimLastOffersRebateForUPC(const std::string& UPC, bool PurchaseRemoved, double Amount);
  bool UnclaimLastPointsRebate(double Amount);
  void CheckMissingClaims();
  void RemoveOrphanedRewards();
  bool UnclaimRebatesBeingUnclaimed();
  void RestoreRebateLines(const std::string& UPC, int32_t Count, double Amount);
  void RecalcPointsPercentDiscounts();

  // ---- the hub's requests ----
  void InstallHubHandlers();
  void RemoveHubHandlers();
  void OnAfterItemRemove();
  void OnClaimFreqBuyerRewardOnReceipt(TKeltoReceiptFreqBuyerReward* Reward);
  void OnClaimPointsRewardOnReceipt(TKeltoReceiptPointsReward* Reward);
  void OnClearClaimsFromReceipt();
  void OnProcessReceiptLines();
  void OnUnclaimFreqBuyerRewardOnReceipt(TKeltoReceiptFreqBuyerReward* Reward);
  void OnUnclaimOffersRewardOnReceipt(TKeltoReceiptOffersReward* Reward);
  void OnUnclaimPointsRewardOnReceipt(TKeltoReceiptPointsReward* Reward);
  void OnHandleClaimsRemovedByRetailPro();
  void OnReceiptClear();

  // Walks from the first line and deletes the first free-good line of the UPC.
  void DeleteFirstFreeGoodLine(const std::string& UPC);
  // Appends a free-good line of the UPC: quantity 1, price 0, the loyalty reason.
  // False, with the host's reason, when the host refused the line; nothing is left half made.
  bool InsertFreeGoodLine(const std::string& UPC, std::string& Why);
  // Appends the points item through the host; false (logged and shown) when the host refused.
  bool AddPointsItemLine();
  // Appends a points item line priced at minus the amount; false when the host refused.
  bool InsertPointsLine(double Amount);
  void ProcessReceiptLineForPurchases();
  void ProcessPointsFreeGoods();
  void ProcessPointsRebatesAndDiscounts();
  double ReceiptSubtotal();

  TFormatSettings FFormatSettings;
  std::unique_ptr<TClaimedRewardIDs> FClaimedRewardIDs;
  std::unique_ptr<TKeltoLoyaltyReceiptAddItems> FKeltoReceiptAddItems;
  TReceiptLineVals FBeforeEditReceiptLineVals;
  std::unique_ptr<TMissingClaimsList> FMissingClaimsList;
  // True while the plug-in itself changes lines: the host's line events it causes are ignored.
  bool InternalUpdate = false;
  bool AddedPurchasesInBeforeUpdate = false;
  bool RemovedPurchasesInBeforeUpdate = false;
  bool UnclaimedRewardInBeforeUpdate = false;
  bool RemovedPurchasesInBeforeDelete = false;
  bool RemovedFreeGoodRewardInBeforeDelete = false;
  bool UnclaimedRewardInBeforeDelete = false;
  // The hub the handlers were installed on, so that they are removed from that one.
  TKeltoLoyaltyReceiptComm* FHandlersHub = nullptr;
};

}  // namespace kl
