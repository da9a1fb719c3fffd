/*
 * Groups frequent buyer log entries by program within a batch and restarts their numbering when
 * the log is cleared.
 */
#include "receipt/fb_batch_transaction.h"

#include "foundation/text_values.h"

namespace kl {

void TKeltoFreqBuyerTransactions::Clear() {
  TKeltoList::Clear();
  // Both getters increment before returning, so the next IDs are 1 again.
  batch_id_ = 0;
  trans_id_ = 0;
}

TKeltoFreqBuyerProgramTransaction* TKeltoFreqBuyerProgramTransactions::GetByProgram(
    const std::string& ProgramID) const {
  return FindFirst([&](const TKeltoFreqBuyerProgramTransaction& p) {
    return SameTextIgnoringCase(p.ProgramID, ProgramID);
  });
}

void TKeltoFreqBuyerBatchTransaction::Clear() {
  TKeltoBatchTransaction::Clear();
  Transactions.Clear();
  ProgramTransactions.Clear();
}

void TKeltoFreqBuyerBatchTransaction::AddTransaction(TKeltoFreqBuyerTransaction* Transaction) {
  Transactions.Add(Transaction);
  // KeltoPurchase must be set before the call. The batch and the group then share the same entry
  // pointer, and neither owns it.
  const std::string& program = Transaction->KeltoPurchase->ProgramID;
  TKeltoFreqBuyerProgramTransaction* group = ProgramTransactions.GetByProgram(program);
  if (group == nullptr)
    group = ProgramTransactions.Add(new TKeltoFreqBuyerProgramTransaction(program));
  group->Transactions.Add(Transaction);
}

}  // namespace kl
