// Every operation of the five groups once, against the demo fixture.
#include <algorithm>

#include "api_client_fixture.h"

namespace kl::api_it {
namespace {

// Each test is parameterised by a bool and starts from the demo fixture's data. Within a test the
// calls build on one another: identifiers returned by one call feed the next, and statuses and
// balances follow from earlier calls. Inserting or reordering a call can therefore change the
// numbers expected further down.
class OperationsTest : public ApiClientTest {};

TEST_P(OperationsTest, Customers) {
  auto* c = wrapper.KeltoCustomerAPI();
  ASSERT_TRUE(c->SearchCustomerByName("ali", "")) << c->LastError();
  // The size is asserted before element 0 is read, because indexing an empty vector would be
  // undefined behaviour.
  ASSERT_EQ(c->SearchCustomerByNameResults().size(), 1u);
  EXPECT_EQ(c->SearchCustomerByNameResults()[0].KeltoCustomerID, "KC100001");
  // A search without a match counts as a failure: the call returns false, and status and error
  // text tell the reason.
  EXPECT_FALSE(c->SearchCustomerByName("Nobody", "Here"));
  EXPECT_EQ(c->LastKeltoStatus(), 310);
  EXPECT_EQ(c->LastError(), "No Customer Found");

  ASSERT_TRUE(c->SearchCustomerByPhoneOrEmail("", "bob@example.com")) << c->LastError();
  EXPECT_EQ(c->SearchCustomerByPhoneOrEmailResults().KeltoCustomerID, "KC100002");

  ASSERT_TRUE(c->GetCustomerStatus(1002)) << c->LastError();
  // This is a copy, so the later GetCustomerStatusForProgram call cannot change the values checked
  // here.
  TCustomerStatusResultRec bob = c->StatusResult();
  EXPECT_EQ(bob.KeltoCustID, "KC100002");
  EXPECT_DOUBLE_EQ(bob.PointsBalance, 40);
  ASSERT_EQ(bob.CardData.size(), 1u);
  EXPECT_EQ(bob.CardData[0].KeltoProgramID, "FB1");
  // The FrequentBuyer test relies on the same seven purchases: with three more the card reaches
  // ten.
  EXPECT_EQ(bob.CardData[0].CardPurchases.size(), 7u);
  ASSERT_TRUE(c->GetCustomerStatusForProgram(1002, "FB1")) << c->LastError();

  ASSERT_TRUE(
      c->AddCustomer(1007, "Gina", "Gray", "gina@example.com", "5552010007", "", "", "", ""))
      << c->LastError();
  EXPECT_EQ(c->NewCustID, "KN000001");
  // Customer 1001 already exists, so adding fails with 625, yet NewCustID still reports the number
  // on file, KC100001. A caller can use it although the call returned false.
  EXPECT_FALSE(c->AddCustomer(1001, "Alice", "Anders", "", "", "", "", "", ""));
  EXPECT_EQ(c->LastKeltoStatus(), 625);
  EXPECT_EQ(c->NewCustID, "KC100001");

  TKeltoLoyaltyAPICustomer::TCustomerDetailsRec gina;
  gina.ID = 1007;
  gina.FirstName = "Gina";
  gina.LastName = "Gray-Green";
  EXPECT_TRUE(c->UpdateCustomer(gina)) << c->LastError();
  // The customer is read back because the success of UpdateCustomer alone would not show what was
  // stored.
  ASSERT_TRUE(c->GetCustomerStatus(1007));
  EXPECT_EQ(c->StatusResult().LastName, "Gray-Green");
  EXPECT_EQ(c->StatusResult().EmailAddr, "gina@example.com");  // null keeps the stored value

  ASSERT_TRUE(c->LinkCustomer(1008, "KC100004")) << c->LastError();
  EXPECT_EQ(c->NewCustID, "KC100004");
  EXPECT_TRUE(c->UnlinkCustomer(1008, "KC100004")) << c->LastError();
  // Customer 1008 was known through the link only, so after unlinking the status lookup has to
  // fail.
  EXPECT_FALSE(c->GetCustomerStatus(1008));

  // The marketing group is built here around the wrapper's KeltoLoyaltyAPI, and its status and
  // error are read from this object, not from c.
  TKeltoLoyaltyAPIMarketing marketing(wrapper.KeltoLoyaltyAPI());
  EXPECT_TRUE(marketing.SendEmail(1001)) << marketing.LastError();
  EXPECT_FALSE(marketing.SendSMS(1006));
  EXPECT_EQ(marketing.LastKeltoStatus(), 795);
  EXPECT_EQ(marketing.LastError(), "SMS Not sent");
}

TEST_P(OperationsTest, Products) {
  auto* p = wrapper.KeltoProductAPI();
  std::vector<TKeltoLoyaltyProduct> all;
  ASSERT_TRUE(p->GetAllEligibleItems(all)) << p->LastError();
  // A lower bound lets the fixture gain products without breaking the test, while the lookup of a
  // single UPC below must return exactly one.
  EXPECT_GE(all.size(), 10u);
  std::vector<TKeltoLoyaltyProduct> one;
  ASSERT_TRUE(p->GetEligibleItems("725272730706", one)) << p->LastError();
  ASSERT_EQ(one.size(), 1u);
  // The program is searched by its identifier, so the order of AvailablePrograms does not matter.
  // The check against end() must come before custom is dereferenced.
  auto custom = std::find_if(one[0].AvailablePrograms.begin(), one[0].AvailablePrograms.end(),
                             [](const auto& prog) { return prog.MfgProgramID == "FB2"; });
  ASSERT_NE(custom, one[0].AvailablePrograms.end());
  EXPECT_TRUE(custom->IsCustomProgram);
  EXPECT_EQ(p->GetJSONDataParamValue(), R"({"item_code":"725272730706"})");
}

TEST_P(OperationsTest, FrequentBuyer) {
  auto* fb = wrapper.KeltoFreqBuyerAPI();
  auto* products = wrapper.KeltoProductAPI();
  // Bob's card has 7 of 10 punches: three more complete it and earn the reward.
  ASSERT_TRUE(fb->AddTransaction(1002, 3, "001-1-AAAA", "012345678905")) << fb->LastError();
  // A quantity of 3 gives three entries, one per unit. The last holds count 10, from 7 + 3. The
  // array is copied, so punches[2] is still available for the removal further down, after fb has
  // made other calls.
  auto punches = fb->TransactionsArray();
  ASSERT_EQ(punches.size(), 3u);
  EXPECT_EQ(punches[2].TransactionStatus, 100);
  EXPECT_EQ(punches[2].TransactionCount, 10);
  // Repeating the same reference and UPC may be refused in either of two ways: the call fails, or
  // it succeeds with a status other than 100 for the unit. The && keeps element 0 from being read
  // after a failed call.
  EXPECT_FALSE(fb->AddTransaction(1002, 1, "001-1-AAAA", "012345678905") &&
               fb->TransactionsArray()[0].TransactionStatus == 100);

  ASSERT_TRUE(fb->CheckRedemptionEligibility(1002, "885909950805")) << fb->LastError();
  TRedemptionEligibility eligibility = fb->RedemptionEligibility();
  // The reward and item identifiers of this record feed the calls below, so eligibility has to be
  // certain first.
  ASSERT_TRUE(eligibility.IsEligible);
  TKeltoLoyaltyRewardItems reward_items;
  ASSERT_TRUE(products->GetEligibleRewardItems(1002, eligibility.KeltoRewardID, reward_items))
      << products->LastError();
  EXPECT_FALSE(reward_items.EligibleItemArray.empty());

  ASSERT_TRUE(fb->AddRedemption(1002, eligibility.KeltoRewardID, eligibility.KeltoItemID,
                                "bob@example.com", "", "", "", ""))
      << fb->LastError();
  // The same reward cannot be redeemed twice; the second attempt fails with 740.
  EXPECT_FALSE(fb->AddRedemption(1002, eligibility.KeltoRewardID, eligibility.KeltoItemID, "", "",
                                 "", "", ""));
  EXPECT_EQ(fb->LastKeltoStatus(), 740);
  // The steps are undone in reverse: first the redemption, then the single punch that completed
  // the card, then what is left under the reference.
  ASSERT_TRUE(fb->RemoveRedemption(1002, eligibility.KeltoRewardID)) << fb->LastError();

  ASSERT_TRUE(fb->RemoveKeltoTransaction(1002, "001-1-AAAA", punches[2].KeltoTransactionID))
      << fb->LastError();
  ASSERT_TRUE(fb->RemoveTransaction(1002, "001-1-AAAA")) << fb->LastError();
  auto removed = fb->RemovedTransactionsArray();
  ASSERT_FALSE(removed.empty());
  EXPECT_EQ(removed[0].TransactionStatus, 100);

  TAddTransactionBatchParamsRec batch;
  batch.CustomerID = 1001;
  batch.Append({"001-2-BBBB", "012345678905", 1, -1});
  batch.Append({"001-2-CCCC", "012345678912", 1, -1});
  ASSERT_TRUE(fb->AddTransactionBatch(batch)) << fb->LastError();
  // One result per appended entry: two references, two results.
  EXPECT_EQ(fb->TransactionsBatchArray().size(), 2u);
}

TEST_P(OperationsTest, Offers) {
  auto* o = wrapper.KeltoOffersAPI();
  ASSERT_TRUE(o->ListOffers()) << o->LastError();
  auto offers = o->OffersArray();
  EXPECT_GE(offers.size(), 5u);
  // ListOffers has no parameters to send, so its JSON is an empty object. This is checked before
  // the next call on the same object.
  EXPECT_EQ(o->GetJSONDataParamValue(), "{}");
  ASSERT_TRUE(o->LoadMFGProgramDetailsLite("OF-REB")) << o->LastError();
  EXPECT_EQ(o->MFGProgramDetailsLite().ProgramCalculationType, "Rebate");

  ASSERT_TRUE(o->AddOfferTransaction(1001, 1, "001-3-DDDD-1", "4006381333931", "OF-REB"))
      << o->LastError();
  auto units = o->OfferTransactionsArray();
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].TransactionStatus, 100);
  EXPECT_DOUBLE_EQ(units[0].RebateAmount, 1.5);
  // The reward identifier must be a real one, since the redemption and its removal below both pass
  // it on.
  ASSERT_NE(units[0].KeltoRewardID, "-1");
  ASSERT_TRUE(o->AddOfferRedemption(1001, units[0].KeltoRewardID, "", "", "", "", "", ""))
      << o->LastError();
  ASSERT_TRUE(o->RemoveRedemption(1001, units[0].KeltoRewardID)) << o->LastError();
  ASSERT_TRUE(o->RemoveOfferTransaction(1001, "001-3-DDDD-1")) << o->LastError();
}

TEST_P(OperationsTest, Points) {
  auto* p = wrapper.KeltoPointsAPI();
  ASSERT_TRUE(p->LoadCustomerPointsStatus({1001, ""})) << p->LastError();
  EXPECT_DOUBLE_EQ(p->CustomerPointsStatus().KeltoPointsBalance, 250);
  // The balance runs 250 + 19 + 31 = 300, and redeeming PR-10PCT brings it to 0. Changing either
  // amount breaks the zero expected below.
  ASSERT_TRUE(p->AddPointsByDollar(1001, 19.99)) << p->LastError();
  // Points are earned for whole dollars: 19.99 gives 19, not 20.
  EXPECT_DOUBLE_EQ(p->PointsByDollarTransaction().TotalPoints, 19);
  ASSERT_TRUE(p->AddPoints(1001, 31)) << p->LastError();
  EXPECT_DOUBLE_EQ(p->PointsTransaction().TotalPoints, 31);
  TRedeemPointsParamsRec redeem;
  redeem.CustomerID = 1001;
  redeem.KeltoPointsRewardID = "PR-10PCT";
  ASSERT_TRUE(p->RedeemPoints(redeem)) << p->LastError();
  EXPECT_EQ(p->RedeemedPointsTransaction().KeltoPointsRewardID, "PR-10PCT");
  ASSERT_TRUE(p->LoadCustomerPointsStatus({1001, ""}));
  EXPECT_DOUBLE_EQ(p->CustomerPointsStatus().KeltoPointsBalance, 0);
  // With the balance at 0 the same redemption is refused with 775.
  EXPECT_FALSE(p->RedeemPoints(redeem));
  EXPECT_EQ(p->LastKeltoStatus(), 775);
  ASSERT_TRUE(p->ListPointsEvents({})) << p->LastError();
  EXPECT_EQ(p->PointsEventsArray().size(), 3u);
  ASSERT_TRUE(p->ListPointsRewards({})) << p->LastError();
  EXPECT_EQ(p->PointsRewardsArray().size(), 3u);
}

// Bool() supplies false and true, so the five tests run ten times in all.
INSTANTIATE_TEST_SUITE_P(Transports, OperationsTest, ::testing::Bool(), TransportName);

}  // namespace
}  // namespace kl::api_it
