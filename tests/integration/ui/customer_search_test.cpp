// The customer search against loyalty-sim's demo customers: which lookups run, in which order,
// and what the list holds afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receipt_sim_fixture.h"
#include "ui/customer_search.h"

namespace kl {
namespace {

// SetUp hands search_ the store's settings, so a test can search at once. Each search fills the
// fixture's list_, which the test then examines through Ids or the list's own getters.
class CustomerSearchTest : public receipt_it::ReceiptSimTest {
 protected:
  void SetUp() override {
    ReceiptSimTest::SetUp();
    store_settings_ = StoreSettings();
    search_.Initialize(&store_settings_);
  }
  // Keeps the list's order and any repeats, so comparing with an expected vector checks order and
  // duplicates as well as who was found.
  static std::vector<std::string> Ids(const TKeltoSearchCustList& list) {
    std::vector<std::string> ids;
    for (const TKeltoSearchCust* c : list) ids.push_back(c->KeltoCustID());
    return ids;
  }

  // Declared before search_, which is given its address, so the settings are destroyed after the
  // search that refers to them.
  TKeltoLoyaltySettings store_settings_;
  TKeltoLoyaltyCustomerSearch search_;
  TKeltoSearchCustList list_;
};

TEST_F(CustomerSearchTest, TheCombinedSearchTakesTheRouteItsParametersAndHitsDecide) {
  struct Case {
    const char *first, *last, *phone, *email;
    TSearchType type;
    TSearchRoute route;
    std::vector<std::string> ids;
    // Counts kept as text: index 0 for searchCustomer, index 1 for searchCustomerByName.
    std::vector<std::string> lookups;  // requests of searchCustomer and searchCustomerByName
  };
  const std::vector<Case> cases = {
      // An e-mail and a phone of two different accounts: both listed, e-mail first.
      {"Gina",
       "Gomez",
       "555-201-0004",
       "erin@example.com",
       stByPhoneEmail,
       srPhoneEmailParam,
       {"KC100005", "KC100004"},
       {"2", "0"}},
      // Both of one account: listed once.
      {"Alice",
       "Anders",
       "555-201-0001",
       "alice@example.com",
       stByPhoneEmail,
       srPhoneEmailParam,
       {"KC100001"},
       {"2", "0"}},
      // Phone and e-mail find nobody: the names, once with both and once with the last name.
      {"Carol",
       "Chen",
       "555-999-0000",
       "nobody@example.com",
       stByName,
       srNoPhoneEmailResults,
       {"KC100003"},
       {"2", "2"}},
      // Neither phone nor e-mail: only the names; the last name alone finds Alice.
      {"Xavier", "Anders", "", "", stByName, srNoPhoneEmailParam, {"KC100001"}, {"0", "2"}},
      {"Nobody", "Known", "", "", stByName, srNoPhoneEmailParam, {}, {"0", "2"}},
  };
  for (const Case& c : cases) {
    // The counts must start again for each case: the first two both expect "2" for searchCustomer,
    // which a running total would turn into 4.
    Reset();
    search_.Initialize(&store_settings_);  // a fresh token: the reset dropped the old one
    const TSearchCustomerResult result =
        search_.SearchCust(c.first, c.last, c.phone, c.email, list_);
    SCOPED_TRACE(std::string(c.first) + " " + c.last);
    // Finding nobody is still a success: the last case expects IsOkay with an empty list.
    EXPECT_TRUE(result.IsOkay) << result.ErrorMsg;
    EXPECT_EQ(result.ReportedBy, "Kelto Loyalty Customer Search");
    EXPECT_EQ(result.ErrorMsg, "");
    // The type tells which search ended the run, the route tells why. Carol's case starts with
    // phone and e-mail, gets nothing from two lookups, then makes two by name and ends as stByName
    // with srNoPhoneEmailResults.
    EXPECT_EQ(list_.SearchType(), c.type);
    EXPECT_EQ(list_.SearchRoute(), c.route);
    EXPECT_EQ(Ids(list_), c.ids);
    EXPECT_EQ(std::to_string(RequestsOf("searchCustomer")), c.lookups[0]);
    EXPECT_EQ(std::to_string(RequestsOf("searchCustomerByName")), c.lookups[1]);
  }
}

TEST_F(CustomerSearchTest, APhoneOrEmailHitCarriesTheSearchedValues) {
  ASSERT_TRUE(search_.SearchCustByPhoneOrEmail("555-201-0001", "alice@example.com", list_).IsOkay);
  ASSERT_EQ(list_.Count(), 1);
  const TKeltoSearchCust* alice = list_.GetByKeltoCustID("kc100001");  // letter case ignored
  ASSERT_NE(alice, nullptr);
  EXPECT_EQ(alice->FirstName(), "Alice");
  EXPECT_EQ(alice->Email(), "alice@example.com");
  EXPECT_EQ(alice->Phone(), "555-201-0001");
  // srDirect marks a search called on its own, not chosen by SearchCust.
  EXPECT_EQ(list_.SearchRoute(), srDirect);
  // With one entry only index 0 is valid; an index on either side gives null instead of failing.
  EXPECT_EQ(list_.GetByIndex(1), nullptr);
  EXPECT_EQ(list_.GetByIndex(-1), nullptr);
}

TEST_F(CustomerSearchTest, ANameSearchListsPhoneAndEmailAsTheServiceReturnsThem) {
  ASSERT_TRUE(search_.SearchCustByName("Dan", "Diaz", list_).IsOkay);
  // Stops the test here if nobody was found, because the next lines dereference entry 0.
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.GetByIndex(0)->Email(), "dan@example.com");
  EXPECT_EQ(list_.GetByIndex(0)->Phone(), "555-201-0004");
  EXPECT_EQ(list_.SearchType(), stByName);
  EXPECT_EQ(list_.SearchRoute(), srDirect);
}

TEST_F(CustomerSearchTest, EverySearchStartsFromAnEmptyList) {
  ASSERT_TRUE(search_.SearchCustByName("Dan", "Diaz", list_).IsOkay);
  // The list still holds Dan, KC100004, from the name search. Were it not emptied, two IDs would
  // come back.
  ASSERT_TRUE(search_.SearchCustByPhoneOrEmail("", "alice@example.com", list_).IsOkay);
  EXPECT_EQ(Ids(list_), std::vector<std::string>{"KC100001"});
}

// "Nobody found" is told by its status, whatever its words: any other status fails the search,
// also one whose words read "No Customer Found".
TEST_F(CustomerSearchTest, AServiceFailureOtherThanNoCustomerFoundFailsTheSearch) {
  struct Case {
    int status;
    const char* message;
    bool fails;
  };
  const Case cases[] = {
      {900, "Server Error", true},
      {900, "No Customer Found", true},
      {310, "Nobody by that phone or e-mail", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.message);
    Reset();
    search_.Initialize(&store_settings_);  // a fresh token: the reset dropped the old one
    Fault({{"resource", "searchCustomer"},
           {"kind", "status"},
           {"status", c.status},
           {"message", c.message}});
    const TSearchCustomerResult result =
        search_.SearchCust("Alice", "Anders", "", "a@b.com", list_);
    EXPECT_EQ(result.IsOkay, !c.fails);
    if (c.fails) {
      EXPECT_EQ(result.ErrorCausedBy, "Kelto Loyalty");
      EXPECT_NE(result.ErrorMsg, "");
      EXPECT_EQ(RequestsOf("searchCustomerByName"), 0);  // a failure stops the combined search
      EXPECT_EQ(list_.Count(), 0);
    } else {
      EXPECT_GT(RequestsOf("searchCustomerByName"), 0);  // no hit by e-mail: on by name
    }
  }
}

// Uses no fixture, so nothing calls Initialize. All three entry points must give the same answer.
TEST(CustomerSearch, ASearchThatWasNeverInitializedReportsIt) {
  TKeltoLoyaltyCustomerSearch search;
  TKeltoSearchCustList list;
  for (const TSearchCustomerResult& r :
       {search.SearchCust("A", "B", "", "", list), search.SearchCustByName("A", "B", list),
        search.SearchCustByPhoneOrEmail("1", "", list)}) {
    EXPECT_FALSE(r.IsOkay);
    EXPECT_EQ(r.ReportedBy, "Kelto Loyalty Customer Search");
    EXPECT_EQ(r.ErrorCausedBy, "Kelto Loyalty Customer Search");
    EXPECT_EQ(r.ErrorMsg, "Store not initialized.");
  }
}

}  // namespace
}  // namespace kl
