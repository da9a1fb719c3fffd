// The frequent buyer ledger of one receipt: which punches the service holds for which POS
// transaction and which item code, the log of every add and remove grouped into batches, and
// the units that could not be posted. Requests go over the connection the ledger is given (the
// receipt's), or over one of the ledger's own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "api/customer_types.h"
#include "foundation/settings.h"
#include "receipt/fb_batch_transaction.h"
#include "receipt/kelto_failure.h"
#include "receipt/kelto_list.h"
#include "foundation/outbox.h"

namespace kl {

// The punches posted under one POS transaction identifier, in reply order. A posting whose
// reply never came, or that the service answered as already there, holds unconfirmed units
// instead: the service may hold their punches, but the ledger has not seen them yet.
class TKeltoFreqBuyerPOSPurchase {
 public:
  explicit TKeltoFreqBuyerPOSPurchase(std::string pos_transaction_id)
      : POSTransactionID(std::move(pos_transaction_id)) {}

  // Receipt units held under this identifier: an item in several programs takes one punch per
  // program for each unit.
  int Units() const;

  std::string POSTransactionID;
  std::string ItemCode, ItemDesc;
  int UnconfirmedUnits = 0;
  // A request posting it timed out: it may still reach the service after being taken back.
  bool MayArriveLate = false;
  // Its posting never went out (the service was not reachable): a take-back needs no request.
  bool NeverSent = false;
  TKeltoList<TKeltoFreqBuyerKeltoPurchase> KeltoPurchases{false};
};

class TKeltoFreqBuyerPOSPurchases : public TKeltoList<TKeltoFreqBuyerPOSPurchase> {
 public:
  TKeltoFreqBuyerPOSPurchase* GetByPOSTransID(const std::string& POSTransID) const;
};

// The POS transactions of one item code, in posting order.
class TKeltoFreqBuyerUPCPurchase {
 public:
  explicit TKeltoFreqBuyerUPCPurchase(std::string item_code) : ItemCode(std::move(item_code)) {}

  std::string ItemCode;
  TKeltoList<TKeltoFreqBuyerPOSPurchase> POSPurchases{false};
};

class TKeltoFreqBuyerUPCPurchases : public TKeltoList<TKeltoFreqBuyerUPCPurchase> {
 public:
  TKeltoFreqBuyerUPCPurchase* GetByUPC(const std::string& UPC) const;
};

// Take-backs the service could not be asked for because it is not reachable: the identifiers it
// may hold punches under, for the outbox to take back when it is back. Their units are off the
// books: the receipt no longer counts them, and a save never posts them.
struct TOwedTakeBacks {
  std::vector<std::string> POSTransIDs;
  // The outbox takes back every punch of an identifier: the units of a lowered line that stay
  // are booked again under a new one, never sent yet, to be posted with the receipt.
  std::function<std::string()> NewPOSTransID;
};

class TKeltoFreqBuyerPurchases {
 public:
  TKeltoFreqBuyerPurchases() = default;
  TKeltoFreqBuyerPurchases(const TKeltoFreqBuyerPurchases&) = delete;
  TKeltoFreqBuyerPurchases& operator=(const TKeltoFreqBuyerPurchases&) = delete;

  // The settings must outlive the ledger or its next Initialize. With a Connection the ledger's
  // requests share its HTTP client and token; without one it connects on its own.
  void Initialize(const TKeltoLoyaltySettings* KeltoSettings,
                  const TKeltoLoyaltyAPIWrapper* Connection = nullptr);
  void Clear();

  // Posts Qty punches of the item under POSTransID. False when the request failed or any punch
  // was refused; the failed units are in LastBatchTransaction.
  bool AddFreqBuyerPurchase(std::int64_t POSCustomerID, const std::string& POSTransID,
                            const std::string& ItemCode, const std::string& ItemDesc, int Qty);
  template <class TItem>
  bool AddFreqBuyerPurchase(std::int64_t POSCustomerID, const std::string& POSTransID,
                            const TItem& PurchasableItem, int Qty) {
    return AddFreqBuyerPurchase(POSCustomerID, POSTransID, PurchasableItem.ItemCode,
                                PurchasableItem.ItemDescription, Qty);
  }

  // Takes back Qty punches of the item, the latest first. With Owed, a take-back that could
  // not go out because the service is not reachable is owed instead of failed (see
  // TOwedTakeBacks).
  bool RemoveFreqBuyerPurchase(std::int64_t POSCustomerID, const std::string& ItemCode, int Qty,
                               std::string& LastError, TOwedTakeBacks* Owed = nullptr);
  template <class TItem>
  bool RemoveFreqBuyerPurchase(std::int64_t POSCustomerID, const TItem& PurchasableItem, int Qty,
                               std::string& LastError, TOwedTakeBacks* Owed = nullptr) {
    return RemoveFreqBuyerPurchase(POSCustomerID, PurchasableItem.ItemCode, Qty, LastError, Owed);
  }
  TLedgerHolding HoldingFor(const std::string& ItemCode) const;

  // Takes back every POS transaction of the receipt; nil when one of them could not be.
  TKeltoFreqBuyerBatchTransaction* RemoveAllFreqBuyerPurchases(std::int64_t POSCustomerID,
                                                               std::string& LastError);
  // The POS transactions still on the books (the service may hold their punches).
  std::vector<std::string> POSTransactionIDsHeld() const;
  // Takes back every punch of a POS transaction this ledger no longer books (one of a receipt
  // before it was held); true when the service holds none of them any more.
  bool RemoveByPOSTransactionID(std::int64_t POSCustomerID, const std::string& POSTransID,
                                std::string& LastError);

  // Units posted whose punches the service has not confirmed.
  int UnconfirmedUnits() const;
  // Units held under POS transactions whose posting timed out once.
  int UnitsThatMayArriveLate() const;
  // Books the punches a fresh customer status shows under unconfirmed identifiers, logged in
  // the latest batch. True when any were found.
  bool AdoptConfirmed(const TCustomerStatusResultRec& Status);
  // Posts every unconfirmed unit again under its own identifier, so that the service ends up
  // holding each exactly once. False, with LastError, when some are still unconfirmed.
  bool SettleUnconfirmed(std::int64_t POSCustomerID, std::string& LastError);
  // Hands every unconfirmed unit to the outbox, to be posted later under its own identifier;
  // the ledger then counts them confirmed.
  void KeepUnconfirmed(std::int64_t POSCustomerID, std::vector<TOutboxEntry>& Keep);
  void ForgetUnconfirmed();

  TKeltoFreqBuyerBatchTransaction* LastBatchTransaction() const { return last_batch_; }

  const TKeltoFreqBuyerTransactions& Transactions() const { return transactions_; }
  const TKeltoFreqBuyerBatchTransactions& BatchTransactions() const { return batches_; }
  const TKeltoFreqBuyerKeltoPurchases& KeltoPurchases() const { return kelto_purchases_; }
  const TKeltoFreqBuyerPOSPurchases& POSPurchases() const { return pos_purchases_; }
  const TKeltoFreqBuyerUPCPurchases& UPCPurchases() const { return upc_purchases_; }
  TKeltoLoyaltyAPIWrapper& APIWrapper() { return api_wrapper_; }

 private:
  // Units the service never saw leave the books without a request.
  void DropUnsent(TKeltoFreqBuyerPOSPurchase* pos, int Qty);
  // The POS transaction leaves the books for the outbox to take back; Keep of its units stay.
  void OweTakeBack(TKeltoFreqBuyerPOSPurchase* pos, int Keep,
                   TKeltoFreqBuyerBatchTransaction& batch, TOwedTakeBacks& Owed);
  // One request for every punch of the POS transaction; its reply elements, none when the
  // service held none. False, with LastError, when the request failed.
  bool SendWholeRemoval(std::int64_t POSCustomerID, const std::string& POSTransID,
                        std::vector<TRemovedTransaction>& Elements, std::string& LastError);
  TKeltoLoyaltyAPIFrequentBuyer* API() { return api_wrapper_.KeltoFreqBuyerAPI(); }
  TKeltoFreqBuyerBatchTransaction* NewBatch(const std::string& UPC);
  void RecordPunch(TKeltoFreqBuyerBatchTransaction& batch, const TTransaction& punch,
                   const std::string& POSTransID, const std::string& ItemCode,
                   const std::string& ItemDesc);
  void RecordFailedRequest(TKeltoFreqBuyerBatchTransaction& batch, int Qty);
  TKeltoFreqBuyerPOSPurchase* POSPurchaseFor(const std::string& POSTransID,
                                             const std::string& ItemCode,
                                             const std::string& ItemDesc);
  // Books the reply's punches; units the service already held stay unconfirmed.
  bool RecordReply(TKeltoFreqBuyerBatchTransaction& batch, const std::string& POSTransID,
                   const std::string& ItemCode, const std::string& ItemDesc, int Qty);
  // A take-back, sent again when its outcome is unknown. Gone: the service holds nothing under
  // the identifier (any more).
  bool SendRemoval(const TRemoveTransactionParamsRec& params, bool& Gone, std::string& LastError);
  void Log(TKeltoFreqBuyerBatchTransaction& batch, const char* action,
           TKeltoFreqBuyerKeltoPurchase* purchase);
  bool RemoveWholePOSPurchase(std::int64_t POSCustomerID, TKeltoFreqBuyerPOSPurchase* pos,
                              TKeltoFreqBuyerBatchTransaction& batch, std::string& LastError,
                              bool latest_first);
  bool RemoveLastUnits(std::int64_t POSCustomerID, TKeltoFreqBuyerPOSPurchase* pos, int Units,
                       TKeltoFreqBuyerBatchTransaction& batch, std::string& LastError);
  bool RemovePunch(std::int64_t POSCustomerID, TKeltoFreqBuyerPOSPurchase* pos, int Index,
                   TKeltoFreqBuyerBatchTransaction& batch, std::string& LastError);
  void ForgetPOSPurchase(TKeltoFreqBuyerPOSPurchase* pos);
  void DropEmptyUPCPurchases();

  const TKeltoLoyaltySettings* settings_ = nullptr;
  TKeltoAPISettings api_settings_;
  TKeltoLoyaltyAPIWrapper api_wrapper_;
  TKeltoFreqBuyerTransactions transactions_;
  TKeltoFreqBuyerBatchTransactions batches_;
  TKeltoFreqBuyerKeltoPurchases kelto_purchases_;
  TKeltoFreqBuyerPOSPurchases pos_purchases_;
  TKeltoFreqBuyerUPCPurchases upc_purchases_;
  TKeltoFreqBuyerBatchTransaction* last_batch_ = nullptr;
};

}  // namespace kl
