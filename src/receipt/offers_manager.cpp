/*
 * Runs the Offers side of one receipt against the Kelto service and mirrors the outcome in the
 * receipt's own model of programs, cards, purchases and rewards. Calls build on each other:
 * Initialize supplies the store, settings and API, LoadStoreInfoFromKelto fills the store's
 * program list, and InitializeCustomer sets the customer without whom CustomerID throws. Purchases
 * are then posted or removed through FPurchases, whose last batch tells which units to place on or
 * take off cards in FReceiptData and which failed. Rewards are claimed locally first and reach the
 * service in RedeemClaimedRewards. RevertActivity takes redemptions and purchases back when the
 * receipt is abandoned.
 */
#include "receipt/offers_manager.h"

#include <utility>

#include "platform/exception.h"
#include "receipt/hashed_list.h"
#include "receipt/pos_transaction_id.h"
#include "receipt/same_identity.h"

namespace kl {
namespace {

constexpr char kPostingFailed[] = "Error(s) occurred when making purchases for Offers in Kelto";
constexpr char kRemovalFailed[] = "Error(s) occurred when removing purchases for Offers in Kelto";

std::string WithRewardID(const char* format_head, const std::string& id, const char* tail) {
  return format_head + id + tail;
}

}  // namespace

// Settings, API wrapper and store programs are kept as pointers, so the caller must keep all three
// alive for as long as this manager is used.
void TKeltoLoyaltyReceiptOffersMngr::Initialize(const std::string& Store,
                                                const std::string& ReceiptSID,
                                                const TKeltoLoyaltySettings& KeltoSettings,
                                                TKeltoLoyaltyAPIWrapper& KeltoAPIWrapper,
                                                TKeltoReceiptOffersPrograms& StoreOffersPrograms) {
  Clear();
  FStore = Store;
  FReceiptSID = ReceiptSID;
  FSettings = &KeltoSettings;
  FAPIWrapper = &KeltoAPIWrapper;
  FStorePrograms = &StoreOffersPrograms;
  FPurchases.Initialize(KeltoSettings, &KeltoAPIWrapper);
}

// Leaves the store, receipt SID, settings, API and store programs in place, because
// InitializeCustomer calls this and goes straight on using them.
void TKeltoLoyaltyReceiptOffersMngr::Clear() {
  FCustomer = nullptr;
  FReceiptData.Clear();
  FPurchases.Clear();
  ResetLastStatus();
}

// AddPurchases and RemovePurchases start with this, so an outcome left by an earlier call is not
// taken for theirs.
void TKeltoLoyaltyReceiptOffersMngr::ResetLastStatus() {
  FLastMainAPIStatus = mas_Unknown;
  FLastKeltoStatus = -1;
  FLastError.clear();
}

std::int64_t TKeltoLoyaltyReceiptOffersMngr::CustomerID() const {
  // Throwing here keeps a posting, removal or redemption from going out under customer id 0 when
  // InitializeCustomer has not run since the last Clear.
  if (FCustomer == nullptr) throw EProgrammerNotFound("No Kelto customer loaded for Offers");
  return FCustomer->RetailProCustomerID;
}

bool TKeltoLoyaltyReceiptOffersMngr::LoadStoreInfoFromKelto() {
  TKeltoLoyaltyAPIOffers& api = *FAPIWrapper->KeltoOffersAPI();
  const bool listed = api.ListOffers();
  TakeOutcome(api);
  // The load counts as failed until the details of the listed programs have been tried;
  // all_details settles it at the end.
  FStorePrograms->LoadFailed = true;
  if (!listed) {
    FStorePrograms->Clear();
    return false;
  }
  FStorePrograms->AssignFrom(api.OffersArray());
  bool all_details = true;
  for (TKeltoReceiptOffersProgram* program : *FStorePrograms) {
    // One program's failure does not stop the others. If the second of three fails, the first and
    // third still get their details and the method returns false. The outcome is taken only on
    // failure, so a later success does not overwrite it.
    if (api.LoadMFGProgramDetailsLite(program->ProgramID)) {
      program->AssignFrom(api.MFGProgramDetailsLite());
    } else {
      TakeOutcome(api);
      all_details = false;
    }
  }
  FStorePrograms->LoadFailed = !all_details;
  return all_details;
}

bool TKeltoLoyaltyReceiptOffersMngr::InitializeCustomer(
    const TKeltoReceiptCustomer* ACustomer, const TCustomerStatusResultRec& ACustomerStatus,
    std::string& LastError) {
  Clear();
  // Must follow Clear, which nulls it, and precede the loop, where CustomerID reads it. Only the
  // pointer is kept, so the customer object has to outlive its use here.
  FCustomer = ACustomer;
  FReceiptData.AssignFrom(ACustomerStatus, *FStorePrograms);
  ResetLastStatus();
  bool result = true;
  TKeltoLoyaltyAPIProducts& products = *FAPIWrapper->KeltoProductAPI();
  for (const TCustomerStatusOfferReward& record : ACustomerStatus.OfferRewards) {
    // Only free goods need a lookup of the items the customer may choose from; letter case in the
    // reward type does not matter.
    if (!CaseInsensitiveEqual()(record.RewardType, "free_good")) continue;
    // The status record is matched to its program by title, not by program id. Without a card
    // there is nothing to attach the reward to, so the record is passed over.
    const TKeltoReceiptOffersProgram* program =
        FReceiptData.Programs().GetByProgramTitle(record.OfferRewardTitle);
    if (program == nullptr || program->Cards.Count() == 0) continue;
    TEligibleRewardItemsParamsRec params;
    params.CustomerID = CustomerID();
    params.KeltoRewardID = record.OfferRewardID;
    TKeltoLoyaltyRewardItems eligible;
    const bool loaded = products.GetEligibleRewardItems(params, eligible);
    TakeOutcome(products);
    // The first failed lookup ends the loop: rewards already attached to their cards stay, and the
    // remaining ones are not asked for.
    if (!loaded) {
      result = false;
      break;
    }
    FReceiptData.AssignRewardToCard(
        program->Cards.GetByIndex(0), eligible, ort_FreeGood, 0, FSettings->RProItemUPCLength,
        FSettings->RProItemUPCPrependZeros, FSettings->RProItemUPCCutLeadingZero);
  }
  LastError = FLastError;
  return result;
}

TOffersProgramCalculationType TKeltoLoyaltyReceiptOffersMngr::StoreCalculationType(
    const std::string& ProgramID) const {
  // A program the store's list lacks is placed as one of unknown type.
  const TKeltoReceiptOffersProgram* program = FStorePrograms->GetByProgramID(ProgramID);
  return program != nullptr ? program->ProgramCalculationType : opct_Unknown;
}

// Card may be null when PlaceGroup found no fitting card. The returned card is the one the unit
// went on, which PlaceGroup passes along for the next unit where units share a card.
TKeltoReceiptOffersCard* TKeltoLoyaltyReceiptOffersMngr::RecordUnit(
    const TKeltoOffersProgramTransaction& Group, const TKeltoOffersTransaction& Unit,
    TKeltoReceiptOffersCard* Card, double ItemRebateAmount) {
  return FReceiptData.AddPurchasesToCard(
      Group, Unit, Card, *FStorePrograms, ItemRebateAmount, FSettings->RProItemUPCLength,
      FSettings->RProItemUPCPrependZeros, FSettings->RProItemUPCCutLeadingZero);
}

namespace {

// Null when the receipt's model does not hold the program yet, as opposed to a program that is
// there with an empty card list.
const TKeltoReceiptOffersProgramCards* CardsOf(const TKeltoReceiptOffers& model,
                                               const std::string& ProgramID) {
  const TKeltoReceiptOffersProgram* program = model.Programs().GetByProgramID(ProgramID);
  return program != nullptr ? &program->Cards : nullptr;
}

// Takes the earliest match in list order; null covers both a program the receipt lacks and one
// with no matching card.
template <class Pred>
TKeltoReceiptOffersCard* FirstCard(const TKeltoReceiptOffers& model, const std::string& ProgramID,
                                   Pred pred) {
  const TKeltoReceiptOffersProgramCards* cards = CardsOf(model, ProgramID);
  if (cards == nullptr) return nullptr;
  for (TKeltoReceiptOffersCard* card : *cards) {
    if (pred(*card)) return card;
  }
  return nullptr;
}

// PlaceGroup's test for a card that can still collect units: once a card has earned a reward,
// further units go elsewhere.
bool WithoutRewards(const TKeltoReceiptOffersCard& card) { return card.Rewards.Count() == 0; }

}  // namespace

// Picks a card for each posted unit by the program's calculation type, which comes from the
// store's list because the receipt may not hold the program yet.
void TKeltoLoyaltyReceiptOffersMngr::PlaceGroup(const TKeltoOffersProgramTransaction& Group,
                                                const TKeltoPurchasableItem& Item) {
  const std::string& id = Group.ProgramID;
  const TKeltoOffersRebateItem* rebate = Item.OffersRebateItems.GetByProgramID(id);
  // Every type is given the item's rebate: only a rebate reward reads it, and a rebate reported
  // under another type (or an unknown one) must keep its amount per unit when it grows.
  const double r = rebate != nullptr ? rebate->RebateAmount : 0;
  switch (StoreCalculationType(id)) {
    case opct_Rebate:
      for (const TKeltoOffersTransaction* unit : Group.Transactions) {
        // A unit is recorded once per reward it brought, on the card already holding that reward
        // id. A unit with two rewards is therefore recorded twice, possibly on two cards.
        for (const TKeltoOffersReward* reward : unit->KeltoPurchase->RewardList) {
          TKeltoReceiptOffersCard* card = FirstCard(FReceiptData, id, [&](const auto& c) {
            return c.Rewards.GetByRewardID(reward->RewardID) != nullptr;
          });
          RecordUnit(Group, *unit, card, r);
        }
      }
      break;
    case opct_BuyXandYGetRebate: {
      // The service collects every unit of the program on the customer's one card: the units
      // of one posting go on the card the first of them started.
      TKeltoReceiptOffersCard* card = FirstCard(FReceiptData, id, [](const auto&) { return true; });
      for (const TKeltoOffersTransaction* unit : Group.Transactions) {
        card = RecordUnit(Group, *unit, card, r);
      }
      break;
    }
    case opct_BuyXGetYSameProduct:
    case opct_BuyXGetY:
      for (const TKeltoOffersTransaction* unit : Group.Transactions) {
        const std::string& code = unit->KeltoPurchase->ItemCode;
        // Searched anew for each unit, since the one just recorded may have earned a reward and
        // closed its card. The card's first purchase decides which item it collects: with open
        // cards for items A and B, a unit of B skips the A card. A card without purchases does not
        // match.
        TKeltoReceiptOffersCard* card = FirstCard(FReceiptData, id, [&](const auto& c) {
          const TKeltoReceiptOffersPurchase* first = c.Purchases.GetByIndex(0);
          return WithoutRewards(c) && first != nullptr &&
                 CaseInsensitiveEqual()(first->ItemCode, code);
        });
        RecordUnit(Group, *unit, card, r);
      }
      break;
    default: {
      TKeltoReceiptOffersCard* card = FirstCard(FReceiptData, id, WithoutRewards);
      for (const TKeltoOffersTransaction* unit : Group.Transactions) {
        card = RecordUnit(Group, *unit, card, r);
        // Moves on once a unit has earned the card its reward. With open cards 1 and 2 and three
        // units, the second of which earns a reward, units one and two go on card 1 and unit three
        // on card 2. With no open card left, the next unit is recorded with a null card.
        if (!WithoutRewards(*card)) card = FirstCard(FReceiptData, id, WithoutRewards);
      }
      break;
    }
  }
}

bool TKeltoLoyaltyReceiptOffersMngr::AddPurchases(const TKeltoPurchasableItem& PurchasableItem,
                                                  const std::string& ProgramID, int Qty) {
  ResetLastStatus();
  const std::string pos_id = MakePOSTransactionID(FStore, FReceiptSID);
  const bool result =
      FPurchases.AddOffersPurchase(CustomerID(), pos_id, PurchasableItem, ProgramID, Qty);
  const TKeltoOffersBatchTransaction& batch = *FPurchases.LastBatchTransaction();
  // Runs even when the posting reported errors, because the units that did go through must still
  // appear on the receipt.
  for (const TKeltoOffersProgramTransaction* group : batch.ProgramTransactions) {
    PlaceGroup(*group, PurchasableItem);
  }
  // Failed units are booked by item so that a later RemovePurchases can cancel them without asking
  // the service.
  FReceiptData.FailureAggregates().AddMergeFrom(batch);
  if (!result) FLastError = kPostingFailed;
  return result;
}

// Asks for the status afresh, since the removal just made may have changed which rewards stand.
// Ids of every reward type are returned; a failed request gives an empty list.
std::vector<std::string> TKeltoLoyaltyReceiptOffersMngr::ReportedRewardIDs() {
  std::vector<std::string> ids;
  TKeltoLoyaltyAPICustomer& customers = *FAPIWrapper->KeltoCustomerAPI();
  if (!customers.GetCustomerStatus(CustomerID())) return ids;
  for (const TCustomerStatusOfferReward& reward : customers.StatusResult().OfferRewards) {
    ids.push_back(reward.OfferRewardID);
  }
  return ids;
}

bool TKeltoLoyaltyReceiptOffersMngr::RemovePurchases(const TKeltoPurchasableItem& PurchasableItem,
                                                     int Qty, bool RemoveFromFailuresFirst,
                                                     std::vector<std::string>* Owed) {
  ResetLastStatus();
  if (RemoveFromFailuresFirst) {
    // Units that failed to post are cancelled on the books first. With two failed units and three
    // to remove, one is left for the service; with two to remove, nothing is left and no request
    // is made.
    Qty = FReceiptData.FailureAggregates().DecrementFailure(PurchasableItem.ItemCode, Qty);
  }
  if (Qty <= 0) return true;
  const bool result =
      FPurchases.RemoveOffersPurchase(CustomerID(), PurchasableItem, Qty, FLastError, Owed);
  const TKeltoOffersBatchTransaction& batch = *FPurchases.LastBatchTransaction();
  // Whether such a rebate still stands only the service knows: other units may carry it.
  bool ask_service = false;
  for (const TKeltoOffersProgramTransaction* group : batch.ProgramTransactions) {
    // One group of this type is enough to need the customer's status; other batches are spared the
    // extra request.
    if (StoreCalculationType(group->ProgramID) == opct_BuyXandYGetRebate) ask_service = true;
  }
  FReceiptData.RemovePurchases(batch,
                               ask_service ? ReportedRewardIDs() : std::vector<std::string>{});
  if (!result) FLastError = kRemovalFailed;
  return result;
}

bool TKeltoLoyaltyReceiptOffersMngr::RevertActivity(std::string& LastError) {
  LastError.clear();
  // Redemptions of a receipt that is not saved go first: a unit whose reward is redeemed
  // cannot be taken back.
  bool reverted = UndoRedemptions(LastError);
  if (reverted) {
    // The result is a pointer, and null means that not all purchases could be taken back. This
    // step is skipped when a redemption could not be undone.
    reverted = FPurchases.RemoveAllOffersPurchases(CustomerID(), LastError) != nullptr;
    // Units taken back before a failure are gone from the service too.
    if (const TKeltoOffersBatchTransaction* batch = FPurchases.LastBatchTransaction()) {
      FReceiptData.RemovePurchases(*batch, {});
    }
  }
  // Failures and claims are dropped whether or not the revert succeeded; they exist only in the
  // receipt's model.
  FReceiptData.FailureAggregates().Clear();
  FReceiptData.RemoveClaims();
  return reverted;
}

bool TKeltoLoyaltyReceiptOffersMngr::UndoRedemptions(std::string& LastError) {
  TKeltoLoyaltyAPIOffers& api = *FAPIWrapper->KeltoOffersAPI();
  for (TKeltoReceiptOffersReward* reward : FReceiptData.Rewards()) {
    // RedemptionSent counts as well as IsRedeemed, because a request that went out without a
    // settled answer may have been carried out.
    if (!reward->IsRedeemed && !reward->RedemptionSent) continue;
    // Asking again is safe: a reward that is not redeemed is answered "No Reward Found".
    const bool undone =
        UndoRedemption(api, [&] { return api.RemoveRedemption(CustomerID(), reward->RewardID); });
    TakeOutcome(api);
    if (!undone) {
      LastError = "the redemption of Offers reward [" + reward->RewardID +
                  "] could not be taken back: " + api.LastError();
      return false;
    }
    // Both marks are cleared reward by reward, so a repeated call after a failure skips those
    // already undone and resumes at the one that failed.
    FReceiptData.MarkRewardIsRedeemed(reward, false);
    reward->RedemptionSent = false;
  }
  return true;
}

bool TKeltoLoyaltyReceiptOffersMngr::ClaimReward(const TKeltoLoyaltyRetailProCustomer& RPCustomer,
                                                 TKeltoReceiptOffersReward* Reward,
                                                 TKeltoReceiptOffersRewardItem* RewardItem,
                                                 std::string& LastError) {
  // A free good is claimed once an item is chosen, while a rebate can be claimed in parts and is
  // refused only when claimed in full.
  const bool claimed =
      (Reward->OffersRewardType == ort_FreeGood && Reward->ClaimedRewardItem != nullptr) ||
      (Reward->OffersRewardType == ort_Rebate && Reward->RebateClaimedInFull());
  if (claimed) {
    LastError = WithRewardID("Reward [", Reward->RewardID,
                             "] cannot be claimed because it has already been claimed.");
    return false;
  }
  return ClaimWithContactData(FReceiptData, Reward, RewardItem, RPCustomer, FCustomer, LastError);
}

void TKeltoLoyaltyReceiptOffersMngr::RejectRewardAndItem(
    TKeltoReceiptOffersReward* Reward, TKeltoReceiptOffersRewardItem* RewardItem) {
  FReceiptData.RejectRewardAndItem(Reward, RewardItem);
}

bool TKeltoLoyaltyReceiptOffersMngr::UnclaimReward(TKeltoReceiptOffersReward* Reward,
                                                   bool RemovedPurchase, std::string& LastError) {
  // A rebate may be claimed through an item or by quantity, so both must be absent before it
  // counts as not claimed. With RebateQty_Claimed at 1 and no item, it can still be unclaimed.
  const bool not_claimed =
      (Reward->OffersRewardType == ort_FreeGood && Reward->ClaimedRewardItem == nullptr) ||
      (Reward->OffersRewardType == ort_Rebate && Reward->ClaimedRewardItem == nullptr &&
       Reward->RebateQty_Claimed == 0);
  if (not_claimed) {
    LastError = WithRewardID("Reward [", Reward->RewardID,
                             "] cannot be unclaimed because it has not been claimed.");
    return false;
  }
  FReceiptData.UnclaimReward(Reward, RemovedPurchase);
  return true;
}

bool TKeltoLoyaltyReceiptOffersMngr::RedeemClaimedRewards(
    const TKeltoLoyaltyRetailProCustomer& RPCustomer, std::string& LastError,
    std::vector<TOutboxEntry>* Keep) {
  LastError.clear();
  TKeltoLoyaltyAPIOffers& api = *FAPIWrapper->KeltoOffersAPI();
  for (TKeltoReceiptOffersReward* reward : FReceiptData.Rewards()) {
    // Skipping redeemed rewards lets a call repeated after a failure go on with the rest. Rebates
    // claimed by quantity alone have no claimed item and are not sent here.
    if (reward->ClaimedRewardItem == nullptr || reward->IsRedeemed) continue;
    std::string email, address, city, state, zip;
    if (reward->EmailRequired) {
      email = RPCustomer.EmailAddr;
      if (email.empty() && FCustomer != nullptr) email = FCustomer->Email;
    }
    if (reward->AddressRequired) {
      // The address is taken whole from one source, so a street from one record is not paired with
      // a zip from the other. If neither has one, the fields go out empty.
      if (RPCustomer.HasAddress()) {
        address = RPCustomer.Address, city = RPCustomer.City, state = RPCustomer.State,
        zip = RPCustomer.Zip;
      } else if (FCustomer != nullptr && FCustomer->HasAddress()) {
        address = FCustomer->Address, city = FCustomer->City, state = FCustomer->State,
        zip = FCustomer->Zip;
      }
    }
    const bool redeemed = RedeemSettled(api, *reward, [&] {
      return api.AddOfferRedemption(CustomerID(), reward->RewardID,
                                    reward->ClaimedRewardItem->KeltoItemID, email, address, city,
                                    state, zip);
    });
    // When the caller supplies Keep and the status allows a later attempt, the redemption is
    // stored with the same contact data. Marking it redeemed keeps a second call from sending it
    // again, and the loop goes on instead of failing.
    if (!redeemed && Keep != nullptr && SendAgainLater(api.LastMainAPIStatus())) {
      Keep->push_back(KeptRedemption(TOutboxKind::OffersRedemption, CustomerID(), reward->RewardID,
                                     reward->ClaimedRewardItem->KeltoItemID,
                                     "Offers reward " + reward->ClaimedRewardItem->ItemDescription,
                                     reward->RedemptionSent, {email, address, city, state, zip}));
      FReceiptData.MarkRewardIsRedeemed(reward, true);
      continue;
    }
    if (!redeemed) {
      const std::string& item = reward->ClaimedRewardItem->ItemDescription;
      // Without a clear answer the redemption may have gone through, so the message differs from
      // that of a refusal. Rewards redeemed earlier in the loop stay redeemed.
      LastError = OutcomeUnknown(api.LastMainAPIStatus())
                      ? NoAnswerToRedemption(item)
                      : "Could not redeem item [" + item + "]. " + "Offers Reward [" +
                            reward->RewardID + "]. Error [" + api.LastError() + "].";
      return false;
    }
    // The answer is settled, so from here IsRedeemed alone tells UndoRedemptions that there is
    // something to take back.
    reward->RedemptionSent = false;
    FReceiptData.MarkRewardIsRedeemed(reward, true);
  }
  return true;
}

}  // namespace kl
