// Ledger records built by hand for the model's tests, and a logger that keeps its lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../../support/captured_log.h"
#include "receipt/offers_model.h"
#include "receipt/offers_purchases.h"

namespace kl::offers_test {

using CapturedLog = test::CapturedLog;

// A reply element of one posted unit.
inline TOfferTransaction Element(const std::string& kelto_id, const std::string& program_id,
                                 const std::string& reward_id = "-1",
                                 const std::string& type = "free_good", double amount = 0) {
  TOfferTransaction e;
  e.TransactionStatus = 100;
  e.TransactionStatusMessage = "Success";
  e.KeltoTransactionID = kelto_id;
  e.KeltoProgramID = program_id;
  e.KeltoProgramTitle = program_id + " title";
  e.TransactionCount = 1;
  e.ProgramType = type;
  e.RebateAmount = amount;
  e.KeltoRewardID = reward_id;
  return e;
}

// A catalogue item; lives as long as the test program.
inline const TKeltoPurchasableItem& Item(const std::string& code,
                                         const std::string& desc = "Item") {
  static std::vector<std::unique_ptr<TKeltoPurchasableItem>> items;
  auto& item = *items.emplace_back(std::make_unique<TKeltoPurchasableItem>());
  item.ItemCode = code;
  item.ItemDescription = desc;
  return item;
}

// What a ledger batch holds after posting: records, log entries and one group per program.
class Posting {
 public:
  // Records one posted unit with the reward its element reports.
  const TKeltoOffersTransaction& Add(const TOfferTransaction& element,
                                     const TKeltoPurchasableItem& item) {
    auto* purchase = purchases.AddPurchase(new TKeltoOffersKeltoPurchase);
    purchase->KeltoTransactionID = element.KeltoTransactionID;
    purchase->ProgramID = element.KeltoProgramID;
    purchase->ProgramTitle = element.KeltoProgramTitle;
    purchase->ItemCode = item.ItemCode;
    purchase->ItemDesc = item.ItemDescription;
    purchase->POSTransactionID = "001-1-GUID-" + std::to_string(purchases.Count());
    if (TKeltoOffersReward* reward = OffersRewardFromElement(element, item)) {
      purchase->RewardList.AddReward(reward);
    }
    return Log(purchase, kOffersActionAdded, batch);
  }
  // A removal batch naming the purchases with these service ids (made up when not posted).
  TKeltoOffersBatchTransaction& Removal(const std::vector<std::string>& kelto_ids) {
    auto* removal = batches.Add(new TKeltoOffersBatchTransaction);
    for (const std::string& id : kelto_ids) {
      TKeltoOffersKeltoPurchase* purchase = purchases.GetByKeltoTransactionID(id);
      if (purchase == nullptr) {
        purchase = purchases.AddPurchase(new TKeltoOffersKeltoPurchase);
        purchase->KeltoTransactionID = id;
      }
      Log(purchase, kOffersActionRemoved, *removal);
    }
    return *removal;
  }
  const TKeltoOffersProgramTransaction& Group(const std::string& program_id) const {
    return *batch.ProgramTransactions.GetByProgram(program_id);
  }

  TKeltoOffersKeltoPurchases purchases;
  TKeltoOffersTransactions log;
  TKeltoOffersBatchTransaction batch;
  TKeltoOffersBatchTransactions batches;

 private:
  const TKeltoOffersTransaction& Log(TKeltoOffersKeltoPurchase* purchase, const char* action,
                                     TKeltoOffersBatchTransaction& into) {
    auto* entry = log.Add(new TKeltoOffersTransaction);
    entry->TransID = log.GetNextTransID();
    entry->Action = action;
    entry->KeltoPurchase = purchase;
    into.AddTransaction(entry);
    return *entry;
  }
};

}  // namespace kl::offers_test
