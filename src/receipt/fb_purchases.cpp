#include "receipt/fb_purchases.h"

#include <algorithm>
#include <cmath>

#include "foundation/date_time.h"
#include "foundation/text_values.h"

namespace kl {
namespace {

constexpr int kStatusSuccess = 100;

// A reply that arrived but could not be read: the service may well have recorded the punches.
bool OutcomeUnknown(TMainAPIStatus status) {
  return status == mas_NoKeltoStatusError || status == mas_KeltoStatusNotIntegerError ||
         status == mas_ParseError;
}

// The first element of a removal reply that the service refused; nil when it took back all.
const TRemovedTransaction* FirstRefused(const std::vector<TRemovedTransaction>& elements) {
  for (const auto& e : elements) {
    if (e.TransactionStatus != kStatusSuccess) return &e;
  }
  return nullptr;
}

std::string RefusalText(const TRemovedTransaction& element) {
  return element.TransactionStatusMessage.empty()
             ? "Kelto refused to remove a purchase (status " +
                   std::to_string(element.TransactionStatus) + ")."
             : element.TransactionStatusMessage;
}

}  // namespace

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
  Clear();
  settings_ = KeltoSettings;
  api_settings_ = APISettingsFrom(*KeltoSettings);
  if (Connection != nullptr) {
    api_wrapper_.Initialize(*Connection);
  } else {
    api_wrapper_.Initialize(&api_settings_);
  }
}

void TKeltoFreqBuyerPurchases::Clear() {
  last_batch_ = nullptr;
  // Views first: the UPC purchases refer to the POS purchases, the batches to the log entries.
  upc_purchases_.Clear();
  pos_purchases_.Clear();
  batches_.Clear();
  transactions_.Clear();
  kelto_purchases_.Clear();
}

TKeltoFreqBuyerBatchTransaction* TKeltoFreqBuyerPurchases::NewBatch(const std::string& UPC) {
  auto* batch = batches_.Add(new TKeltoFreqBuyerBatchTransaction());
  batch->BatchID = transactions_.GetNextBatchID();
  batch->UPC = UPC;
  return batch;
}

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
  last_batch_ = nullptr;
  TKeltoFreqBuyerBatchTransaction* batch = NewBatch(ItemCode);
  bool result = true;
  // The service reads a missing quantity as one unit: nothing to post must send nothing.
  if (Qty > 0) {
    TKeltoLoyaltyAPIFrequentBuyer* api = API();
    if (!api->AddTransaction(POSCustomerID, Qty, POSTransID, ItemCode)) {
      RecordFailedRequest(*batch, POSCustomerID, POSTransID, Qty);
      result = false;
    } else {
      for (const TTransaction& punch : api->TransactionsArray()) {
        if (punch.TransactionStatus == kStatusSuccess) {
          RecordPunch(*batch, punch, POSTransID, ItemCode, ItemDesc);
        } else {
          batch->QtyFailed += 1;
          batch->Failures.Add(TKeltoFailure::aoft_Transaction, punch.TransactionStatus,
                              punch.TransactionStatusMessage, 1);
          result = false;
        }
      }
    }
  }
  last_batch_ = batch;
  return result;
}

void TKeltoFreqBuyerPurchases::RecordFailedRequest(TKeltoFreqBuyerBatchTransaction& batch,
                                                   std::int64_t POSCustomerID,
                                                   const std::string& POSTransID, int Qty) {
  TKeltoLoyaltyAPIFrequentBuyer* api = API();
  const TMainAPIStatus status = api->LastMainAPIStatus();
  batch.QtyFailed = Qty;
  batch.Failures.Add(FailureTypeFor(status), std::max(api->LastKeltoStatus(), 0), api->LastError(),
                     Qty);
  // Units booked as failed are later taken back without asking the service, so they must not
  // stay on it. The identifier is this posting's own unless the caller reused one that already
  // holds punches; those are left alone.
  if (OutcomeUnknown(status) && pos_purchases_.GetByPOSTransID(POSTransID) == nullptr) {
    api->RemoveTransaction(POSCustomerID, POSTransID);
  }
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
  TKeltoFreqBuyerKeltoPurchase* purchase = kelto_purchases_.AddPurchase(record);

  TKeltoFreqBuyerPOSPurchase* pos = pos_purchases_.GetByPOSTransID(POSTransID);
  if (pos == nullptr) {
    pos = pos_purchases_.Add(new TKeltoFreqBuyerPOSPurchase(POSTransID));
    TKeltoFreqBuyerUPCPurchase* upc = upc_purchases_.GetByUPC(ItemCode);
    if (upc == nullptr) upc = upc_purchases_.Add(new TKeltoFreqBuyerUPCPurchase(ItemCode));
    upc->POSPurchases.Add(pos);
  }
  pos->KeltoPurchases.Add(purchase);
  Log(batch, kFreqBuyerActionAdded, purchase);
}

bool TKeltoFreqBuyerPurchases::RemoveFreqBuyerPurchase(std::int64_t POSCustomerID,
                                                       const std::string& ItemCode, int Qty,
                                                       std::string& LastError) {
  TKeltoFreqBuyerBatchTransaction* batch = NewBatch("");
  TKeltoFreqBuyerUPCPurchase* upc = upc_purchases_.GetByUPC(ItemCode);
  bool result = upc != nullptr;
  if (upc != nullptr) {
    for (int i = upc->POSPurchases.Count() - 1; i >= 0 && Qty > 0 && result; --i) {
      TKeltoFreqBuyerPOSPurchase* pos = upc->POSPurchases.GetByIndex(i);
      const int n = pos->KeltoPurchases.Count();
      result = Qty >= n ? RemoveWholePOSPurchase(POSCustomerID, pos, *batch, LastError, true)
                        : RemoveLastPunches(POSCustomerID, pos, Qty, *batch, LastError);
      Qty -= n;
    }
    if (upc->POSPurchases.Count() == 0) upc_purchases_.Remove(upc);
  }
  last_batch_ = batch;
  return result;
}

// One request for every punch of the POS transaction. Punches the reply refuses stay on the
// books (and on the service), so the failure is reported and a later removal can retry them.
bool TKeltoFreqBuyerPurchases::RemoveWholePOSPurchase(std::int64_t POSCustomerID,
                                                      TKeltoFreqBuyerPOSPurchase* pos,
                                                      TKeltoFreqBuyerBatchTransaction& batch,
                                                      std::string& LastError, bool latest_first) {
  TKeltoLoyaltyAPIFrequentBuyer* api = API();
  if (!api->RemoveTransaction(POSCustomerID, pos->POSTransactionID)) {
    LastError = api->LastError();
    return false;
  }
  const std::vector<TRemovedTransaction> elements = api->RemovedTransactionsArray();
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
  if (pos->KeltoPurchases.Count() == 0) ForgetPOSPurchase(pos);
  return false;
}

// One request per punch, the latest first; the walk stops at the first punch not taken back.
bool TKeltoFreqBuyerPurchases::RemoveLastPunches(std::int64_t POSCustomerID,
                                                 TKeltoFreqBuyerPOSPurchase* pos, int Qty,
                                                 TKeltoFreqBuyerBatchTransaction& batch,
                                                 std::string& LastError) {
  TKeltoLoyaltyAPIFrequentBuyer* api = API();
  for (int i = pos->KeltoPurchases.Count() - 1; i >= 0 && Qty > 0; --i, --Qty) {
    TKeltoFreqBuyerKeltoPurchase* purchase = pos->KeltoPurchases.GetByIndex(i);
    if (!api->RemoveKeltoTransaction(POSCustomerID, pos->POSTransactionID,
                                     purchase->KeltoTransactionID)) {
      LastError = api->LastError();
      return false;
    }
    if (const TRemovedTransaction* refused = FirstRefused(api->RemovedTransactionsArray())) {
      LastError = RefusalText(*refused);
      return false;
    }
    Log(batch, kFreqBuyerActionRemoved, purchase);
    pos->KeltoPurchases.Delete(i);
  }
  return true;
}

void TKeltoFreqBuyerPurchases::ForgetPOSPurchase(TKeltoFreqBuyerPOSPurchase* pos) {
  for (TKeltoFreqBuyerUPCPurchase* upc : upc_purchases_) upc->POSPurchases.Remove(pos);
  pos_purchases_.Remove(pos);
}

void TKeltoFreqBuyerPurchases::DropEmptyUPCPurchases() {
  for (int i = upc_purchases_.Count() - 1; i >= 0; --i) {
    if (upc_purchases_.GetByIndex(i)->POSPurchases.Count() == 0) upc_purchases_.Delete(i);
  }
}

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
  upc_purchases_.Clear();
  return batch;
}

}  // namespace kl
