/*
 * Posts each unit of an offer item by its own request and books the outcome, so that units can
 * later be settled, counted or taken back one at a time. Adding and removing each open a batch. A
 * booked unit becomes a purchase record, a POS unit pointing to it, an entry under its item code
 * and a log line in the batch. Initialize must come first, since every request goes through the
 * wrapper it sets up. Taking a unit back frees only the POS unit; its purchase and log lines stay
 * until Clear.
 */
#include "receipt/offers_purchases.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "receipt/hashed_list.h"
#include "receipt/same_identity.h"

namespace kl {
namespace {

constexpr int kTransactionSuccess = 100;
// A reply element can say that it carries no reward either with this text or with an empty
// identifier.
constexpr char kNoRewardID[] = "-1";

// Text that matches neither name still yields a reward, of type rt_Unknown, which then has no
// items and an amount of 0.
TKeltoOffersReward::TRewardType RewardTypeFromText(const std::string& text) {
  if (CaseInsensitiveEqual()(text, "free_good")) return TKeltoOffersReward::rt_FreeGood;
  if (CaseInsensitiveEqual()(text, "rebate")) return TKeltoOffersReward::rt_Rebate;
  return TKeltoOffersReward::rt_Unknown;
}

}  // namespace

// The caller owns the result; RecordPosting hands it to the purchase's RewardList. The unique_ptr
// holds the reward until the end, so that an exception while its items are filled in does not leak
// it.
TKeltoOffersReward* OffersRewardFromElement(const TOfferTransaction& Element,
                                            const TKeltoPurchasableItem& Item) {
  if (Element.KeltoRewardID.empty() || Element.KeltoRewardID == kNoRewardID) return nullptr;
  auto reward = std::make_unique<TKeltoOffersReward>();
  reward->RewardID = Element.KeltoRewardID;
  reward->RewardType = RewardTypeFromText(Element.ProgramType);
  reward->AddressRequired = Element.CustomerAddressRequired;
  reward->EmailRequired = Element.CustomerEmailRequired;
  if (reward->RewardType == TKeltoOffersReward::rt_FreeGood) {
    for (const TKeltoEligibleRewardItem& item : Element.KeltoEligibleRewardItemsArray) {
      reward->RewardItems.AddRewardItem(item.KeltoItemID, item.ItemUPC, item.ItemDescription);
    }
  } else if (reward->RewardType == TKeltoOffersReward::rt_Rebate) {
    reward->AggregateRebateAmount = Element.RebateAmount;
    // A rebate is taken on the item it was earned with unless the reply names another.
    if (Element.RebateItemCode.empty()) {
      // The item identifier stays empty here, because a rebate is tied to an item code only.
      reward->RewardItems.AddRewardItem("", Item.ItemCode, Item.ItemDescription);
    } else {
      reward->RewardItems.AddRewardItem("", Element.RebateItemCode, Element.RebateItemDescription);
    }
  }
  return reward.release();
}

// Initializing again drops everything booked so far. The settings passed to the wrapper live in a
// member, so their address stays valid as long as the ledger; this is one reason the ledger must
// not be copied.
void TKeltoOffersPurchases::Initialize(const TKeltoLoyaltySettings& KeltoSettings,
                                       const TKeltoLoyaltyAPIWrapper* Connection) {
  Clear();
  FSettings = &KeltoSettings;
  FAPISettings = APISettingsFrom(KeltoSettings);
  if (Connection != nullptr) {
    FAPIWrapper.Initialize(*Connection);
  } else {
    FAPIWrapper.Initialize(&FAPISettings);
  }
}

// Lists that only refer to objects go before the lists that own them: item units before POS units,
// batches before log entries, and the purchases, which both units and entries point to, last.
// Clearing the log also restarts batch and entry numbers at 1.
void TKeltoOffersPurchases::Clear() {
  FUPCPurchases.Clear();
  FPOSPurchases.Clear();
  FBatchTransactions.Clear();
  FTransactions.Clear();
  FKeltoPurchases.Clear();
  FLastBatchTransaction = nullptr;
}

// Additions and removals draw from one number sequence, and a batch stays in the list even if
// nothing is ever logged in it.
TKeltoOffersBatchTransaction* TKeltoOffersPurchases::NewBatch() {
  auto* batch = FBatchTransactions.Add(new TKeltoOffersBatchTransaction);
  batch->BatchID = FTransactions.GetNextBatchID();
  return batch;
}

// The log owns the entry, and the batch only refers to it. The purchase must already carry its
// ProgramID, because the batch groups its entries by program.
void TKeltoOffersPurchases::LogTransaction(TKeltoOffersBatchTransaction& Batch,
                                           TKeltoOffersKeltoPurchase* Purchase,
                                           const char* Action) {
  auto* entry = FTransactions.Add(new TKeltoOffersTransaction);
  entry->BatchID = Batch.BatchID;
  entry->TransID = FTransactions.GetNextTransID();
  entry->Action = Action;
  entry->KeltoPurchase = Purchase;
  Batch.AddTransaction(entry);
}

bool TKeltoOffersPurchases::AddOffersPurchase(std::int64_t POSCustomerID,
                                              const std::string& POSTransID,
                                              const TKeltoPurchasableItem& PurchasableItem,
                                              const std::string& ProgramID, int Qty) {
  // LastBatchTransaction is nil while units are being posted, so the batch before this one is not
  // mistaken for the result if the posting is cut short by an exception.
  FLastBatchTransaction = nullptr;
  TKeltoOffersBatchTransaction* batch = NewBatch();
  batch->UPC = PurchasableItem.ItemCode;
  batch->QtyFailed = 0;
  bool result = true;
  // A failed unit does not stop the ones after it. With POSTransID "R7-2" and Qty 3 the units go
  // out as "R7-2-1", "R7-2-2" and "R7-2-3".
  for (int unit = 1; unit <= Qty; ++unit) {
    const std::string unit_id = POSTransID + "-" + std::to_string(unit);
    if (!PostUnit(*batch, POSCustomerID, unit_id, PurchasableItem, ProgramID)) result = false;
  }
  FLastBatchTransaction = batch;
  return result;
}

bool TKeltoOffersPurchases::PostUnit(TKeltoOffersBatchTransaction& Batch,
                                     std::int64_t POSCustomerID, const std::string& UnitPOSTransID,
                                     const TKeltoPurchasableItem& Item,
                                     const std::string& ProgramID) {
  TKeltoLoyaltyAPIOffers& api = *FAPIWrapper.KeltoOffersAPI();
  bool timed_out = false;
  // A lost reply is settled by the same unit identifier: posted now, or already there.
  const bool sent = SendOnceMoreIfUnknown(
      api,
      [&] {
        return api.AddOfferTransaction(POSCustomerID, 1, UnitPOSTransID, Item.ItemCode, ProgramID);
      },
      timed_out);
  // Booking comes first because the loop below marks the booked units. It sends no request, so the
  // API status read after it is still that of this posting.
  const bool posted = RecordPosting(Batch, sent, UnitPOSTransID, Item, ProgramID);
  const bool never_sent = !sent && !timed_out && api.LastMainAPIStatus() == mas_NotSent;
  // A reply with several transactions books several units under one identifier, so the loop does
  // not stop at the first match. A unit that failed outright was not booked, and nothing is
  // marked.
  for (TKeltoOffersPOSPurchase* unit : FPOSPurchases) {
    if (unit->POSTransactionID != UnitPOSTransID) continue;
    if (timed_out) unit->MayArriveLate = true;
    unit->NeverSent = never_sent;
  }
  return posted;
}

bool TKeltoOffersPurchases::RecordPosting(TKeltoOffersBatchTransaction& Batch, bool sent,
                                          const std::string& UnitPOSTransID,
                                          const TKeltoPurchasableItem& Item,
                                          const std::string& ProgramID) {
  TKeltoLoyaltyAPIOffers& api = *FAPIWrapper.KeltoOffersAPI();
  // The outcome is open, so the unit goes on the books as unconfirmed. The result is false, yet
  // QtyFailed stays as it is: the unit shows up in UnconfirmedUnits instead.
  if (!sent && SendAgainLater(api.LastMainAPIStatus())) {
    RecordUnreportedUnit(Batch, UnitPOSTransID, Item, ProgramID, true);
    return false;
  }
  if (!sent) {
    Batch.QtyFailed += 1;
    // A negative service status is recorded as 0.
    Batch.Failures.Add(FailureTypeFor(api.LastMainAPIStatus()), std::max(api.LastKeltoStatus(), 0),
                       api.LastError(), 1);
    return false;
  }
  bool any_posted = false;
  bool any_failed = false;
  int failed_status = 0;
  std::string failed_message;
  for (const TOfferTransaction& element : api.OfferTransactionsArray()) {
    // The unit is already at the service under this identifier, which counts as posted. It is
    // booked only if no earlier element of the reply has booked it.
    if (element.TransactionStatus == kStatusTransactionExists) {
      if (!any_posted) RecordUnreportedUnit(Batch, UnitPOSTransID, Item, ProgramID, false);
      any_posted = true;
      continue;
    }
    if (element.TransactionStatus != kTransactionSuccess) {
      any_failed = true;
      failed_status = element.TransactionStatus;
      failed_message = element.TransactionStatusMessage;
      continue;
    }
    any_posted = true;
    TKeltoOffersKeltoPurchase* purchase =
        FKeltoPurchases.GetByKeltoTransactionID(element.KeltoTransactionID);
    // Elements that repeat a transaction identifier share one purchase, so two rewards for one
    // transaction end up in the same RewardList and the unit is booked once.
    if (purchase == nullptr) purchase = RecordPurchase(Batch, element, UnitPOSTransID, Item);
    if (TKeltoOffersReward* reward = OffersRewardFromElement(element, Item)) {
      purchase->RewardList.AddReward(reward);
    }
  }
  // A unit some element of which was recorded counts as posted, failed elements or not.
  if (any_failed && !any_posted) {
    // The unit counts as one failure however many elements failed, with the status and message of
    // the last: elements failing with 201 and then 305 give one failure with status 305.
    Batch.QtyFailed += 1;
    Batch.Failures.Add(TKeltoFailure::aoft_Transaction, failed_status, failed_message, 1);
  }
  return !any_failed;
}

void TKeltoOffersPurchases::RecordUnreportedUnit(TKeltoOffersBatchTransaction& Batch,
                                                 const std::string& UnitPOSTransID,
                                                 const TKeltoPurchasableItem& Item,
                                                 const std::string& ProgramID, bool Unconfirmed) {
  TOfferTransaction element;
  element.TransactionStatus = kTransactionSuccess;
  element.KeltoProgramID = ProgramID;
  // Without a given program the unit is booked under the item's first one; if the item has none,
  // the program stays empty.
  if (element.KeltoProgramID.empty()) {
    if (const TKeltoOffersPIProgram* first = Item.OffersPrograms.GetByIndex(0)) {
      element.KeltoProgramID = first->ProgramID;
    }
  }
  RecordPurchase(Batch, element, UnitPOSTransID, Item)->Unconfirmed = Unconfirmed;
}

// Only units still on the books count, so a caller that needs this number after a removal has to
// read it before.
int TKeltoOffersPurchases::UnitsThatMayArriveLate() const {
  int units = 0;
  for (const TKeltoOffersPOSPurchase* unit : FPOSPurchases) units += unit->MayArriveLate;
  return units;
}

int TKeltoOffersPurchases::UnconfirmedUnits() const {
  int units = 0;
  for (const TKeltoOffersPOSPurchase* unit : FPOSPurchases) {
    if (unit->KeltoPurchase->Unconfirmed) ++units;
  }
  return units;
}

// Gives 0 when there is no latest batch. An unconfirmed unit of that batch moves into this count
// once it is settled, since settling does not fill in its transaction identifier.
int TKeltoOffersPurchases::UnreportedUnitsOfLastBatch() const {
  if (FLastBatchTransaction == nullptr) return 0;
  int units = 0;
  for (const TKeltoOffersTransaction* entry : FLastBatchTransaction->Transactions) {
    const TKeltoOffersKeltoPurchase* p = entry->KeltoPurchase;
    if (entry->Action == kOffersActionAdded && p->KeltoTransactionID.empty() && !p->Unconfirmed) {
      ++units;
    }
  }
  return units;
}

// A failure does not end the loop, so every unconfirmed unit gets its attempt. Sending the same
// identifier again cannot double a unit: the service answers that it already exists, which settles
// it as well as a success does.
bool TKeltoOffersPurchases::SettleUnconfirmed(std::int64_t POSCustomerID, std::string& LastError) {
  TKeltoLoyaltyAPIOffers& api = *FAPIWrapper.KeltoOffersAPI();
  bool settled = true;
  for (TKeltoOffersPOSPurchase* unit : FPOSPurchases) {
    TKeltoOffersKeltoPurchase& purchase = *unit->KeltoPurchase;
    if (!purchase.Unconfirmed) continue;
    auto send = [&] {
      return api.AddOfferTransaction(POSCustomerID, 1, unit->POSTransactionID, purchase.ItemCode,
                                     purchase.ProgramID);
    };
    bool timed_out = false;
    bool sent = SendOnceMoreIfUnknown(api, send, timed_out);
    // Only a posting no attempt of which went out leaves the service without the unit.
    unit->NeverSent =
        unit->NeverSent && !sent && !timed_out && api.LastMainAPIStatus() == mas_NotSent;
    for (const TOfferTransaction& element : api.OfferTransactionsArray()) {
      // After a failed request the reply's elements are not consulted, and the first refusing
      // element ends the check.
      if (!sent) break;
      const int status = element.TransactionStatus;
      if (status != kTransactionSuccess && status != kStatusTransactionExists) {
        sent = false;
        LastError = element.TransactionStatusMessage;
      }
    }
    if (sent) {
      purchase.Unconfirmed = false;
    } else {
      settled = false;
      // Fills in the request's error only where no message is present, so a refusal reported by an
      // element is kept.
      if (LastError.empty()) LastError = api.LastError();
    }
  }
  return settled;
}

// Clearing the flag makes the outbox alone responsible for the unit; otherwise SettleUnconfirmed
// would post it too. The unit itself stays on the books.
void TKeltoOffersPurchases::KeepUnconfirmed(std::int64_t POSCustomerID,
                                            std::vector<TOutboxEntry>& Keep) {
  for (const TKeltoOffersPOSPurchase* unit : FPOSPurchases) {
    TKeltoOffersKeltoPurchase& purchase = *unit->KeltoPurchase;
    if (!purchase.Unconfirmed) continue;
    TOutboxEntry entry;
    entry.Kind = TOutboxKind::OffersPurchase;
    entry.CustomerID = POSCustomerID;
    entry.POSTransID = unit->POSTransactionID;
    entry.ItemCode = purchase.ItemCode;
    entry.ProgramID = purchase.ProgramID;
    entry.Qty = 1;
    entry.Description =
        "Offers purchase of " + (purchase.ItemDesc.empty() ? purchase.ItemCode : purchase.ItemDesc);
    // An earlier attempt may already have reached the service, so the entry says that its outcome
    // is open.
    entry.OutcomeUnknown = true;
    Keep.push_back(std::move(entry));
    purchase.Unconfirmed = false;
  }
}

// Sends nothing and removes nothing: the units stay on the books and HoldingFor reports them as
// confirmed from then on.
void TKeltoOffersPurchases::ForgetUnconfirmed() {
  for (const TKeltoOffersPOSPurchase* unit : FPOSPurchases)
    unit->KeltoPurchase->Unconfirmed = false;
}

// The one place where units enter the books. The purchase is created first because both the POS
// unit and the log entry point to it.
TKeltoOffersKeltoPurchase* TKeltoOffersPurchases::RecordPurchase(
    TKeltoOffersBatchTransaction& Batch, const TOfferTransaction& Element,
    const std::string& UnitPOSTransID, const TKeltoPurchasableItem& Item) {
  auto* purchase = FKeltoPurchases.AddPurchase(new TKeltoOffersKeltoPurchase);
  purchase->TransactionStatus = Element.TransactionStatus;
  purchase->TransactionStatusMessage = Element.TransactionStatusMessage;
  purchase->ProgramID = Element.KeltoProgramID;
  purchase->ProgramTitle = Element.KeltoProgramTitle;
  purchase->KeltoTransactionID = Element.KeltoTransactionID;
  purchase->TransactionCount = Element.TransactionCount;
  purchase->POSTransactionID = UnitPOSTransID;
  purchase->ItemCode = Item.ItemCode;
  purchase->ItemDesc = Item.ItemDescription;
  // The whole part of a date-time is its day, so 45000.75 is stored as 45000.
  purchase->PurchaseDate = std::floor(Now());

  // This list owns the unit; the item's list below only refers to it. Both late-arrival and
  // never-sent marks start out false and are set by PostUnit.
  auto* unit = FPOSPurchases.Add(new TKeltoOffersPOSPurchase{UnitPOSTransID, purchase});
  TKeltoOffersUPCPurchase* upc = FUPCPurchases.GetByUPC(Item.ItemCode);
  if (upc == nullptr) upc = FUPCPurchases.Add(new TKeltoOffersUPCPurchase(Item.ItemCode));
  upc->POSPurchases.Add(unit);
  LogTransaction(Batch, purchase, kOffersActionAdded);
  return purchase;
}

// The referring list lets go first, because removal from the owning list frees the unit. The
// pointer must not be used afterwards.
void TKeltoOffersPurchases::ForgetUnit(TKeltoOffersUPCPurchase& UPCPurchase,
                                       TKeltoOffersPOSPurchase* Unit) {
  UPCPurchase.POSPurchases.Remove(Unit);
  FPOSPurchases.Remove(Unit);
}

bool TKeltoOffersPurchases::TakeBackUnit(std::int64_t POSCustomerID,
                                         const std::string& UnitPOSTransID,
                                         std::string& LastError) {
  TKeltoLoyaltyAPIOffers& api = *FAPIWrapper.KeltoOffersAPI();
  const bool sent = SendOnceMoreIfUnknown(
      api, [&] { return api.RemoveOfferTransaction(POSCustomerID, UnitPOSTransID); });
  if (!sent) {
    // A first attempt whose reply was lost may have removed the unit already, so "missing" is the
    // wanted end state and not an error.
    if (api.LastKeltoStatus() == kStatusTransactionMissing) return true;
    LastError = api.LastError();
    return false;
  }
  // One refusing element makes the whole take-back fail, and the caller then keeps the unit on the
  // books.
  for (const TRemovedTransaction& element : api.RemovedOfferTransactionsArray()) {
    if (element.TransactionStatus == kTransactionSuccess) continue;
    LastError = element.TransactionStatusMessage.empty()
                    ? "Kelto refused to remove an offer purchase (status " +
                          std::to_string(element.TransactionStatus) + ")."
                    : element.TransactionStatusMessage;
    return false;
  }
  return true;
}

// One confirmed unit decides the answer at once. Otherwise a unit that may have gone out gives
// Unconfirmed, and an item whose units were all never sent gives Nothing.
TLedgerHolding TKeltoOffersPurchases::HoldingFor(const std::string& ItemCode) const {
  const TKeltoOffersUPCPurchase* upc = FUPCPurchases.GetByUPC(ItemCode);
  TLedgerHolding holding = TLedgerHolding::Nothing;
  if (upc == nullptr) return holding;
  for (const TKeltoOffersPOSPurchase* unit : upc->POSPurchases) {
    if (!unit->KeltoPurchase->Unconfirmed) return TLedgerHolding::Confirmed;
    if (!unit->NeverSent) holding = TLedgerHolding::Unconfirmed;
  }
  return holding;
}

std::vector<std::string> TKeltoOffersPurchases::UnitIDsHeld() const {
  std::vector<std::string> ids;
  for (const TKeltoOffersPOSPurchase* unit : FPOSPurchases) ids.push_back(unit->POSTransactionID);
  return ids;
}

// Touches neither books nor log, so it suits identifiers the ledger has no unit for.
bool TKeltoOffersPurchases::RemoveUnitByID(std::int64_t POSCustomerID,
                                           const std::string& UnitPOSTransID,
                                           std::string& LastError) {
  return TakeBackUnit(POSCustomerID, UnitPOSTransID, LastError);
}

bool TKeltoOffersPurchases::RemoveOffersPurchase(std::int64_t POSCustomerID,
                                                 const TKeltoPurchasableItem& PurchasableItem,
                                                 int Qty, std::string& LastError,
                                                 std::vector<std::string>* Owed) {
  TKeltoOffersBatchTransaction* batch = NewBatch();
  TKeltoOffersUPCPurchase* upc = FUPCPurchases.GetByUPC(PurchasableItem.ItemCode);
  // An item with no units on the books gives false and leaves LastError untouched. Asking for more
  // units than are booked is no failure: the loop ends when they run out.
  bool result = upc != nullptr;
  TKeltoLoyaltyAPIOffers& api = *FAPIWrapper.KeltoOffersAPI();
  if (upc != nullptr) {
    // Going from the back keeps the remaining indexes valid while units are removed: of 3 units
    // with Qty 2, indexes 2 and 1 go and 0 stays.
    for (int i = upc->POSPurchases.Count() - 1; i >= 0 && Qty > 0 && result; --i, --Qty) {
      TKeltoOffersPOSPurchase* unit = upc->POSPurchases.GetByIndex(i);
      if (!unit->NeverSent) {
        result = TakeBackUnit(POSCustomerID, unit->POSTransactionID, LastError);
        // Only a request that did not go out may be owed. After a refusal or an unknown outcome
        // the unit stays on the books and the removal stops.
        if (!result && Owed != nullptr && api.LastMainAPIStatus() == mas_NotSent) {
          Owed->push_back(unit->POSTransactionID);
          LastError.clear();
          result = true;
        }
      }
      if (!result) break;
      // Logged before the unit is freed, since the entry takes its purchase from the unit.
      LogTransaction(*batch, unit->KeltoPurchase, kOffersActionRemoved);
      ForgetUnit(*upc, unit);
    }
    // An item code is listed only while it has units, so a later lookup finds nothing rather than
    // an empty entry.
    if (upc->POSPurchases.Count() == 0) FUPCPurchases.Remove(upc);
  }
  FLastBatchTransaction = batch;
  return result;
}

// Unlike RemoveOffersPurchase, this asks the service about never-sent units too, and a "missing"
// answer clears them. With nothing booked it returns an empty batch, not nil.
TKeltoOffersBatchTransaction* TKeltoOffersPurchases::RemoveAllOffersPurchases(
    std::int64_t POSCustomerID, std::string& LastError) {
  LastError.clear();
  TKeltoOffersBatchTransaction* batch = NewBatch();
  // Set before the first request, so that after a failure, when the result is nil,
  // LastBatchTransaction still lists the units already taken back.
  FLastBatchTransaction = batch;
  // Each unit leaves the books as soon as the service has taken it back, so that a later
  // attempt after a failure asks only for what is still there.
  while (TKeltoOffersPOSPurchase* unit = FPOSPurchases.GetByIndex(0)) {
    if (!TakeBackUnit(POSCustomerID, unit->POSTransactionID, LastError)) return nullptr;
    LogTransaction(*batch, unit->KeltoPurchase, kOffersActionRemoved);
    TKeltoOffersUPCPurchase* upc = FUPCPurchases.GetByUPC(unit->KeltoPurchase->ItemCode);
    if (upc != nullptr) {
      ForgetUnit(*upc, unit);
      if (upc->POSPurchases.Count() == 0) FUPCPurchases.Remove(upc);
    } else {
      // The unit has to leave the list on this path too, or the loop would meet it again at index
      // 0 without end.
      FPOSPurchases.Remove(unit);
    }
  }
  FUPCPurchases.Clear();
  return batch;
}

}  // namespace kl
