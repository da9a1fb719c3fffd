// The frequent buyer model's own rules: order of cards and programs, binding placeholders,
// shared reward items, and what taking back a purchase drops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/plugin_logger.h"
#include "../../support/captured_log.h"
#include "receipt/fb_receipt_model.h"

namespace kl {
namespace {

// One card as the service reports it. Each punch id gives both ids of a purchase, so "1" becomes
// KeltoTransID 1 and TransactionID POS-1. An empty card id makes a record that describes only the
// program, as the cached programs below need.
TCustomerKeltoCardData Record(const std::string& program, const std::string& card,
                              const std::vector<std::string>& punches, int required = 10) {
  TCustomerKeltoCardData r;
  r.KeltoProgramID = program;
  r.KeltoProgramTitle = "Title " + program;
  r.KeltoCardID = card;
  r.KeltoCardStatus = "open";
  r.CardPurchaseRequiredCount = required;
  r.CardRewardCount = 1;
  for (const std::string& id : punches) {
    TCustomerStatusCardPurchase p;
    p.KeltoTransID = id;
    p.TransactionID = "POS-" + id;
    r.CardPurchases.push_back(p);
  }
  return r;
}

TCustomerStatusResultRec Status(std::vector<TCustomerKeltoCardData> cards) {
  TCustomerStatusResultRec s;
  s.CardData = std::move(cards);
  return s;
}

std::vector<std::string> CardIDs(const TKeltoReceiptFreqBuyer& m) {
  std::vector<std::string> ids;
  for (const auto* c : m.Cards) ids.push_back(c->ID);
  return ids;
}

// A posting of the given punches for one program, as the ledger groups it.
struct Posting {
  // Each purchase is created once, and its entry goes into both the group and the batch, since
  // AddPurchasesToCard takes the first and RemovePurchases the second.
  explicit Posting(const std::string& program, const std::vector<std::string>& punches)
      : group(program) {
    for (const std::string& id : punches) {
      purchases.push_back(
          new TKeltoFreqBuyerKeltoPurchase{100, "", id, program, 1, "POS", "I", "D", 0});
      auto* t = new TKeltoFreqBuyerTransaction{1, 1, "Added", purchases.back()};
      entries.push_back(t);
      group.Transactions.Add(t);
      batch.Transactions.Add(t);
    }
  }
  // Posting owns the purchases and entries; group and batch only point at them. This body runs
  // before those two members are destroyed, so their lists must neither delete nor read the
  // entries. A Posting must not be copied, as both copies would delete the same objects.
  ~Posting() {
    for (auto* t : entries) delete t;
    for (auto* p : purchases) delete p;
  }
  std::vector<TKeltoFreqBuyerKeltoPurchase*> purchases;
  std::vector<TKeltoFreqBuyerTransaction*> entries;
  TKeltoFreqBuyerProgramTransaction group;
  TKeltoFreqBuyerBatchTransaction batch;
};

TKeltoLoyaltyRewardItems Reward(const std::string& id, const std::vector<std::string>& upcs) {
  TKeltoLoyaltyRewardItems r;
  r.KeltoRewardID = id;
  for (const std::string& upc : upcs) r.EligibleItemArray.push_back({"I-" + upc, upc, "Item"});
  return r;
}

TEST(FreqBuyerModel, StatusRecordsAreTakenLastFirst) {
  TKeltoReceiptFreqBuyer m;
  // Given A, B, C the model holds C, B, A, and Q comes before P because its only record is last. C
  // has no punches, hence "0 / 10" and the smallest count. The lower case ids below find the same
  // objects, so lookups ignore letter case.
  m.AssignFrom(Status({Record("P", "A", {"1"}), Record("P", "B", {"2"}), Record("Q", "C", {})}));
  EXPECT_EQ(CardIDs(m), (std::vector<std::string>{"C", "B", "A"}));
  ASSERT_EQ(m.Programs.Count(), 2);
  EXPECT_EQ(m.Programs.GetByIndex(0)->ProgramID, "Q");
  EXPECT_EQ(m.Programs.GetByIndex(1)->ProgramID, "P");
  EXPECT_EQ(m.Programs.GetByProgramID("p")->Cards.Count(), 2);
  EXPECT_EQ(m.Cards.GetByID("c")->PurchasesOutOfRequired(), "0 / 10");
  EXPECT_EQ(m.Cards.GetCardWithMinPunch()->ID, "C");
}

TEST(FreqBuyerModel, PlaceholdersBindOnlyToACardSharingAPurchase) {
  TKeltoReceiptFreqBuyer m;
  m.AssignFrom(Status({}));
  TKeltoReceiptFreqBuyerProgram cached;
  cached.AssignFrom(Record("P", "", {}));
  Posting first("P", {"1"});
  // No card of program P exists yet, so the purchase goes onto a placeholder whose id is made from
  // the program id.
  m.AddPurchasesToCard(first.group, &cached, nullptr);
  ASSERT_EQ(CardIDs(m), std::vector<std::string>{"New Card for Program P"});
  EXPECT_EQ(m.Cards.GetByIndex(0)->Status, "open");

  // The service holds the punch on CARD1 and another card CARD2 the model never saw.
  m.UpdateFrom(Status({Record("P", "CARD2", {"9"}), Record("P", "CARD1", {"1", "2"})}));
  // The placeholder holds purchase 1, which CARD1's record lists too, so it turns into CARD1.
  // CARD2 lists only 9 and is added. Purchase 1 is merged and not added again, which leaves CARD1
  // with two purchases.
  EXPECT_EQ(CardIDs(m), (std::vector<std::string>{"CARD1", "CARD2"}));
  EXPECT_EQ(m.Cards.GetByID("CARD1")->PurchasesCount(), 2);
  EXPECT_EQ(m.Programs.Count(), 1);

  // A placeholder sharing nothing with the record stays a placeholder beside a new card.
  TKeltoReceiptFreqBuyerProgram cached_q;
  cached_q.AssignFrom(Record("Q", "", {}));
  Posting second("Q", {"5"});
  m.AddPurchasesToCard(second.group, &cached_q, nullptr);
  m.UpdateFrom(Status({Record("Q", "CARD3", {"6"})}));
  EXPECT_NE(m.Cards.GetByID("CARD3"), nullptr);
  EXPECT_EQ(m.Cards.GetByID("New Card for Program Q")->PurchasesCount(), 1);
  EXPECT_EQ(m.Programs.GetByProgramID("Q")->Cards.Count(), 2);
}

TEST(FreqBuyerModel, TakingBackAPurchaseOfAFullCardDropsAllItsRewards) {
  TKeltoReceiptFreqBuyer m;
  m.AssignFrom(Status({Record("P", "A", {"1", "2"}, 2), Record("P", "B", {"3", "4"}, 2)}));
  TKeltoReceiptFreqBuyerCard* a = m.Cards.GetByID("A");
  TKeltoReceiptFreqBuyerCard* b = m.Cards.GetByID("B");
  // The UPC rules 13, true and false pad 222 with ten zeros to 13 digits. R1 lists 111 and 222, R2
  // only 222, so the model holds two items and not three.
  auto* r1 = m.AssignRewardToCard(a, Reward("R1", {"111", "222"}), 13, true, false);
  auto* r2 = m.AssignRewardToCard(b, Reward("R2", {"222"}), 13, true, false);
  // Two rewards listing one UPC share its item.
  ASSERT_EQ(m.RewardItems.Count(), 2);
  auto* shared = m.RewardItems.GetByUPC("222");
  EXPECT_EQ(shared->Rewards.Count(), 2);
  EXPECT_EQ(shared->FormattedItemUPC, "0000000000222");
  EXPECT_EQ(m.RewardItems.GetByFormattedUPC("0000000000111")->ItemUPC, "111");
  m.ClaimReward(r1, shared);
  ASSERT_EQ(m.ClaimedRewardCount(), 1);

  Posting back("P", {"2"});
  // Without purchase 2, card A has one of two and is no longer full, so R1 leaves together with
  // its claim. The shared item stays because R2 still lists it.
  m.RemovePurchases(back.batch);
  EXPECT_EQ(a->PurchasesCount(), 1);
  EXPECT_EQ(a->Rewards.Count(), 0);
  EXPECT_EQ(m.ClaimedRewardCount(), 0);
  ASSERT_EQ(m.Rewards.Count(), 1);
  EXPECT_EQ(m.Rewards.GetByIndex(0), r2);
  EXPECT_EQ(m.RewardItems.Count(), 1);  // "111" belonged to R1 alone
  EXPECT_EQ(shared->Rewards.Count(), 1);

  // The last purchase of a card takes the card, and the last card its program.
  Posting rest("P", {"1", "3", "4"});
  // Purchase 1 was A's last one, and 3 and 4 were all of B's, so the model ends up empty.
  m.RemovePurchases(rest.batch);
  EXPECT_EQ(m.Cards.Count(), 0);
  EXPECT_EQ(m.Programs.Count(), 0);
  EXPECT_EQ(m.Purchases.Count(), 0);
  EXPECT_EQ(m.Rewards.Count(), 0);
}

TEST(FreqBuyerModel, ClaimsRejectionsAndUnclaims) {
  TKeltoReceiptFreqBuyer m;
  m.AssignFrom(Status({Record("P", "A", {"1"}, 1)}));
  auto* r = m.AssignRewardToCard(m.Cards.GetByIndex(0), Reward("R", {"1", "2"}), 13, true, false);
  auto* one = r->RewardItems.GetByIndex(0);
  auto* two = r->RewardItems.GetByIndex(1);
  test::CapturedLog log;
  m.UnclaimReward(r);  // not claimed: nothing happens
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(r->RejectedRewardItems.Count(), 0);

  m.RejectRewardAndItem(r, one);
  m.ClaimReward(r, one);  // claiming takes it off the rejected items
  EXPECT_EQ(r->RejectedRewardItems.Count(), 0);
  // Rejecting one item also ends the claim, although the claim is on the other item.
  m.RejectRewardAndItem(r, two);
  EXPECT_EQ(r->ClaimedRewardItem, nullptr);
  m.ClaimReward(r, one);
  // Unclaiming puts the claimed item on the rejected list, and item two, rejected earlier, is gone
  // from it by then. The single log line shows that claiming, rejecting and the unclaim without a
  // claim write nothing.
  m.UnclaimReward(r);
  EXPECT_EQ(r->ClaimedRewardItem, nullptr);
  EXPECT_EQ(r->RejectedRewardItems.Count(), 1);  // only the item just unclaimed
  EXPECT_EQ(r->RejectedRewardItems.GetByIndex(0), one);
  EXPECT_EQ(log.lines, std::vector<std::string>{"Frequent Buyer: Unclaim Reward: R"});
  m.RemoveClaims();
  EXPECT_EQ(r->RejectedRewardItems.Count(), 0);
}

}  // namespace
}  // namespace kl

namespace kl {
namespace {

TEST(FreqBuyerModel, CardsWithUnsoundCountsAreLeftOut) {
  std::vector<std::string> many;
  many.reserve(1000);
  for (int i = 0; i < 1000; ++i) many.push_back("T" + std::to_string(i));
  struct Case {
    TCustomerKeltoCardData card;
    bool used;
  };
  // FULL and LONG have the same 1000 purchases and differ only in the required count: 1000 at 90
  // each is about 11 times the count and is accepted, 1000 at 10 is 100 times and is refused. A
  // zero or negative required count is refused too.
  const Case cases[] = {
      {Record("P", "OK", {"1", "2"}, 10), true}, {Record("P", "FULL", many, 90), true},
      {Record("P", "NEG", {"1"}, -5), false},    {Record("P", "NONE", {"1"}, 0), false},
      {Record("P", "LONG", many, 10), false},
  };
  for (const Case& c : cases) {
    TKeltoReceiptFreqBuyer m;
    m.AssignFrom(Status({c.card}));
    EXPECT_EQ(m.Cards.GetByID(c.card.KeltoCardID) != nullptr, c.used) << c.card.KeltoCardID;
    EXPECT_EQ(m.Refused.Any(), !c.used) << c.card.KeltoCardID;
    // The same record comes in again as an update, which must neither let a refused card in nor
    // add an accepted one twice.
    m.UpdateFrom(Status({c.card}));
    EXPECT_EQ(m.Cards.Count(), c.used ? 1 : 0) << c.card.KeltoCardID;
  }
}

// A status merged into the model adds each purchase once, however many it lists (the lookup
// is an index: a status of thousands of purchases is merged at once).
TEST(FreqBuyerModel, MergingAStatusAddsEachPurchaseOnceLetterCaseIgnored) {
  std::vector<std::string> punches;
  punches.reserve(5000);
  for (int i = 0; i < 5000; ++i) punches.push_back("t" + std::to_string(i));
  TKeltoReceiptFreqBuyer m;
  // T1 and T2 are already held when t0 to t4999 arrive, so ignoring letter case gives 5000
  // purchases and not 5002. With 1000 required, the card stays at five times its count, below what
  // the test above shows as accepted.
  m.AssignFrom(Status({Record("P", "A", {"T1", "T2"}, 1000)}));
  m.UpdateFrom(Status({Record("P", "A", punches, 1000)}));
  EXPECT_EQ(m.Purchases.Count(), 5000);
  EXPECT_EQ(m.Cards.GetByID("A")->Purchases.Count(), 5000);
}

}  // namespace
}  // namespace kl
