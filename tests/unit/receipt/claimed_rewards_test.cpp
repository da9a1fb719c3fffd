// The claimed-reward list: recording rules, lookups from either end, the rebate amount
// tolerance, and deleting entries while walking the list by position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receipt/claimed_rewards.h"

namespace kl {
namespace {

// A hole in the list appears as "nil", which keeps it apart from an entry whose UPC is empty, as
// the Points claims have.
std::vector<std::string> UPCs(const TClaimedRewardIDs& list) {
  std::vector<std::string> upcs;
  for (const TClaimedRewardID* e : list) upcs.push_back(e != nullptr ? e->ClaimedUPC : "nil");
  return upcs;
}

TEST(ClaimedRewardIDsTest, RecordingReusesAnEntryExceptForPoints) {
  TClaimedRewardIDs list;
  TClaimedRewardID* first = list.AddFrom("FB-7", "012345678905", lp_FreqBuyer, rk_FreeGood, 0, 0);
  // The id matches without regard to letter case, so no second entry is made. The differing
  // program, kind and amounts are there to show that only the UPC is taken over.
  TClaimedRewardID* again = list.AddFrom("fb-7", "098765432109", lp_Offers, rk_DollarsOff, 3, 5);
  EXPECT_EQ(again, first);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(first->ClaimedUPC, "098765432109") << "the second UPC wins";
  EXPECT_EQ(first->RewardID, "FB-7");
  EXPECT_EQ(first->LoyaltyProgram, lp_FreqBuyer) << "program, kind and amounts are kept";
  EXPECT_EQ(first->RewardKind, rk_FreeGood);
  EXPECT_EQ(first->RebateAmount, 0);
  EXPECT_EQ(first->DiscountPercent, 0);

  list.AddFrom("P-1", "", lp_Points, rk_PercentOff, 4.2, 10);
  list.AddFrom("P-1", "", lp_Points, rk_PercentOff, 3.9, 10);
  EXPECT_EQ(list.Count(), 3) << "each Points claim is its own entry";
  // Position 2 holds the later claim with 3.9 and position 1 the earlier one with 4.2, so nothing
  // was merged or replaced.
  EXPECT_EQ(list.GetByIndex(2)->RebateAmount, 3.9);
}

class ClaimedRewardLookupTest : public ::testing::Test {
 protected:
  // The data is built around near misses: OF-1 and OF-2 share a UPC and differ by 0.00015, OF-3
  // and P-3 have UPCs that differ only in letter case, and P-1 is there twice. The tests rely on
  // the positions at the line ends, so new entries belong at the end.
  void SetUp() override {
    list.AddFrom("FB-1", "000000000001", lp_FreqBuyer, rk_FreeGood, 0, 0);       // 0
    list.AddFrom("OF-1", "000000000002", lp_Offers, rk_DollarsOff, 2.50005, 0);  // 1
    list.AddFrom("OF-2", "000000000002", lp_Offers, rk_DollarsOff, 2.5002, 0);   // 2
    list.AddFrom("OF-3", "00000000000A", lp_Offers, rk_FreeGood, 0, 0);          // 3
    list.AddFrom("P-1", "", lp_Points, rk_DollarsOff, 5, 0);                     // 4
    list.AddFrom("P-2", "", lp_Points, rk_PercentOff, 2.5, 10);                  // 5
    list.AddFrom("P-1", "", lp_Points, rk_DollarsOff, 5, 0);                     // 6
    list.AddFrom("P-3", "00000000000a", lp_Points, rk_FreeGood, 0, 0);           // 7
  }
  // Turns an entry into its position, with -1 for no match, so the cases can state their results
  // as plain numbers.
  int At(const TClaimedRewardID* e) const { return e == nullptr ? -1 : list.IndexOf(e); }
  TClaimedRewardIDs list;
};

TEST_F(ClaimedRewardLookupTest, LookupsFindTheFirstOrTheLastMatch) {
  struct Case {
    const char* what;
    const TClaimedRewardID* found;
    int index;
  };
  // The lookups run while this table is built, and the list is not changed before the positions
  // are compared. For the rebate of 2.50, the later entry at 2 is 0.0002 away and is passed over,
  // while entry 1 is 0.00005 away and matches. Asking for 5.00009 finds 5 at position 6, and not
  // the equal one at 4.
  const Case cases[] = {
      {"first by id, any letter case", list.GetByRewardID("p-1"), 4},
      {"last by id", list.GetLastByRewardID("P-1"), 6},
      {"unknown id", list.GetByRewardID("P-9"), -1},
      {"last free good on a UPC, any program and letter case",
       list.GetLastFreeGoodRewardByClaimedUPC("00000000000A"), 7},
      {"no free good on a rebate's UPC", list.GetLastFreeGoodRewardByClaimedUPC("000000000002"),
       -1},
      {"Offers rebate 2.50 matches 2.50005, not 2.5002",
       list.GetLastOffersRebateRewardByClaimedUPCAndRebateAmount("000000000002", 2.50), 1},
      {"Offers rebate 2.5002 on its UPC",
       list.GetLastOffersRebateRewardByClaimedUPCAndRebateAmount("000000000002", 2.5002), 2},
      {"Offers rebate on another UPC",
       list.GetLastOffersRebateRewardByClaimedUPCAndRebateAmount("000000000001", 2.5), -1},
      {"Points rebate by amount, last one", list.GetLastPointsRebateRewardByRebateAmount(5.00009),
       6},
      {"a Points percent-off claim counts as a rebate",
       list.GetLastPointsRebateRewardByRebateAmount(2.5), 5},
      {"an Offers rebate is no Points rebate", list.GetLastPointsRebateRewardByRebateAmount(2.5002),
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(At(c.found), c.index);
  }
}

TEST(ClaimedRewardIDsTest, RebateAmountToleranceIsInclusive) {
  struct Case {
    double recorded, asked;
    bool match;
  };
  // The tolerance is 0.0001 in either direction. The edge cases 2.5001, 2.4999 and 0.0001 must
  // match although none of them has an exact binary form, so a change to the comparison can easily
  // tip them over.
  const Case cases[] = {
      {2.50005, 2.50, true}, {2.5002, 2.50, false}, {2.5001, 2.50, true},
      {2.4999, 2.50, true},  {2.4998, 2.50, false}, {0.0001, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.recorded << " vs " << c.asked);
    EXPECT_EQ(RebateAmountsMatch(c.recorded, c.asked), c.match);
    // A new list for each case holds a single entry, so the lookup can only succeed through the
    // amount being tested.
    TClaimedRewardIDs list;
    list.AddFrom("P", "", lp_Points, rk_DollarsOff, c.recorded, 0);
    EXPECT_EQ(list.GetLastPointsRebateRewardByRebateAmount(c.asked) != nullptr, c.match);
  }
}

TEST_F(ClaimedRewardLookupTest, DeletingByIdAndByEntry) {
  list.DeleteByRewardID("p-1");
  EXPECT_EQ(list.Count(), 7);
  // The entry at 4 went and the ones behind it moved up by one, so the second P-1 is now at 5
  // instead of 6.
  EXPECT_EQ(At(list.GetByRewardID("P-1")), 5) << "only the first entry of the id went";
  list.DeleteByRewardID("nobody");
  EXPECT_EQ(list.Count(), 7);

  TClaimedRewardID* last = list.GetByIndex(6);
  // Remove answers with the position the entry had; an entry that is not listed, or null, gives -1
  // and leaves the list alone.
  EXPECT_EQ(list.Remove(last), 6);
  EXPECT_EQ(list.Remove(last), -1) << "no longer listed";
  EXPECT_EQ(list.Remove(nullptr), -1);
}

TEST_F(ClaimedRewardLookupTest, HolesLeftWhileWalkingArePackedAway) {
  // Drop every Offers claim while walking by position, as the plug-ins do.
  for (int i = 0; i < list.Count(); ++i) {
    // Setting a position to null keeps the count and the later positions, so the walk does not
    // skip the neighbour that a real deletion would move into its place. The entry is read without
    // a null check, which works only because the list has no holes when the walk starts.
    if (list.GetByIndex(i)->LoyaltyProgram == lp_Offers) list.SetNilByIndex(i);
  }
  // Positions just outside either end are ignored, so the count below is still 8.
  list.SetNilByIndex(-1);
  list.SetNilByIndex(list.Count());
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list.GetByIndex(1), nullptr);
  // Lookups step over the holes.
  EXPECT_EQ(At(list.GetLastFreeGoodRewardByClaimedUPC("00000000000a")), 7);
  // Both entries that could have matched this UPC, at 1 and 2, are holes now.
  EXPECT_EQ(list.GetLastOffersRebateRewardByClaimedUPCAndRebateAmount("000000000002", 2.5),
            nullptr);
  EXPECT_EQ(At(list.GetByRewardID("P-2")), 5);

  list.Pack();
  // Positions 1 to 3 are gone and the other five keep their order. The three empty texts are the
  // Points claims without a UPC, not holes.
  EXPECT_EQ(UPCs(list), (std::vector<std::string>{"000000000001", "", "", "", "00000000000a"}));
  // Packing moved P-3 from position 7 to 4, so positions noted before Pack are no longer valid.
  EXPECT_EQ(list.Remove(list.GetByRewardID("P-3")), 4);
}

}  // namespace
}  // namespace kl
