// The program catalogue of one store: the whole item list once with each item's programs, the
// programs of an item listed without them on its first lookup, a code asked about on its own
// while there is no list, shared program objects, and every failure left in the last outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api_wrapper.h"
#include "foundation/plugin_utils.h"
#include "receipt_sim_fixture.h"

namespace kl::receipt_it {
namespace {

// These are the 13-digit formatted codes that lookups take. The service's own code can be shorter:
// it lists this item as 012345678905.
constexpr char kDogFood5[] = "0012345678905";   // I001, FB1
constexpr char kDogFood15[] = "0012345678912";  // I002, FB1
constexpr char kChews[] = "0725272730706";      // I004, FB2 (custom) and OF-ANY
constexpr char kTowels[] = "4006381333931";     // I005, OF-REB 1.50 per unit
constexpr char kCola[] = "5012345678900";       // I009, OF-FIZZ
constexpr char kLime[] = "5012345678917";       // I010, OF-FIZZ
constexpr char kPuppy[] = "0012345678929";      // I016, FB3 closed to new cards; OF-OLD ended
constexpr char kMug[] = "0020000000015";        // I015, a points reward only: not eligible

// Each test starts with an empty catalogue and empty program lists. Catalogue() performs the full
// load on demand, so a test can set a fault first and have the load run into it.
class CatalogueTest : public ReceiptSimTest {
 protected:
  void SetUp() override {
    ReceiptSimTest::SetUp();
    // The catalogue gets pointers to the two program lists and fills them as it meets programs,
    // which lets the tests check sharing from outside.
    items.Initialize(StoreSettings(), &fb_programs, &offers_programs);
  }

  // The catalogue after its full load, as the store's background reads it.
  TKeltoPurchasableItems& Catalogue() {
    // A failed load is not repeated by the next call, so the failure stays readable in the
    // outcome. The error text is dropped here; tests read LastError() instead.
    if (!items.IsLoaded() && !tried_) {
      tried_ = true;
      std::string error;
      items.LoadAllFromKelto(error);
    }
    return items;
  }

  // The catalogue loaded from the service's list with the program arrays left out, as a
  // service that does not send them would list it.
  TKeltoPurchasableItems& CatalogueWithoutPrograms() {
    // The real list is fetched through a separate wrapper, copied without its available_programs,
    // and then served back to the catalogue as the reply to its own full load.
    TKeltoAPISettings api = APISettingsFrom(StoreSettings());
    TKeltoLoyaltyAPIWrapper wrapper;
    wrapper.Initialize(&api);
    std::vector<TKeltoLoyaltyProduct> products;
    EXPECT_TRUE(wrapper.KeltoProductAPI()->GetAllEligibleItems(products));
    Json bare = Json::array();
    for (const TKeltoLoyaltyProduct& p : products) {
      bare.push_back({{"kelto_mfg_id", p.KeltoMfgID},
                      {"kelto_mfg_name", p.KeltoMfgName},
                      {"kelto_item_id", p.KeltoItemID},
                      {"item_code", p.ItemCode},
                      {"item_description", p.ItemDescription}});
    }
    // This must come after the direct request above, which would otherwise use up the one prepared
    // reply.
    NextItemReplyIs(bare);
    // Both resets are needed for Catalogue() to load again: tried_ blocks a second attempt, and a
    // list already loaded would be returned as it is.
    tried_ = false;
    items.Clear();
    return Catalogue();
  }

  // The listed item without looking it up (a lookup would load its programs).
  TKeltoPurchasableItem* Listed(const std::string& formatted) {
    // Walking the list leaves the item's programs and the last outcome untouched, so a test can
    // look at an item right after a failed lookup.
    for (TKeltoPurchasableItem* item : items) {
      if (item->FormattedItemCode == formatted) return item;
    }
    return nullptr;
  }

  // The one-item request answers with these products instead of the service's own.
  void NextItemReplyIs(const Json& products) {
    // The full list and the one-item request use the same resource, so this reply goes to
    // whichever comes next. After that single use the service answers for itself again.
    Fault({{"resource", "eligiblePurchaseItems"},
           {"kind", "return_data"},
           {"return_data", products},
           {"times", 1}});
  }

  // The program lists are declared before the catalogue that points to them, so they are destroyed
  // after it.
  TKeltoFBPIPrograms fb_programs;
  TKeltoOffersPIPrograms offers_programs;
  TKeltoPurchasableItems items;

 private:
  // Set once Catalogue() has attempted the load, whether or not it worked;
  // CatalogueWithoutPrograms() clears it to allow another.
  bool tried_ = false;
};

// A product record in the service's shape. Only the code and the programs vary, and the item id is
// derived from the code.
Json Product(const std::string& code, const Json& programs) {
  return {{"kelto_mfg_id", "M300"},        {"kelto_mfg_name", "Fizz Beverages"},
          {"kelto_item_id", "I-" + code},  {"item_code", code},
          {"item_description", "Crafted"}, {"available_programs", programs}};
}

// One program entry of a product. The card text is what the catalogue shows as ProgramTitle, while
// the title goes to MfgProgramTitle; the fixed dates run from 2024 to the end of 2099.
Json Entry(const std::string& id, const std::string& type, const std::string& reward_type,
           double rebate, const std::string& card = "Card text") {
  return {{"kelto_mfg_program_id", id},
          {"kelto_mfg_program_title", "Title of " + id},
          {"kelto_mfg_program_card", card},
          {"kelto_mfg_program_type", type},
          {"kelto_program_description", "About " + id},
          {"kelto_reward_type", reward_type},
          {"program_start_date", "2024-01-01"},
          {"program_end_date", "2099-12-31"},
          {"rebate_amount", rebate}};
}

// The loaded catalogue is checked twice: against the records of a direct request, item by item,
// and against a second catalogue built from those same records without any request of its own.
TEST_F(CatalogueTest, FullLoadListsTheServiceItemsInOrderUnderTheirFormattedUPC) {
  TKeltoPurchasableItems& items = Catalogue();
  ASSERT_TRUE(items.IsLoaded()) << items.LastError();
  EXPECT_EQ(items.LastPIStatus(), mps_Success);
  EXPECT_EQ(items.LastMainAPIStatus(), mas_Success);
  EXPECT_EQ(items.LastError(), "");

  // The same list asked for directly.
  TKeltoAPISettings api = APISettingsFrom(StoreSettings());
  // A wrapper of its own keeps this request out of the catalogue's last outcome.
  TKeltoLoyaltyAPIWrapper wrapper;
  wrapper.Initialize(&api);
  std::vector<TKeltoLoyaltyProduct> products;
  ASSERT_TRUE(wrapper.KeltoProductAPI()->GetAllEligibleItems(products));
  ASSERT_EQ(items.Count(), static_cast<int>(products.size()));
  for (int i = 0; i < items.Count(); ++i) {
    const TKeltoPurchasableItem& item = *items.GetByIndex(i);
    EXPECT_EQ(item.ItemCode, products[i].ItemCode);
    EXPECT_EQ(item.FormattedItemCode, TKeltoPluginUtils::FormatUPC(item.ItemCode, 13, true, false));
    EXPECT_EQ(item.KeltoItemID, products[i].KeltoItemID);
    EXPECT_TRUE(item.ProgramsLoaded) << "the list's program arrays are taken";
    // Only entries of these two exact types are expected in an item's lists. An entry of another
    // type, such as points, may be present in the record without making the counts differ.
    int entries = 0;
    for (const TKeltoLoyaltyItemProgram& entry : products[i].AvailablePrograms) {
      entries += entry.MfgProgramType == "frequent_buyer" || entry.MfgProgramType == "offer";
    }
    EXPECT_EQ(item.FreqBuyerPrograms.Count() + item.OffersPrograms.Count(), entries)
        << item.ItemCode;
  }
  // The same records handed over whole make the same catalogue.
  TKeltoFBPIPrograms other_fb;
  // The second catalogue gets its own program lists, so the equal counts at the end compare two
  // independent builds and not one shared list with itself.
  TKeltoOffersPIPrograms other_offers;
  TKeltoPurchasableItems from_records;
  from_records.Initialize(StoreSettings(), &other_fb, &other_offers);
  // The second argument is the reading time the caller supplies; ReadAt() has to give it back
  // unchanged.
  from_records.LoadFromProducts(products, 1700000000);
  EXPECT_TRUE(from_records.IsLoaded());
  EXPECT_EQ(from_records.ReadAt(), 1700000000);
  ASSERT_EQ(from_records.Count(), items.Count());
  for (int i = 0; i < items.Count(); ++i) {
    const TKeltoPurchasableItem& a = *items.GetByIndex(i);
    const TKeltoPurchasableItem& b = *from_records.GetByIndex(i);
    EXPECT_EQ(b.FormattedItemCode, a.FormattedItemCode);
    EXPECT_EQ(b.FreqBuyerPrograms.Count(), a.FreqBuyerPrograms.Count()) << a.ItemCode;
    EXPECT_EQ(b.OffersRebateItems.Count(), a.OffersRebateItems.Count()) << a.ItemCode;
  }
  EXPECT_EQ(other_fb.Count(), fb_programs.Count());
  EXPECT_EQ(other_offers.Count(), offers_programs.Count());
  // Taken after both loads, so any increase can only come from the lookup that follows.
  const long requests = RequestsOf("eligiblePurchaseItems");
  ASSERT_NE(items.GetByFormattedUPC(kDogFood5), nullptr);
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests) << "no request per item";
  // An index one past the end gives null, not an exception.
  EXPECT_EQ(items.GetByIndex(items.Count()), nullptr);

  const TKeltoPurchasableItem* dog = Listed(kDogFood5);
  ASSERT_NE(dog, nullptr);
  EXPECT_EQ(dog->ItemCode, "012345678905");
  EXPECT_EQ(dog->ItemDescription, "Acme Dog Food 5lb");
  EXPECT_EQ(dog->KeltoMFGID, "M100");
  EXPECT_EQ(dog->KeltoMFGName, "Acme Pet Foods");
  EXPECT_EQ(Listed(kMug), nullptr);
}

TEST_F(CatalogueTest, AnItemListedWithoutProgramsLoadsThemOnItsFirstLookupOnly) {
  TKeltoPurchasableItems& items = CatalogueWithoutPrograms();
  ASSERT_TRUE(items.IsLoaded()) << items.LastError();
  // The baseline includes the requests the helper made for the list, so the checks below count
  // only what the lookups add.
  const long after_full_load = RequestsOf("eligiblePurchaseItems");

  // The list carried no programs for this item, so the first lookup has to fetch them: exactly one
  // request more than the baseline.
  TKeltoPurchasableItem* dog = items.GetByFormattedUPC(kDogFood5);
  ASSERT_NE(dog, nullptr) << items.LastError();
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), after_full_load + 1);
  EXPECT_TRUE(dog->ProgramsLoaded);
  ASSERT_EQ(dog->FreqBuyerPrograms.Count(), 1);
  const TKeltoFBPIProgram& fb1 = *dog->FreqBuyerPrograms.GetByIndex(0);
  EXPECT_EQ(fb1.ProgramID, "FB1");
  EXPECT_EQ(fb1.ProgramTitle, "Buy 10 bags, get 1 free") << "the program-card text";
  EXPECT_EQ(fb1.MfgProgramTitle, "Acme Dog Food Club");
  EXPECT_EQ(fb1.ProgramDesc, "Every bag of Acme dog food counts.");
  EXPECT_EQ(fb1.MfgID, "M100");
  EXPECT_EQ(fb1.MfgName, "Acme Pet Foods");
  EXPECT_FALSE(fb1.IsCustomProgram);
  EXPECT_EQ(dog->OffersPrograms.Count(), 0);

  // The second lookup returns the same object, so pointers a caller kept from the first one still
  // match.
  EXPECT_EQ(items.GetByFormattedUPC(kDogFood5), dog);
  EXPECT_EQ(items.LastPIStatus(), mps_Unknown) << "a lookup resets the outcome";
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), after_full_load + 1) << "loaded: no call";
  for (const char* absent : {kMug, "9999999999999", ""}) {
    EXPECT_EQ(items.GetByFormattedUPC(absent), nullptr) << absent;
  }
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), after_full_load + 1) << "not listed: no call";

  // One program object per store, whichever item met it first.
  TKeltoPurchasableItem* big_bag = items.GetByFormattedUPC(kDogFood15);
  ASSERT_NE(big_bag, nullptr);
  EXPECT_EQ(big_bag->FreqBuyerPrograms.GetByProgramID("fb1"), &fb1);
  EXPECT_EQ(fb_programs.Count(), 1);
  EXPECT_EQ(fb_programs.GetByProgramID("FB1"), &fb1);

  TKeltoPurchasableItem* puppy = items.GetByFormattedUPC(kPuppy);
  ASSERT_NE(puppy, nullptr);
  // A program closed to new cards is still listed. The cutoff date is only carried along, and the
  // catalogue does not filter on it.
  EXPECT_EQ(puppy->FreqBuyerPrograms.GetByProgramID("FB3")->NewCardCutoffDate, "2020-12-31");
  EXPECT_EQ(puppy->OffersPrograms.Count(), 0) << "the service no longer lists the ended offer";
}

// Programs are held once per store, whereas a rebate amount belongs to the pair of item and
// program and so gets a record for each item.
TEST_F(CatalogueTest, OffersProgramsAreSharedAndEachItemKeepsItsOwnRebate) {
  TKeltoPurchasableItems& items = Catalogue();
  TKeltoPurchasableItem* chews = items.GetByFormattedUPC(kChews);
  ASSERT_NE(chews, nullptr);
  ASSERT_NE(chews->FreqBuyerPrograms.GetByProgramID("FB2"), nullptr);
  EXPECT_TRUE(chews->FreqBuyerPrograms.GetByProgramID("FB2")->IsCustomProgram);
  ASSERT_NE(chews->OffersPrograms.GetByProgramID("OF-ANY"), nullptr);
  EXPECT_EQ(chews->OffersPrograms.GetByProgramID("OF-ANY")->RewardType, art_FreeGood);

  TKeltoPurchasableItem* towels = items.GetByFormattedUPC(kTowels);
  ASSERT_NE(towels, nullptr);
  const TKeltoOffersPIProgram* reb = towels->OffersPrograms.GetByProgramID("OF-REB");
  ASSERT_NE(reb, nullptr);
  EXPECT_EQ(reb->RewardType, art_Rebate);
  EXPECT_EQ(reb->ProgramTitle, "Kleen Towel Rebate");
  EXPECT_EQ(reb->EndDate, EncodeDateTime(2099, 12, 31));
  ASSERT_EQ(towels->OffersRebateItems.Count(), 1);
  EXPECT_EQ(towels->OffersRebateItems.GetByProgramID("of-reb")->RebateAmount, 1.5);

  TKeltoPurchasableItem* cola = items.GetByFormattedUPC(kCola);
  TKeltoPurchasableItem* lime = items.GetByFormattedUPC(kLime);
  ASSERT_TRUE(cola != nullptr && lime != nullptr);
  // Both drinks point to the same program object, but the next check finds a different rebate
  // record behind each of them.
  EXPECT_EQ(cola->OffersPrograms.GetByProgramID("OF-FIZZ"),
            lime->OffersPrograms.GetByProgramID("OF-FIZZ"));
  EXPECT_NE(cola->OffersRebateItems.GetByIndex(0), lime->OffersRebateItems.GetByIndex(0));
  EXPECT_NE(offers_programs.GetByProgramID("OF-FIZZ"), nullptr);
  // If two objects had the same id, the search could return only one of them and the check would
  // fail for the other.
  for (const TKeltoOffersPIProgram* program : offers_programs) {
    EXPECT_EQ(offers_programs.GetByProgramID(program->ProgramID), program)
        << "one object per program: " << program->ProgramID;
  }
}

TEST_F(CatalogueTest, ProgramEntriesAreReadByExactTypeAndAKnownProgramKeepsItsDetails) {
  TKeltoPurchasableItems& items = CatalogueWithoutPrograms();
  // Prepared after the helper, whose own list load would have taken this reply. Of the five
  // entries only the three of type "offer" count; "points" and the capitalised "Frequent_Buyer"
  // are passed over.
  NextItemReplyIs(Json::array({Product(
      "5012345678900",
      Json::array({Entry("OF-X", "offer", "rebate", 1.25, "First card"),
                   Entry("OF-Y", "offer", "Rebate", 0), Entry("OF-Z", "offer", "free_good", 0),
                   Entry("PT-1", "points", "free_good", 0),
                   Entry("FB-Q", "Frequent_Buyer", "free_good", 0)}))}));
  TKeltoPurchasableItem* cola = items.GetByFormattedUPC(kCola);
  ASSERT_NE(cola, nullptr) << items.LastError();
  EXPECT_EQ(cola->FreqBuyerPrograms.Count(), 0) << "type comparisons are exact";
  ASSERT_EQ(cola->OffersPrograms.Count(), 3) << "other program types add nothing";
  EXPECT_EQ(cola->OffersPrograms.GetByProgramID("OF-X")->RewardType, art_Rebate);
  // An unrecognised reward type does not drop the offer: "Rebate" with a capital is kept as
  // unknown.
  EXPECT_EQ(cola->OffersPrograms.GetByProgramID("OF-Y")->RewardType, art_Unknown);
  EXPECT_EQ(cola->OffersPrograms.GetByProgramID("OF-Z")->RewardType, art_FreeGood);
  // Each offer gets a rebate record whatever its reward type, so OF-Y and OF-Z have one as well,
  // although their amount is 0.
  EXPECT_EQ(cola->OffersRebateItems.Count(), 3);

  // A second item names OF-X with another card text, reward type and amount. The program keeps
  // what it was first read with, while the amount is stored per item: 1.25 for the cola and 2.5
  // for the lime.
  NextItemReplyIs(Json::array({Product(
      "5012345678917", Json::array({Entry("OF-X", "offer", "free_good", 2.5, "Later")}))}));
  TKeltoPurchasableItem* lime = items.GetByFormattedUPC(kLime);
  ASSERT_NE(lime, nullptr) << items.LastError();
  TKeltoOffersPIProgram* x = cola->OffersPrograms.GetByProgramID("OF-X");
  EXPECT_EQ(lime->OffersPrograms.GetByIndex(0), x);
  EXPECT_EQ(x->ProgramTitle, "First card");
  EXPECT_EQ(x->RewardType, art_Rebate);
  EXPECT_EQ(cola->OffersRebateItems.GetByProgramID("OF-X")->RebateAmount, 1.25);
  EXPECT_EQ(lime->OffersRebateItems.GetByProgramID("OF-X")->RebateAmount, 2.5);
  // Still three, because the second item's OF-X was matched to the known program and not added
  // again.
  EXPECT_EQ(offers_programs.Count(), 3);
  EXPECT_EQ(fb_programs.Count(), 0);
}

TEST_F(CatalogueTest, AReplyWithoutExactlyOneProductFailsAndTheNextLookupRetries) {
  TKeltoPurchasableItems& items = CatalogueWithoutPrograms();
  const Json cola = Product("5012345678900", Json::array({Entry("OF-X", "offer", "rebate", 1)}));
  struct Case {
    Json products;
    const char* count;
  };
  // The one-item request must bring back exactly one record. None and two are both refused, even
  // when the two are identical, and the message ends with the number received.
  const Case cases[] = {{Json::array(), "0"}, {Json::array({cola, cola}), "2"}};
  for (const Case& c : cases) {
    NextItemReplyIs(c.products);
    EXPECT_EQ(items.GetByFormattedUPC(kCola), nullptr) << c.count;
    EXPECT_EQ(items.LastError(),
              std::string("TKeltoPurchasableItems.LoadUPCFromKelto received an unexpected number "
                          "of items. ") +
                  c.count);
    EXPECT_EQ(items.LastPIStatus(), mps_InternalError);
    // The item stays in the list with its programs marked as not loaded, and that mark is what
    // makes the next lookup ask again. Nothing from the refused reply is kept.
    EXPECT_FALSE(Listed(kCola)->ProgramsLoaded);
    EXPECT_EQ(Listed(kCola)->OffersPrograms.Count(), 0);
  }
  // The same failure through a direct call: the caller's error text and LastError() must agree.
  NextItemReplyIs(Json::array({cola, cola}));
  std::string error;
  EXPECT_FALSE(items.LoadUPCFromKelto(*Listed(kCola), error));
  EXPECT_EQ(error, items.LastError());

  // No prepared reply is left, so the service itself answers. That is why the program is OF-FIZZ
  // and not the crafted OF-X.
  TKeltoPurchasableItem* loaded = items.GetByFormattedUPC(kCola);
  ASSERT_NE(loaded, nullptr) << items.LastError();
  EXPECT_EQ(loaded->OffersPrograms.GetByIndex(0)->ProgramID, "OF-FIZZ");
  // An item with its programs loaded succeeds at once, and the status of -1 shows that no answer
  // from the service was involved.
  EXPECT_TRUE(items.LoadUPCFromKelto(*loaded, error)) << "loaded already";
  EXPECT_EQ(items.LastKeltoStatus(), -1);
}

TEST_F(CatalogueTest, ServiceFailuresAreLeftInTheOutcomeAndTheNextLoadTriesAgain) {
  // Set before the first Catalogue() call so that the full load is the request that fails.
  Fault({{"resource", "eligiblePurchaseItems"}, {"kind", "status"}, {"status", 400}, {"times", 1}});
  TKeltoPurchasableItems& items = Catalogue();
  EXPECT_FALSE(items.IsLoaded());
  EXPECT_EQ(items.Count(), 0);
  EXPECT_EQ(items.LastPIStatus(), mps_APIError);
  EXPECT_EQ(items.LastMainAPIStatus(), mas_KeltoStatusError);
  EXPECT_EQ(items.LastKeltoStatus(), 400);
  EXPECT_EQ(items.LastError(), "Incomplete Request");
  // The fault is used up by now, yet the result is null: this lookup finds nothing while the list
  // is missing.
  EXPECT_EQ(items.GetByFormattedUPC(kTowels), nullptr);

  // The helper clears tried_, without which Catalogue() would hand back the failed state. Its
  // reference is to the same items object, so the result can be ignored.
  CatalogueWithoutPrograms();
  EXPECT_TRUE(items.IsLoaded()) << "the next load reads the list again";
  EXPECT_EQ(items.LastError(), "");

  // Now the list is there and the failure hits the one-item request. The item remains listed
  // without programs, and the last lookup of this test reads them successfully.
  Fault({{"resource", "eligiblePurchaseItems"}, {"kind", "status"}, {"status", 900}, {"times", 1}});
  EXPECT_EQ(items.GetByFormattedUPC(kTowels), nullptr);
  EXPECT_EQ(items.LastKeltoStatus(), 900);
  EXPECT_EQ(items.LastError(), "Invalid internalLocationID");
  EXPECT_FALSE(Listed(kTowels)->ProgramsLoaded);
  EXPECT_NE(items.GetByFormattedUPC(kTowels), nullptr) << items.LastError();
}

// The items are made as the list is read: a list that fails part way leaves no item, and no
// program only its records named; the programs known before stay, the same objects.
TEST_F(CatalogueTest, AListThatFailsPartWayLeavesNoItemAndNoNewProgram) {
  // A good load first, so that there is a full list to lose and there are known programs to keep.
  ASSERT_TRUE(Catalogue().IsLoaded()) << items.LastError();
  const int fb_known = fb_programs.Count();
  const int offers_known = offers_programs.Count();
  const TKeltoFBPIProgram* fb1 = fb_programs.GetByProgramID("FB1");
  ASSERT_NE(fb1, nullptr);
  // This record converts without trouble and names two new programs. Placed ahead of the
  // unreadable one, it makes the load fail after there was something to undo.
  const Json fresh =
      Product("5012345678900", Json::array({Entry("OF-NEW", "offer", "rebate", 1),
                                            Entry("FB-NEW", "frequent_buyer", "free_good", 0)}));
  // The item code is an object where text is expected, so the record cannot be converted.
  const Json unreadable = {{"kelto_item_id", "I2"}, {"item_code", {{"x", 1}}}};
  struct Case {
    const char* what;
    Json fault;
  };
  const Case cases[] = {
      {"a record that does not convert",
       {{"resource", "eligiblePurchaseItems"},
        {"kind", "return_data"},
        {"return_data", Json::array({fresh, unreadable})},
        {"times", 1}}},
      {"a reply cut off",
       {{"resource", "eligiblePurchaseItems"}, {"kind", "malformed_json"}, {"times", 1}}},
  };
  for (const Case& c : cases) {
    Fault(c.fault);
    std::string error;
    // Called directly because Catalogue() would not load a second time.
    EXPECT_FALSE(items.LoadAllFromKelto(error)) << c.what;
    EXPECT_FALSE(items.IsLoaded()) << c.what;
    // The items of the earlier good load are gone as well: a failed reload leaves an empty
    // catalogue, not the previous one.
    EXPECT_EQ(items.Count(), 0) << c.what;
    EXPECT_EQ(items.LastPIStatus(), mps_APIError) << c.what;
    EXPECT_EQ(fb_programs.Count(), fb_known) << c.what;
    EXPECT_EQ(offers_programs.Count(), offers_known) << c.what;
    EXPECT_EQ(offers_programs.GetByProgramID("OF-NEW"), nullptr) << c.what;
    // The same pointer, not just an equal id, since other objects may still refer to the program.
    EXPECT_EQ(fb_programs.GetByProgramID("FB1"), fb1) << c.what;
  }
  std::string error;
  // Both faults were for one request, so this load succeeds, and its items are tied to the FB1
  // object that outlived the failures.
  ASSERT_TRUE(items.LoadAllFromKelto(error)) << error;
  const TKeltoPurchasableItem* dog = items.GetByFormattedUPC(kDogFood5);
  ASSERT_NE(dog, nullptr);
  EXPECT_EQ(dog->FreqBuyerPrograms.GetByIndex(0), fb1);
}

// Items in the same programs refer to one list of them; adding to one item's list leaves the
// others' as they were.
TEST_F(CatalogueTest, AnItemsProgramListChangesForThatItemOnly) {
  TKeltoPurchasableItems& items = Catalogue();
  TKeltoPurchasableItem* dog = items.GetByFormattedUPC(kDogFood5);
  TKeltoPurchasableItem* big_bag = items.GetByFormattedUPC(kDogFood15);
  ASSERT_TRUE(dog != nullptr && big_bag != nullptr);
  ASSERT_EQ(big_bag->FreqBuyerPrograms.Count(), 1);
  // The list stores the address and makes no copy, as the pointer comparison below shows, so this
  // local has to outlive its place in the list.
  TKeltoFBPIProgram extra;
  extra.ProgramID = "FB-EXTRA";
  dog->FreqBuyerPrograms.AddProgram(&extra);
  EXPECT_EQ(dog->FreqBuyerPrograms.Count(), 2);
  EXPECT_EQ(dog->FreqBuyerPrograms.GetByProgramID("fb-extra"), &extra);
  EXPECT_EQ(big_bag->FreqBuyerPrograms.Count(), 1);
  EXPECT_EQ(big_bag->FreqBuyerPrograms.GetByProgramID("FB-EXTRA"), nullptr);
  // Index 1 is where the added program would turn up if the two items still shared one list after
  // the change.
  EXPECT_EQ(big_bag->FreqBuyerPrograms.GetByIndex(1), nullptr);
  // This also removes the pointer to the local program before that goes out of scope, while the
  // item lives on in the fixture.
  dog->FreqBuyerPrograms.Clear();
  EXPECT_EQ(dog->FreqBuyerPrograms.Count(), 0);
  EXPECT_EQ(dog->FreqBuyerPrograms.begin(), dog->FreqBuyerPrograms.end());
}

TEST_F(CatalogueTest, ALookupTellsAnItemNotListedFromOneThatCouldNotBeRead) {
  struct Case {
    const char* upc;
    Json fault;  // for the next request, or none
    TCatalogueAnswer answer;
  };
  const Json fails_once = {
      {"resource", "eligiblePurchaseItems"}, {"kind", "status"}, {"status", 900}, {"times", 1}};
  const Json dropped = {{"resource", "eligiblePurchaseItems"}, {"kind", "drop"}, {"times", 1}};
  // The order matters for the cola: its first lookup fails and reports the programs as unread, and
  // the next one, with no fault set, finds the item complete.
  const Case with_list[] = {{kTowels, nullptr, cla_Listed},
                            {kMug, nullptr, cla_NotListed},
                            {kCola, fails_once, cla_ProgramsUnread},
                            {kCola, nullptr, cla_Listed}};
  CatalogueWithoutPrograms();
  for (const Case& c : with_list) {
    // A null fault means that the service answers this step normally.
    if (!c.fault.is_null()) Fault(c.fault);
    const TKeltoPurchasableItems::TLookup found = items.Lookup(c.upc);
    EXPECT_EQ(found.Answer, c.answer) << c.upc;
    // The item is handed out only with cla_Listed. For cla_ProgramsUnread the code is in the list,
    // but the caller still gets null.
    EXPECT_EQ(found.Item != nullptr, c.answer == cla_Listed) << c.upc;
  }

  // Without a list each code is asked about on its own; only the service's "no such item"
  // counts as not listed, and is not asked again.
  const Case without_list[] = {{kTowels, dropped, cla_ListUnread},
                               {kTowels, nullptr, cla_Listed},
                               {kMug, nullptr, cla_NotListed},
                               {kMug, nullptr, cla_NotListed},
                               {kCola, fails_once, cla_ListUnread}};
  // From here on there is no list. The rows build on each other: a dropped request leaves the
  // towels open to be asked about again, whereas the mug's second row relies on the answer to its
  // first.
  items.Clear();
  for (const Case& c : without_list) {
    if (!c.fault.is_null()) Fault(c.fault);
    const long requests = RequestsOf("eligiblePurchaseItems");
    const TKeltoPurchasableItems::TLookup found = items.Lookup(c.upc);
    EXPECT_EQ(found.Answer, c.answer) << c.upc;
    EXPECT_EQ(found.Item != nullptr, c.answer == cla_Listed) << c.upc;
    if (found.Item != nullptr) {
      EXPECT_EQ(found.Item->OffersRebateItems.Count(), 1);
    }
    // One lookup may cost at most one request, so a failure is not retried within the same call.
    EXPECT_LE(RequestsOf("eligiblePurchaseItems"), requests + 1) << c.upc;
  }
  EXPECT_FALSE(items.IsLoaded()) << "codes asked about alone do not make a list";
  // The towels and the mug have both been answered by now, so repeating them must leave this
  // number as it is. The cola is left out because its last request failed.
  const long requests = RequestsOf("eligiblePurchaseItems");
  EXPECT_EQ(items.Lookup(kTowels).Answer, cla_Listed);
  EXPECT_EQ(items.Lookup(kMug).Answer, cla_NotListed);
  EXPECT_EQ(RequestsOf("eligiblePurchaseItems"), requests) << "each code is asked about once";
}

TEST_F(CatalogueTest, AStoreWhoseServiceIsDownNeverWaitsAndLogsEachFailedLookup) {
  // Without a "times" limit the fault stays on each resource until it is cleared further down.
  Fault({{"resource", "*"}, {"kind", "drop"}});
  TKeltoLoyaltyStoreMngr* store = StartReceipt("001", StoreSettings()).first;
  CapturedLog log;
  // Three rounds, because the failure has to be logged on each access and not just on the first.
  for (int access = 1; access <= 3; ++access) {
    // Marks where this round's log lines begin, so that a message from an earlier round cannot
    // satisfy the check.
    const size_t logged = log.lines.size();
    TKeltoPurchasableItems* catalogue = nullptr;
    // PurchasableItems() returns a reference, which could not be bound inside the macro and used
    // after it, so its address is kept.
    ASSERT_NO_THROW(catalogue = &store->PurchasableItems());
    EXPECT_FALSE(catalogue->IsLoaded());
    const TKeltoPurchasableItems::TLookup found = catalogue->Lookup(kDogFood5);
    EXPECT_EQ(found.Answer, cla_ListUnread);
    EXPECT_NE(catalogue->LastError(), "");
    bool failure_logged = false;
    for (size_t i = logged; i < log.lines.size(); ++i) {
      // The line must have the normal log level and contain the catalogue's current error text;
      // other lines in between do no harm.
      failure_logged |= log.lines[i].second == logNORMAL &&
                        log.lines[i].first.find(catalogue->LastError()) != std::string::npos;
    }
    EXPECT_TRUE(failure_logged) << "access " << access;
  }

  Control("POST", "/faults/clear");
  // The same store object recovers without being started again. The check accepts the answer
  // whether it comes from a list or from a request for this code alone.
  EXPECT_EQ(store->PurchasableItems().Lookup(kDogFood5).Answer, cla_Listed);
}

}  // namespace
}  // namespace kl::receipt_it
