// Store managers across receipts: one catalogue and one set of program caches per store, kept
// until the store's service account changes, read in the background and kept on disk for the
// next start.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "foundation/date_time.h"
#include "receipt/kept_store_data.h"
#include "receipt_mngr_fixture.h"
#include "receipt_sim_fixture.h"

namespace kl::receipt_it {
namespace {

// The dog food's code as StoreSettings formats it: 012345678905 with one zero put in front to
// reach 13 digits.
constexpr char kDogFood5[] = "0012345678905";

class StoreMngrTest : public ReceiptSimTest {};

TEST_F(StoreMngrTest, TwoReceiptsOfOneStoreShareItsCatalogue) {
  auto [first, first_cleared] = StartReceipt("001", StoreSettings());
  EXPECT_TRUE(first_cleared) << "a store met for the first time starts empty";
  ASSERT_NE(first->PurchasableItems().GetByFormattedUPC(kDogFood5), nullptr);
  // Counted after the lookup above, so a separate question about the item would show here as a
  // second request.
  const long requests = RequestsOf("eligiblePurchaseItems");
  EXPECT_EQ(requests, 1) << "the list comes with every item's programs";

  TKeltoLoyaltySettings again = StoreSettings();
  // Neither the login nor the UPC formatting changes, so the manager must take the setting over
  // and still keep its catalogue.
  again.AutoReceiptMenu = false;
  auto [second, second_cleared] = StartReceipt("001", again);
  EXPECT_EQ(second, first);
  EXPECT_FALSE(second_cleared);
  EXPECT_TRUE(second->PurchasableItems().IsLoaded());
  EXPECT_NE(second->PurchasableItems().GetByFormattedUPC(kDogFood5), nullptr);
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests) << "no catalogue request";
  TKeltoLoyaltySettings taken;
  second->AssignTo(taken);
  EXPECT_FALSE(taken.AutoReceiptMenu) << "the new settings are kept";

  // Stores are told apart by their text, not their number. The new manager reads a list of its
  // own, which accounts for the one extra request below.
  auto [other, other_cleared] = StartReceipt("1", StoreSettings("store1", "Demo1!"));
  EXPECT_NE(other, first) << "\"1\" is not \"001\"";
  EXPECT_TRUE(other_cleared);
  EXPECT_TRUE(other->PurchasableItems().IsLoaded());
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests + 1);
}

// Takes one store through three logins: the same user in capitals, a password in capitals, and
// another user. Only the last two count as a new account and empty the caches.
TEST_F(StoreMngrTest, OnlyANewServiceAccountDropsTheCatalogueAndCaches) {
  TKeltoLoyaltyStoreMngr* store = StartReceipt("001", StoreSettings()).first;
  ASSERT_NE(store->PurchasableItems().GetByFormattedUPC(kDogFood5), nullptr);
  // A marker put into the cache by hand: a count of 1 later shows that the cache was kept, 0 that
  // it was dropped.
  store->ReceiptFreqBuyerPrograms().Add(new TKeltoReceiptFreqBuyerProgram);
  const long requests = RequestsOf("eligiblePurchaseItems");
  const int programs = store->FBPIPrograms().Count();
  ASSERT_GT(programs, 0);

  // The user name differs from store001 in letter case only, which still is the same account.
  EXPECT_FALSE(StartReceipt("001", StoreSettings("STORE001", "Demo001!")).second);
  EXPECT_TRUE(store->PurchasableItems().IsLoaded());
  EXPECT_EQ(store->FBPIPrograms().Count(), programs);
  EXPECT_EQ(store->ReceiptFreqBuyerPrograms().Count(), 1);
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests);

  // A password differing in letter case only is another password: the catalogue reloads
  // through it, and the service refuses it.
  const long tokens = RequestsOf("token");
  EXPECT_TRUE(StartReceipt("001", StoreSettings("store001", "DEMO001!")).second);
  EXPECT_EQ(store->FBPIPrograms().Count(), 0);
  EXPECT_EQ(store->ReceiptFreqBuyerPrograms().Count(), 0);
  TKeltoPurchasableItems& refused = store->PurchasableItems();
  EXPECT_FALSE(refused.IsLoaded());
  // Only growth is checked, since the number of sign-in attempts is not what this test fixes.
  EXPECT_GT(RequestsOf("token"), tokens);
  // Without a list the store cannot say that an item is unknown, so the answer must be that the
  // list was not read.
  EXPECT_EQ(refused.Lookup(kDogFood5).Answer, cla_ListUnread);
  EXPECT_EQ(refused.LastMainAPIStatus(), mas_TokenError);

  EXPECT_TRUE(StartReceipt("001", StoreSettings("store002", "Demo002!")).second);
  EXPECT_TRUE(store->PurchasableItems().IsLoaded()) << store->PurchasableItems().LastError();
  // The count spans both changes of login: the refused one stopped at the token, and the accepted
  // one read the list once, hence requests + 1.
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests + 1) << "the refused login asked nothing";
}

// Formatting decides the key an item is found under, so a change of it reads the list again
// although the account, and with it the caches' owner, stays the same.
TEST_F(StoreMngrTest, NewUPCFormattingReKeysTheCatalogue) {
  TKeltoLoyaltyStoreMngr* store = StartReceipt("001", StoreSettings()).first;
  ASSERT_NE(store->PurchasableItems().GetByFormattedUPC(kDogFood5), nullptr);
  const long requests = RequestsOf("eligiblePurchaseItems");

  TKeltoLoyaltySettings cut = StoreSettings();
  cut.RProItemUPCCutLeadingZero = true;
  EXPECT_FALSE(StartReceipt("001", cut).second) << "the same account";
  TKeltoPurchasableItems& items = store->PurchasableItems();
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests + 1);
  // With the leading zero cut, the 13-digit form no longer finds the item and the 12-digit
  // 012345678905 does.
  EXPECT_EQ(items.GetByFormattedUPC(kDogFood5), nullptr);
  TKeltoPurchasableItem* dog = items.GetByFormattedUPC("012345678905");
  ASSERT_NE(dog, nullptr);
  // Compares pointers: the item read again must refer to the store's own program object, not to a
  // copy or to one from before the change.
  EXPECT_EQ(dog->FreqBuyerPrograms.GetByIndex(0), store->FBPIPrograms().GetByProgramID("FB1"));
}

// ---- a catalogue read again while receipts are open ----

class StoreRefreshTest : public ReceiptMngrSimTest {};

// The new catalogue is taken in by a lookup of an open receipt. The receipt carries on with it,
// and an item looked up in the old one stays valid (under ASan a use of a freed item fails) until
// the next receipt starts, when the old one is let go.
TEST_F(StoreRefreshTest, AReceiptOpenAcrossARefreshKeepsWorking) {
  StartReceipt();
  AssignCustomer(kAlice);
  TKeltoLoyaltyStoreMngr& store = *mngr->StoreMngr();
  EXPECT_EQ(store.RetiredItems(), 0) << "the empty catalogue replaced first is let go at once";
  // This pointer is held across the refresh on purpose; it is read again below, after the new
  // catalogue has replaced the old.
  const TKeltoPurchasableItem* before = store.PurchasableItems().Lookup(kDogFood).Item;
  ASSERT_NE(before, nullptr);
  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 1)) << mngr->LastError();
  const int listed = store.PurchasableItems().Count();
  const long lists = RequestsOf("eligiblePurchaseItems");

  store.ReadAgainInBackground();
  store.WaitForBackgroundLoad();
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), lists + 1);
  // The whole old catalogue is set aside, not freed, so the retired count equals the number of
  // items listed before.
  EXPECT_EQ(store.RetiredItems(), listed);
  EXPECT_EQ(before->ItemCode, "012345678905");
  ASSERT_EQ(before->FreqBuyerPrograms.Count(), 1);
  EXPECT_EQ(before->FreqBuyerPrograms.GetByIndex(0)->ProgramID, "FB1");
  const TKeltoPurchasableItem* after = store.PurchasableItems().Lookup(kDogFood).Item;
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before) << "an item of the new catalogue";
  EXPECT_EQ(after->FreqBuyerPrograms.GetByIndex(0), store.FBPIPrograms().GetByProgramID("FB1"));

  ASSERT_TRUE(mngr->AddPurchaseItems(kDogFood, "", "", 2)) << mngr->LastError();
  mngr->RemovePurchaseItems(kDogFood, 1, false);
  EXPECT_EQ(mngr->LastError(), "");
  // One unit was sold under the old catalogue, two under the new, and one was removed: 1 + 2 - 1 =
  // 2 punches.
  EXPECT_EQ(InService(kAlice).punches, 2);

  {
    // A second receipt of the same store, begun while the first is still open. From its start on,
    // the old catalogue is gone, so the first receipt must manage without it, and the pointer in
    // before must not be used any more.
    TKeltoLoyaltyReceiptMngr next;
    next.InitReceipt("001", "5199999", AllPrograms());
    EXPECT_EQ(store.RetiredItems(), 0) << "let go at the next receipt's start";
  }
  ASSERT_TRUE(mngr->AddPurchaseItems(kPaperTowels, "", "", 1)) << mngr->LastError();
  mngr->RemovePurchaseItems(kDogFood, 1, false);
  const ReceiptInService in_service = InService(kAlice);
  // The second removal takes the two punches down to 1, and the towels sold after the old
  // catalogue was let go give the one offer unit.
  EXPECT_EQ(in_service.punches, 1);
  EXPECT_EQ(in_service.offer_units, 1);
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), lists + 1) << "no item asked about alone";
}

// ---- what a store keeps on disk for its next start ----

class KeptStoreDataTest : public StoreMngrTest {
 protected:
  // A start of the module: a new list of stores reading what the last one kept.
  TKeltoLoyaltyStoreMngr* Restart(TKeltoLoyaltyStoreMngrList& list,
                                  const TKeltoLoyaltySettings& with) {
    TKeltoLoyaltyStoreMngr* store = list.AddStoreMngr("001", with);
    // The copy is read in the background, so without this wait the checks would race the load.
    store->WaitForBackgroundLoad();
    return store;
  }

  // What the module itself would have kept (signed as its own), changed.
  static void Rewrite(const std::string& path, const std::function<void(Json&)>& change) {
    // The file is changed first and signed after, since the tag must match the final content. A
    // failed ASSERT leaves only this helper; the calling test runs on.
    Edit(path, change);
    ASSERT_TRUE(SignKeptFile(path));
  }
  // The same change made by someone else on the workstation: its tag no longer matches.
  static void Edit(const std::string& path, const std::function<void(Json&)>& change) {
    Json doc;
    {
      // The inner block closes the input stream before the same path is opened again and truncated
      // for writing.
      std::ifstream in(path);
      doc = Json::parse(in);
    }
    change(doc);
    // Dumping the document also changes its layout, even when change did nothing: it becomes one
    // whole document with its members in name order.
    std::ofstream(path, std::ios::trunc) << doc.dump();
  }
};

TEST_F(KeptStoreDataTest, TheNextStartServesFromTheCopyWithoutAskingTheService) {
  TKeltoLoyaltyStoreMngr* first = StartReceipt("001", StoreSettings()).first;
  // Brings in the store's offers before the restart, so that the copy holds them as well as the
  // catalogue.
  ASSERT_TRUE(first->TakeStoreOffers(true));
  const int items = first->PurchasableItems().Count();
  const int offers = first->ReceiptOffersPrograms().Count();
  // Without this check, a comparison of 0 programs with 0 after the restart would pass.
  ASSERT_GT(offers, 0);

  // From here on the service answers nothing, so whatever the next start serves can only come from
  // the disk.
  Fault({{"resource", "*"}, {"kind", "drop"}});
  TKeltoLoyaltyStoreMngrList next_start;
  TKeltoLoyaltyStoreMngr* store = Restart(next_start, StoreSettings());
  EXPECT_EQ(store->PurchasableItems().Count(), items);
  // Counted after the restart, because the start may have tried the service itself; the comparison
  // below covers the lookup alone.
  const long requests = RequestsOf("eligiblePurchaseItems");
  const TKeltoPurchasableItems::TLookup dog = store->PurchasableItems().Lookup(kDogFood5);
  ASSERT_EQ(dog.Answer, cla_Listed);
  EXPECT_EQ(dog.Item->FreqBuyerPrograms.GetByIndex(0), store->FBPIPrograms().GetByProgramID("FB1"));
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests) << "the kept programs serve";
  EXPECT_TRUE(store->TakeStoreOffers(false));
  EXPECT_EQ(store->ReceiptOffersPrograms().Count(), offers);
  EXPECT_FALSE(store->ReceiptOffersPrograms().LoadFailed) << "every program's details kept";
}

// The copy is written row by row, its programs before its items; one written as a whole document
// (members in name order, the items before the offer programs, as the module wrote it before)
// reads the same.
TEST_F(KeptStoreDataTest, ACopyWrittenWholeAsBeforeReadsTheSame) {
  constexpr char kTowels[] = "4006381333931";
  // This start also leaves the copy on disk that the rest of the test reads.
  const int listed = StartReceipt("001", StoreSettings()).first->PurchasableItems().Count();
  const std::string catalogue = KeptCataloguePath("001");
  std::string written;
  {
    std::ifstream in(catalogue);
    written.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Parsing and dumping gives the whole-document layout. Were the file already written so, both
  // passes of the loop below would test the same thing.
  ASSERT_NE(written, Json::parse(written).dump()) << "the two layouts differ";
  Fault({{"resource", "*"}, {"kind", "drop"}});
  for (const bool whole : {false, true}) {
    // The first pass reads the file as the module wrote it. The second rewrites it with an empty
    // change, which alters the layout only, and signs it again so that its tag still matches.
    if (whole) Rewrite(catalogue, [](Json&) {});
    TKeltoLoyaltyStoreMngrList next_start;
    TKeltoLoyaltyStoreMngr* store = Restart(next_start, StoreSettings());
    TKeltoPurchasableItems& items = store->PurchasableItems();
    ASSERT_TRUE(items.IsLoaded()) << whole;
    EXPECT_EQ(items.Count(), listed) << whole;
    const TKeltoPurchasableItems::TLookup towels = items.Lookup(kTowels);
    ASSERT_EQ(towels.Answer, cla_Listed) << whole;
    // The rebate sits on the item and the program in the store's list, so both are checked: the
    // layouts differ in which of them is read first.
    EXPECT_EQ(towels.Item->OffersRebateItems.GetByProgramID("OF-REB")->RebateAmount, 1.5) << whole;
    EXPECT_EQ(towels.Item->OffersPrograms.GetByIndex(0),
              store->OffersPIPrograms().GetByProgramID("OF-REB"))
        << whole;
    const TKeltoPurchasableItems::TLookup dog = items.Lookup(kDogFood5);
    ASSERT_EQ(dog.Answer, cla_Listed) << whole;
    EXPECT_EQ(dog.Item->FreqBuyerPrograms.GetByIndex(0),
              store->FBPIPrograms().GetByProgramID("FB1"))
        << whole;
  }
}

TEST_F(KeptStoreDataTest, ACopyOfAnotherAccountOrFormattingOrDamagedIsNotUsed) {
  StartReceipt("001", StoreSettings());
  const std::string catalogue = KeptCataloguePath("001");
  std::string kept;
  {
    std::ifstream in(catalogue);
    kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_FALSE(kept.empty());
  // With the service silent, a refused copy cannot be replaced by a fresh list, so the store stays
  // unloaded and the refusal shows.
  Fault({{"resource", "*"}, {"kind", "drop"}});

  TKeltoLoyaltySettings cut = StoreSettings();
  cut.RProItemUPCCutLeadingZero = true;
  struct Case {
    const char* what;
    TKeltoLoyaltySettings settings;
    std::string file;
  };
  // The first two cases keep the file whole and start the store with settings it was not written
  // for. The last two keep the settings and spoil the file: half of it no longer parses, and
  // emptying fb_programs leaves items that refer to programs the copy lacks.
  const Case cases[] = {
      {"another account", StoreSettings("store002", "Demo002!"), kept},
      {"another formatting", cut, kept},
      {"cut short", StoreSettings(), kept.substr(0, kept.size() / 2)},
      {"an unknown program", StoreSettings(),
       [&] {
         Json doc = Json::parse(kept);
         doc["fb_programs"] = Json::array();
         return doc.dump();
       }()},
  };
  for (const Case& c : cases) {
    std::ofstream(catalogue, std::ios::trunc) << c.file;
    // Signed anew for each case, so that the refusal comes from the content or the settings and
    // not from a tag that does not match.
    ASSERT_TRUE(SignKeptFile(catalogue)) << "as if the module had written it";
    TKeltoLoyaltyStoreMngrList next_start;
    TKeltoLoyaltyStoreMngr* store = Restart(next_start, c.settings);
    EXPECT_FALSE(store->PurchasableItems().IsLoaded()) << c.what;
    // Programs stand before items in the copy, so some may have been read by the time it is
    // refused; none of them may stay behind.
    EXPECT_EQ(store->FBPIPrograms().Count(), 0) << c.what;
  }
}

// A copy edited on the workstation (a rebate of 100.00 for the towels, where the service says
// 1.50) or one the module would never have written is not used; the store asks the service.
TEST_F(KeptStoreDataTest, ACopyEditedOrOfUnsoundHeaderIsNotUsed) {
  constexpr char kTowels[] = "4006381333931";
  StartReceipt("001", StoreSettings());
  const std::string catalogue = KeptCataloguePath("001");
  std::string kept;
  {
    std::ifstream in(catalogue);
    kept.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // In an item's row, field 4 is its code and field 8 its rebates, whose first entry holds the
  // amount in second place. A copy that was used after all would show 100.0 instead of 1.5.
  auto towels_at_100 = [&](Json& doc) {
    for (Json& item : doc["items"]) {
      if (item[4] == kTowels) item[8][0][1] = 100.0;
    }
  };
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    // When true the file is signed again after the change, so its tag matches and only the value
    // itself can give it away; when false the tag must.
    bool signed_by_module;
  };
  // Each case also carries the rebate of 100.0, so a wrongly accepted copy is seen in the amount,
  // whatever else was changed in it.
  const Case cases[] = {
      {"a rebate edited", towels_at_100, false},
      {"edited and dated ahead",
       [&](Json& doc) {
         towels_at_100(doc);
         // Thirty days ahead, 30 * 24 * 3600 = 2,592,000 seconds. The tag is left as it was, so a
         // newer date must not make up for it.
         doc["read_at"] = UnixNow() + std::int64_t{30} * 24 * 3600;
       },
       false},
      {"dated ahead",
       [&](Json& doc) {
         towels_at_100(doc);
         // One day ahead with a matching tag: the copy's age would be -86400 seconds, which no age
         // limit would find too old.
         doc["read_at"] = UnixNow() + 86400;
       },
       true},
      {"read_at beyond 64 bits",
       [&](Json& doc) {
         towels_at_100(doc);
         // JSON allows this number, but it lies far above the largest 64-bit integer, about
         // 1.8e19, so it cannot be converted to a time.
         doc["read_at"] = 1e30;
       },
       true},
      {"read_at beyond int64_t",
       [&](Json& doc) {
         towels_at_100(doc);
         // This is a whole number that fits 64 bits without a sign only. Converted to a signed one
         // it would become -1, so the range has to be checked before the conversion.
         doc["read_at"] = UINT64_MAX;
       },
       true},
      {"kind of another type",
       [&](Json& doc) {
         towels_at_100(doc);
         // A number where text is expected must lead to a refusal of the copy, not to an exception
         // that breaks off the store's start.
         doc["kind"] = 7;
       },
       true},
      {"account of another type",
       [&](Json& doc) {
         towels_at_100(doc);
         doc["account"] = Json::array();
       },
       true},
      {"a program's reward type beyond int",
       [&](Json& doc) {
         towels_at_100(doc);
         // Far beyond the largest int, 2147483647, so the field has to be checked before it is
         // narrowed.
         doc["offers_programs"][0][7] = 2.7e52;
       },
       true},
      {"a malformed program row",
       [&](Json& doc) {
         towels_at_100(doc);
         // One bad row condemns the whole copy: skipping just this program would still let the
         // towels' changed rebate through.
         doc["fb_programs"][0][1] = 5;
       },
       true},
  };
  for (const Case& c : cases) {
    // Puts the good copy back before each case, so that changes do not pile up and nothing an
    // earlier start may have written is carried over.
    std::ofstream(catalogue, std::ios::trunc) << kept;
    if (c.signed_by_module) {
      Rewrite(catalogue, c.change);
    } else {
      Edit(catalogue, c.change);
    }
    TKeltoLoyaltyStoreMngrList next_start;
    TKeltoLoyaltyStoreMngr* store = Restart(next_start, StoreSettings());
    TKeltoPurchasableItems& items = store->PurchasableItems();
    // Here the service does answer, so being loaded does not tell where the list came from; the
    // rebate of 1.5 below does.
    ASSERT_TRUE(items.IsLoaded()) << c.what << ": read from the service instead";
    EXPECT_FALSE(items.IsStale()) << c.what;
    const TKeltoPurchasableItems::TLookup towels = items.Lookup(kTowels);
    ASSERT_EQ(towels.Answer, cla_Listed) << c.what;
    EXPECT_EQ(towels.Item->OffersRebateItems.GetByProgramID("OF-REB")->RebateAmount, 1.5) << c.what;
  }
}

TEST_F(KeptStoreDataTest, ACodeMissingFromAnOldCopyIsAskedAboutOnItsOwn) {
  StartReceipt("001", StoreSettings());
  constexpr char kTowels[] = "4006381333931";
  Rewrite(KeptCataloguePath("001"), [&](Json& doc) {
    // Two hours, or 7200 seconds, back: old enough to count as stale, as checked below, yet still
    // used when nothing newer can be read.
    doc["read_at"] = UnixNow() - std::int64_t{2} * 3600;
    Json items = Json::array();
    for (const Json& item : doc["items"]) {
      // The other rows are kept as they are, so the towels are the one code the copy does not
      // know.
      if (item[4] != kTowels) items.push_back(item);
    }
    doc["items"] = items;
  });
  // The start's own read of the list fails: the old copy is what the store has.
  Fault({{"resource", "eligiblePurchaseItems"}, {"kind", "status"}, {"status", 400}, {"times", 1}});
  TKeltoLoyaltyStoreMngrList next_start;
  TKeltoLoyaltyStoreMngr* store = Restart(next_start, StoreSettings());
  TKeltoPurchasableItems& items = store->PurchasableItems();
  ASSERT_TRUE(items.IsLoaded());
  EXPECT_TRUE(items.IsStale());
  // Taken after the start, whose failed read used up the single fault; the next request for the
  // list gets through.
  const long requests = RequestsOf("eligiblePurchaseItems");
  const TKeltoPurchasableItems::TLookup towels = items.Lookup(kTowels);
  // A stale copy that lacks a code does not prove the item is not listed, so the store asks the
  // service about that code before it answers.
  ASSERT_EQ(towels.Answer, cla_Listed) << items.LastError();
  EXPECT_EQ(towels.Item->OffersRebateItems.GetByProgramID("OF-REB")->RebateAmount, 1.5);
  EXPECT_EQ(items.Lookup(kDogFood5).Answer, cla_Listed) << "listed in the copy";
  // Two lookups but one request: the towels were asked about, while the dog food came straight
  // from the old copy.
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests + 1);
}

}  // namespace
}  // namespace kl::receipt_it
