/*
 * Keeps a receipt's frequent buyer punches and rewards in step between the service and a local
 * model of the customer's cards. Initialize has to come first and InitializeCustomer second,
 * because the calls to the service need a loaded customer. A posting goes through the purchase
 * ledger, whose latest batch is then placed on the local cards or, where the card is uncertain,
 * replaced by a fresh customer status. Programs whose reload failed are remembered and reloaded
 * when they are next posted to. Claims are settled with the service by RedeemClaimedRewards, and
 * RevertActivity undoes redemptions before punches.
 */
#include "receipt/fb_manager.h"

#include <utility>

#include "foundation/text_values.h"
#include "platform/exception.h"
#include "receipt/pos_transaction_id.h"
#include "receipt/same_identity.h"

namespace kl {
namespace {

constexpr char kPostingFailed[] =
    "Error(s) occurred when making purchases for Frequent Buyer in Kelto";
constexpr char kRemovalFailed[] =
    "Error(s) occurred when removing purchases for Frequent Buyer in Kelto";

}  // namespace

// ---- placement view ----

void TReceiptByProgramList::AssignFrom(const TKeltoReceiptFreqBuyer& Model) {
  Clear();
  for (const TKeltoReceiptFreqBuyerProgram* program : Model.Programs) {
    auto* entry = Add(new TReceiptByProgram);
    entry->ProgramID = program->ProgramID;
    entry->PurchasesRequired = program->PurchasesRequired;
    for (TKeltoReceiptFreqBuyerCard* card : program->Cards) {
      // Full cards take no more punches, so they are left out of both the list and the count. A
      // program with only full cards still gets an entry, with no cards in it, which PlaceLocally
      // reads as the need for a new card.
      if (card->IsFull()) continue;
      entry->Cards.Add(card);
      entry->PurchaseCount += card->PurchasesCount();
    }
  }
}

TReceiptByProgram* TReceiptByProgramList::GetByProgramID(const std::string& ProgramID) const {
  return FindFirst(
      [&](const TReceiptByProgram& p) { return SameTextIgnoringCase(p.ProgramID, ProgramID); });
}

// ---- life cycle ----

void TKeltoLoyaltyReceiptFreqBuyerMngr::Initialize(
    const std::string& Store, const std::string& ReceiptSID,
    const TKeltoLoyaltySettings* KeltoSettings, TKeltoLoyaltyAPIWrapper* KeltoAPIWrapper,
    TKeltoReceiptFreqBuyerPrograms* StoreFreqBuyerPrograms) {
  Clear();
  FStore = Store;
  FReceiptSID = ReceiptSID;
  FSettings = KeltoSettings;
  FAPIWrapper = KeltoAPIWrapper;
  FStorePrograms = StoreFreqBuyerPrograms;
  FPurchases.Initialize(KeltoSettings, KeltoAPIWrapper);
}

// Drops what belongs to the customer and the receipt's activity but keeps the store, settings, API
// wrapper and store programs, so that InitializeCustomer can start with it without a new
// Initialize.
void TKeltoLoyaltyReceiptFreqBuyerMngr::Clear() {
  FCustomer = nullptr;
  FByProgram.Clear();  // refers to the model's cards
  FReceiptData.Clear();
  FNeededPrograms.Clear();
  FUnplacedPrograms.Clear();
  FPurchases.Clear();
  ResetLastStatus();
}

void TKeltoLoyaltyReceiptFreqBuyerMngr::ResetLastStatus() {
  FLastMainAPIStatus = mas_Unknown;
  FLastKeltoStatus = -1;
  FLastError.clear();
}

// Works for any endpoint class with these three getters. Each call overwrites the previous
// outcome, so after several requests the fields describe the last one taken.
template <class TEndpoint>
void TKeltoLoyaltyReceiptFreqBuyerMngr::TakeEndpointOutcome(const TEndpoint& endpoint) {
  FLastMainAPIStatus = endpoint.LastMainAPIStatus();
  FLastKeltoStatus = endpoint.LastKeltoStatus();
  FLastError = endpoint.LastError();
}

std::int64_t TKeltoLoyaltyReceiptFreqBuyerMngr::CustomerID() const {
  // Guards the calls to the service: without a customer there is no id to send, so the call ends
  // in an exception and not in a request with a made-up id.
  if (FCustomer == nullptr) {
    throw EProgrammerNotFound("Frequent Buyer: no customer loaded for the receipt");
  }
  return FCustomer->RetailProCustomerID;
}

bool TKeltoLoyaltyReceiptFreqBuyerMngr::InitializeCustomer(
    const TKeltoReceiptCustomer* ACustomer, const TCustomerStatusResultRec& ACustomerStatus,
    std::string& LastError) {
  if (FStorePrograms == nullptr || FAPIWrapper == nullptr || FSettings == nullptr) {
    throw EProgrammerNotFound("Frequent Buyer manager used before Initialize");
  }
  Clear();
  // Set before LoadRewards, which needs CustomerID(). Only the pointer is kept, so the customer
  // must outlive its use here, until the next Clear.
  FCustomer = ACustomer;
  FStorePrograms->AddFrom(ACustomerStatus);
  FReceiptData.AssignFrom(ACustomerStatus);
  const bool loaded = LoadRewards(ACustomerStatus);
  LastError = FLastError;
  return loaded;
}

// Fetches the items of each reward the model does not know yet, one request per reward. The cards
// must already be in the model, so callers assign or update it from the same status first. The
// first failed request ends the loading with false, while rewards loaded before it stay on their
// cards.
bool TKeltoLoyaltyReceiptFreqBuyerMngr::LoadRewards(
    const TCustomerStatusResultRec& CustomerStatus) {
  TKeltoLoyaltyAPIProducts* products = nullptr;
  const auto& records = CustomerStatus.CardData;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (r->CardFreeGoods.empty()) continue;
    TKeltoReceiptFreqBuyerCard* card = FReceiptData.Cards.GetByID(r->KeltoCardID);
    // No card has the record's id, so the program's cards are asked for a placeholder to match it.
    // A record that still finds no card is skipped and does not count as a failure.
    if (card == nullptr) {
      if (auto* program = FReceiptData.Programs.GetByProgramID(r->KeltoProgramID)) {
        card = program->Cards.GetAndSetByPlaceholder(*r);
      }
    }
    if (card == nullptr) continue;
    for (const TCustomerCardFreeGood& good : r->CardFreeGoods) {
      // A reward already on the card is not requested again, which keeps repeated reloads cheap
      // and avoids adding it twice.
      if (card->Rewards.GetByRewardID(good.KeltoRewardID) != nullptr) continue;
      if (products == nullptr) products = FAPIWrapper->KeltoProductAPI();
      TKeltoLoyaltyRewardItems reward;
      const bool ok = products->GetEligibleRewardItems(CustomerID(), good.KeltoRewardID, reward);
      TakeEndpointOutcome(*products);
      if (FLastMainAPIStatus != mas_Success || !ok) return false;
      FReceiptData.AssignRewardToCard(card, reward, FSettings->RProItemUPCLength,
                                      FSettings->RProItemUPCPrependZeros,
                                      FSettings->RProItemUPCCutLeadingZero);
    }
  }
  return true;
}

// ---- posting ----

bool TKeltoLoyaltyReceiptFreqBuyerMngr::AddPurchases(const TKeltoPurchasableItem& PurchasableItem,
                                                     int Qty) {
  ResetLastStatus();
  // One identifier covers the whole call, whatever the quantity.
  const std::string pos_transaction_id = MakePOSTransactionID(FStore, FReceiptSID);
  const bool posted =
      FPurchases.AddFreqBuyerPurchase(CustomerID(), pos_transaction_id, PurchasableItem, Qty);
  const TKeltoFreqBuyerBatchTransaction* batch = FPurchases.LastBatchTransaction();

  FNeededPrograms.Clear();
  // Taken before any punch of this batch is placed, so the counts exclude them and PlaceLocally
  // adds the group's size itself. The batch has one group per program, so placing one group does
  // not make another's entry stale.
  FByProgram.AssignFrom(FReceiptData);
  for (const TKeltoFreqBuyerProgramTransaction* group : batch->ProgramTransactions) {
    PlaceProgramPunches(*group);
  }
  // Its entries point at cards of the model, which the reload below may change.
  FByProgram.Clear();
  // Punches the service holds but did not report: the customer's status tells where they went.
  if (FPurchases.UnconfirmedUnits() > 0) {
    for (const TKeltoFBPIProgram* program : PurchasableItem.FreqBuyerPrograms) {
      FNeededPrograms.Add(program->ProgramID);
    }
  }
  // With no program left to reload, the local placement is complete and counts as success.
  const bool reloaded = FNeededPrograms.Count() == 0 || ReloadNeededPrograms(PurchasableItem);

  FReceiptData.FailureAggregates.AddMergeFrom(*batch);
  // Read again after the reload, because ReloadNeededPrograms hands the new status to
  // AdoptConfirmed and the count may have changed since the check above.
  const int unconfirmed = FPurchases.UnconfirmedUnits();
  if (unconfirmed > 0) {
    FLastError = "Kelto Loyalty did not confirm " + std::to_string(unconfirmed) +
                 " Frequent Buyer purchase(s)";
  } else if (!posted || !reloaded) {
    FLastError = kPostingFailed;
  }
  // A failed reload alone sets the error text but still answers true: the punches were posted, and
  // only the local cards lag behind until a later reload.
  return posted && unconfirmed == 0;
}

// A punch is placed locally only on the one card the service can have put it on: a new card
// when the customer has no card of the program that can take punches, or the program's single
// card that can, when the punches do not fill it. When the program has two or more such cards
// the service chooses among them, punch by punch, so no local choice is certain to match the
// service: the card state is reloaded instead. A punch that fills a card is reloaded too, since
// the service then issues rewards and may start a new card.
void TKeltoLoyaltyReceiptFreqBuyerMngr::PlaceProgramPunches(
    const TKeltoFreqBuyerProgramTransaction& Group) {
  // While a program is marked unplaced, its local cards lack earlier punches, so their counts
  // cannot show whether new ones fit. It goes straight to a reload.
  if (FUnplacedPrograms.Contains(Group.ProgramID) || !PlaceLocally(Group)) {
    FNeededPrograms.Add(Group.ProgramID);
  }
}

bool TKeltoLoyaltyReceiptFreqBuyerMngr::PlaceLocally(
    const TKeltoFreqBuyerProgramTransaction& Group) {
  const int n = Group.Transactions.Count();
  const TReceiptByProgram* entry = FByProgram.GetByProgramID(Group.ProgramID);
  // The receipt's model does not have the program, so its size comes from the store's list.
  // Placing needs room left over: with 10 required, 9 punches go on a new card, while 10 would
  // fill it and are left to the reload.
  if (entry == nullptr) {
    const TKeltoReceiptFreqBuyerProgram* cached = FStorePrograms->GetByProgramID(Group.ProgramID);
    if (cached == nullptr || cached->PurchasesRequired <= n) return false;
    FReceiptData.AddPurchasesToCard(Group, cached, nullptr);
    return true;
  }
  if (entry->Cards.Count() == 0) {
    if (entry->PurchasesRequired <= n) return false;
    FReceiptData.AddPurchasesToCard(Group, nullptr, nullptr);
    return true;
  }
  // With 10 required and 7 on the card, 2 punches give 10 > 9 and are placed, while 3 give 10 >
  // 10, which is false, and lead to a reload.
  if (entry->Cards.Count() == 1 && entry->PurchasesRequired > n + entry->PurchaseCount) {
    FReceiptData.AddPurchasesToCard(Group, nullptr, entry->Cards.GetByIndex(0));
    return true;
  }
  return false;
}

bool TKeltoLoyaltyReceiptFreqBuyerMngr::ReloadNeededPrograms(
    const TKeltoPurchasableItem& PurchasableItem) {
  TKeltoLoyaltyAPICustomer* customers = FAPIWrapper->KeltoCustomerAPI();
  const TKeltoFBPIProgram* only =
      FNeededPrograms.Count() == 1
          ? PurchasableItem.FreqBuyerPrograms.GetByProgramID(FNeededPrograms[0])
          : nullptr;
  // The narrower request is used only for a single needed program that the item lists, that is not
  // custom, and when nothing is unconfirmed. Otherwise the full status is fetched, which covers
  // every program at once.
  const bool one_program =
      only != nullptr && !only->IsCustomProgram && FPurchases.UnconfirmedUnits() == 0;
  const bool ok = one_program
                      ? customers->GetCustomerStatusForProgram(CustomerID(), FNeededPrograms[0])
                      : customers->GetCustomerStatus(CustomerID());
  TakeEndpointOutcome(*customers);
  if (ok) {
    const TCustomerStatusResultRec status = customers->StatusResult();
    FPurchases.AdoptConfirmed(status);
    FStorePrograms->AddFrom(status);
    // Has to precede LoadRewards, which looks up the cards in the model by the ids of this status.
    FReceiptData.UpdateFrom(status);
    if (LoadRewards(status)) {
      MarkPlaced(one_program ? FNeededPrograms[0] : std::string());
      return true;
    }
  }
  // Reached also when the status arrived but a reward failed to load. The programs stay marked, so
  // the next posting to one of them reloads again.
  for (const std::string& id : FNeededPrograms) FUnplacedPrograms.Add(id);
  return false;
}

// An empty id means that the full status was loaded and clears every mark. Otherwise only the
// named program's mark goes: with A and B marked, reloading A leaves B waiting.
void TKeltoLoyaltyReceiptFreqBuyerMngr::MarkPlaced(const std::string& ProgramID) {
  if (ProgramID.empty()) {
    FUnplacedPrograms.Clear();
    return;
  }
  TNeededPrograms still_unplaced;
  for (const std::string& id : FUnplacedPrograms) {
    if (!SameTextIgnoringCase(id, ProgramID)) still_unplaced.Add(id);
  }
  FUnplacedPrograms = still_unplaced;
}

// ---- taking back ----

bool TKeltoLoyaltyReceiptFreqBuyerMngr::RemovePurchases(
    const TKeltoPurchasableItem& PurchasableItem, int Qty, bool RemoveFromFailuresFirst,
    std::vector<std::string>* Owed) {
  ResetLastStatus();
  if (RemoveFromFailuresFirst) {
    // What comes back is the quantity still to be taken from the service. If recorded failures
    // cover it all, nothing is left to ask and the call succeeds without a request.
    Qty = FReceiptData.FailureAggregates.DecrementFailure(PurchasableItem.ItemCode, Qty);
  }
  if (Qty <= 0) return true;
  TOwedTakeBacks owed;
  owed.NewPOSTransID = [this] { return MakePOSTransactionID(FStore, FReceiptSID); };
  // The ledger gets a place for owed take-backs only if the caller passed Owed, because the caller
  // is the one who must then see to them.
  const bool removed = FPurchases.RemoveFreqBuyerPurchase(CustomerID(), PurchasableItem, Qty,
                                                          FLastError, Owed ? &owed : nullptr);
  // Handed over even when the removal as a whole failed, so that identifiers already owed are not
  // lost.
  if (Owed != nullptr) Owed->insert(Owed->end(), owed.POSTransIDs.begin(), owed.POSTransIDs.end());
  if (const auto* batch = FPurchases.LastBatchTransaction()) FReceiptData.RemovePurchases(*batch);
  if (!removed) FLastError = kRemovalFailed;
  return removed;
}

// Punches are left alone when a redemption cannot be undone. Recorded failures and claims are
// dropped in either case, so after a false result the model no longer lists them although the
// service may still hold activity.
bool TKeltoLoyaltyReceiptFreqBuyerMngr::RevertActivity(std::string& LastError) {
  LastError.clear();
  // A card whose reward is redeemed refuses to lose punches: redemptions of a receipt that is
  // not saved go first.
  bool reverted = UndoRedemptions(LastError);
  if (reverted) {
    const TKeltoFreqBuyerBatchTransaction* batch =
        FPurchases.RemoveAllFreqBuyerPurchases(CustomerID(), LastError);
    reverted = batch != nullptr;
    if (batch == nullptr) {
      // The POS transactions taken back before the failure are gone from the service; their
      // entries are in the ledger's latest batch, and the cards must not show them any more.
      const auto& batches = FPurchases.BatchTransactions();
      batch = batches.GetByIndex(batches.Count() - 1);
    }
    if (batch != nullptr) FReceiptData.RemovePurchases(*batch);
  }
  FReceiptData.FailureAggregates.Clear();
  FReceiptData.RemoveClaims();
  return reverted;
}

bool TKeltoLoyaltyReceiptFreqBuyerMngr::UndoRedemptions(std::string& LastError) {
  TKeltoLoyaltyAPIFrequentBuyer* api = FAPIWrapper->KeltoFreqBuyerAPI();
  for (TKeltoReceiptFreqBuyerReward* reward : FReceiptData.Rewards) {
    // RedemptionSent covers a request that went out without a settled answer: the service may have
    // redeemed the reward although IsRedeemed is false.
    if (!reward->IsRedeemed && !reward->RedemptionSent) continue;
    // Asking again is safe: a reward that is not redeemed is answered "No Reward Found".
    const bool undone =
        UndoRedemption(*api, [&] { return api->RemoveRedemption(CustomerID(), reward->RewardID); });
    TakeEndpointOutcome(*api);
    // Stops at the first failure. Rewards undone before it have both marks cleared, so another
    // call skips them and resumes with this one.
    if (!undone) {
      LastError = "the redemption of Frequent Buyer reward [" + reward->RewardID +
                  "] could not be taken back: " + api->LastError();
      return false;
    }
    FReceiptData.MarkRewardIsRedeemed(reward, false);
    reward->RedemptionSent = false;
  }
  return true;
}

// ---- claims ----

bool TKeltoLoyaltyReceiptFreqBuyerMngr::ClaimReward(
    const TKeltoLoyaltyRetailProCustomer& RPCustomer, TKeltoReceiptFreqBuyerReward* Reward,
    TKeltoReceiptFreqBuyerRewardItem* RewardItem, std::string& LastError) {
  if (Reward->ClaimedRewardItem != nullptr) {
    LastError =
        "Reward [" + Reward->RewardID + "] cannot be claimed because it has already been claimed.";
    return false;
  }
  return ClaimWithContactData(FReceiptData, Reward, RewardItem, RPCustomer, FCustomer, LastError);
}

void TKeltoLoyaltyReceiptFreqBuyerMngr::RejectRewardAndItem(
    TKeltoReceiptFreqBuyerReward* Reward, TKeltoReceiptFreqBuyerRewardItem* RewardItem) {
  FReceiptData.RejectRewardAndItem(Reward, RewardItem);
}

bool TKeltoLoyaltyReceiptFreqBuyerMngr::UnclaimReward(TKeltoReceiptFreqBuyerReward* Reward,
                                                      std::string& LastError) {
  // A second unclaim of the same reward ends here with an error and leaves the model untouched.
  if (Reward->ClaimedRewardItem == nullptr) {
    LastError =
        "Reward [" + Reward->RewardID + "] cannot be unclaimed because it has not been claimed.";
    return false;
  }
  FReceiptData.UnclaimReward(Reward);
  return true;
}

// ---- redemption ----

bool TKeltoLoyaltyReceiptFreqBuyerMngr::RedeemClaimedRewards(
    const TKeltoLoyaltyRetailProCustomer& RPCustomer, std::string& LastError,
    std::vector<TOutboxEntry>* Keep) {
  LastError.clear();
  for (TKeltoReceiptFreqBuyerReward* reward : FReceiptData.Rewards) {
    const TKeltoReceiptFreqBuyerRewardItem* item = reward->ClaimedRewardItem;
    // Rewards already redeemed are passed over, so a call repeated after a failure sends only
    // those that remain.
    if (item == nullptr || reward->IsRedeemed) continue;
    std::string email, address, city, state, zip;
    // Contact data is sent only where the reward asks for it. The host's customer record comes
    // first and the loaded loyalty customer fills in when it has no email.
    if (reward->EmailRequired) {
      email =
          RPCustomer.HasEmail() || FCustomer == nullptr ? RPCustomer.EmailAddr : FCustomer->Email;
    }
    if (reward->AddressRequired) {
      // The address is taken whole from one source, never mixed from both. If neither has one, the
      // fields stay empty and the request is still made.
      if (RPCustomer.HasAddress()) {
        address = RPCustomer.Address, city = RPCustomer.City, state = RPCustomer.State,
        zip = RPCustomer.Zip;
      } else if (FCustomer != nullptr && FCustomer->HasAddress()) {
        address = FCustomer->Address, city = FCustomer->City, state = FCustomer->State,
        zip = FCustomer->Zip;
      }
    }
    TKeltoLoyaltyAPIFrequentBuyer* api = FAPIWrapper->KeltoFreqBuyerAPI();
    const bool redeemed = RedeemSettled(*api, *reward, [&] {
      return api->AddRedemption(CustomerID(), reward->RewardID, item->KeltoItemID, email, address,
                                city, state, zip);
    });
    TakeEndpointOutcome(*api);
    // Keeping it for the outbox needs both a list from the caller and an outcome that
    // SendAgainLater accepts. Any other failure ends the loop with an error below.
    if (!redeemed && Keep != nullptr && SendAgainLater(api->LastMainAPIStatus())) {
      Keep->push_back(KeptRedemption(TOutboxKind::FreqBuyerRedemption, CustomerID(),
                                     reward->RewardID, item->KeltoItemID,
                                     "Frequent Buyer reward " + item->ItemDescription,
                                     reward->RedemptionSent, {email, address, city, state, zip}));
      // Marked as redeemed although the service has not confirmed it, so that a repeated call does
      // not queue it a second time. RedemptionSent keeps its value here, unlike after a confirmed
      // redemption.
      FReceiptData.MarkRewardIsRedeemed(reward, true);
      continue;
    }
    if (!redeemed) {
      // An unanswered request gets its own wording, since calling it failed would claim more than
      // is known. Rewards redeemed earlier in the loop stay redeemed when this returns false.
      LastError = OutcomeUnknown(api->LastMainAPIStatus())
                      ? NoAnswerToRedemption(item->ItemDescription)
                      : "Could not redeem item [" + item->ItemDescription + "]. " +
                            "Frequent Buyer Reward [" + reward->RewardID + "]. Error [" +
                            api->LastError() + "].";
      return false;
    }
    reward->RedemptionSent = false;
    FReceiptData.MarkRewardIsRedeemed(reward, true);
  }
  return true;
}

}  // namespace kl
