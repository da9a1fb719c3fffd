// The offers ledger of one receipt: every unit of an offer item is posted by a request of its
// own under its own POS identifier (the line's identifier, "-" and the unit number), so that
// each unit can be taken back alone and each reply can report the reward that unit earned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/api_settings.h"
#include "api/api_wrapper.h"
#include "api/offers_types.h"
#include "foundation/settings.h"
#include "receipt/kelto_failure.h"
#include "receipt/offers_purchase_records.h"
#include "foundation/outbox.h"
#include "receipt/purchasable_items.h"

namespace kl {

class TKeltoOffersPurchases {
 public:
  TKeltoOffersPurchases() = default;
  TKeltoOffersPurchases(const TKeltoOffersPurchases&) = delete;
  TKeltoOffersPurchases& operator=(const TKeltoOffersPurchases&) = delete;

  // Clears and keeps the settings (which must outlive the ledger). With a Connection the
  // ledger's requests share its HTTP client and token; without one the ledger connects on its
  // own with the settings.
  void Initialize(const TKeltoLoyaltySettings& KeltoSettings,
                  const TKeltoLoyaltyAPIWrapper* Connection = nullptr);
  void Clear();

  // Posts Qty units one request each. False when any unit failed; each failed unit is one
  // failed unit of LastBatchTransaction.
  bool AddOffersPurchase(std::int64_t POSCustomerID, const std::string& POSTransID,
                         const TKeltoPurchasableItem& PurchasableItem, const std::string& ProgramID,
                         int Qty);
  // Takes back up to Qty units of the item, the units posted last first; stops at the first
  // failure, whose message goes to LastError. A unit never sent leaves without a request. With
  // Owed, a unit that cannot be taken back because the service is not reachable leaves the
  // books all the same, its identifier appended to Owed for the outbox to take back.
  bool RemoveOffersPurchase(std::int64_t POSCustomerID,
                            const TKeltoPurchasableItem& PurchasableItem, int Qty,
                            std::string& LastError, std::vector<std::string>* Owed = nullptr);
  TLedgerHolding HoldingFor(const std::string& ItemCode) const;
  // Takes back every posted unit; nil, with LastError, at the first failure. Units taken back
  // before it are off the books.
  TKeltoOffersBatchTransaction* RemoveAllOffersPurchases(std::int64_t POSCustomerID,
                                                         std::string& LastError);
  // The units still on the books, by their own identifiers.
  std::vector<std::string> UnitIDsHeld() const;
  // Takes back a unit this ledger no longer books (one of a receipt before it was held); true
  // when the service does not hold it any more.
  bool RemoveUnitByID(std::int64_t POSCustomerID, const std::string& UnitPOSTransID,
                      std::string& LastError);

  // Units posted whose reply never came.
  int UnconfirmedUnits() const;
  // Units whose posting timed out once.
  int UnitsThatMayArriveLate() const;
  // Units of the latest batch the service holds without having reported them (answered as
  // already there): what they earned is not known here.
  int UnreportedUnitsOfLastBatch() const;
  // Posts every unconfirmed unit again under its own identifier, so that the service ends up
  // holding each exactly once. False, with LastError, when some are still unconfirmed.
  bool SettleUnconfirmed(std::int64_t POSCustomerID, std::string& LastError);
  // Hands every unconfirmed unit to the outbox, to be posted later under its own identifier;
  // the ledger then counts them confirmed.
  void KeepUnconfirmed(std::int64_t POSCustomerID, std::vector<TOutboxEntry>& Keep);
  void ForgetUnconfirmed();

  TKeltoOffersBatchTransaction* LastBatchTransaction() const { return FLastBatchTransaction; }
  const TKeltoOffersTransactions& Transactions() const { return FTransactions; }
  const TKeltoOffersBatchTransactions& BatchTransactions() const { return FBatchTransactions; }
  const TKeltoOffersKeltoPurchases& KeltoPurchases() const { return FKeltoPurchases; }
  const TKeltoOffersPOSPurchases& POSPurchases() const { return FPOSPurchases; }
  const TKeltoOffersUPCPurchases& UPCPurchases() const { return FUPCPurchases; }
  TKeltoLoyaltyAPIWrapper& APIWrapper() { return FAPIWrapper; }

 private:
  TKeltoOffersBatchTransaction* NewBatch();
  // Posts one unit; false when it or any of its reply's elements failed.
  bool PostUnit(TKeltoOffersBatchTransaction& Batch, std::int64_t POSCustomerID,
                const std::string& UnitPOSTransID, const TKeltoPurchasableItem& Item,
                const std::string& ProgramID);
  // Books the reply (or its absence) to one unit's posting; true when the unit is posted.
  bool RecordPosting(TKeltoOffersBatchTransaction& Batch, bool sent,
                     const std::string& UnitPOSTransID, const TKeltoPurchasableItem& Item,
                     const std::string& ProgramID);
  TKeltoOffersKeltoPurchase* RecordPurchase(TKeltoOffersBatchTransaction& Batch,
                                            const TOfferTransaction& Element,
                                            const std::string& UnitPOSTransID,
                                            const TKeltoPurchasableItem& Item);
  // A unit the service holds or may hold without having said so in a reply.
  void RecordUnreportedUnit(TKeltoOffersBatchTransaction& Batch, const std::string& UnitPOSTransID,
                            const TKeltoPurchasableItem& Item, const std::string& ProgramID,
                            bool Unconfirmed);
  // Takes one unit back, asking again when the outcome is unknown; a unit the service does not
  // hold counts as taken back.
  bool TakeBackUnit(std::int64_t POSCustomerID, const std::string& UnitPOSTransID,
                    std::string& LastError);
  void LogTransaction(TKeltoOffersBatchTransaction& Batch, TKeltoOffersKeltoPurchase* Purchase,
                      const char* Action);
  // Takes the unit out of its item's units and out of the posted units, freeing it.
  void ForgetUnit(TKeltoOffersUPCPurchase& UPCPurchase, TKeltoOffersPOSPurchase* Unit);

  const TKeltoLoyaltySettings* FSettings = nullptr;
  TKeltoAPISettings FAPISettings;
  TKeltoLoyaltyAPIWrapper FAPIWrapper;
  // Log entries and POS purchases refer to the service purchases, which therefore stay until
  // Clear even after their units are taken back.
  TKeltoOffersKeltoPurchases FKeltoPurchases;
  TKeltoOffersTransactions FTransactions;
  TKeltoOffersBatchTransactions FBatchTransactions;
  TKeltoOffersPOSPurchases FPOSPurchases;
  TKeltoOffersUPCPurchases FUPCPurchases;
  TKeltoOffersBatchTransaction* FLastBatchTransaction = nullptr;
};

// The reward a successful reply element reports, or nil when it reports none.
TKeltoOffersReward* OffersRewardFromElement(const TOfferTransaction& Element,
                                            const TKeltoPurchasableItem& Item);

}  // namespace kl
