// Store managers without a service: which stores are usable, how managers are found, and which
// new settings drop the cached programs.
#include <gtest/gtest.h>

#include <string>

#include "receipt/store_manager.h"

namespace kl {
namespace {

// Enables the store and one program, which is enough to make it usable. Points stay off, so a test
// can switch them on later and see that new settings arrived.
TKeltoLoyaltySettings Settings(const std::string& user, const std::string& password) {
  TKeltoLoyaltySettings s;
  s.StoreEnabled = true;
  s.FrequentBuyerEnabled = true;
  s.Username = user;
  s.SetPassword(password);
  return s;
}

TEST(StoreMngrTest, UsableNeedsTheStoreAndAtLeastOneProgramEnabled) {
  struct Case {
    bool store, fb, offers, points, coupon, usable;
  };
  // The first row has the store without a program, the last has all programs without the store;
  // neither is usable. The rows between show that any single program is enough.
  const Case cases[] = {
      {true, false, false, false, false, false}, {true, false, false, false, true, true},
      {true, true, false, false, false, true},   {true, false, true, false, false, true},
      {true, false, false, true, false, true},   {false, true, true, true, true, false},
  };
  TKeltoLoyaltyStoreMngrList list;
  for (const Case& c : cases) {
    TKeltoLoyaltySettings s;
    s.StoreEnabled = c.store;
    s.FrequentBuyerEnabled = c.fb;
    s.OffersEnabled = c.offers;
    s.PointsEnabled = c.points;
    s.CouponEnabled = c.coupon;
    // Each row needs a store code of its own. For a known code AddStoreMngr returns the existing
    // manager with its old settings, so a repeated code would judge the first row again and again.
    const std::string store = "S" + std::to_string(list.Count());
    EXPECT_EQ(list.AddStoreMngr(store, s)->IsStoreUsable(), c.usable)
        << c.store << c.fb << c.offers << c.points << c.coupon;
  }
}

TEST(StoreMngrListTest, StoreCodesCompareExactlyAndAKnownStoreKeepsItsSettings) {
  TKeltoLoyaltyStoreMngrList list;
  TKeltoLoyaltyStoreMngr* s001 = list.AddStoreMngr("001", Settings("store001", "Demo001!"));
  TKeltoLoyaltyStoreMngr* s1 = list.AddStoreMngr("1", Settings("store1", "Demo1!"));

  EXPECT_NE(s001, s1);
  EXPECT_EQ(list.GetByStore("001"), s001);
  EXPECT_EQ(list.GetByStore("1"), s1);
  // As numbers "01", "1" and "001" would be equal. They are compared as text, so this code finds
  // nothing and the result is null.
  EXPECT_EQ(list.GetByStore("01"), nullptr);
  EXPECT_EQ(list.GetByIndex(1), s1) << "insertion order";

  TKeltoLoyaltySettings other = Settings("someone", "else");
  // Switching the store off makes an overwrite visible: had the second AddStoreMngr taken these
  // settings, IsStoreEnabled would be false at the end.
  other.StoreEnabled = false;
  EXPECT_EQ(list.AddStoreMngr("001", other), s001);
  EXPECT_EQ(list.Count(), 2);
  TKeltoLoyaltySettings copy;
  s001->AssignTo(copy);
  EXPECT_EQ(copy.Username, "store001");
  EXPECT_TRUE(s001->IsStoreEnabled());
}

TEST(StoreMngrTest, OnlyAChangedServiceAccountDropsTheCachedPrograms) {
  struct Case {
    const char* user;
    const char* password;
    bool cleared;
  };
  const Case cases[] = {
      {"Store1", "Secret!", false},  // the same account
      {"STORE1", "Secret!", false},  // user names ignore letter case
      {"Store1", "SECRET!", true},   // passwords do not
      {"Store2", "Secret!", true},  {"", "", true},
  };
  for (const Case& c : cases) {
    TKeltoLoyaltyStoreMngrList list;
    TKeltoLoyaltyStoreMngr* m = list.AddStoreMngr("001", Settings("Store1", "Secret!"));
    // One program goes into each of the four caches, so each count below is 1 if the caches were
    // kept and 0 if they were dropped.
    m->ReceiptFreqBuyerPrograms().Add(new TKeltoReceiptFreqBuyerProgram);
    m->ReceiptOffersPrograms().Add(new TKeltoReceiptOffersProgram);
    m->FBPIPrograms().AddProgram(new TKeltoFBPIProgram);
    m->OffersPIPrograms().AddProgram(new TKeltoOffersPIProgram);

    TKeltoLoyaltySettings next = Settings(c.user, c.password);
    next.PointsEnabled = true;
    // Starts as the opposite of what is expected, so UpdateSettings has to write the flag in both
    // directions, including false when nothing was dropped.
    bool cleared = !c.cleared;
    m->UpdateSettings(next, cleared);

    EXPECT_EQ(cleared, c.cleared) << c.user << "/" << c.password;
    const int left = c.cleared ? 0 : 1;
    EXPECT_EQ(m->ReceiptFreqBuyerPrograms().Count(), left) << c.user << "/" << c.password;
    EXPECT_EQ(m->ReceiptOffersPrograms().Count(), left);
    EXPECT_EQ(m->FBPIPrograms().Count(), left);
    EXPECT_EQ(m->OffersPIPrograms().Count(), left);
    EXPECT_TRUE(m->IsPointsEnabled()) << "the new settings are taken in every case";
    TKeltoLoyaltySettings copy;
    m->AssignTo(copy);
    // The name is taken over as typed. "STORE1" counts as the same account and keeps the caches,
    // yet it replaces "Store1" in the settings.
    EXPECT_EQ(copy.Username, c.user);
  }
}

TEST(ReceiptOffersProgramsTest, TitleLookupUsesTheDisplayTitleOfSubPrograms) {
  TKeltoReceiptOffersPrograms programs;
  // Add returns the program, and its fields are filled only afterwards. The lookups must therefore
  // read the titles when called, not when the program is added.
  auto* whole = programs.Add(new TKeltoReceiptOffersProgram);
  whole->ProgramID = "OF-REB";
  whole->ProgramTitle = "Paper Rebate";
  auto* sub = programs.Add(new TKeltoReceiptOffersProgram);
  sub->ProgramID = "OF-SPRING-A";
  sub->ProgramTitle = "Tissues and Wipes";
  sub->MasterProgramTitle = "Spring Savings";

  EXPECT_EQ(programs.GetByProgramTitle("paper rebate"), whole);
  EXPECT_EQ(programs.GetByProgramTitle("Spring Savings - Tissues and Wipes"), sub);
  // With a master title the display title is "master - own", and the program's own title alone no
  // longer finds it. Lookups by title and by ID both ignore letter case.
  EXPECT_EQ(programs.GetByProgramTitle("Tissues and Wipes"), nullptr);
  EXPECT_EQ(programs.GetByProgramID("of-spring-a"), sub);
}

}  // namespace
}  // namespace kl
