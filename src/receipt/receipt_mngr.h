// All loyalty state of one open receipt: its store, its customer as the host and as the service
// know it, and the frequent buyer, offers and points managers. The receipt plug-ins and windows
// go through this one object, which gates every operation on the receipt's state and the store's
// program switches and always handles the programs in the order frequent buyer, offers, points.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/settings.h"
#include "receipt/cashier_sentences.h"
#include "receipt/fb_manager.h"
#include "receipt/held_leftovers.h"
#include "receipt/kelto_failure.h"
#include "receipt/offers_manager.h"
#include "receipt/points_manager.h"
#include "receipt/receipt_customer.h"
#include "receipt/receipt_outage.h"
#include "receipt/store_manager.h"
#include "receipt/units_without_loyalty.h"

namespace kl {

// Quantities above this need the cashier's approval before they are posted.
inline constexpr int kLargeQtyThreshold = 100;

class TKeltoLoyaltyReceiptMngr {
 public:
  enum TLoadCustomerFromKeltoStatus { lcfas_OtherError, lcfas_Success, lcfas_CustomerNotFound };

  struct TLoadCustomerFromKeltoResult {
    TLoadCustomerFromKeltoStatus Status = lcfas_OtherError;
    std::string ReportedBy;
    std::string ErrorCausedBy;
    std::string ErrorMsg;
  };

  struct TLinkOrAddCustomerResult {
    bool IsOkay = false;
    std::string ReportedBy;
    std::string ErrorCausedBy;
    std::string ErrorMsg;
    int KeltoStatus = -1;  // the service's status code; -1 when no request was made
  };

  TKeltoLoyaltyReceiptMngr();
  TKeltoLoyaltyReceiptMngr(const TKeltoLoyaltyReceiptMngr&) = delete;
  TKeltoLoyaltyReceiptMngr& operator=(const TKeltoLoyaltyReceiptMngr&) = delete;

  // Lifecycle.
  void Clear();
  // Starts the receipt in the store: finds or adds the store's manager in the process-wide list
  // (which must exist) and takes a copy of its settings for this receipt's own connection.
  void InitReceipt(const std::string& Store, const std::string& ReceiptSID,
                   const TKeltoLoyaltySettings& KeltoSettings);
  void InitRPCustomer(const TKeltoLoyaltyRetailProCustomer& ARPCustomer);
  // The same host customer assigned again: new contact details, the loyalty state kept.
  void UpdateRPCustomerContactInfo(const TKeltoLoyaltyRetailProCustomer& ARPCustomer) {
    FRPCustomer.UpdateContactInfo(ARPCustomer);
  }
  // The host customer's loyalty decision after the cashier linked, added or opted out; the rest
  // of the receipt's state is left alone.
  void SetRPCustomerLoyalty(const std::string& KeltoCustID, TOptStatus OptStatus) {
    FRPCustomer.KeltoCustID = KeltoCustID;
    FRPCustomer.OptStatus = OptStatus;
  }
  bool RefreshStoreInfo(std::string& ALastError);
  // Takes back the frequent buyer and offers purchases and claims. What the service could not
  // take back is reported in LastError and told to the cashier.
  // What the service is not reachable to take back now, the outbox takes back when it is (when
  // the store keeps its activity). True when nothing of the receipt's earlier activity stays in
  // the service: its lines may then be posted afresh. Decided by the programs' outcomes, never
  // by LastError, which a refusal without a message leaves empty.
  bool RevertActivity();
  void RevertPointsActivity();
  void CancelKeltoCustomer();
  // Redeems the receipt's claims while the host saves it.
  bool Update(std::string& ALastError);
  // Posts the points of the saved receipt's total (negated for a return). When the store keeps
  // loyalty activity while the service is unreachable, everything of the saved receipt the
  // service did not confirm then goes to the workstation's outbox, and the cashier is told.
  bool PostProcess(double ReceiptTotal, std::string& ALastError);

  // Customer.
  TLoadCustomerFromKeltoResult LoadCustomerFromKelto();
  TLoadCustomerFromKeltoResult GetCustomerStatusFromKelto();
  TLinkOrAddCustomerResult AddCustomer(std::string& KeltoCustID);
  TLinkOrAddCustomerResult LinkCustomer(const std::string& KeltoCustID);
  TLinkOrAddCustomerResult UnlinkCustomer();

  // Purchases. ItemSID is accepted for the callers' sake and not used.
  bool AddPurchaseItems(const std::string& FormattedUPC, const std::string& ItemSID,
                        const std::string& OffersProgramID, int Qty);
  void RemovePurchaseItems(const std::string& FormattedUPC, int Qty, bool RemoveFromFailuresFirst);
  // An offers unit whose reward could not be placed on the receipt: taken back and recorded
  // as failed.
  void FailOffersPurchaseItem(const std::string& FormattedUPC,
                              TKeltoFailure::TKeltoFailureType FailureType);
  void ApproveLargeQty(const std::string& FormattedUPC, int Qty);
  bool IsLargeQtyApproved(const std::string& FormattedUPC, int Qty) const;
  void ClearLargeQtyApprovals() {
    FLargeQtyApprovals.clear();
    FUnitsWithoutLoyalty.Clear();
  }
  // The units of lines whose large quantity the cashier declined.
  TUnitsWithoutLoyalty& UnitsWithoutLoyalty() { return FUnitsWithoutLoyalty; }

  // Rewards offered for a scanned UPC; RewardItem is set only when a reward was listed.
  void GetFreqBuyerRewardsForUPC(const std::string& FormattedUPC,
                                 TKeltoReceiptFreqBuyerRewardItem*& RewardItem,
                                 TKeltoReceiptFreqBuyerRewards& RewardList);
  bool ClaimFreqBuyerReward(TKeltoReceiptFreqBuyerReward* Reward,
                            TKeltoReceiptFreqBuyerRewardItem* RewardItem, std::string& ALastError);
  void RejectFreqBuyerRewardAndItem(TKeltoReceiptFreqBuyerReward* Reward,
                                    TKeltoReceiptFreqBuyerRewardItem* RewardItem);
  bool UnclaimFreqBuyerReward(TKeltoReceiptFreqBuyerReward* Reward, std::string& ALastError);
  // A rebate is listed once per unit still claimable.
  void GetOffersRewardsForUPC(const std::string& FormattedUPC,
                              TKeltoReceiptOffersRewardItem*& RewardItem,
                              TKeltoReceiptOffersRewards& RewardList, TOffersRewardType RewardType);
  void GetOffersClaimedRebateUnclaimedQtyForUPC(const std::string& FormattedUPC,
                                                TKeltoReceiptOffersRewardItem*& RewardItem,
                                                TKeltoReceiptOffersRewards& RewardList);
  bool ClaimOffersReward(TKeltoReceiptOffersReward* Reward,
                         TKeltoReceiptOffersRewardItem* RewardItem, std::string& ALastError);
  void RejectOffersRewardAndItem(TKeltoReceiptOffersReward* Reward,
                                 TKeltoReceiptOffersRewardItem* RewardItem);
  bool UnclaimOffersReward(TKeltoReceiptOffersReward* Reward, bool RemovedPurchase,
                           std::string& ALastError);
  bool UnclaimPointsReward(const TKeltoReceiptPointsReward& Reward, std::string& ALastError);

  // Read-only state.
  TKeltoReceiptFreqBuyer& FreqBuyer() { return FFreqBuyerMngr.ReceiptData(); }
  TKeltoReceiptOffers& Offers() { return FOffersMngr.ReceiptData(); }
  TKeltoReceiptPoints& Points() { return FPointsMngr.ReceiptData(); }
  TKeltoLoyaltyStoreMngr* StoreMngr() const { return FStoreMngr; }
  const TKeltoLoyaltyRetailProCustomer& RPCustomer() const { return FRPCustomer; }
  const TKeltoReceiptCustomer& Customer() const { return FCustomer; }
  const TKeltoLoyaltySettings& Settings() const { return FSettings; }
  const std::string& ReceiptSID() const { return FReceiptSID; }
  bool ReceiptInitialized() const { return FReceiptInitialized; }
  bool RPCustomerInitialized() const { return FRPCustomerInitialized; }
  bool CustomerLoadedFromKelto() const { return FCustomerLoadedFromKelto; }
  // All three: the receipt's purchases reach the service.
  bool IsLive() const {
    return FReceiptInitialized && FRPCustomerInitialized && FCustomerLoadedFromKelto;
  }
  // Why the last posting was blocked or could not look its item up, or what the last revert
  // could not take back; empty when nothing went wrong.
  const std::string& LastError() const { return FLastError; }
  // What the cashier must hear about the last action, in plain words: loyalty activity that
  // did not reach the service, that it did not confirm, or that stays there against the
  // receipt. Empty when everything went through; the technical detail is in the log.
  // Kept until taken, so that an action of several steps tells it once.
  const std::string& CashierNotice() const { return FCashierNotice; }
  std::string TakeCashierNotice() { return std::exchange(FCashierNotice, std::string()); }
  // The receipt's opted-in customer could not be loaded from the service: until she is, nothing
  // of the receipt counts for her, which the cashier must know.
  void NoticeCustomerNotLoaded(const std::string& Detail);

  // What the service may still hold of the receipt's purchases after a take-back.
  TReceiptLeftovers Leftovers();
  // Takes back the leftovers of this receipt from before it was held; those the service still
  // holds stay in Leftovers and are told to the cashier. True when none is left.
  bool TakeBackLeftovers(TReceiptLeftovers& Leftovers);
  const std::string& Store() const { return FStore; }

  // The store's programs, once the receipt was initialised for it.
  bool FreqBuyerEnabled() const { return FStoreMngr != nullptr && FSettings.FrequentBuyerEnabled; }
  bool OffersEnabled() const { return FStoreMngr != nullptr && FSettings.OffersEnabled; }
  bool PointsEnabled() const { return FStoreMngr != nullptr && FSettings.PointsEnabled; }

  // The program managers, for the windows and tests that read their ledgers and outcomes.
  TKeltoLoyaltyReceiptFreqBuyerMngr& FreqBuyerMngr() { return FFreqBuyerMngr; }
  TKeltoLoyaltyReceiptOffersMngr& OffersMngr() { return FOffersMngr; }
  TKeltoLoyaltyReceiptPointsMngr& PointsMngr() { return FPointsMngr; }

 private:
  // The catalogue item for a removal or failure; nil when neither program that uses the
  // catalogue is enabled or the item is not in it.
  void LoadStoreOffers(bool ObjectsCleared);
  TKeltoPurchasableItem* ItemForRemoval(const std::string& FormattedUPC);
  // Unread: the catalogue could not tell whether the UPC earns loyalty.
  TKeltoPurchasableItem* CatalogueItem(const std::string& FormattedUPC, bool& Unread);
  bool RevertProgramActivity();
  bool KeepTakeBacks();
  // A reward of the receipt is redeemed, or its redemption may have arrived.
  bool AnyRedemption();
  struct TLateUnits {
    int FreqBuyer = 0;
    int Offers = 0;
  };
  TLateUnits LateUnits() const;
  void NotifyLateTakeBack(const TLateUnits& Before);
  void SettleUnconfirmedPurchases();
  // Writes the kept activity to the outbox and wakes its sender.
  void KeepWhatWasNotConfirmed();
  bool KeepsActivity() const { return FOutage.KeepsActivity(); }
  // Adds a sentence for the cashier and logs it with the technical detail.
  void Notify(const std::string& Text, const std::string& Detail);
  // After a posting of the item: what did not reach the service or was not confirmed.
  void NotifyPosting(const TKeltoPurchasableItem& Item, int FreqBuyerUnconfirmedBefore,
                     int OffersUnconfirmedBefore, bool OffersTried);
  // The guards shared by the customer operations; false with the result filled when one fails.
  template <class TResult>
  bool CustomerGuardsPass(TResult& Result, const char* NoReceiptMsg) const;
  TLoadCustomerFromKeltoResult StatusFailure(const std::string& LogPrefix);
  bool LoadCustomerOffline(TLoadCustomerFromKeltoResult& Result);
  void NoticeRefusedRewardValues();
  void LoadProgramCustomers(const TCustomerStatusResultRec& Status,
                            TLoadCustomerFromKeltoResult& Result);
  TKeltoLoyaltyAPICustomer& CustomerAPI();
  // Logs "<Operation>: <Who>" or the failure, and fills the result.
  TLinkOrAddCustomerResult CustomerCallOutcome(bool Okay, const std::string& Operation,
                                               const std::string& Who, bool ReportStatus);

  bool FReceiptInitialized = false;
  bool FRPCustomerInitialized = false;
  bool FCustomerLoadedFromKelto = false;
  TKeltoLoyaltySettings FSettings;
  TKeltoAPISettings FAPISettings;
  // The customer and Frequent Buyer ledger's connection, and one each for the Offers and Points
  // ledgers, whose requests go out beside the Frequent Buyer ones.
  TKeltoLoyaltyAPIWrapper FAPIWrapper;
  TKeltoLoyaltyAPIWrapper FOffersAPIWrapper;
  TKeltoLoyaltyAPIWrapper FPointsAPIWrapper;
  TKeltoLoyaltyStoreMngr* FStoreMngr = nullptr;
  std::string FStore;
  std::string FReceiptSID;
  TKeltoLoyaltyRetailProCustomer FRPCustomer;
  TKeltoReceiptCustomer FCustomer;
  TKeltoLoyaltyReceiptFreqBuyerMngr FFreqBuyerMngr;
  TKeltoLoyaltyReceiptOffersMngr FOffersMngr;
  TKeltoLoyaltyReceiptPointsMngr FPointsMngr;
  // Formatted UPC (letter case ignored) and the largest quantity the cashier approved.
  std::vector<std::pair<std::string, std::string>> FLargeQtyApprovals;
  TUnitsWithoutLoyalty FUnitsWithoutLoyalty;
  // What of the receipt waits for the service and the outbox.
  TReceiptOutage FOutage{
      [this](const std::string& Text, const std::string& Detail) { Notify(Text, Detail); }};
  std::string FLastError;
  std::string FCashierNotice;
};

// For the plug-ins and windows: loads the receipt's customer from the service into Status
// unless Status already failed.
void LoadCustomerFromKeltoStatus(TKeltoStatus& Status, TKeltoLoyaltyReceiptMngr& ReceiptMngr);

// The warning shown when a receipt becomes a return receipt; the window layer shows it.
std::string ReturnReceiptNoticeText(const TKeltoLoyaltyReceiptMngr& ReceiptMngr,
                                    bool FreqBuyerNote);

}  // namespace kl
