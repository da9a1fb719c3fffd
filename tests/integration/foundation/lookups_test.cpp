// Host lookups against host-sim's seed database, through the module's late-bound adapter.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"
#include "foundation/retail_pro_customer.h"
#include "host_sim/test_host.h"
#include "platform/com_object.h"
#include "platform/text.h"

namespace kl {
namespace {

// Passes every call on to the host's adapter and counts them by name.
class CountingDispatch final : public TComObject<IDispatch> {
 public:
  // SetUp gives up its own reference to the host adapter right after this, so inner_ has to hold
  // one for as long as the counter lives.
  explicit CountingDispatch(IDispatch* inner) : inner_(inner) {}
  std::map<std::string, int> calls;

  STDMETHODIMP GetTypeInfoCount(UINT* n) override { return inner_->GetTypeInfoCount(n); }
  STDMETHODIMP GetTypeInfo(UINT i, LCID l, ITypeInfo** t) override {
    return inner_->GetTypeInfo(i, l, t);
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT n, LCID l, DISPID* ids) override {
    const HRESULT hr = inner_->GetIDsOfNames(riid, names, n, l, ids);
    if (SUCCEEDED(hr)) names_[ids[0]] = OleToUtf8(OleStringView(names[0]));
    return hr;
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID l, WORD f, DISPPARAMS* p, VARIANT* r,
                      EXCEPINFO* e, UINT* a) override {
    ++calls[names_[id]];
    return inner_->Invoke(id, riid, l, f, p, r, e, a);
  }

 private:
  ComPtr<IDispatch> inner_;
  std::map<DISPID, std::string> names_;
};

std::string LogText() {
  // The log is read afresh at each call, so it includes what the code under test has just written.
  // A log that cannot be opened gives an empty text.
  std::ifstream in(KeltoLoyaltyLog->Filename(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class LookupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The host adapter is wrapped by the counter, and the module's adapter is built on the
    // counter, so its calls pass through the counting Invoke. Releasing host_adapter leaves the
    // counter as its owner.
    auto* host_adapter = new hostsim::PluginAdapter(host_, nullptr);
    counter_ = new CountingDispatch(static_cast<IDispatch*>(host_adapter));
    host_adapter->Release();
    adapter_ = MakeDispatchHostAdapter(counter_);
  }
  void TearDown() override {
    // The module's adapter goes first, while the counter is certainly alive. The fixture's own
    // reference, released last, is what keeps counter_ valid during the test.
    adapter_.reset();
    counter_->Release();
  }
  // Each ExecSQL call counts as one query. Reading a name that was not called yet gives 0.
  int Queries() { return counter_->calls["ExecSQL"]; }

  hostsim::test::TestHost host_;
  CountingDispatch* counter_ = nullptr;
  std::unique_ptr<THostAdapter> adapter_;
};

TEST(FormatUPC, PadsAndCutsAsTheSettingsSay) {
  struct Case {
    const char* upc;
    bool zeros, cut;
    const char* expected;
  };
  // Padding comes before cutting: "12345" grows to 13 digits with eight zeros, and cutting then
  // removes one zero and leaves 12. Cutting needs the full 13 digits, so "012345678901" keeps its
  // leading zero while "0123456789012" loses it. A code that starts with another digit stays
  // whole, and an empty UPC stays empty instead of becoming zeros.
  const Case cases[] = {
      {"12345", true, false, "0000000012345"},        {"12345", true, true, "000000012345"},
      {"012345678905", true, false, "0012345678905"}, {"012345678905", true, true, "012345678905"},
      {"0123456789012", false, true, "123456789012"}, {"012345678901", false, true, "012345678901"},
      {"4006381333931", true, true, "4006381333931"}, {"", true, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TKeltoPluginUtils::FormatUPC(c.upc, 13, c.zeros, c.cut), c.expected) << c.upc;
  }
}

TEST_F(LookupsTest, ItemUPCsAreFoundAndFormatted) {
  EXPECT_EQ(TKeltoPluginUtils::LookupItemUPC(adapter_.get(), 13, true, false, "11001"),
            "0012345678905");
  // An unknown item gives an empty UPC without raising; the log line is the only trace of the
  // failed lookup.
  EXPECT_EQ(TKeltoPluginUtils::LookupItemUPC(adapter_.get(), 13, true, false, "999"), "");
  EXPECT_THAT(LogText(), ::testing::HasSubstr("LookupItemUPC FAILED: blank UPC"));
}

TEST_F(LookupsTest, UPCExistsAsksTheHostOncePerUPC) {
  // Queries are counted from here, so those made earlier do not matter.
  const int before = Queries();
  EXPECT_TRUE(TKeltoPluginUtils::UPCExists(adapter_.get(), "12345678905", 13, true, false));
  EXPECT_TRUE(TKeltoPluginUtils::UPCExists(adapter_.get(), "12345678905", 13, true, false));
  EXPECT_EQ(Queries(), before + 1);
  EXPECT_FALSE(TKeltoPluginUtils::UPCExists(adapter_.get(), "999999999999", 13, true, false));
  EXPECT_FALSE(TKeltoPluginUtils::UPCExists(adapter_.get(), "999999999999", 13, true, false));
  // The negative answer is remembered as well: four calls for two UPCs have cost two queries.
  EXPECT_EQ(Queries(), before + 2);
  // Only digits are compared as a number; anything else is absent without a query.
  EXPECT_FALSE(TKeltoPluginUtils::UPCExists(adapter_.get(), "1 OR 1=1", 13, false, false));
  EXPECT_EQ(Queries(), before + 2);
}

TEST_F(LookupsTest, DiscountReasonsAndStores) {
  EXPECT_EQ(TKeltoPluginUtils::LookupDiscReasonID(adapter_.get(), 1, "Kelto Loyalty"), "101");
  EXPECT_EQ(TKeltoPluginUtils::LookupDiscReasonID(adapter_.get(), 2, "Old Loyalty"), "");
  // A quote in the name is treated as part of the text, so the lookup finds nothing and gives the
  // empty identifier.
  EXPECT_EQ(TKeltoPluginUtils::LookupDiscReasonID(adapter_.get(), 1, "Kelto' Loyalty"), "");

  std::vector<std::string> names;
  // Both list functions return -1 here although they fill their lists, so -1 must not be read as a
  // failure.
  EXPECT_EQ(GetDiscountReasonNames(adapter_.get(), 1, &names), -1);
  // ElementsAre also checks the order, here alphabetical.
  EXPECT_THAT(names, ::testing::ElementsAre("Damaged Goods", "Employee Discount", "Kelto Loyalty"));

  std::vector<TStore> stores;
  EXPECT_EQ(GetStoreList(adapter_.get(), &stores), -1);
  std::vector<std::string> codes;
  // The subsidiary is put before the code because store codes are plain text within a subsidiary:
  // "001" and "1" are different codes.
  for (const TStore& s : stores)
    codes.push_back(std::to_string(s.Subsidiary.SbsNum) + "/" + s.StoreCode);
  EXPECT_THAT(codes, ::testing::ElementsAre("1/001", "1/002", "2/1"));
}

TEST_F(LookupsTest, CustomerDetailsFollowTheFieldSettings) {
  struct Case {
    const char* sid;
    int32_t sbs;
    const char* city_field;
    const char* phone_field;
    const char *name, *city, *state, *phone, *kelto_id;
    TOptStatus opt;
    bool address_empty;
  };
  const Case cases[] = {
      // The billing address comes first; city and state from the second address line.
      {"5001001", 1, "Address 2", "Phone 1", "Alice Anders", "Springfield", "IL", "555-201-0001",
       "KC100001", osOptIn, false},
      // PHONE1 empty: no phone, also when Phone 2 is chosen.
      {"5001003", 1, "Address 2", "Phone 2", "Carol Chen", "Shelbyville", "IL", "", "",
       osOptUnknown, false},
      // No active address: names and opt status only.
      {"5001006", 1, "Address 2", "Phone 1", "Frank Fischer", "", "", "", "", osOptUnknown, true},
      {"5001007", 1, "Address 4", "Phone 1", "Gomez", "", "", "", "", osOptUnknown, true},
      // A subsidiary without the "KeltoLoyal" field.
      {"5002001", 2, "Address 2", "Phone 2", "Hana Hill", "Ogdenville", "IL", "555-301-0002", "",
       osOptUnknown, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sid);
    TKeltoLoyaltyRetailProCustomerLoad customer;
    // The same field name is passed for city and for state, so one address line such as
    // "Springfield, IL 62704" has to supply both values.
    ASSERT_TRUE(customer.GetRProCustDetails(adapter_.get(), c.city_field, c.city_field,
                                            c.phone_field, c.sid, c.sbs));
    // A customer with only one name, such as Gomez, must come out without a stray blank.
    EXPECT_EQ(customer.FullName(), c.name);
    EXPECT_EQ(customer.City, c.city);
    EXPECT_EQ(customer.State, c.state);
    EXPECT_EQ(customer.Phone, c.phone);
    EXPECT_EQ(customer.KeltoCustID, c.kelto_id);
    EXPECT_EQ(customer.OptStatus, c.opt);
    EXPECT_EQ(customer.AddressEmpty(), c.address_empty);
  }
  TKeltoLoyaltyRetailProCustomerLoad nobody;
  // The quote in the identifier is taken as text, so no customer matches, the load returns false
  // and the name stays empty.
  EXPECT_FALSE(nobody.GetRProCustDetails(adapter_.get(), "", "", "", "5001001' OR '1'='1", 1));
  EXPECT_EQ(nobody.FirstName, "");
}

// With a comma, the city is the trimmed part before it and the state the first word after it,
// without the postal code. Without a comma both functions return the whole trimmed line, which
// suits settings that keep city and state in separate fields.
TEST(AddressLines, CityAndStateComeFromTheCommaSeparatedLine) {
  EXPECT_EQ(CityFromAddressLine(" Springfield, IL 62704"), "Springfield");
  EXPECT_EQ(StateFromAddressLine("Springfield, IL 62704"), "IL");
  EXPECT_EQ(CityFromAddressLine(" Springfield "), "Springfield");
  EXPECT_EQ(StateFromAddressLine(" IL "), "IL");
}

TEST_F(LookupsTest, OptInInsertsTheSupplementAndLaterChangesUpdateIt) {
  TKeltoLoyaltyRetailProCustomerLoad customer;
  ASSERT_TRUE(customer.GetRProCustDetails(adapter_.get(), "", "", "", "5001003", 1));
  int32_t handle = -1;
  // The first save replaces the -1 with a handle from the host, and the later saves pass the same
  // handle on.
  ASSERT_TRUE(customer.SaveKeltoOptIn(adapter_.get(), handle, "KC100003"));
  EXPECT_GE(handle, 0);
  EXPECT_EQ(customer.OptStatus, osOptIn);
  ASSERT_TRUE(customer.SaveKeltoOptIn(adapter_.get(), handle, "KC100099"));
  // A second object is used for reading back, so the values come from the host and not from what
  // customer still holds in memory.
  TKeltoLoyaltyRetailProCustomerLoad reread;
  ASSERT_TRUE(reread.GetRProCustDetails(adapter_.get(), "", "", "", "5001003", 1));
  EXPECT_EQ(reread.KeltoCustID, "KC100099");
  EXPECT_EQ(reread.OptStatus, osOptIn);
  ASSERT_TRUE(customer.SaveKeltoOptOut(adapter_.get(), handle));
  ASSERT_TRUE(reread.GetRProCustDetails(adapter_.get(), "", "", "", "5001003", 1));
  // Opting out also clears the stored Kelto number, not just the status.
  EXPECT_EQ(reread.KeltoCustID, "");
  EXPECT_EQ(reread.OptStatus, osOptOut);
  // Every way out resets the filters the save set.
  EXPECT_EQ(counter_->calls["BOSetFilterAttr"], 3 * 4);
}

TEST(RetailProCustomer, NamesAndContactChecks) {
  TKeltoLoyaltyRetailProCustomer c;
  c.LastName = "Gomez";
  EXPECT_EQ(c.FullName(), "Gomez");
  EXPECT_TRUE(c.AddressEmpty());
  // Either contact is enough: the phone alone, set below, turns the answer to true.
  EXPECT_FALSE(c.HaveEmailOrPhone());
  c.Phone = "555";
  EXPECT_TRUE(c.HaveEmailOrPhone());
  EXPECT_EQ(c.OptStatusToDisplayString(), "Unknown");
  // Reading a status ignores case: lower-case "accepted" counts as opted in.
  EXPECT_EQ(OptStatusFromText("accepted"), osOptIn);
  EXPECT_EQ(OptStatusToText(osOptOut), "DECLINED");
}

}  // namespace
}  // namespace kl

namespace kl {
namespace {

TEST_F(LookupsTest, TheFiltersAreResetAlsoWhenTheHostFailsAStep) {
  TKeltoLoyaltyRetailProCustomerLoad customer;
  // The identifier is set by hand because a load would already fail for a customer who does not
  // exist.
  customer.SID = "999999";  // no such customer: the host cannot edit it
  customer.SubsidiaryNo = 1;
  int32_t handle = -1;
  // It starts as true so that the test passes only if the call returns false or raises
  // EHostAdapterError; either way of reporting the failure is accepted.
  bool saved = true;
  try {
    saved = customer.SaveKeltoOptIn(adapter_.get(), handle, "KC1");
  } catch (const EHostAdapterError&) {
    saved = false;
  }
  EXPECT_FALSE(saved);
  // The status in memory may change only once the host has accepted the save, or the screen and
  // the database would disagree.
  EXPECT_EQ(customer.OptStatus, osOptUnknown);
  EXPECT_EQ(counter_->calls["BOSetFilterAttr"], 4);  // two set, two reset
}

}  // namespace
}  // namespace kl
