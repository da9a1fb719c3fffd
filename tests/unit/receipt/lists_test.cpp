// Ownership and lookups of the engine's lists.
#include <gtest/gtest.h>

#include <string>

#include "receipt/kelto_list.h"
#include "receipt/pi_programs.h"

namespace kl {
namespace {

// Counts its live instances, so a test sees which list freed what.
struct Tracked {
  // The counter belongs to the test and must outlive the tracked objects, since the destructor
  // still writes to it.
  explicit Tracked(int* live) : live(live) { ++*live; }
  ~Tracked() { --*live; }
  int* live;
};

TEST(KeltoListTest, AnOwningListFreesOnRemovalClearAndDestructionAViewNever) {
  int live = 0;
  {
    TKeltoList<Tracked> owning;
    TKeltoList<Tracked> view;
    view.OwnsObjects = false;
    // Add returns the pointer it was given, so both lists hold the same three objects while just
    // one of them owns them.
    for (int i = 0; i < 3; ++i) view.Add(owning.Add(new Tracked(&live)));
    Tracked* first = owning.GetByIndex(0);

    EXPECT_TRUE(view.Remove(first));
    EXPECT_EQ(live, 3) << "a view never frees";
    EXPECT_TRUE(owning.Remove(first));
    EXPECT_EQ(live, 2);
    // The object is already freed at this point, so the list may compare the pointer but must not
    // read through it.
    EXPECT_FALSE(owning.Remove(first)) << "no longer listed";

    view.Clear();
    EXPECT_EQ(live, 2);
    // Two objects are left, at index 0 and 1. Deleting by position frees just as removing by
    // pointer does, and the last object is left for the destructor.
    EXPECT_TRUE(owning.Delete(1));
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0) << "destruction frees what the owning list still holds";
}

TEST(KeltoListTest, GetByIndexOutOfRangeIsNil) {
  TKeltoList<std::string> list;
  list.Add(new std::string("a"));
  // Index 1 equals the count, which is the first position past the end. Out of range gives null,
  // or false from Delete, and the list is unchanged.
  for (int index : {-1, 1, 100}) EXPECT_EQ(list.GetByIndex(index), nullptr) << index;
  EXPECT_EQ(*list.GetByIndex(0), "a");
  EXPECT_FALSE(list.Delete(1));
}

// The caller receives a new object and hands it straight to a list; the tests never delete it
// themselves.
TKeltoFBPIProgram* FBProgram(const std::string& id, const std::string& title) {
  auto* p = new TKeltoFBPIProgram;
  p->ProgramID = id;
  p->ProgramTitle = title;
  return p;
}

TEST(PIProgramsTest, LookupIgnoresLetterCaseAndADuplicateIdKeepsTheFirstProgram) {
  TKeltoFBPIPrograms programs;
  programs.AddProgram(FBProgram("FB-Club", "first"));
  programs.AddProgram(FBProgram("fb-club", "second"));  // callers check first; the list does not
  programs.AddProgram(FBProgram("FB2", "other"));

  EXPECT_EQ(programs.Count(), 3);
  for (const char* id : {"FB-Club", "fb-club", "FB-CLUB"}) {
    ASSERT_NE(programs.GetByProgramID(id), nullptr) << id;
    EXPECT_EQ(programs.GetByProgramID(id)->ProgramTitle, "first") << id;
  }
  // A prefix of a stored id does not match; ids are compared whole.
  EXPECT_EQ(programs.GetByProgramID("FB"), nullptr);
  EXPECT_EQ(programs.GetByIndex(3), nullptr);

  programs.Clear();
  EXPECT_EQ(programs.Count(), 0);
  EXPECT_EQ(programs.GetByProgramID("FB2"), nullptr) << "the index is emptied with the list";
}

TEST(PIProgramsTest, EveryIdIsFoundAfterTheIndexGrewAndDuplicatesStillAnswerTheFirst) {
  TKeltoFBPIPrograms programs;
  for (int i = 0; i < 1000; ++i) {
    programs.AddProgram(FBProgram("P" + std::to_string(i), "first"));
    // Adds a lower-case duplicate at every tenth step, "p0" at 0, "p1" at 10 and so on up to "p99"
    // at 990. Each comes after the upper-case original, so the lookup must keep answering "first"
    // however often the index has grown in between.
    if (i % 10 == 0) programs.AddProgram(FBProgram("p" + std::to_string(i / 10), "later"));
  }
  for (int i = 0; i < 1000; ++i) {
    const TKeltoFBPIProgram* found = programs.GetByProgramID("p" + std::to_string(i));
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->ProgramTitle, "first") << i;
  }
  EXPECT_EQ(programs.GetByProgramID("P1000"), nullptr);
  // 1000 originals and 100 duplicates: a duplicate is listed even though a lookup by id does not
  // return it.
  EXPECT_EQ(programs.Count(), 1100);
}

TEST(PIProgramsTest, RebateItemsFindTheirProgramIgnoringLetterCase) {
  // The rebate items keep pointers to these programs, so they are declared before the list and
  // outlive it.
  TKeltoOffersPIProgram reb, fizz;
  reb.ProgramID = "OF-REB";
  fizz.ProgramID = "OF-FIZZ";
  TKeltoOffersRebateItems rebates;
  rebates.Add(new TKeltoOffersRebateItem(&reb, 1.5));
  rebates.Add(new TKeltoOffersRebateItem(&fizz, 0.25));
  rebates.Add(new TKeltoOffersRebateItem(&fizz, 9));

  ASSERT_NE(rebates.GetByProgramID("of-fizz"), nullptr);
  EXPECT_EQ(rebates.GetByProgramID("of-fizz")->RebateAmount, 0.25) << "the first entry";
  // Compares addresses: the entry refers to the very program it was built with, not to a copy.
  EXPECT_EQ(rebates.GetByProgramID("OF-Reb")->OffersPIProgram, &reb);
  EXPECT_EQ(rebates.GetByProgramID("OF-ANY"), nullptr);
}

}  // namespace
}  // namespace kl
