// The service client's WinHTTP backend under Wine, against a loyalty-sim running natively on
// loopback. The base URL of the simulator's API is the program's first argument.
#include <gtest/gtest.h>

#include <string>

#include "api/api_wrapper.h"

namespace {

std::string g_base_url;

class WinHttpApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings.APIBaseURL = g_base_url;
    settings.ClientID = "KELTO-RPRO9-DEMO";
    settings.Username = "store001";
    settings.Password = "Demo001!";
    wrapper.Initialize(&settings);
  }
  kl::TKeltoAPISettings settings;
  kl::TKeltoLoyaltyAPIWrapper wrapper;
};

TEST_F(WinHttpApiTest, SignsIn) {
  kl::TKeltoLoyaltyAPI* api = wrapper.KeltoLoyaltyAPI();
  api->InitConnect();
  EXPECT_EQ(api->LastStatus(), kl::aas_Success) << api->LastError;
  EXPECT_EQ(api->APITokenType(), "bearer");
  EXPECT_NE(api->TokenExpires(), 0);
}

TEST_F(WinHttpApiTest, BadCredentialsAreExplained) {
  settings.Password = "wrong";
  kl::TKeltoLoyaltyAPI* api = wrapper.KeltoLoyaltyAPI();
  api->InitConnect();
  EXPECT_EQ(api->LastStatus(), kl::aas_ParseError);
  EXPECT_EQ(api->LastError, "Invalid API Credentials");
}

TEST_F(WinHttpApiTest, OperationsOfSeveralGroups) {
  auto* customers = wrapper.KeltoCustomerAPI();
  ASSERT_TRUE(customers->GetCustomerStatus(1002)) << customers->LastError();
  EXPECT_EQ(customers->StatusResult().KeltoCustID, "KC100002");
  ASSERT_TRUE(customers->SearchCustomerByName("Bob", "Brown")) << customers->LastError();
  EXPECT_EQ(customers->SearchCustomerByNameResults().size(), 1u);

  auto* offers = wrapper.KeltoOffersAPI();
  ASSERT_TRUE(offers->ListOffers()) << offers->LastError();
  EXPECT_FALSE(offers->OffersArray().empty());

  auto* points = wrapper.KeltoPointsAPI();
  kl::TLoadCustomerPointsStatusParamsRec status;
  status.CustomerID = 1001;
  ASSERT_TRUE(points->LoadCustomerPointsStatus(status)) << points->LastError();
  EXPECT_GT(points->CustomerPointsStatus().KeltoPointsBalance, 0);

  // Query texts with characters that must be encoded arrive intact.
  EXPECT_FALSE(customers->SearchCustomerByName("N\xC3\xB6 one & co", "+?#"));
  EXPECT_EQ(customers->LastKeltoStatus(), 310);
}

TEST_F(WinHttpApiTest, AClosedPortIsASendError) {
  settings.APIBaseURL = "http://127.0.0.1:1/api/json";
  wrapper.Initialize(&settings);
  auto* offers = wrapper.KeltoOffersAPI();
  EXPECT_FALSE(offers->ListOffers());
  EXPECT_EQ(offers->LastMainAPIStatus(), kl::mas_TokenError);
  EXPECT_NE(offers->LastError().find("HTTP request to http://127.0.0.1:1/api/json/token"),
            std::string::npos)
      << offers->LastError();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: api_client_test <loyalty-sim API base URL>\n");
    return 2;
  }
  g_base_url = argv[1];
  return RUN_ALL_TESTS();
}
