// Runs the manufacturer offers of one receipt: the store's offers with their calculation types,
// the customer's earlier free goods, posting every unit of an offer item and placing it with
// the rewards it earned on a card chosen by the offer's calculation type, taking units back,
// claims, and redemption when the receipt is saved.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/api_wrapper.h"
#include "api/status_codes.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/settings.h"
#include "receipt/offers_model.h"
#include "receipt/offers_purchases.h"
#include "foundation/outbox.h"
#include "receipt/purchasable_items.h"
#include "receipt/receipt_customer.h"

namespace kl {

class TKeltoLoyaltyReceiptOffersMngr {
 public:
  TKeltoLoyaltyReceiptOffersMngr() = default;
  TKeltoLoyaltyReceiptOffersMngr(const TKeltoLoyaltyReceiptOffersMngr&) = delete;
  TKeltoLoyaltyReceiptOffersMngr& operator=(const TKeltoLoyaltyReceiptOffersMngr&) = delete;

  // The settings, connection and store cache belong to the receipt and store managers and must
  // outlive this manager or its next Initialize.
  void Initialize(const std::string& Store, const std::string& ReceiptSID,
                  const TKeltoLoyaltySettings& KeltoSettings,
                  TKeltoLoyaltyAPIWrapper& KeltoAPIWrapper,
                  TKeltoReceiptOffersPrograms& StoreOffersPrograms);
  void Clear();

  // Reloads the store's offers and their calculation types. A program whose details cannot be
  // read stays opct_Unknown; the result is false then.
  bool LoadStoreInfoFromKelto();
  // Rebuilds the model for the customer from its status, with its earlier free goods.
  bool InitializeCustomer(const TKeltoReceiptCustomer* ACustomer,
                          const TCustomerStatusResultRec& ACustomerStatus, std::string& LastError);
  bool AddPurchases(const TKeltoPurchasableItem& PurchasableItem, const std::string& ProgramID,
                    int Qty);
  // With Owed: see the ledger's RemoveOffersPurchase.
  bool RemovePurchases(const TKeltoPurchasableItem& PurchasableItem, int Qty,
                       bool RemoveFromFailuresFirst, std::vector<std::string>* Owed = nullptr);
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
                   TKeltoReceiptOffersReward* Reward, TKeltoReceiptOffersRewardItem* RewardItem,
                   std::string& LastError);
  void RejectRewardAndItem(TKeltoReceiptOffersReward* Reward,
                           TKeltoReceiptOffersRewardItem* RewardItem);
  bool UnclaimReward(TKeltoReceiptOffersReward* Reward, bool RemovedPurchase,
                     std::string& LastError);
  // One redemption per claimed reward not yet redeemed; stops at the first failure.
  // With Keep, a redemption the service could not be asked to settle now (not reachable, no
  // reply) is not a failure: it goes into Keep, for the outbox to send later, and the next
  // rewards are still tried.
  bool RedeemClaimedRewards(const TKeltoLoyaltyRetailProCustomer& RPCustomer,
                            std::string& LastError, std::vector<TOutboxEntry>* Keep = nullptr);

  TKeltoReceiptOffers& ReceiptData() { return FReceiptData; }
  const TKeltoOffersPurchases& Purchases() const { return FPurchases; }
  // A unit of the receipt from before it was held, which these books no longer hold.
  bool TakeBackHeldUnit(std::int64_t POSCustomerID, const std::string& UnitID,
                        std::string& LastError) {
    return FPurchases.RemoveUnitByID(POSCustomerID, UnitID, LastError);
  }
  TMainAPIStatus LastMainAPIStatus() const { return FLastMainAPIStatus; }
  int LastKeltoStatus() const { return FLastKeltoStatus; }
  const std::string& LastError() const { return FLastError; }

 private:
  // Takes back the redemptions this receipt made (or may have made); false at the first that
  // the service would not take back.
  bool UndoRedemptions(std::string& LastError);
  void ResetLastStatus();
  template <class TEndpoint>
  void TakeOutcome(const TEndpoint& endpoint) {
    FLastMainAPIStatus = endpoint.LastMainAPIStatus();
    FLastKeltoStatus = endpoint.LastKeltoStatus();
    FLastError = endpoint.LastError();
  }
  std::int64_t CustomerID() const;
  TOffersProgramCalculationType StoreCalculationType(const std::string& ProgramID) const;
  void PlaceGroup(const TKeltoOffersProgramTransaction& Group, const TKeltoPurchasableItem& Item);
  TKeltoReceiptOffersCard* RecordUnit(const TKeltoOffersProgramTransaction& Group,
                                      const TKeltoOffersTransaction& Unit,
                                      TKeltoReceiptOffersCard* Card, double ItemRebateAmount);
  // The ids of the offer rewards the service reports for the customer; empty when it cannot
  // be asked.
  std::vector<std::string> ReportedRewardIDs();

  std::string FStore;
  std::string FReceiptSID;
  const TKeltoLoyaltySettings* FSettings = nullptr;
  TKeltoLoyaltyAPIWrapper* FAPIWrapper = nullptr;
  TKeltoReceiptOffersPrograms* FStorePrograms = nullptr;
  const TKeltoReceiptCustomer* FCustomer = nullptr;
  TKeltoReceiptOffers FReceiptData;
  TKeltoOffersPurchases FPurchases;
  TMainAPIStatus FLastMainAPIStatus = mas_Unknown;
  int FLastKeltoStatus = -1;
  std::string FLastError;
};

}  // namespace kl
