/*
 * Looks up ledger records by identifier with letter case ignored, and files log entries into a
 * batch. The lookups give null when nothing matches, which AddTransaction uses to decide whether
 * to open a program group.
 */
#include "receipt/offers_purchase_records.h"

#include "receipt/hashed_list.h"

namespace kl {

TKeltoOffersKeltoPurchase* TKeltoOffersKeltoPurchases::GetByKeltoTransactionID(
    const std::string& id) const {
  return FindFirst([&](const TKeltoOffersKeltoPurchase& p) {
    return CaseInsensitiveEqual()(p.KeltoTransactionID, id);
  });
}

TKeltoOffersUPCPurchase* TKeltoOffersUPCPurchases::GetByUPC(const std::string& ItemCode) const {
  return FindFirst([&](const TKeltoOffersUPCPurchase& u) {
    return CaseInsensitiveEqual()(u.ItemCode, ItemCode);
  });
}

TKeltoOffersProgramTransaction* TKeltoOffersProgramTransactions::GetByProgram(
    const std::string& ProgramID) const {
  return FindFirst([&](const TKeltoOffersProgramTransaction& g) {
    return CaseInsensitiveEqual()(g.ProgramID, ProgramID);
  });
}

// The entry's KeltoPurchase must be set beforehand, since its ProgramID picks the group. With
// programs P1, P2, P1 the batch holds three entries and two groups, P1 with two of them.
void TKeltoOffersBatchTransaction::AddTransaction(TKeltoOffersTransaction* Transaction) {
  Transactions.Add(Transaction);
  const TKeltoOffersKeltoPurchase& purchase = *Transaction->KeltoPurchase;
  TKeltoOffersProgramTransaction* group = ProgramTransactions.GetByProgram(purchase.ProgramID);
  if (group == nullptr) {
    group = ProgramTransactions.Add(
        new TKeltoOffersProgramTransaction(purchase.ProgramID, purchase.ProgramTitle));
  }
  group->Transactions.Add(Transaction);
}

}  // namespace kl
