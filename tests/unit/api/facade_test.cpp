// What the facades do beyond sending: results handed out, after-effects and their log lines.
#include <gtest/gtest.h>

#include "api/api_exception.h"
#include "api/api_wrapper.h"
#include "api_test_support.h"
#include "../../support/fresh_connections.h"

namespace kl {
namespace {

using api_test::CapturedLog;
using api_test::DemoSettings;
using api_test::Param;
using api_test::ScriptedService;

// Calls the customer, frequent buyer, product, offers and points facades through one wrapper and
// checks what they hand out, keep and log once the reply is in. SetUp queues a token, which the
// first call uses to sign in and later calls share, so a test queues just the replies to its own
// calls. Since the token exchange and the call's own lines come first, the tests look at the last
// request and the last log line.
class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::ForgetServiceConnections();
    wrapper.Initialize(&settings);
    service.Attach(*wrapper.KeltoLoyaltyAPI());
    service.Token();
  }
  TKeltoAPISettings settings = DemoSettings();
  TKeltoLoyaltyAPIWrapper wrapper;
  ScriptedService service;
};

// Three outcomes run on one facade. A 625 returns false yet still hands out the id of the account
// that exists, so a caller must look at the status before giving up; a 330 raises instead of
// returning.
TEST_F(FacadeTest, AddCustomerTakesTheExistingAccountOfA625Reply) {
  auto* customers = wrapper.KeltoCustomerAPI();
  service.Reply(R"({"kelto_status":100,"returnData":{"kelto_customer_id":"KN000001"}})");
  EXPECT_TRUE(customers->AddCustomer(4001, "Ann", "Lee", "", "", "", "", "", ""));
  EXPECT_EQ(customers->NewCustID, "KN000001");

  service.Reply(R"({"kelto_status":625,"returnData":{"kelto_customer_id":"KC100001"}})");
  EXPECT_FALSE(customers->AddCustomer(1001, "Alice", "Anders", "", "", "", "", "", ""));
  EXPECT_EQ(customers->NewCustID, "KC100001");
  EXPECT_EQ(customers->LastKeltoStatus(), 625);
  // The reply carried no message, so this text is the client's own for code 625.
  EXPECT_EQ(customers->LastError(), "Customer Already Exists");

  service.Reply(R"({"kelto_status":330})");
  EXPECT_THROW(customers->AddCustomer(1001, "A", "B", "", "", "", "", "", ""), EKeltoAPIException);
  // The id of the call before, KC100001, must not survive a call that raises, or it could be taken
  // for the new customer's.
  EXPECT_EQ(customers->NewCustID, "");
}

TEST_F(FacadeTest, DetailsRecordsLeaveTheLocationOut) {
  TKeltoLoyaltyAPICustomer::TCustomerDetailsRec details;
  details.ID = 7;
  details.LastName = "Lee";
  details.LocationID = "LOC";
  service.Reply(R"({"kelto_status":100,"returnData":{"kelto_customer_id":"KN1"}})");
  wrapper.KeltoCustomerAPI()->AddCustomer(details);
  // The record did have a location, "LOC", so its absence here is the facade's doing and not an
  // empty field left out.
  EXPECT_EQ(Param(service.requests.back(), "jsonData").find("internalLocationID"),
            std::string::npos);
}

TEST_F(FacadeTest, UpdateCustomerLogsTheCustomerWhateverTheOutcome) {
  CapturedLog log(logNORMAL);
  TKeltoLoyaltyAPICustomer::TCustomerDetailsRec details;
  details.ID = 1003;
  details.LastName = "Chen";
  service.Reply(R"({"kelto_status":340})");
  EXPECT_FALSE(wrapper.KeltoCustomerAPI()->UpdateCustomer(details));
  // The line is written after the call's own lines and even when the service refuses. Without a
  // first name the last name follows the dash directly, with no extra space.
  EXPECT_EQ(log.lines.back().text, "Update Customer: 1003 - Chen");
  details.FirstName = "Carol";
  service.Reply(R"({"kelto_status":100})");
  EXPECT_TRUE(wrapper.KeltoCustomerAPI()->UpdateCustomer(details));
  EXPECT_EQ(log.lines.back().text, "Update Customer: 1003 - Carol Chen");
}

TEST_F(FacadeTest, FrequentBuyerOperationsLogTheirCall) {
  CapturedLog log(logNORMAL);
  auto* fb = wrapper.KeltoFreqBuyerAPI();
  // The token queued by SetUp answers the sign-in, so the drop hits the transaction itself. The
  // call returns false and is still logged, and the next one goes on with the same token.
  service.Reply("!drop");
  EXPECT_FALSE(fb->AddTransaction(1002, 2, "001-9-X", "012345678905"));
  EXPECT_EQ(log.lines.back().text,
            "Add Transaction: CustomerID: 1002, ItemCode: 012345678905, Qty: 2, "
            "TransactionID: 001-9-X");
  service.Reply(R"({"kelto_status":100,"returnData":[]})");
  EXPECT_TRUE(fb->RemoveKeltoTransaction(1002, "001-9-X", "FB000003"));
  EXPECT_EQ(log.lines.back().text, "Remove Transaction: CustomerID: 1002, TransactionID: 001-9-X");
  // The log line leaves the third argument out, so the request is searched for the transaction
  // member instead; only its name is checked.
  EXPECT_NE(Param(service.requests.back(), "jsonData").find("\"kelto_transaction_id\":"),
            std::string::npos);
  service.Reply(R"({"kelto_status":100})");
  EXPECT_TRUE(fb->AddRedemption(1002, "RW1", "", "", "", "", "", ""));
  // An empty email keeps its label, which is why "Email: ," stands in the line.
  EXPECT_EQ(log.lines.back().text, "Add Redemption: CustomerID: 1002, Email: , RewardID: RW1");
  service.Reply(R"({"kelto_status":740})");
  EXPECT_FALSE(fb->RemoveRedemption(1002, "RW1"));
  EXPECT_EQ(log.lines.back().text, "Remove Redemption: CustomerID: 1002, RewardID: RW1");
}

TEST_F(FacadeTest, ProductResultsAreOnlyFilledOnSuccess) {
  auto* products = wrapper.KeltoProductAPI();
  // The list starts with one record so that the refusal is seen to empty it.
  std::vector<TKeltoLoyaltyProduct> items{TKeltoLoyaltyProduct{}};
  service.Reply(R"({"kelto_status":550})");
  EXPECT_FALSE(products->GetEligibleItems("999", items));
  EXPECT_TRUE(items.empty());
  TKeltoLoyaltyRewardItems reward_items;
  reward_items.CustomerID = 5;
  // The status is a success but the data lacks the reward's members. Neither the 5 set beforehand
  // nor the 1001 read from the reply may remain: a record that fails to load is given back with -1
  // in its ids.
  service.Reply(R"({"kelto_status":100,"returnData":{"customerID":1001}})");
  EXPECT_FALSE(products->GetEligibleRewardItems(1001, "RW1", reward_items));
  EXPECT_EQ(reward_items.CustomerID, -1);
  EXPECT_EQ(reward_items.KeltoRewardID, "-1");
  EXPECT_EQ(products->LastMainAPIStatus(), mas_ParseError);
}

TEST_F(FacadeTest, FacadesShareOneConnectionAndAreRenewedByInitialize) {
  auto* customers = wrapper.KeltoCustomerAPI();
  EXPECT_EQ(customers, wrapper.KeltoCustomerAPI());
  service.Reply(R"({"kelto_status":100,"returnData":{"program_list":[]}})");
  service.Reply(R"({"kelto_status":100,"returnData":[]})");
  EXPECT_TRUE(wrapper.KeltoOffersAPI()->ListOffers());
  EXPECT_TRUE(wrapper.KeltoPointsAPI()->ListPointsEvents({}));
  // One token served both facades.
  EXPECT_EQ(service.requests.size(), 3u);

  TKeltoAPISettings other = DemoSettings();
  other.APIBaseURL = "https://elsewhere.example/api/json";
  wrapper.Initialize(&other);
  EXPECT_EQ(wrapper.KeltoLoyaltyAPI()->APIAccessToken(), "");
  EXPECT_EQ(wrapper.KeltoLoyaltyAPI()->KeltoLoyaltyRESTClient().options().base_url,
            other.APIBaseURL);
  // The wrapper hands back the very object it was given, so settings are held by address and must
  // live as long as the wrapper uses them.
  EXPECT_EQ(wrapper.Settings(), &other);
}

TEST(WrapperTest, AnUninitializedWrapperRaisesForMissingSettings) {
  TKeltoLoyaltyAPIWrapper wrapper;
  // The missing settings come out as an exception and not as a false return, so a caller that
  // checks only the result will not catch them.
  EXPECT_THROW(wrapper.KeltoOffersAPI()->ListOffers(), EProgrammerNotFound);
}

}  // namespace
}  // namespace kl
