/*
 * Keeps the books of frequent buyer punches for one receipt and sends the requests that post them
 * and take them back. A posting goes out under a POS transaction identifier; punches in its reply
 * become records that the POS purchase and the batch log refer to, while units without a clear
 * answer are only counted on the POS purchase. Take-backs work from those POS purchases, the
 * latest first when an item's quantity is lowered. Initialize must come before any request, since
 * requests use the connection set there. Clear empties the books but leaves that connection in
 * place.
 */
#include "receipt/fb_purchases.h"

#include <algorithm>
#include <cmath>

#include "foundation/date_time.h"
#include "foundation/text_values.h"
#include "receipt/same_identity.h"

namespace kl {
namespace {

// Checked per element of a reply, for postings and removals alike: a request that went through as
// a whole can still carry single punches the service refused.
constexpr int kStatusSuccess = 100;

// The first element of a removal reply that the service refused; nil when it took back all.
const TRemovedTransaction* FirstRefused(const std::vector<TRemovedTransaction>& elements) {
  // The result points into the vector passed in, so it may be used only while that vector lives
  // unchanged. An empty vector gives nil and so counts as nothing refused, which the removals rely
  // on when the service held no punches.
  for (const auto& e : elements) {
    if (e.TransactionStatus != kStatusSuccess) return &e;
  }
  return nullptr;
}

// A refusal may come without a message; the status number then stands in, so that the caller's
// LastError is not left empty.
std::string RefusalText(const TRemovedTransaction& element) {
  return element.TransactionStatusMessage.empty()
             ? "Kelto refused to remove a purchase (status " +
                   std::to_string(element.TransactionStatus) + ")."
             : element.TransactionStatusMessage;
}

}  // namespace

// Counts the punches of each program and takes the highest count, because one unit earns one punch
// in each program it belongs to. Punches in programs A, B, A, B are therefore 2 units, not 4; with
// 1 unconfirmed unit the result is 3. The maximum also keeps the count right when one program
// holds fewer punches than another, for example after one of them was refused.
int TKeltoFreqBuyerPOSPurchase::Units() const {
  int most = 0;
  for (const TKeltoFreqBuyerKeltoPurchase* p : KeltoPurchases) {
    const int n = static_cast<int>(std::count_if(
        KeltoPurchases.begin(), KeltoPurchases.end(), [&](const TKeltoFreqBuyerKeltoPurchase* q) {
          return SameTextIgnoringCase(q->ProgramID, p->ProgramID);
        }));
    most = std::max(most, n);
  }
  return UnconfirmedUnits + most;
}

// Identifiers that differ only in letter case name the same POS transaction, here and wherever the
// ledger compares them. Returns nil when none matches.
TKeltoFreqBuyerPOSPurchase* TKeltoFreqBuyerPOSPurchases::GetByPOSTransID(
    const std::string& POSTransID) const {
  return FindFirst([&](const TKeltoFreqBuyerPOSPurchase& p) {
    return SameTextIgnoringCase(p.POSTransactionID, POSTransID);
  });
}

TKeltoFreqBuyerUPCPurchase* TKeltoFreqBuyerUPCPurchases::GetByUPC(const std::string& UPC) const {
  return FindFirst(
      [&](const TKeltoFreqBuyerUPCPurchase& u) { return SameTextIgnoringCase(u.ItemCode, UPC); });
}

void TKeltoFreqBuyerPurchases::Initialize(const TKeltoLoyaltySettings* KeltoSettings,
                                          const TKeltoLoyaltyAPIWrapper* Connection) {
  // Whatever the ledger held is dropped without a request to the service, so punches still to be
  // taken back must be removed before this call.
  Clear();
  settings_ = KeltoSettings;
  // Held in a member because the wrapper is given its address below and must find it there for
  // later requests.
  api_settings_ = APISettingsFrom(*KeltoSettings);
  if (Connection != nullptr) {
    api_wrapper_.Initialize(*Connection);
  } else {
    api_wrapper_.Initialize(&api_settings_);
  }
}

void TKeltoFreqBuyerPurchases::Clear() {
  // Points into batches_, which is emptied below.
  last_batch_ = nullptr;
  // Views first: the UPC purchases refer to the POS purchases, the batches to the log entries.
  upc_purchases_.Clear();
  pos_purchases_.Clear();
  batches_.Clear();
  transactions_.Clear();
  kelto_purchases_.Clear();
}

// The batch enters the log at once, before its request is sent, so an action that fails still
// leaves a batch, possibly without entries. The pointer stays usable until Clear, as no single
// batch is ever removed.
TKeltoFreqBuyerBatchTransaction* TKeltoFreqBuyerPurchases::NewBatch(const std::string& UPC) {
  auto* batch = batches_.Add(new TKeltoFreqBuyerBatchTransaction());
  batch->BatchID = transactions_.GetNextBatchID();
  batch->UPC = UPC;
  return batch;
}

// Ties one punch to one action under the batch's number. The entry keeps a pointer to the punch
// record, so a punch that was taken back must stay in kelto_purchases_ for the log to remain
// readable.
void TKeltoFreqBuyerPurchases::Log(TKeltoFreqBuyerBatchTransaction& batch, const char* action,
                                   TKeltoFreqBuyerKeltoPurchase* purchase) {
  auto* entry = transactions_.Add(new TKeltoFreqBuyerTransaction{
      batch.BatchID, transactions_.GetNextTransID(), action, purchase});
  batch.AddTransaction(entry);
}

bool TKeltoFreqBuyerPurchases::AddFreqBuyerPurchase(std::int64_t POSCustomerID,
                                                    const std::string& POSTransID,
                                                    const std::string& ItemCode,
                                                    const std::string& ItemDesc, int Qty) {
  // Stays nil until the end, so that an exception on the way cannot leave the previous call's
  // batch looking like the outcome of this one.
  last_batch_ = nullptr;
  TKeltoFreqBuyerBatchTransaction* batch = NewBatch(ItemCode);
  bool result = true;
  // The service reads a missing quantity as one unit: nothing to post must send nothing.
  if (Qty > 0) {
    TKeltoLoyaltyAPIFrequentBuyer* api = API();
    // The punches may be on the service although the reply was lost: the same identifier
    // again either posts them now or is answered as already there, never twice.
    bool timed_out = false;
    const bool sent = SendOnceMoreIfUnknown(
        *api, [&] { return api->AddTransaction(POSCustomerID, Qty, POSTransID, ItemCode); },
        timed_out);
    if (sent) {
      result = RecordReply(*batch, POSTransID, ItemCode, ItemDesc, Qty);
    } else if (SendAgainLater(api->LastMainAPIStatus())) {
      // The outcome is open, so the units are booked as unconfirmed and not as failed. The batch
      // gets no failure for them: a caller that sees false has to look at UnconfirmedUnits too.
      TKeltoFreqBuyerPOSPurchase* pos = POSPurchaseFor(POSTransID, ItemCode, ItemDesc);
      pos->UnconfirmedUnits += Qty;
      // The status tells only about the last attempt, so timed_out is needed as well: a first
      // attempt that timed out followed by one that was not sent may still have left punches on
      // the service. Punches already booked under the identifier also rule it out. A wrong true
      // here would let a take-back drop the units without asking the service.
      pos->NeverSent =
          api->LastMainAPIStatus() == mas_NotSent && !timed_out && pos->KeltoPurchases.Count() == 0;
      result = false;
    } else {
      RecordFailedRequest(*batch, Qty);
      result = false;
    }
    // Looked up again because either branch above may have created the record. A request that was
    // refused outright books nothing, so there may be none to mark.
    TKeltoFreqBuyerPOSPurchase* pos = pos_purchases_.GetByPOSTransID(POSTransID);
    if (timed_out && pos != nullptr) pos->MayArriveLate = true;
  }
  last_batch_ = batch;
  return result;
}

// Sorts the reply punch by punch: accepted ones are booked, refused ones become failures of the
// batch, and those already there are only noted. With one accepted and one refused punch, the
// accepted one stays booked although the result is false.
bool TKeltoFreqBuyerPurchases::RecordReply(TKeltoFreqBuyerBatchTransaction& batch,
                                           const std::string& POSTransID,
                                           const std::string& ItemCode, const std::string& ItemDesc,
                                           int Qty) {
  bool result = true;
  bool already_there = false;
  for (const TTransaction& punch : API()->TransactionsArray()) {
    if (punch.TransactionStatus == kStatusSuccess) {
      RecordPunch(batch, punch, POSTransID, ItemCode, ItemDesc);
    } else if (punch.TransactionStatus == kStatusTransactionExists) {
      already_there = true;
    } else {
      batch.QtyFailed += 1;
      batch.Failures.Add(TKeltoFailure::aoft_Transaction, punch.TransactionStatus,
                         punch.TransactionStatusMessage, 1);
      result = false;
    }
  }
  if (already_there) {
    // An already-there answer is not booked as a punch; the units wait as unconfirmed until
    // AdoptConfirmed or SettleUnconfirmed clears them up. If punches are already booked under the
    // identifier, they account for the units and nothing is added. The maximum keeps a repeated
    // answer from counting twice: 2 unconfirmed units posted again as 2 stay 2, not 4.
    TKeltoFreqBuyerPOSPurchase* pos = POSPurchaseFor(POSTransID, ItemCode, ItemDesc);
    if (pos->KeltoPurchases.Count() == 0)
      pos->UnconfirmedUnits = std::max(pos->UnconfirmedUnits, Qty);
  }
  return result;
}

// The service refused the request as a whole: nothing of it is there.
void TKeltoFreqBuyerPurchases::RecordFailedRequest(TKeltoFreqBuyerBatchTransaction& batch,
                                                   int Qty) {
  TKeltoLoyaltyAPIFrequentBuyer* api = API();
  batch.QtyFailed = Qty;
  // One failure stands for the whole quantity, unlike a refused punch in a reply, which is entered
  // with a quantity of 1. A negative service status is entered as 0.
  batch.Failures.Add(FailureTypeFor(api->LastMainAPIStatus()), std::max(api->LastKeltoStatus(), 0),
                     api->LastError(), Qty);
}

// Finds the record or creates it and files it under its item code, so the two lists stay in step.
// Item code and description are set only on creation: an identifier used again keeps its first
// item, so one identifier must not be shared between items.
TKeltoFreqBuyerPOSPurchase* TKeltoFreqBuyerPurchases::POSPurchaseFor(const std::string& POSTransID,
                                                                     const std::string& ItemCode,
                                                                     const std::string& ItemDesc) {
  TKeltoFreqBuyerPOSPurchase* pos = pos_purchases_.GetByPOSTransID(POSTransID);
  if (pos != nullptr) return pos;
  pos = pos_purchases_.Add(new TKeltoFreqBuyerPOSPurchase(POSTransID));
  pos->ItemCode = ItemCode;
  pos->ItemDesc = ItemDesc;
  TKeltoFreqBuyerUPCPurchase* upc = upc_purchases_.GetByUPC(ItemCode);
  if (upc == nullptr) upc = upc_purchases_.Add(new TKeltoFreqBuyerUPCPurchase(ItemCode));
  upc->POSPurchases.Add(pos);
  return pos;
}

void TKeltoFreqBuyerPurchases::RecordPunch(TKeltoFreqBuyerBatchTransaction& batch,
                                           const TTransaction& punch, const std::string& POSTransID,
                                           const std::string& ItemCode,
                                           const std::string& ItemDesc) {
  TKeltoFreqBuyerKeltoPurchase record;
  record.TransactionStatus = punch.TransactionStatus;
  record.TransactionStatusMessage = punch.TransactionStatusMessage;
  record.KeltoTransactionID = punch.KeltoTransactionID;
  record.ProgramID = punch.KeltoProgramID;
  record.TransactionCount = punch.TransactionCount;
  record.POSTransactionID = POSTransID;
  record.ItemCode = ItemCode;
  record.ItemDesc = ItemDesc;
  record.PurchaseDate = std::floor(Now());
  // The record is kept here for the log's sake even after a take-back; the POS purchase's list
  // tells which punches are still held. AdoptConfirmed relies on this too.
  TKeltoFreqBuyerKeltoPurchase* purchase = kelto_purchases_.AddPurchase(record);
  POSPurchaseFor(POSTransID, ItemCode, ItemDesc)->KeltoPurchases.Add(purchase);
  Log(batch, kFreqBuyerActionAdded, purchase);
}

int TKeltoFreqBuyerPurchases::UnitsThatMayArriveLate() const {
  int units = 0;
  for (const TKeltoFreqBuyerPOSPurchase* pos : pos_purchases_) {
    if (pos->MayArriveLate) units += pos->Units() + pos->UnconfirmedUnits;
  }
  return units;
}

int TKeltoFreqBuyerPurchases::UnconfirmedUnits() const {
  int units = 0;
  for (const TKeltoFreqBuyerPOSPurchase* pos : pos_purchases_) units += pos->UnconfirmedUnits;
  return units;
}

// Matches the card purchases in the status to unconfirmed POS transactions by identifier and books
// them as if their reply had arrived. Sends no request, and leaves POS transactions without a
// match unconfirmed.
bool TKeltoFreqBuyerPurchases::AdoptConfirmed(const TCustomerStatusResultRec& Status) {
  bool found = false;
  TKeltoFreqBuyerBatchTransaction* batch = batches_.GetByIndex(batches_.Count() - 1);
  for (TKeltoFreqBuyerPOSPurchase* pos : pos_purchases_) {
    if (pos->UnconfirmedUnits == 0) continue;
    for (const TCustomerKeltoCardData& card : Status.CardData) {
      for (const TCustomerStatusCardPurchase& p : card.CardPurchases) {
        if (!SameTextIgnoringCase(p.TransactionID, pos->POSTransactionID)) continue;
        // Searches every punch ever booked, including those taken back since, so a punch already
        // known is neither booked twice nor brought back by this status.
        if (kelto_purchases_.FindFirst([&](const TKeltoFreqBuyerKeltoPurchase& k) {
              return SameTextIgnoringCase(k.KeltoTransactionID, p.KeltoTransID);
            }) != nullptr) {
          continue;
        }
        TTransaction punch;
        punch.TransactionStatus = kStatusSuccess;
        punch.KeltoTransactionID = p.KeltoTransID;
        punch.KeltoProgramID = card.KeltoProgramID;
        RecordPunch(*batch, punch, pos->POSTransactionID, pos->ItemCode, pos->ItemDesc);
        // The test for unconfirmed units ran before the card loops, so clearing the count here
        // does not stop further punches of the same POS transaction from being booked.
        pos->UnconfirmedUnits = 0;
        found = true;
      }
    }
  }
  return found;
}

// Works through all unconfirmed POS transactions even after a failure, so one bad posting does not
// hold up the rest; LastError then tells of the last failure. Each posting gets a batch of its
// own, and LastBatchTransaction is left as it was.
bool TKeltoFreqBuyerPurchases::SettleUnconfirmed(std::int64_t POSCustomerID,
                                                 std::string& LastError) {
  bool settled = true;
  TKeltoLoyaltyAPIFrequentBuyer* api = API();
  for (TKeltoFreqBuyerPOSPurchase* pos : pos_purchases_) {
    if (pos->UnconfirmedUnits == 0) continue;
    const int units = pos->UnconfirmedUnits;
    bool timed_out = false;
    bool sent = SendOnceMoreIfUnknown(
        *api,
        [&] {
          return api->AddTransaction(POSCustomerID, units, pos->POSTransactionID, pos->ItemCode);
        },
        timed_out);
    // Only a posting no attempt of which went out leaves the service without them.
    pos->NeverSent =
        pos->NeverSent && !sent && !timed_out && api->LastMainAPIStatus() == mas_NotSent;
    TKeltoFreqBuyerBatchTransaction* batch = NewBatch(pos->ItemCode);
    if (sent) {
      // From here on, sent also means that no punch was refused. Refused units do not stay
      // unconfirmed: the call reports them with false, and the next call passes over this POS
      // transaction.
      sent = RecordReply(*batch, pos->POSTransactionID, pos->ItemCode, pos->ItemDesc, units);
      // Units the service answers as already there are confirmed now.
      pos->UnconfirmedUnits = 0;
    }
    if (!sent) {
      settled = false;
      // A reply with refusals has put them into the batch. Without a reply the batch is empty, and
      // the text comes from the connection.
      const TKeltoFailure* refusal = batch->Failures.GetByIndex(0);
      LastError = refusal != nullptr ? refusal->DisplayText() : api->LastError();
    }
  }
  return settled;
}

void TKeltoFreqBuyerPurchases::KeepUnconfirmed(std::int64_t POSCustomerID,
                                               std::vector<TOutboxEntry>& Keep) {
  for (TKeltoFreqBuyerPOSPurchase* pos : pos_purchases_) {
    if (pos->UnconfirmedUnits == 0) continue;
    TOutboxEntry entry;
    entry.Kind = TOutboxKind::FreqBuyerPurchase;
    entry.CustomerID = POSCustomerID;
    entry.POSTransID = pos->POSTransactionID;
    entry.ItemCode = pos->ItemCode;
    entry.Qty = pos->UnconfirmedUnits;
    entry.Description = std::to_string(entry.Qty) + " Frequent Buyer purchase(s) of " +
                        (pos->ItemDesc.empty() ? pos->ItemCode : pos->ItemDesc);
    entry.OutcomeUnknown = true;
    Keep.push_back(std::move(entry));
    // The outbox entry now stands for these units. Left on the books, they would be posted by the
    // next SettleUnconfirmed as well.
    pos->UnconfirmedUnits = 0;
  }
}

void TKeltoFreqBuyerPurchases::ForgetUnconfirmed() {
  for (TKeltoFreqBuyerPOSPurchase* pos : pos_purchases_) pos->UnconfirmedUnits = 0;
}

// Walks the item's POS transactions from the latest back. With postings of 2 and then 3 units,
// taking back 4 removes the second posting whole and 1 unit of the first. Asking for more than is
// held takes back all there is and still succeeds; an item code not on the books gives false
// without touching LastError.
bool TKeltoFreqBuyerPurchases::RemoveFreqBuyerPurchase(std::int64_t POSCustomerID,
                                                       const std::string& ItemCode, int Qty,
                                                       std::string& LastError,
                                                       TOwedTakeBacks* Owed) {
  TKeltoFreqBuyerBatchTransaction* batch = NewBatch("");
  TKeltoFreqBuyerUPCPurchase* upc = upc_purchases_.GetByUPC(ItemCode);
  bool result = upc != nullptr;
  if (upc != nullptr) {
    // Units, not punches: an item in two programs took two punches for each unit.
    for (int i = upc->POSPurchases.Count() - 1; i >= 0 && Qty > 0 && result; --i) {
      TKeltoFreqBuyerPOSPurchase* pos = upc->POSPurchases.GetByIndex(i);
      // Read before anything is removed, because the removal lowers the count and may take pos off
      // the books altogether. Both the units to keep and the rest of Qty depend on the count
      // before.
      const int n = pos->Units();
      if (pos->NeverSent) {
        DropUnsent(pos, Qty);
      } else {
        result = Qty >= n ? RemoveWholePOSPurchase(POSCustomerID, pos, *batch, LastError, true)
                          : RemoveLastUnits(POSCustomerID, pos, Qty, *batch, LastError);
        // Only a request that did not go out may be owed; a refusal by the service stays a
        // failure. Once owed, the error is cleared and the walk goes on to earlier POS
        // transactions.
        if (!result && Owed != nullptr && API()->LastMainAPIStatus() == mas_NotSent) {
          OweTakeBack(pos, std::max(n - Qty, 0), *batch, *Owed);
          LastError.clear();
          result = true;
        }
      }
      Qty -= n;
    }
    // Done after the loop, which still reads this entry's list while POS transactions drop out of
    // it.
    if (upc->POSPurchases.Count() == 0) upc_purchases_.Remove(upc);
  }
  last_batch_ = batch;
  return result;
}

// Qty may exceed what this posting holds, hence the floor at 0; the caller carries the rest on to
// the next posting.
void TKeltoFreqBuyerPurchases::DropUnsent(TKeltoFreqBuyerPOSPurchase* pos, int Qty) {
  pos->UnconfirmedUnits = std::max(pos->UnconfirmedUnits - Qty, 0);
  if (pos->Units() == 0) ForgetPOSPurchase(pos);
}

// Gives the whole identifier to the outbox, even when only part of it is to go. Lowering a posting
// of 5 units by 2 owes all 5 and books 3 under a new identifier. Reusing the old one would let the
// outbox's take-back remove the units that should stay.
void TKeltoFreqBuyerPurchases::OweTakeBack(TKeltoFreqBuyerPOSPurchase* pos, int Keep,
                                           TKeltoFreqBuyerBatchTransaction& batch,
                                           TOwedTakeBacks& Owed) {
  Owed.POSTransIDs.push_back(pos->POSTransactionID);
  // Logged as removed now, though the service still has to be asked: for the receipt they are
  // gone.
  for (int k = pos->KeltoPurchases.Count() - 1; k >= 0; --k) {
    Log(batch, kFreqBuyerActionRemoved, pos->KeltoPurchases.GetByIndex(k));
  }
  // Copied because pos must not be read once it has left the books.
  const std::string item_code = pos->ItemCode;
  const std::string item_desc = pos->ItemDesc;
  ForgetPOSPurchase(pos);
  if (Keep <= 0 || !Owed.NewPOSTransID) return;
  TKeltoFreqBuyerPOSPurchase* kept = POSPurchaseFor(Owed.NewPOSTransID(), item_code, item_desc);
  kept->UnconfirmedUnits = Keep;
  kept->NeverSent = true;
}

// Confirmed punches outrank everything and end the search. Unconfirmed units count only if their
// posting may have reached the service; an item whose postings were never sent gives Nothing.
TLedgerHolding TKeltoFreqBuyerPurchases::HoldingFor(const std::string& ItemCode) const {
  const TKeltoFreqBuyerUPCPurchase* upc = upc_purchases_.GetByUPC(ItemCode);
  TLedgerHolding holding = TLedgerHolding::Nothing;
  if (upc == nullptr) return holding;
  for (const TKeltoFreqBuyerPOSPurchase* pos : upc->POSPurchases) {
    if (pos->KeltoPurchases.Count() > 0) return TLedgerHolding::Confirmed;
    if (pos->UnconfirmedUnits > 0 && !pos->NeverSent) holding = TLedgerHolding::Unconfirmed;
  }
  return holding;
}

bool TKeltoFreqBuyerPurchases::SendRemoval(const TRemoveTransactionParamsRec& params, bool& Gone,
                                           std::string& LastError) {
  TKeltoLoyaltyAPIFrequentBuyer* api = API();
  const bool sent = SendOnceMoreIfUnknown(*api, [&] { return api->RemoveTransaction(params); });
  // A missing transaction counts as success: a first attempt may have removed it and lost its
  // reply, and the goal is reached either way.
  Gone = !sent && api->LastKeltoStatus() == kStatusTransactionMissing;
  if (!sent && !Gone) LastError = api->LastError();
  return sent || Gone;
}

std::vector<std::string> TKeltoFreqBuyerPurchases::POSTransactionIDsHeld() const {
  std::vector<std::string> ids;
  for (const TKeltoFreqBuyerPOSPurchase* pos : pos_purchases_) {
    // A POS transaction whose units went to the outbox or were forgotten stays in the list with
    // none left, so it has to be skipped here.
    if (pos->Units() > 0 || pos->UnconfirmedUnits > 0) ids.push_back(pos->POSTransactionID);
  }
  return ids;
}

// Only asks the service: neither the books nor the log change, because the punches belong to no
// record here.
bool TKeltoFreqBuyerPurchases::RemoveByPOSTransactionID(std::int64_t POSCustomerID,
                                                        const std::string& POSTransID,
                                                        std::string& LastError) {
  std::vector<TRemovedTransaction> elements;
  if (!SendWholeRemoval(POSCustomerID, POSTransID, elements, LastError)) return false;
  const TRemovedTransaction* refused = FirstRefused(elements);
  if (refused != nullptr) LastError = RefusalText(*refused);
  return refused == nullptr;
}

bool TKeltoFreqBuyerPurchases::SendWholeRemoval(std::int64_t POSCustomerID,
                                                const std::string& POSTransID,
                                                std::vector<TRemovedTransaction>& Elements,
                                                std::string& LastError) {
  TRemoveTransactionParamsRec params;
  params.CustomerID = POSCustomerID;
  params.TransactionID = POSTransID;
  bool gone = false;
  if (!SendRemoval(params, gone, LastError)) return false;
  // When nothing was there, the list is emptied so that callers find no refusal and treat the
  // removal as complete.
  Elements = gone ? std::vector<TRemovedTransaction>() : API()->RemovedTransactionsArray();
  return true;
}

// One request for every punch of the POS transaction. Punches the reply refuses stay on the
// books (and on the service), so the failure is reported and a later removal can retry them.
bool TKeltoFreqBuyerPurchases::RemoveWholePOSPurchase(std::int64_t POSCustomerID,
                                                      TKeltoFreqBuyerPOSPurchase* pos,
                                                      TKeltoFreqBuyerBatchTransaction& batch,
                                                      std::string& LastError, bool latest_first) {
  std::vector<TRemovedTransaction> elements;
  if (!SendWholeRemoval(POSCustomerID, pos->POSTransactionID, elements, LastError)) return false;
  const TRemovedTransaction* refused = FirstRefused(elements);
  if (refused == nullptr) {
    const int n = pos->KeltoPurchases.Count();
    for (int k = 0; k < n; ++k) {
      Log(batch, kFreqBuyerActionRemoved,
          pos->KeltoPurchases.GetByIndex(latest_first ? n - 1 - k : k));
    }
    ForgetPOSPurchase(pos);
    return true;
  }
  for (const TRemovedTransaction& e : elements) {
    // An element without a punch identifier cannot be matched to a booked punch, so it is passed
    // over.
    if (e.TransactionStatus != kStatusSuccess || e.KeltoTransactionID.empty()) continue;
    for (int i = pos->KeltoPurchases.Count() - 1; i >= 0; --i) {
      TKeltoFreqBuyerKeltoPurchase* purchase = pos->KeltoPurchases.GetByIndex(i);
      if (!SameTextIgnoringCase(purchase->KeltoTransactionID, e.KeltoTransactionID)) continue;
      Log(batch, kFreqBuyerActionRemoved, purchase);
      pos->KeltoPurchases.Delete(i);
      break;
    }
  }
  LastError = RefusalText(*refused);
  // The refused punch may be one the ledger never booked. If all booked ones were taken back, the
  // record goes, yet the result stays false.
  if (pos->Units() == 0) ForgetPOSPurchase(pos);
  return false;
}

// The latest Units units: per program its latest punches, one request each; the walk stops at
// the first punch not taken back. Unconfirmed units have no punch identifiers: the service
// takes back the latest punches of the POS transaction by quantity.
bool TKeltoFreqBuyerPurchases::RemoveLastUnits(std::int64_t POSCustomerID,
                                               TKeltoFreqBuyerPOSPurchase* pos, int Units,
                                               TKeltoFreqBuyerBatchTransaction& batch,
                                               std::string& LastError) {
  if (pos->UnconfirmedUnits > 0) {
    TRemoveTransactionParamsRec params;
    params.CustomerID = POSCustomerID;
    params.TransactionID = pos->POSTransactionID;
    params.ItemQty = Units;
    bool gone = false;
    if (!SendRemoval(params, gone, LastError)) return false;
    // Taking 1 of 3 unconfirmed units leaves 2. If the service holds nothing under the identifier,
    // none of them is left to take back, so the count drops to 0.
    pos->UnconfirmedUnits = gone ? 0 : std::max(pos->UnconfirmedUnits - Units, 0);
    if (pos->Units() == 0) ForgetPOSPurchase(pos);
    return true;
  }
  // Collected beforehand, because the removals below shorten the list that this loop reads.
  std::vector<std::string> programs;
  for (const TKeltoFreqBuyerKeltoPurchase* p : pos->KeltoPurchases) {
    if (std::none_of(programs.begin(), programs.end(), [&](const std::string& id) {
          return SameTextIgnoringCase(id, p->ProgramID);
        })) {
      programs.push_back(p->ProgramID);
    }
  }
  for (const std::string& program : programs) {
    // Each program gives up the full number of units. With punches A1, B1, A2, B2 and Units 1, A2
    // and then B2 go, and A1 and B1 remain as one unit. Walking backwards keeps the indexes still
    // to be visited valid after a deletion.
    int left = Units;
    for (int i = pos->KeltoPurchases.Count() - 1; i >= 0 && left > 0; --i) {
      if (!SameTextIgnoringCase(pos->KeltoPurchases.GetByIndex(i)->ProgramID, program)) continue;
      if (!RemovePunch(POSCustomerID, pos, i, batch, LastError)) return false;
      --left;
    }
  }
  return true;
}

bool TKeltoFreqBuyerPurchases::RemovePunch(std::int64_t POSCustomerID,
                                           TKeltoFreqBuyerPOSPurchase* pos, int Index,
                                           TKeltoFreqBuyerBatchTransaction& batch,
                                           std::string& LastError) {
  TKeltoFreqBuyerKeltoPurchase* purchase = pos->KeltoPurchases.GetByIndex(Index);
  TRemoveTransactionParamsRec params;
  params.CustomerID = POSCustomerID;
  params.TransactionID = pos->POSTransactionID;
  params.KeltoTransactionID = purchase->KeltoTransactionID;
  bool gone = false;
  if (!SendRemoval(params, gone, LastError)) return false;
  // Without a reply to read when the punch was already gone, only a real reply is searched for a
  // refusal. A refused punch stays booked and is not logged.
  if (!gone) {
    if (const TRemovedTransaction* refused = FirstRefused(API()->RemovedTransactionsArray())) {
      LastError = RefusalText(*refused);
      return false;
    }
  }
  Log(batch, kFreqBuyerActionRemoved, purchase);
  pos->KeltoPurchases.Delete(Index);
  return true;
}

void TKeltoFreqBuyerPurchases::ForgetPOSPurchase(TKeltoFreqBuyerPOSPurchase* pos) {
  // The lists that refer to the record let go of it before it leaves pos_purchases_. An item code
  // entry left empty stays, since a caller may still be using it; callers drop it themselves.
  for (TKeltoFreqBuyerUPCPurchase* upc : upc_purchases_) upc->POSPurchases.Remove(pos);
  pos_purchases_.Remove(pos);
}

void TKeltoFreqBuyerPurchases::DropEmptyUPCPurchases() {
  for (int i = upc_purchases_.Count() - 1; i >= 0; --i) {
    if (upc_purchases_.GetByIndex(i)->POSPurchases.Count() == 0) upc_purchases_.Delete(i);
  }
}

// Sends one request per POS transaction and stops at the first failure. The nil result then hides
// the batch, but what was taken back up to there remains logged in it. With nothing on the books,
// an empty batch is returned. LastBatchTransaction is not changed.
TKeltoFreqBuyerBatchTransaction* TKeltoFreqBuyerPurchases::RemoveAllFreqBuyerPurchases(
    std::int64_t POSCustomerID, std::string& LastError) {
  LastError.clear();
  TKeltoFreqBuyerBatchTransaction* batch = NewBatch("");
  // Each POS transaction leaves the books as soon as the service has taken it back, so that a
  // later attempt after a failure does not ask for it again.
  while (TKeltoFreqBuyerPOSPurchase* pos = pos_purchases_.GetByIndex(0)) {
    if (!RemoveWholePOSPurchase(POSCustomerID, pos, *batch, LastError, false)) {
      DropEmptyUPCPurchases();
      return nullptr;
    }
  }
  // No POS transaction is left, so every remaining entry is empty.
  upc_purchases_.Clear();
  return batch;
}

}  // namespace kl
