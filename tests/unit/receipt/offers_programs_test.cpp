// Offer programs as the store and the receipt know them, and the rewards a posting's reply
// element reports.
#include <gtest/gtest.h>

#include "offers_test_support.h"
#include "receipt/offers_programs.h"
#include "receipt/offers_purchases.h"

namespace kl::offers_test {
namespace {

// The text must match as a whole apart from letter case. "BuyXGetYZ" is not taken for "BuyXGetY",
// and the leading blank in " Rebate" is not trimmed. Anything unmatched gives the unknown type
// rather than an error.
TEST(OffersCalculationType, ServiceTextsIgnoringLetterCase) {
  const struct {
    const char* text;
    TOffersProgramCalculationType type;
  } cases[] = {
      {"Rebate", opct_Rebate},
      {"BuyXandYGetRebate", opct_BuyXandYGetRebate},
      {"buyxandygetrebate", opct_BuyXandYGetRebate},
      {"BuyXGetYAnyProduct", opct_BuyXGetYAnyProduct},
      {"BuyAnyXGetAnyOtherY", opct_BuyAnyXGetAnyOtherY},
      {"BUYXGETYSAMEPRODUCT", opct_BuyXGetYSameProduct},
      {"BuyXGetY", opct_BuyXGetY},
      {"FreePunch", opct_FreePunch},
      {"", opct_Unknown},
      {"BuyXGetYZ", opct_Unknown},
      {" Rebate", opct_Unknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OffersProgramCalculationTypeFromText(c.text), c.type) << c.text;
  }
}

// Without sub-programs the offer stands for a single program; with them, it serves as the master
// of the programs listed.
TOffer Offer(const std::string& id, const std::string& title, std::vector<TSubProgram> subs = {}) {
  TOffer offer;
  offer.KeltoProgramID = id;
  offer.KeltoProgramTitle = title;
  offer.KeltoMFGID = "M1";
  offer.KeltoMFGName = "Maker";
  offer.KeltoProgramLongDescription = "Long " + title;
  offer.KeltoProgramStartDate = 45000;
  offer.SubProgramsArray = std::move(subs);
  return offer;
}

TEST(OffersPrograms, SubProgramsBecomeProgramsTitledAfterTheirOffer) {
  TKeltoReceiptOffersPrograms programs;
  // Assigning replaces the list, so this entry must not survive into the count below.
  programs.Add(new TKeltoReceiptOffersProgram)->ProgramID = "left over";
  programs.AssignFrom(
      {Offer("OF-1", "Towels"), Offer("OF-2", "Spring", {{"OF-2A", "A"}, {"OF-2B", "B"}})});

  // Towels has no sub-programs and gives one program. Spring gives one for each of its two and
  // none for itself, so there are three.
  ASSERT_EQ(programs.Count(), 3);
  const TKeltoReceiptOffersProgram& towels = *programs.GetByIndex(0);
  EXPECT_EQ(towels.DisplayTitle(), "Towels");
  EXPECT_EQ(towels.MasterProgramID, "");
  EXPECT_EQ(towels.MfgName, "Maker");
  // An offer carries no calculation type; it comes later, from the program details.
  EXPECT_EQ(towels.ProgramCalculationType, opct_Unknown);
  const TKeltoReceiptOffersProgram& a = *programs.GetByIndex(1);
  EXPECT_EQ(a.ProgramID, "OF-2A");
  EXPECT_EQ(a.MasterProgramID, "OF-2");
  EXPECT_EQ(a.MasterProgramTitle, "Spring");
  // A sub-program brings just its id and title. The long description is taken over from its offer.
  EXPECT_EQ(a.ProgramLongDesc, "Long Spring");
  EXPECT_EQ(a.DisplayTitle(), "Spring - A");
  EXPECT_EQ(programs.GetByIndex(2)->DisplayTitle(), "Spring - B");

  // Titles are looked up by the combined display title, ignoring letter case. Two offers could
  // each have a sub-program "A", so the bare title would not tell them apart.
  EXPECT_EQ(programs.GetByProgramTitle("spring - a"), &a);
  EXPECT_EQ(programs.GetByProgramTitle("A"), nullptr);  // only the display title counts
  EXPECT_EQ(programs.GetByProgramID("of-2b"), programs.GetByIndex(2));
  // The id of the offer itself finds nothing, because it lives on only as the master id of its
  // sub-programs.
  EXPECT_EQ(programs.GetByProgramID("OF-2"), nullptr);
}

TEST(OffersPrograms, DetailsSetTheCalculationTypeAndCopiesKeepIt) {
  TKeltoReceiptOffersProgram store;
  store.AssignFrom(Offer("OF-1", "Towels"));
  // The order matters: the offer fills in the program first, and the details then add the
  // calculation type without touching the rest, as the copy's id and maker show.
  store.AssignFrom(TMFGProgramDetailsLite{"OF-1", "rebate"});
  TKeltoReceiptOffersProgram copy;
  copy.AssignFrom(store);
  EXPECT_EQ(copy.ProgramCalculationType, opct_Rebate);
  EXPECT_EQ(copy.ProgramID, "OF-1");
  EXPECT_EQ(copy.MfgID, "M1");
  EXPECT_EQ(copy.ProgramStartDate, 45000);

  TCustomerStatusOfferReward earlier;
  // An earlier reward names its offer by title alone. The program therefore gets the placeholder
  // id "Unknown", and with no master title it displays the bare title.
  earlier.OfferRewardTitle = "Gone Offer";
  TKeltoReceiptOffersProgram unknown;
  unknown.AssignFrom(earlier);
  EXPECT_EQ(unknown.ProgramID, "Unknown");
  EXPECT_EQ(unknown.DisplayTitle(), "Gone Offer");
}

TEST(OffersReplyRewards, EachElementReportsItsReward) {
  const TKeltoPurchasableItem& bought = Item("4006381333931", "Kleen Paper Towels");
  TOfferTransaction free_good = Element("OF1", "P", "RW1", "FREE_GOOD");
  free_good.KeltoEligibleRewardItemsArray = {{"I3", "Treats", "885909950805"},
                                             {"I4", "Chews", "725272730706"}};
  free_good.CustomerAddressRequired = true;
  TOfferTransaction rebate_here = Element("OF2", "P", "RW2", "Rebate", 3.0);
  TOfferTransaction rebate_elsewhere = Element("OF3", "P", "RW3", "rebate", 5.0);
  // Naming an item code moves the rebate to that item. The other rebate element names none, so its
  // reward lists the item just bought.
  rebate_elsewhere.RebateItemCode = "0037000127116";
  rebate_elsewhere.RebateItemDescription = "Kleen Wipes";
  rebate_elsewhere.CustomerEmailRequired = true;

  // A reward id of "-1" or an empty one means no reward at all, whereas an unknown type still
  // gives a reward, with no items and no amount. Types match in any letter case, as "FREE_GOOD"
  // and "Rebate" show.
  const struct {
    const char* name;
    TOfferTransaction element;
    bool has_reward;
    TKeltoOffersReward::TRewardType type;
    double amount;
    // In the two rebate cases the id is blank, since the element names a rebated item by code and
    // description alone.
    std::vector<std::vector<std::string>> items;  // id, UPC, description
    bool address, email;
  } cases[] = {
      {"no reward", Element("OF0", "P", "-1"), false, {}, 0, {}, false, false},
      {"empty reward id", Element("OF0", "P", ""), false, {}, 0, {}, false, false},
      {"free good",
       free_good,
       true,
       TKeltoOffersReward::rt_FreeGood,
       0,
       {{"I3", "885909950805", "Treats"}, {"I4", "725272730706", "Chews"}},
       true,
       false},
      {"rebate on the item bought",
       rebate_here,
       true,
       TKeltoOffersReward::rt_Rebate,
       3.0,
       {{"", "4006381333931", "Kleen Paper Towels"}},
       false,
       false},
      {"rebate on another item",
       rebate_elsewhere,
       true,
       TKeltoOffersReward::rt_Rebate,
       5.0,
       {{"", "0037000127116", "Kleen Wipes"}},
       false,
       true},
      {"unknown type",
       Element("OF4", "P", "RW4", "free_punch"),
       true,
       TKeltoOffersReward::rt_Unknown,
       0,
       {},
       false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The caller owns the returned reward, so it is wrapped at once. Null is the normal answer for
    // an element without a reward.
    std::unique_ptr<TKeltoOffersReward> reward(OffersRewardFromElement(c.element, bought));
    ASSERT_EQ(reward != nullptr, c.has_reward);
    if (!reward) continue;
    EXPECT_EQ(reward->RewardID, c.element.KeltoRewardID);
    EXPECT_EQ(reward->RewardType, c.type);
    EXPECT_DOUBLE_EQ(reward->AggregateRebateAmount, c.amount);
    EXPECT_EQ(reward->AddressRequired, c.address);
    EXPECT_EQ(reward->EmailRequired, c.email);
    // Asserted, not just expected, so that the loop below never indexes past the items that were
    // actually returned.
    ASSERT_EQ(reward->RewardItems.Count(), static_cast<int>(c.items.size()));
    for (size_t i = 0; i < c.items.size(); ++i) {
      const TKeltoOffersRewardItem& item = *reward->RewardItems.GetByIndex(static_cast<int>(i));
      EXPECT_EQ(item.KeltoItemID, c.items[i][0]);
      EXPECT_EQ(item.ItemUPC, c.items[i][1]);
      EXPECT_EQ(item.ItemDescription, c.items[i][2]);
    }
  }
}

}  // namespace
}  // namespace kl::offers_test
