// Reply parsers of every operation, on small replies that show each rule.
#include <gtest/gtest.h>

#include "api/customer_messages.h"
#include "api/frequent_buyer_messages.h"
#include "api/offers_messages.h"
#include "api/points_messages.h"
#include "api/product_messages.h"

namespace kl {
namespace {

// Parses the text and hands it to the parser, returning whether Load accepted it. Text that is not
// JSON is recorded as a test failure, and the short circuit then keeps the empty result from being
// dereferenced.
bool LoadText(TKeltoLoyaltyAPIReturnData& parser, const std::string& json) {
  auto value = ParseJson(json);
  EXPECT_TRUE(value) << json;
  return value && parser.Load(*value);
}

// Builds the full error text for an absent field. Comparing all of it pins down which field the
// parser stopped at, not just that it failed.
std::string MissingMessage(const std::string& name) {
  return "Parse error: Could not find JSON pair having the name \"" + name + "\".";
}

// The fields shared by the customer status replies, without the opening brace or a closing one, so
// each test adds its own. It leaves out customer_url on purpose of the tests that need the field
// absent.
constexpr char kCustomerHead[] =
    R"("customerID":1002,"kelto_customer_id":"KC100002","first_name":"Bob","last_name":"Brown",)"
    R"("email_address":"bob@example.com","phone":"5550001002","address":null,"city":null,)"
    R"("state":null,"zip":null,"email_status":"subscribed")";

TEST(CustomerStatusParserTest, ReadsTheWholeStatus) {
  TCustomerStatusReturnData p;
  // The reply mixes the forms a field may take: counts as numbers or in quotes, a list as an
  // array, a single object or null, and optional fields left out.
  ASSERT_TRUE(LoadText(p, std::string("{") + kCustomerHead + R"(,
    "customer_url":"https://x/c/KC100002","sms_status":"enabled",
    "keltoCardData":{"kelto_program_id":"FB1","kelto_program_source":"mfg",
      "kelto_program_title":"Acme Dog Food Club","kelto_program_long_description":"",
      "kelto_program_image":"","kelto_mfg_name":"Acme","kelto_card_id":"CARD1",
      "kelto_card_status":"open","card_purchase_required_count":"10","card_reward_count":1,
      "cardPurchases":[{"imported_transaction_id":"T1","kelto_transaction_id":"FB1",
        "item_code":"012345678905","item_description":"Dog Food","purchase_date":"2024-03-05"}],
      "cardFreeGoods":[{"kelto_reward_id":"RW1","kelto_item_id":"I003","item_description":"Treat",
        "free_qty":1}]},
    "keltoOfferRewards":[{"offer_title":"Kleen","offer_expires":"2024-04-04","rebate_amount":1.50}],
    "keltoPointsTransactions":null,
    "keltoPointsEligibleRewards":[{"kelto_points_reward_id":"PR-MUG","pointsRewardTitle":"Mug",
      "pointsRequired":100,"reward_type":"free_good","reward_value":"020000000015"}],
    "keltoPointsBalance":"40"})"));
  const TCustomerStatusResultRec& r = p.Result;
  EXPECT_EQ(r.CustomerID, 1002);
  // The reply has null here; text fields read null as empty.
  EXPECT_EQ(r.Address, "");
  EXPECT_EQ(r.SMSStatus, "enabled");
  ASSERT_EQ(r.CardData.size(), 1u);  // a single object counts as one card
  // The reply gives this count as the string "10".
  EXPECT_EQ(r.CardData[0].CardPurchaseRequiredCount, 10);
  ASSERT_EQ(r.CardData[0].CardPurchases.size(), 1u);
  EXPECT_EQ(r.CardData[0].CardPurchases[0].PurchaseDate, EncodeDateTime(2024, 3, 5));
  ASSERT_EQ(r.CardData[0].CardFreeGoods.size(), 1u);
  // The reply has no redemption date for this item, and an absent date reads as 0. Code using it
  // must treat 0 as not set, not as a day in 1899.
  EXPECT_EQ(r.CardData[0].CardFreeGoods[0].RedeemedOn, 0);
  ASSERT_EQ(r.OfferRewards.size(), 1u);
  // The defaults differ by field: a missing reward id becomes "-1", while a missing message
  // becomes empty. A test for an empty id would therefore miss the absent case.
  EXPECT_EQ(r.OfferRewards[0].OfferRewardID, "-1");
  EXPECT_EQ(r.OfferRewards[0].RewardMessage, "");
  EXPECT_DOUBLE_EQ(r.OfferRewards[0].RebateAmount, 1.5);
  // Null in place of a list loads as an empty list and does not fail the reply.
  EXPECT_TRUE(r.PointsTransactions.empty());
  ASSERT_EQ(r.PointsEligibleRewards.size(), 1u);
  EXPECT_EQ(r.PointsEligibleRewards[0].RewardTitle, "Mug");
  EXPECT_DOUBLE_EQ(r.PointsBalance, 40);
}

TEST(CustomerStatusParserTest, OptionalListsMayBeMissingButTheUrlMayNot) {
  // One parser takes all three replies, so the test also shows what a load does to the state of
  // the one before.
  TCustomerStatusReturnData p;
  EXPECT_TRUE(LoadText(p, std::string("{") + kCustomerHead + R"(,"customer_url":""})"));
  EXPECT_TRUE(p.Result.CardData.empty());
  EXPECT_DOUBLE_EQ(p.Result.PointsBalance, 0);
  // Only customer_url is missing here. The earlier reply had it as an empty string and loaded, so
  // the field must be present but may be blank.
  EXPECT_FALSE(LoadText(p, std::string("{") + kCustomerHead + "}"));
  EXPECT_EQ(p.LastError(), MissingMessage("customer_url"));
  // What was read before the failure stays.
  EXPECT_EQ(p.Result.KeltoCustID, "KC100002");
  EXPECT_TRUE(LoadText(p, std::string("{") + kCustomerHead + R"(,"customer_url":"u"})"));
  // A successful load clears the error of the failed one before it, so LastError speaks only of
  // the latest load.
  EXPECT_EQ(p.LastError(), "");
}

TEST(CustomerParsersTest, IdsAndSearches) {
  TAddCustomerReturnData add;
  EXPECT_TRUE(LoadText(add, R"({"kelto_customer_id":"KN000001"})"));
  EXPECT_EQ(add.KeltoCustomerID, "KN000001");
  // The numeric customerID does not stand in for the missing kelto_customer_id.
  EXPECT_FALSE(LoadText(add, R"({"customerID":123})"));
  EXPECT_EQ(add.LastError(), MissingMessage("kelto_customer_id"));

  TSearchCustomerByNameReturnData by_name;
  EXPECT_TRUE(LoadText(by_name, R"({"customerArray":[{"kelto_customer_id":"KC1",)"
                                R"("first_name":"A","last_name":"B","phone":"1",)"
                                R"("email_address":null}]})"));
  ASSERT_EQ(by_name.Results.size(), 1u);
  EXPECT_EQ(by_name.Results[0].Email, "");
  EXPECT_FALSE(LoadText(by_name, "{}"));
  EXPECT_EQ(by_name.LastError(), MissingMessage("customerArray"));
  // The failed load also removes the customer found by the previous one, so old matches cannot
  // pass for new ones.
  EXPECT_TRUE(by_name.Results.empty());

  TSearchCustomerByPhoneOrEmailReturnData by_phone;
  EXPECT_TRUE(LoadText(by_phone, R"({"kelto_customer_id":"KC1","first_name":"A",)"
                                 R"("last_name":"B"})"));
  // This reply describes one customer directly and has no customerArray. Unlike the search by
  // name, that is no error: the load succeeds and the list stays empty.
  EXPECT_TRUE(by_phone.Results.Customers.empty());
}

// Covers the shapes of the item list and the rule that tells custom programs from manufacturer
// programs.
TEST(ProductParsersTest, EligiblePurchaseItems) {
  TEligiblePurchaseItemsReturnData p;
  ASSERT_TRUE(LoadText(p, R"([
    {"item_code":"012345678905","available_programs":[
      {"kelto_mfg_program_id":"FB1","kelto_custom_program_id":"C1","kelto_mfg_program_type":"fb",
       "program_end_date":"2024-12-31","rebate_amount":"1.50"},
      {"kelto_custom_program_id":"FB2","kelto_custom_program_title":"Sunny",
       "kelto_new_card_cutoff_date":"2020-12-31"}]},
    {"item_code":"4006381333931"}])"));
  ASSERT_EQ(p.Products.size(), 2u);
  const auto& programs = p.Products[0].AvailablePrograms;
  ASSERT_EQ(programs.size(), 2u);
  // This program carries both ids, and the manufacturer id wins: FB1 is taken and C1 does not make
  // it a custom program.
  EXPECT_FALSE(programs[0].IsCustomProgram);
  EXPECT_EQ(programs[0].MfgProgramID, "FB1");
  EXPECT_EQ(programs[0].MfgProgramType, "fb");
  EXPECT_EQ(programs[0].StartDate, 0);
  EXPECT_EQ(programs[0].EndDate, EncodeDateTime(2024, 12, 31));
  EXPECT_DOUBLE_EQ(programs[0].RebateAmount, 1.5);
  // With only a custom id the program is marked custom, and its id and title go into the same
  // MfgProgramID and MfgProgramTitle fields. Code reading those must check IsCustomProgram to know
  // which kind it holds.
  EXPECT_TRUE(programs[1].IsCustomProgram);
  EXPECT_EQ(programs[1].MfgProgramID, "FB2");
  EXPECT_EQ(programs[1].MfgProgramTitle, "Sunny");
  // The cutoff stays as text, while the start and end dates are turned into day counts.
  EXPECT_EQ(programs[1].NewCardCustoffDate, "2020-12-31");
  // An item without available_programs is kept, with no programs.
  EXPECT_TRUE(p.Products[1].AvailablePrograms.empty());

  // A single object counts as a list of one and null as an empty list. Each load replaces the
  // products of the last, so the count goes from 2 to 1 to 0.
  EXPECT_TRUE(LoadText(p, R"({"item_code":"1"})"));
  EXPECT_EQ(p.Products.size(), 1u);
  EXPECT_TRUE(LoadText(p, "null"));
  EXPECT_TRUE(p.Products.empty());
}

TEST(ProductParsersTest, EligibleRewardItemsBooleans) {
  // The text stops right where the value of customer_email_required belongs, so each load can put
  // its own form of a boolean between head and tail.
  const std::string head =
      R"({"customerID":1001,"kelto_reward_id":"RW1","kelto_reward_source":"fb",)"
      R"("customer_address_required":false,"customer_email_required":)";
  const std::string tail = R"(,"eligibleItemArray":[{"kelto_item_id":"I003",)"
                           R"("item_upc":"885909950805","item_description":"Treats"}]})";
  TEligibleRewardItemsReturnData p;
  // The inner quotes are part of the JSON: this is the string "1", which reads as true, while the
  // address flag is a plain false.
  EXPECT_TRUE(LoadText(p, head + R"("1")" + tail));
  EXPECT_TRUE(p.Result.CustomerEmailRequired);
  ASSERT_EQ(p.Result.EligibleItemArray.size(), 1u);
  EXPECT_EQ(p.Result.EligibleItemArray[0].ItemUPC, "885909950805");
  // A string that is no known boolean fails the whole load instead of quietly reading as false.
  // The message is checked only for the field's name, since the field is present and the text for
  // a missing one does not apply.
  EXPECT_FALSE(LoadText(p, head + R"("Y")" + tail));
  EXPECT_NE(p.LastError().find("\"customer_email_required\""), std::string::npos);
}

// A reply can mix successful and refused transactions. The load as a whole still succeeds, so
// callers must look at the status of each element.
TEST(FrequentBuyerParsersTest, TransactionElementsKeepTheirOwnStatus) {
  TAddTransactionReturnData add;
  ASSERT_TRUE(LoadText(add, R"([
    {"transaction_status":100,"transaction_status_message":"Success",
     "kelto_transaction_id":"FB000001","kelto_program_id":"FB1","kelto_program_title":"Club",
     "transaction_count":8},
    {"transaction_status":510,"transaction_status_message":"TransactionID Already Exists",
     "kelto_transaction_id":"ignored"}])"));
  ASSERT_EQ(add.Transactions.size(), 2u);
  EXPECT_EQ(add.Transactions[0].TransactionCount, 8);
  const TTransaction& failed = add.Transactions[1];
  EXPECT_EQ(failed.TransactionStatus, 510);
  EXPECT_EQ(failed.TransactionStatusMessage, "TransactionID Already Exists");
  // For an element with status 510 just the status and its message are taken: the id in the reply
  // is passed over and the count keeps its default of -1.
  EXPECT_EQ(failed.KeltoTransactionID, "");
  EXPECT_EQ(failed.TransactionCount, -1);

  TRemoveTransactionReturnData remove;
  ASSERT_TRUE(LoadText(remove, R"({"transaction_status":100,"transaction_status_message":"ok"})"));
  ASSERT_EQ(remove.Transactions.size(), 1u);
  // The reply says nothing about deletion, and the missing flag reads as false even though the
  // status is 100.
  EXPECT_FALSE(remove.Transactions[0].TransactionDeleted);

  TAddTransactionBatchReturnData batch;
  // A batch element must name its transactionID, since several transactions share one reply;
  // without it the load fails despite the status of 100.
  EXPECT_FALSE(LoadText(batch, R"([{"transaction_status":100,)"
                               R"("transaction_status_message":"ok"}])"));
  EXPECT_EQ(batch.LastError(), MissingMessage("transactionID"));

  TCheckRedemptionEligibilityReturnData eligibility;
  // The number 0 reads as false, and a customer who is not eligible needs no further fields.
  EXPECT_TRUE(LoadText(eligibility, R"({"isEligible":0})"));
  EXPECT_FALSE(eligibility.Result.IsEligible);
  // The string "true" reads as true, and from then on the reward must be named. The same short
  // reply that loads for 0 fails here for want of kelto_reward_id.
  EXPECT_FALSE(LoadText(eligibility, R"({"isEligible":"true"})"));
  EXPECT_EQ(eligibility.LastError(), MissingMessage("kelto_reward_id"));
}

TEST(OffersParsersTest, AddOfferTransactionElements) {
  struct Case {
    const char* element;
    bool loads;
    const char* message;  // TransactionStatusMessage, or LastError when the load fails
    const char* reward_id;
    double rebate;
    size_t reward_items;
  };
  // The message is also accepted under the key transacton_status_message, and the text "Max
  // Eligibilty Reach" comes out as "Max Eligibility Reached". When both keys are present,
  // transaction_status_message wins; when both are absent, the error names that one. The fourth
  // row lists an item but no kelto_reward_id, and ends with id "-1" and no items. The last names
  // RW9, and its single item object counts as a list of one.
  const Case cases[] = {
      {R"({"transacton_status_message":"Max Eligibilty Reach","transaction_status":755})", true,
       "Max Eligibility Reached", "-1", -1, 0},
      {R"({"transaction_status_message":"Right","transacton_status_message":"Wrong",)"
       R"("transaction_status":755})",
       true, "Right", "-1", -1, 0},
      {R"({"transaction_status":755})", false,
       "Parse error: Could not find JSON pair having the name \"transaction_status_message\".",
       "-1", -1, 0},
      {R"({"transaction_status_message":"Success","transaction_status":100,)"
       R"("kelto_transaction_id":"OF1","kelto_program_id":"OF-ANY","kelto_program_title":"Any",)"
       R"("transaction_count":1,"program_type":"BuyXGetY",)"
       R"("kelto_eligible_reward_items":[{"kelto_item_id":"I003"}]})",
       true, "Success", "-1", -1, 0},
      {R"({"transaction_status_message":"Success","transaction_status":100,)"
       R"("kelto_transaction_id":"OF2","kelto_program_id":"OF-ANY","kelto_program_title":"Any",)"
       R"("transaction_count":2,"program_type":"BuyXGetY","rebate_amount":"1.50",)"
       R"("kelto_reward_id":"RW9","customer_email_required":"1","kelto_eligible_reward_items":)"
       R"({"kelto_item_id":"I003","item_description":"Treats","item_upc":"885909950805"}})",
       true, "Success", "RW9", 1.5, 1},
  };
  for (const auto& c : cases) {
    // A new parser for each row keeps the defaults honest: a "-1" cannot be left over from an
    // earlier element.
    TAddOfferTransactionReturnData p;
    ASSERT_EQ(LoadText(p, c.element), c.loads) << c.element;
    // After a failed load there is no transaction to look at, so such a row checks the error text
    // and skips the rest.
    if (!c.loads) {
      EXPECT_EQ(p.LastError(), c.message);
      continue;
    }
    ASSERT_EQ(p.Transactions.size(), 1u);
    const TOfferTransaction& t = p.Transactions[0];
    EXPECT_EQ(t.TransactionStatusMessage, c.message) << c.element;
    EXPECT_EQ(t.KeltoRewardID, c.reward_id) << c.element;
    EXPECT_DOUBLE_EQ(t.RebateAmount, c.rebate) << c.element;
    EXPECT_EQ(t.KeltoEligibleRewardItemsArray.size(), c.reward_items) << c.element;
  }
}

TEST(OffersParsersTest, ProgramListAndDetails) {
  TListOffersReturnData list;
  ASSERT_TRUE(LoadText(list, R"({"program_list":[{"kelto_mfg_id":"M1","kelto_mfg_name":"Kleen",
    "kelto_program_id":"OF-SPRING","kelto_program_title":"Spring",
    "kelto_program_long_description":"","kelto_program_image":"",
    "kelto_program_start_date":"2024-03-01","subProgramArray":[
      {"sub_program_id":"OF-SPRING-A","sub_program_title":"Tissues and Wipes"}]}]})"));
  ASSERT_EQ(list.Offers.size(), 1u);
  EXPECT_EQ(list.Offers[0].KeltoProgramStartDate, EncodeDateTime(2024, 3, 1));
  // The reply gives a start date but no end date, so the end reads as 0, which callers must not
  // take for a program that has already ended.
  EXPECT_EQ(list.Offers[0].KeltoProgramEndDate, 0);
  ASSERT_EQ(list.Offers[0].SubProgramsArray.size(), 1u);
  // An empty program_list is a valid answer, but a reply without the member is refused.
  EXPECT_FALSE(LoadText(list, "{}"));
  EXPECT_EQ(list.LastError(), MissingMessage("program_list"));

  TMFGProgramDetailsLiteReturnData details;
  // Two fields are enough for the details to load, so the others are optional here.
  EXPECT_TRUE(LoadText(details, R"({"kelto_mfg_program_id":"OF-REB",)"
                                R"("program_calculation_type":"Rebate"})"));
  EXPECT_EQ(details.Result.ProgramCalculationType, "Rebate");
}

TEST(PointsParsersTest, StatusTransactionsAndLists) {
  TCustomerPointsStatusReturnData status;
  ASSERT_TRUE(LoadText(status, R"({"customerID":1001,"kelto_customer_id":"KC1","first_name":"A",
    "last_name":"B","keltoPointsTransactions":null,"keltoPointsEligibleRewards":[
      {"kelto_points_reward_id":"PR-MUG","pointsRewardTitle":"Mug","pointsRequired":100,
       "reward_type":"free_good","reward_value":"020000000015"}]})"));
  // The status may leave out the balance, which then reads as 0, the same as a customer who has no
  // points.
  EXPECT_DOUBLE_EQ(status.Result.KeltoPointsBalance, 0);
  EXPECT_TRUE(status.Result.KeltoPointsTransactions.empty());
  ASSERT_EQ(status.Result.KeltoPointsEligibleRewards.size(), 1u);
  EXPECT_EQ(status.Result.KeltoPointsEligibleRewards[0].PointsRewardTitle, "Mug");

  TRedeemPointsReturnData redeem;
  // Here the total is required: a redemption without total_points fails instead of reporting 0.
  EXPECT_FALSE(LoadText(redeem, R"({"kelto_points_transaction_id":"PT1",)"
                                R"("kelto_points_reward_id":"PR-MUG"})"));
  EXPECT_EQ(redeem.LastError(), MissingMessage("total_points"));

  TAddPointsReturnData add;
  EXPECT_TRUE(LoadText(add, R"({"kelto_points_transaction_id":"PT2",)"
                            R"("kelto_points_event_id":"PE-MANUAL","total_points":12.5})"));
  EXPECT_DOUBLE_EQ(add.Result.TotalPoints, 12.5);

  TListPointsRewardsReturnData rewards;
  // In this list the title is under rewardTitle, while the customer's eligible rewards use
  // pointsRewardTitle for the same kind of text.
  const char* reward = R"({"kelto_points_reward_id":"PR-MUG","rewardTitle":"Mug",)"
                       R"("pointsRequired":100,"reward_type":"free_good","reward_value":"x"})";
  // The reward is sent bare, without an array around it, and still loads as a list of one.
  EXPECT_TRUE(LoadText(rewards, reward));
  ASSERT_EQ(rewards.Rewards.size(), 1u);
  EXPECT_EQ(rewards.Rewards[0].RewardTitle, "Mug");
  // The key from the customer status is not accepted in its place, so the two parsers cannot share
  // one set of field names.
  EXPECT_FALSE(LoadText(rewards, R"([{"kelto_points_reward_id":"PR-MUG",)"
                                 R"("pointsRewardTitle":"Mug"}])"));
  EXPECT_EQ(rewards.LastError(), MissingMessage("rewardTitle"));

  TListPointsEventsReturnData events;
  EXPECT_TRUE(LoadText(events, R"([{"kelto_points_event_id":"PE-DOLLAR","eventTitle":"Dollar",)"
                               R"("eventBasis":"dollar","eventBasisAmount":1,"eventPoints":1}])"));
  EXPECT_EQ(events.Events.size(), 1u);
}

}  // namespace
}  // namespace kl
