// Alice's sale played through the receipt manager against loyalty-sim to its end (saved,
// cancelled, held, customer dropped or changed), with what the module reported on the way and
// what the service held before and after: the ground for the engine's invariant tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "offers_model_vs_service.h"
#include "receipt_mngr_fixture.h"

namespace kl::receipt_it {

// RedeemThenCancel: the rewards are redeemed as at a save that the host then does not complete,
// and the receipt is cancelled. Points redemptions cannot be taken back, so that receipt claims
// none.
enum class End { Save, Cancel, Hold, DropCustomer, ChangeCustomer, RedeemThenCancel };

struct Line {
  const char* upc;
  int qty;
  int punches;      // units the frequent buyer program counts
  int offer_units;  // units the offers program counts
};

// A sale of Alice's: a full dog-food card with its free good claimed, two rebate units claimed,
// a cat-food unit whose offer punches her card, the gift mug bought with points.
inline const std::vector<Line> kSale = {
    {kDogFood, 10, 10, 0},
    {kPaperTowels, 2, 0, 2},
    {kCatFood, 1, 1, 1},
};
inline constexpr double kSaleTotal = 57.80;
inline constexpr int kPointsForTotal = 57;
inline constexpr int kMugPoints = 100;

// What one played receipt did, as the module reports it.
struct Played {
  int punches_asked = 0;
  int offer_units_asked = 0;
  int claims = 0;                 // frequent buyer and offers rewards claimed
  int points_claims = 0;          // points rewards claimed
  bool failure_reported = false;  // some step answered false or an error text the cashier sees
  std::vector<std::string> errors;
};

class ReceiptPlayTest : public ReceiptMngrSimTest {
 protected:
  void Report(bool okay, const std::string& what, const std::string& error = std::string()) {
    if (okay) return;
    played.failure_reported = true;
    played.errors.push_back(what + ": " + error);
  }

  // Posts the lines and claims what they earned.
  void Sell(const std::vector<Line>& lines, bool claim_points) {
    for (const Line& line : lines) {
      played.punches_asked += line.punches;
      played.offer_units_asked += line.offer_units;
      const bool posted = mngr->AddPurchaseItems(line.upc, "", "", line.qty);
      // A blocked line explains itself; a failed posting leaves its text with the program.
      std::string error = mngr->LastError();
      for (const std::string* text :
           {&mngr->FreqBuyerMngr().LastError(), &mngr->OffersMngr().LastError()}) {
        if (!text->empty()) error += (error.empty() ? "" : " / ") + *text;
      }
      Report(posted, std::string("post ") + line.upc, error);
    }
    ClaimFreqBuyer(kDogFood);
    ClaimRebates(kPaperTowels);
    if (claim_points && mngr->Points().ClaimReward("PR-MUG") != nullptr) ++played.points_claims;
  }

  void ClaimFreqBuyer(const std::string& upc) {
    TKeltoReceiptFreqBuyerRewardItem* item = nullptr;
    TKeltoReceiptFreqBuyerRewards rewards(false);
    mngr->GetFreqBuyerRewardsForUPC(upc, item, rewards);
    if (item == nullptr) return;
    std::string error;
    const bool claimed = mngr->ClaimFreqBuyerReward(rewards.GetByIndex(0), item, error);
    Report(claimed, "claim " + upc, error);
    if (claimed) ++played.claims;
  }

  void ClaimRebates(const std::string& upc) {
    TKeltoReceiptOffersRewardItem* item = nullptr;
    TKeltoReceiptOffersRewards rebates(false);
    mngr->GetOffersRewardsForUPC(upc, item, rebates, ort_Rebate);
    for (TKeltoReceiptOffersReward* rebate : rebates) {
      std::string error;
      const bool claimed = mngr->ClaimOffersReward(rebate, item, error);
      Report(claimed, "claim rebate " + upc, error);
      if (claimed && rebate->RebateClaimedInFull()) ++played.claims;
    }
  }

  void Finish(End end) {
    std::string error;
    switch (end) {
      case End::Save:
        Report(mngr->Update(error), "redeem", error);
        Report(mngr->PostProcess(kSaleTotal, error), "points", error);
        break;
      case End::Cancel:
      case End::Hold:
        mngr->RevertActivity();
        ReportRevert();
        mngr->RevertPointsActivity();
        break;
      case End::DropCustomer:
        mngr->CancelKeltoCustomer();
        ReportRevert();
        break;
      case End::ChangeCustomer:
        mngr->RevertActivity();
        ReportRevert();
        AssignCustomer(kBob);
        break;
      case End::RedeemThenCancel:
        Report(mngr->Update(error), "redeem", error);
        mngr->RevertActivity();
        ReportRevert();
        mngr->RevertPointsActivity();
        break;
    }
  }

  // What the module could not take back it must keep as a failure to show.
  void ReportRevert() { Report(mngr->LastError().empty(), "revert", mngr->LastError()); }

  // Plays Alice's sale to its end and returns what the service held before it.
  ReceiptInService Play(End end) {
    played = Played();
    StartReceipt();
    const ReceiptInService before = InService(kAlice);
    mngr->InitRPCustomer(HostCustomer(kAlice));
    const auto loaded = mngr->LoadCustomerFromKelto();
    Report(loaded.Status == TKeltoLoyaltyReceiptMngr::lcfas_Success, "load customer",
           loaded.ErrorMsg);
    // As at the host: a customer the service did not load makes a receipt without loyalty.
    if (!mngr->CustomerLoadedFromKelto()) return before;
    Sell(kSale, end != End::RedeemThenCancel);
    Finish(end);
    return before;
  }

  // After a save the receipt's offers model still agrees with the service. (Its frequent buyer
  // cards do not: the cat-food offer's punch lands on a card the model learns of only when the
  // customer's status is read again.)
  void ExpectModelsMatchService() {
    const Json state = Control("GET", "/state");
    EXPECT_TRUE(OffersModelMatchesService(mngr->Offers(), mngr->OffersMngr().Purchases(), state,
                                          "KC100001", "001-" + receipt_sid));
  }

  Played played;
};

// The exact outcome of a receipt that met no failure.
inline void ExpectExactly(const ReceiptInService& before, const ReceiptInService& after, bool saved,
                          const Played& p) {
  if (!saved) {
    EXPECT_EQ(after.punches, 0);
    EXPECT_EQ(after.offer_units, 0);
    EXPECT_EQ(after.redeemed_rewards, before.redeemed_rewards);
    EXPECT_DOUBLE_EQ(after.points_balance, before.points_balance);
    EXPECT_EQ(after.points_transactions, before.points_transactions);
    return;
  }
  EXPECT_EQ(after.punches, p.punches_asked);
  EXPECT_EQ(after.offer_units, p.offer_units_asked);
  EXPECT_EQ(after.redeemed_rewards, before.redeemed_rewards + p.claims);
  EXPECT_DOUBLE_EQ(after.points_balance,
                   before.points_balance + kPointsForTotal - kMugPoints * p.points_claims);
  EXPECT_EQ(after.points_transactions, before.points_transactions + 1 + p.points_claims);
}

// Under a fault: nothing reaches the service twice, and a receipt that did not end exactly as
// without the fault has reported a failure with a text the cashier can read.
inline void ExpectInvariantUnderFault(const ReceiptInService& before, const ReceiptInService& after,
                                      bool saved, const Played& played) {
  // Never twice.
  EXPECT_LE(after.punches, played.punches_asked);
  EXPECT_LE(after.offer_units, played.offer_units_asked);
  EXPECT_LE(after.most_punches_on_one_transaction, 10);
  EXPECT_LE(after.redeemed_rewards, before.redeemed_rewards + played.claims);
  EXPECT_LE(after.points_transactions, before.points_transactions + 1 + played.points_claims);
  EXPECT_GE(after.points_balance, before.points_balance - kMugPoints * played.points_claims - 1e-9);
  EXPECT_LE(after.points_balance, before.points_balance + kPointsForTotal + 1e-9);

  // Never lost silently: a receipt that did not end exactly as without the fault has told
  // the cashier.
  if (!played.failure_reported) {
    ExpectExactly(before, after, saved, played);
  }
  for (const std::string& error : played.errors) {
    EXPECT_NE(error.substr(error.find(": ") + 2), "") << "a failure without a message: " << error;
  }
}

}  // namespace kl::receipt_it
