// The frequent buyer program of one receipt: loads the customer's cards and rewards, posts a
// punch per purchased unit, places confirmed punches on the card the service must have put them
// on (or reloads the card state from the service when that is not certain), takes punches back,
// validates claims and redeems claimed rewards when the receipt is saved.
#pragma once

#include <cstdint>
#include <string>

#include "api/api_wrapper.h"
#include "api/status_codes.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/settings.h"
#include "receipt/fb_purchases.h"
#include "receipt/fb_receipt_model.h"
#include "receipt/kelto_failure.h"
#include "foundation/outbox.h"
#include "receipt/kelto_list.h"
#include "receipt/purchasable_items.h"
#include "receipt/receipt_customer.h"

namespace kl {

// One program's cards that can still take punches, as placement sees them.
class TReceiptByProgram {
 public:
  std::string ProgramID;
  int PurchasesRequired = 0;
  int PurchaseCount = 0;  // purchases on its non-full cards
  TKeltoReceiptFreqBuyerCards Cards{false};
};

class TReceiptByProgramList : public TKeltoList<TReceiptByProgram> {
 public:
  // One entry per model program, in model order, with the program's non-full cards.
  void AssignFrom(const TKeltoReceiptFreqBuyer& Model);
  TReceiptByProgram* GetByProgramID(const std::string& ProgramID) const;
};

class TKeltoLoyaltyReceiptFreqBuyerMngr {
 public:
  TKeltoLoyaltyReceiptFreqBuyerMngr() = default;
  TKeltoLoyaltyReceiptFreqBuyerMngr(const TKeltoLoyaltyReceiptFreqBuyerMngr&) = delete;
  TKeltoLoyaltyReceiptFreqBuyerMngr& operator=(const TKeltoLoyaltyReceiptFreqBuyerMngr&) = delete;

  // The settings, the connection and the store's program cache belong to the caller and must
  // outlive this manager or its next Initialize.
  void Initialize(const std::string& Store, const std::string& ReceiptSID,
                  const TKeltoLoyaltySettings* KeltoSettings,
                  TKeltoLoyaltyAPIWrapper* KeltoAPIWrapper,
                  TKeltoReceiptFreqBuyerPrograms* StoreFreqBuyerPrograms);
  void Clear();

  // Starts the customer's state from a status the caller fetched. ACustomer is the caller's and
  // must outlive the customer's state here.
  bool InitializeCustomer(const TKeltoReceiptCustomer* ACustomer,
                          const TCustomerStatusResultRec& ACustomerStatus, std::string& LastError);

  // Posts Qty punches of the item under a new POS transaction identifier. Raises kl::Exception
  // (before any request) when the receipt's store or SID is not set.
  bool AddPurchases(const TKeltoPurchasableItem& PurchasableItem, int Qty);
  // Takes back Qty units of the item; with RemoveFromFailuresFirst, units that never reached the
  // service are taken off the books first, without a request. With Owed, what cannot be taken
  // back because the service is not reachable leaves the books, its POS transaction identifiers
  // appended to Owed for the outbox (see TOwedTakeBacks).
  bool RemovePurchases(const TKeltoPurchasableItem& PurchasableItem, int Qty,
                       bool RemoveFromFailuresFirst, std::vector<std::string>* Owed = nullptr);
  // Takes back everything the receipt redeemed and posted and drops its failures and claims.
  // False when the service still holds some of it (a refusal or no answer), whatever LastError
  // says: a refusal may come without a message.
  bool RevertActivity(std::string& LastError);
  // Posts again the units whose outcome was never confirmed (see the ledger).
  bool SettleUnconfirmed(std::string& LastError) {
    return FPurchases.SettleUnconfirmed(CustomerID(), LastError);
  }
  // Units whose take-back the outbox took over: no longer this receipt's to post.
  void ForgetUnconfirmed() { FPurchases.ForgetUnconfirmed(); }
  // Hands the units still unconfirmed to the outbox (see the ledger).
  void KeepUnconfirmed(std::vector<TOutboxEntry>& Keep) {
    FPurchases.KeepUnconfirmed(CustomerID(), Keep);
  }

  bool ClaimReward(const TKeltoLoyaltyRetailProCustomer& RPCustomer,
                   TKeltoReceiptFreqBuyerReward* Reward,
                   TKeltoReceiptFreqBuyerRewardItem* RewardItem, std::string& LastError);
  void RejectRewardAndItem(TKeltoReceiptFreqBuyerReward* Reward,
                           TKeltoReceiptFreqBuyerRewardItem* RewardItem);
  bool UnclaimReward(TKeltoReceiptFreqBuyerReward* Reward, std::string& LastError);

  // Sends every claimed reward not yet redeemed to the service; stops at the first failure.
  // With Keep, a redemption the service could not be asked to settle now (not reachable, no
  // reply) is not a failure: it goes into Keep, for the outbox to send later, and the next
  // rewards are still tried.
  bool RedeemClaimedRewards(const TKeltoLoyaltyRetailProCustomer& RPCustomer,
                            std::string& LastError, std::vector<TOutboxEntry>* Keep = nullptr);

  TKeltoReceiptFreqBuyer& ReceiptData() { return FReceiptData; }
  const TKeltoReceiptFreqBuyer& ReceiptData() const { return FReceiptData; }
  TMainAPIStatus LastMainAPIStatus() const { return FLastMainAPIStatus; }
  int LastKeltoStatus() const { return FLastKeltoStatus; }
  const std::string& LastError() const { return FLastError; }

  // The ledger of what this receipt posted (read by the receipt's windows and tests).
  const TKeltoFreqBuyerPurchases& Purchases() const { return FPurchases; }
  // A POS transaction of the receipt from before it was held, which these books no longer hold.
  bool TakeBackHeldPOSTransaction(std::int64_t POSCustomerID, const std::string& POSTransID,
                                  std::string& LastError) {
    return FPurchases.RemoveByPOSTransactionID(POSCustomerID, POSTransID, LastError);
  }
  const TNeededPrograms& NeededPrograms() const { return FNeededPrograms; }

 private:
  void ResetLastStatus();
  template <class TEndpoint>
  void TakeEndpointOutcome(const TEndpoint& endpoint);
  std::int64_t CustomerID() const;
  // Places the confirmed punches of one program, or marks the program needed.
  void PlaceProgramPunches(const TKeltoFreqBuyerProgramTransaction& Group);
  // False when the card the service put the punches on is not certain.
  bool PlaceLocally(const TKeltoFreqBuyerProgramTransaction& Group);
  // Reloads the needed programs' card state from the service and loads new rewards.
  bool ReloadNeededPrograms(const TKeltoPurchasableItem& PurchasableItem);
  bool LoadRewards(const TCustomerStatusResultRec& CustomerStatus);
  // Takes back the redemptions this receipt made (or may have made); false at the first that
  // the service would not take back.
  bool UndoRedemptions(std::string& LastError);
  // A successful reload of one program (or, with an empty id, of all) brought its cards up to
  // date with the service.
  void MarkPlaced(const std::string& ProgramID);

  std::string FStore;
  std::string FReceiptSID;
  const TKeltoLoyaltySettings* FSettings = nullptr;
  TKeltoLoyaltyAPIWrapper* FAPIWrapper = nullptr;
  TKeltoReceiptFreqBuyerPrograms* FStorePrograms = nullptr;
  const TKeltoReceiptCustomer* FCustomer = nullptr;
  TKeltoReceiptFreqBuyer FReceiptData;
  TMainAPIStatus FLastMainAPIStatus = mas_Unknown;
  int FLastKeltoStatus = -1;
  std::string FLastError;
  TNeededPrograms FNeededPrograms;
  // Programs with confirmed punches the model could not place because their reload failed:
  // their cards are stale, so nothing is placed on them locally until a reload succeeds.
  TNeededPrograms FUnplacedPrograms;
  TKeltoFreqBuyerPurchases FPurchases;
  TReceiptByProgramList FByProgram;
};

}  // namespace kl
