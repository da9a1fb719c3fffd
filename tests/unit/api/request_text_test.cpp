// Request texts of every operation: member order, optional and nullable members, location.
#include <gtest/gtest.h>

#include "api/customer_messages.h"
#include "api/frequent_buyer_messages.h"
#include "api/offers_messages.h"
#include "api/points_messages.h"
#include "api/product_messages.h"

namespace kl {
namespace {

// Sets every member that the add-customer request can send, for contrast with a record holding
// only an ID. The quote in the last name checks that text is escaped, coming out as O\"Neil.
TAddCustomerParamsRec FullCustomer() {
  TAddCustomerParamsRec p;
  p.CustomerID = 4001;
  p.FirstName = "Ann";
  p.LastName = "O\"Neil";
  p.EmailAddr = "ann@example.com";
  p.Address = "1 Main";
  p.City = "Town";
  p.State = "ST";
  p.Zip = "12345";
  p.Phone = "5551234567";
  p.LocationID = "LOC1";
  return p;
}

// Most records come in pairs: a minimal one, and a copy with optional members added. The copy is
// taken before the additions, so the minimal record keeps proving what is left out.
TEST(RequestTextTest, EveryOperation) {
  // Shows the three ways an unset member is handled in one request: names are still sent as text,
  // contact members are sent as null, and the location is left out.
  TAddCustomerParamsRec bare_customer;
  bare_customer.CustomerID = 123;

  TCustomerStatusParamsRec status;
  status.CustomerID = 123;
  status.CompletedCards = 5;  // not sent without its flag
  TCustomerStatusParamsRec status_all = status;
  // The copy already carries CompletedCards = 5; setting the flag is all it takes for
  // "completed_cards":5 to appear. The program ID has a flag of its own.
  status_all.UseCompletedCards = true;
  status_all.UseKeltoMfgProgramID = true;
  status_all.KeltoMfgProgramID = "FB1";
  status_all.LocationID = "L";

  // The email address is left unset on purpose: this request still sends it as null instead of
  // dropping it.
  TSearchCustomerByPhoneOrEmailParamsRec phone_only;
  phone_only.Phone = "5551234567";

  TAddTransactionParamsRec add_tx;
  add_tx.CustomerID = 1002;
  add_tx.TransactionID = "001-7-AB";
  add_tx.ItemCode = "012345678905";
  // A quantity of 0 counts as not given, so "item_qty" is missing from the minimal request. The
  // item code is text, which preserves its leading zero.
  add_tx.ItemQty = 0;
  TAddTransactionParamsRec add_tx_full = add_tx;
  add_tx_full.ItemQty = 3;
  // Only the day is sent: the 14:00 is dropped and the member reads "2024-03-05".
  add_tx_full.ItemTransactionDate = EncodeDateTime(2024, 3, 5, 14, 0);
  add_tx_full.LocationID = "L";

  TAddTransactionBatchParamsRec batch;
  batch.CustomerID = 1002;
  // Here -1 marks a value as not given, for the quantity as well as the date. T1 therefore goes
  // out with "item_qty":2 and no date, and T2 with its date and no quantity. The order of the
  // Append calls is the order in the "transactions" array.
  batch.Append({"T1", "A", 2, -1});
  batch.Append({"T2", "B", -1, EncodeDateTime(2024, 1, 2)});

  TRemoveTransactionParamsRec remove;
  remove.CustomerID = 1002;
  remove.TransactionID = "T1";
  TRemoveTransactionParamsRec remove_one = remove;
  // Assigned before the quantity but sent after it: the request builder fixes the member order,
  // not the order in which the record is filled.
  remove_one.KeltoTransactionID = "FB000001";
  remove_one.ItemQty = 1;

  TAddRedemptionParamsRec redemption;
  redemption.CustomerID = 1002;
  // The item ID is left unset, and "kelto_item_id" is still part of the request.
  redemption.KeltoRewardID = "RW1";
  TAddRedemptionParamsRec redemption_full = redemption;
  redemption_full.KeltoItemID = "I001";
  redemption_full.CustomerEmailAddress = "b@x.com";
  redemption_full.CustomerAddress = "A";
  redemption_full.CustomerCity = "C";
  redemption_full.CustomerState = "S";
  redemption_full.CustomerZip = "Z";
  redemption_full.LocationID = "L";
  // Unlike the ordinary redemption above, the offer redemption sends no item ID member; compare
  // the two minimal rows in the table.
  TAddOfferRedemptionParamsRec offer_redemption;
  offer_redemption.CustomerID = 1002;
  offer_redemption.KeltoRewardID = "RW2";

  TAddOfferTransactionParamsRec offer_tx;
  offer_tx.CustomerID = 1001;
  offer_tx.TransactionID = "T9";
  offer_tx.ItemCode = "4006381333931";
  // Adds a quantity and an offer ID, both of which are optional and missing from the minimal
  // request.
  TAddOfferTransactionParamsRec offer_tx_full = offer_tx;
  offer_tx_full.ItemQty = 2;
  offer_tx_full.KeltoOfferID = "OF-REB";

  TAddPointsParamsRec points;
  points.CustomerID = 42;
  // Fractions must be written in their short form, 12.5 here and 19.99 for the dollar amount,
  // without trailing digits from the binary representation.
  points.TotalPoints = 12.5;
  TAddPointsByDollarParamsRec dollars;
  dollars.CustomerID = 42;
  dollars.DollarAmount = 19.99;
  dollars.KeltoPointsEventID = "PE-DOLLAR";

  // The reward ID stays unset to show that this request sends the member regardless.
  TEligibleRewardItemsParamsRec reward_items;
  reward_items.CustomerID = 1001;

  // Whole texts are compared, so a changed member order, a null in place of an omitted member or
  // an extra space fails a row. Braced rows such as {1004, "KC100004", ""} fill the record by
  // position, so reordering the fields of such a record changes what these rows test.
  const std::pair<std::string, std::string> cases[] = {
      {AddCustomerRequest(bare_customer),
       R"({"customerID":123,"first_name":"","last_name":"","email_address":null,"address":null,)"
       R"("city":null,"state":null,"zip":null,"phone":null})"},
      {AddCustomerRequest(FullCustomer()),
       R"({"customerID":4001,"first_name":"Ann","last_name":"O\"Neil",)"
       R"("email_address":"ann@example.com","address":"1 Main","city":"Town","state":"ST",)"
       R"("zip":"12345","phone":"5551234567","internalLocationID":"LOC1"})"},
      {CustomerStatusRequest(status), R"({"customerID":123})"},
      {CustomerStatusRequest(status_all),
       R"({"customerID":123,"completed_cards":5,"kelto_mfg_program_id":"FB1",)"
       R"("internalLocationID":"L"})"},
      {LinkCustomerRequest({1004, "KC100004", ""}),
       R"({"customerID":1004,"kelto_customer_id":"KC100004"})"},
      {SearchCustomerByNameRequest({"", "Anders", ""}),
       R"({"first_name":"","last_name":"Anders"})"},
      {SearchCustomerRequest(phone_only), R"({"email_address":null,"phone":"5551234567"})"},
      {SendMessageRequest({1001, ""}), R"({"customerID":1001})"},
      {EligiblePurchaseItemsRequest({}), "{}"},
      {EligiblePurchaseItemsRequest({"012345678905", "L"}),
       R"({"item_code":"012345678905","internalLocationID":"L"})"},
      {EligibleRewardItemsRequest(reward_items), R"({"customerID":1001,"kelto_reward_id":""})"},
      {AddTransactionRequest(add_tx),
       R"({"customerID":1002,"transactionID":"001-7-AB","item_code":"012345678905"})"},
      {AddTransactionRequest(add_tx_full),
       R"({"customerID":1002,"transactionID":"001-7-AB","item_code":"012345678905",)"
       R"("item_qty":3,"item_transaction_date":"2024-03-05","internalLocationID":"L"})"},
      {AddTransactionBatchRequest(batch),
       R"({"customerID":1002,"transactions":[{"transactionID":"T1","item_code":"A",)"
       R"("item_qty":2},{"transactionID":"T2","item_code":"B",)"
       R"("item_transaction_date":"2024-01-02"}]})"},
      {RemoveTransactionRequest(remove), R"({"customerID":1002,"transactionID":"T1"})"},
      {RemoveTransactionRequest(remove_one),
       R"({"customerID":1002,"transactionID":"T1","item_qty":1,)"
       R"("kelto_transaction_id":"FB000001"})"},
      {CheckRedemptionEligibilityRequest({1002, "012345678905", ""}),
       R"({"customerID":1002,"item_code":"012345678905"})"},
      {AddRedemptionRequest(redemption),
       R"({"customerID":1002,"kelto_reward_id":"RW1","kelto_item_id":""})"},
      {AddRedemptionRequest(redemption_full),
       R"({"customerID":1002,"kelto_reward_id":"RW1","kelto_item_id":"I001",)"
       R"("customer_email_address":"b@x.com","customer_address":"A","customer_city":"C",)"
       R"("customer_state":"S","customer_zip":"Z","internalLocationID":"L"})"},
      {RemoveRedemptionRequest({1002, "RW1", ""}),
       R"({"customerID":1002,"kelto_reward_id":"RW1"})"},
      {ListOffersRequest({}), "{}"},
      {MFGProgramDetailsLiteRequest({"", ""}), R"({"kelto_program_id":""})"},
      {AddOfferTransactionRequest(offer_tx),
       R"({"customerID":1001,"transactionID":"T9","item_code":"4006381333931"})"},
      {AddOfferTransactionRequest(offer_tx_full),
       R"({"customerID":1001,"transactionID":"T9","item_code":"4006381333931","item_qty":2,)"
       R"("kelto_offer_id":"OF-REB"})"},
      {RemoveOfferTransactionRequest({1001, "T9", ""}),
       R"({"customerID":1001,"transactionID":"T9"})"},
      {AddOfferRedemptionRequest(offer_redemption),
       R"({"customerID":1002,"kelto_reward_id":"RW2"})"},
      {CustomerPointsStatusRequest({1001, ""}), R"({"customerID":1001})"},
      {AddPointsRequest(points), R"({"customerID":42,"totalPoints":12.5})"},
      {AddPointsByDollarRequest(dollars),
       R"({"customerID":42,"dollarAmount":19.99,"kelto_points_event_id":"PE-DOLLAR"})"},
      {RedeemPointsRequest({1001, "PR-MUG", ""}),
       R"({"customerID":1001,"kelto_points_reward_id":"PR-MUG"})"},
      {ListPointsRequest({}), "{}"},
      {ListPointsRequest({"L"}), R"({"internalLocationID":"L"})"},
  };
  // The builders have already run while the table was filled; this loop only compares. A mismatch
  // prints both texts, which is enough to recognise the operation without a label.
  for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace kl
