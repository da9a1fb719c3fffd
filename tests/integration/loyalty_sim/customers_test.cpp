// Customer accounts, linking, search and marketing messages.
#include "sim_harness.h"

namespace sim_test {
namespace {

// Creates, links, updates, searches and messages customer accounts, checking the status code of
// each reply and then, where something should have changed, reading the account back with
// customerStatus. Two ids are in play: the store's customerID and the service's kelto_customer_id,
// with a link joining them. NewCustomer() builds a full request whose unset members are null, and
// ExpectMembers() checks that members are present without looking at their values. Several
// expectations rest on the seeded accounts, such as 1001 being KC100001.
class CustomersTest : public SimTest {
 protected:
  // An empty email or phone is sent as null, not as empty text. Names are fixed, so a test that
  // stores the result over an existing account has to set its own, as UpdateCustomer does.
  Json NewCustomer(std::int64_t id, const std::string& email, const std::string& phone) {
    return {{"customerID", id},
            {"first_name", "Grace"},
            {"last_name", "Green"},
            {"email_address", email.empty() ? Json(nullptr) : Json(email)},
            {"address", nullptr},
            {"city", nullptr},
            {"state", nullptr},
            {"zip", nullptr},
            {"phone", phone.empty() ? Json(nullptr) : Json(phone)}};
  }
};

// Only presence is checked, so a member holding null or an empty string passes. The failure
// message includes the object, which shows what came instead.
void ExpectMembers(const Json& object, std::initializer_list<const char*> names) {
  for (const char* name : names)
    EXPECT_TRUE(object.contains(name)) << name << " in " << object.dump();
}

TEST_F(CustomersTest, StatusCarriesEveryMemberTheModuleReads) {
  Json data = Call("customerStatus", {{"customerID", 1002}})["returnData"];
  ExpectMembers(
      data, {"customerID", "kelto_customer_id", "first_name", "last_name", "email_address", "phone",
             "address", "city", "state", "zip", "email_status", "sms_status", "customer_url",
             "keltoCardData", "keltoOfferRewards", "keltoPointsTransactions",
             "keltoPointsEligibleRewards", "keltoPointsBalance"});
  EXPECT_EQ(data["customerID"], 1002);
  EXPECT_EQ(data["kelto_customer_id"], "KC100002");
  // Fatal, because the card is indexed next; the same goes for the purchases below.
  ASSERT_EQ(data["keltoCardData"].size(), 1u);
  const Json& card = data["keltoCardData"][0];
  ExpectMembers(card, {"kelto_program_id", "kelto_program_source", "kelto_program_title",
                       "kelto_program_long_description", "kelto_program_image", "kelto_mfg_name",
                       "kelto_card_id", "kelto_card_status", "card_purchase_required_count",
                       "card_reward_count", "cardPurchases", "cardFreeGoods"});
  EXPECT_EQ(card["kelto_card_status"], "open");
  ASSERT_EQ(card["cardPurchases"].size(), 7u);
  ExpectMembers(card["cardPurchases"][0], {"imported_transaction_id", "kelto_transaction_id",
                                           "item_code", "item_description", "purchase_date"});
}

TEST_F(CustomersTest, AddedCustomerIsLinkedAndHasAStatus) {
  Json reply = Call("addCustomer", NewCustomer(2001, "", "555-301-0001"));
  ASSERT_EQ(StatusOf(reply), 100) << reply.dump();
  std::string kelto_id = reply["returnData"]["kelto_customer_id"];
  Json status = Call("customerStatus", {{"customerID", 2001}})["returnData"];
  EXPECT_EQ(status["kelto_customer_id"], kelto_id);
  EXPECT_EQ(status["first_name"], "Grace");
  // The address was sent as null and reads back as empty text, so a reader need not expect null
  // for this member.
  EXPECT_EQ(status["email_address"], "");
}

TEST_F(CustomersTest, AddCustomerRefusals) {
  struct Case {
    Json request;
    int status;
  };
  // The first row repeats an id that is already in use. The next two repeat a stored email in
  // other letter case and a stored phone with other punctuation, and both count as the same
  // contact. The last email is malformed and gets a status of its own.
  const Case cases[] = {
      {NewCustomer(1001, "", ""), 625},
      {NewCustomer(2002, "ALICE@example.com", ""), 330},
      {NewCustomer(2003, "", "(555) 201-0001"), 330},
      {NewCustomer(2004, "not-an-address", ""), 340},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusOf(Call("addCustomer", c.request)), c.status) << c.request.dump();
  }
  // This refusal still carries data: the caller learns the kelto id of the account that already
  // exists.
  Json exists = Call("addCustomer", NewCustomer(1001, "", ""));
  EXPECT_EQ(exists["kelto_status_message"], "Customer Already Exists");
  EXPECT_EQ(exists["returnData"]["kelto_customer_id"], "KC100001");
}

TEST_F(CustomersTest, LinkAndUnlink) {
  // Links an account that the service already has to a new store id; the name Dan read back
  // through 3001 shows that the two now refer to the same account.
  Json linked = Call("linkCustomer", {{"customerID", 3001}, {"kelto_customer_id", "KC100004"}});
  ASSERT_EQ(StatusOf(linked), 100);
  EXPECT_EQ(linked["returnData"]["kelto_customer_id"], "KC100004");
  EXPECT_EQ(Call("customerStatus", {{"customerID", 3001}})["returnData"]["first_name"], "Dan");

  // A link is one to one, so it is refused from either side: here the account is already linked to
  // 3001, and in the next call 3001 is already linked to another account.
  EXPECT_EQ(
      StatusOf(Call("linkCustomer", {{"customerID", 3002}, {"kelto_customer_id", "KC100004"}})),
      320);
  EXPECT_EQ(
      StatusOf(Call("linkCustomer", {{"customerID", 3001}, {"kelto_customer_id", "KC100001"}})),
      320);
  // An account the service does not have is reported as not found, not as a link conflict.
  EXPECT_EQ(
      StatusOf(Call("linkCustomer", {{"customerID", 3003}, {"kelto_customer_id", "KC999999"}})),
      310);
  // Both ids must belong to the same link. This mismatched pair is refused and leaves the link in
  // place, which is why the correct pair can still be unlinked below.
  EXPECT_EQ(
      StatusOf(Call("unlinkCustomer", {{"customerID", 3001}, {"kelto_customer_id", "KC100001"}})),
      310);

  EXPECT_EQ(
      StatusOf(Call("unlinkCustomer", {{"customerID", 3001}, {"kelto_customer_id", "KC100004"}})),
      100);
  Json gone = Call("customerStatus", {{"customerID", 3001}});
  EXPECT_EQ(StatusOf(gone), 310);
  EXPECT_EQ(gone["kelto_status_message"], "No Customer Found");
}

TEST_F(CustomersTest, UpdateCustomer) {
  // The request also carries null for the address, which the later check relies on.
  Json update = NewCustomer(1003, "carol@example.com", "");
  update["first_name"] = "Carol";
  update["last_name"] = "Chen-Lee";
  ASSERT_EQ(StatusOf(Call("updateCustomer", update)), 100);
  Json status = Call("customerStatus", {{"customerID", 1003}})["returnData"];
  EXPECT_EQ(status["email_address"], "carol@example.com");
  EXPECT_EQ(status["last_name"], "Chen-Lee");
  EXPECT_EQ(status["address"], "3 Oak Avenue") << "null leaves the stored value";

  // The uniqueness rule holds for updates too: this email belongs to another account. The call
  // after it names a customer that does not exist.
  EXPECT_EQ(StatusOf(Call("updateCustomer", NewCustomer(1003, "bob@example.com", ""))), 330);
  EXPECT_EQ(StatusOf(Call("updateCustomer", NewCustomer(9999, "", ""))), 310);
}

TEST_F(CustomersTest, SearchByNameMatchesPrefixesIgnoringCase) {
  // "al" finds Alice by the start of her name, and the empty last name does not narrow the search.
  Json reply = Call("searchCustomerByName", {{"first_name", "al"}, {"last_name", ""}});
  ASSERT_EQ(StatusOf(reply), 100);
  const Json& matches = reply["returnData"]["customerArray"];
  ASSERT_EQ(matches.size(), 1u);
  ExpectMembers(matches[0],
                {"kelto_customer_id", "first_name", "last_name", "phone", "email_address"});
  EXPECT_EQ(matches[0]["kelto_customer_id"], "KC100001");
  EXPECT_EQ(StatusOf(Call("searchCustomerByName", {{"first_name", "Zed"}, {"last_name", ""}})),
            310);
}

TEST_F(CustomersTest, SearchByPhoneOrEmailPrefersTheAccountMatchingBoth) {
  // The email is Bob's and the phone is Dan's, so two accounts come back. The id beside the list
  // is the one picked out of them, here Bob's, who matches by email.
  Json reply =
      Call("searchCustomer", {{"email_address", "bob@example.com"}, {"phone", "5552010004"}});
  ASSERT_EQ(StatusOf(reply), 100);
  EXPECT_EQ(reply["returnData"]["customerArray"].size(), 2u);
  EXPECT_EQ(reply["returnData"]["kelto_customer_id"], "KC100002");

  // Here both values belong to Dan, and he is picked. The phone is written with dots here and
  // without separators above, and is found either way.
  reply = Call("searchCustomer", {{"email_address", "dan@example.com"}, {"phone", "555.201.0004"}});
  EXPECT_EQ(reply["returnData"]["kelto_customer_id"], "KC100004");
  EXPECT_EQ(reply["returnData"]["last_name"], "Diaz");

  // A null is left out of the search, so the phone alone decides.
  reply = Call("searchCustomer", {{"email_address", nullptr}, {"phone", "555-201-0003"}});
  EXPECT_EQ(reply["returnData"]["first_name"], "Carol");
  EXPECT_EQ(
      StatusOf(Call("searchCustomer", {{"email_address", "x@y.example"}, {"phone", nullptr}})),
      310);
}

TEST_F(CustomersTest, WelcomeMessages) {
  // Each row is the resource, the customer and the expected status. Both resources succeed for
  // 1001, each has refusals of its own, and 4242 is not a known customer.
  const std::tuple<const char*, int, int> cases[] = {
      {"sendEmail", 1001, 100}, {"sendEmail", 1003, 720}, {"sendEmail", 4242, 310},
      {"sendSMS", 1001, 100},   {"sendSMS", 1005, 790},   {"sendSMS", 1006, 795},
  };
  for (const auto& [resource, customer, status] : cases) {
    EXPECT_EQ(StatusOf(Call(resource, {{"customerID", customer}})), status) << resource << customer;
  }
  // The successful sends leave their mark on the account, so this must come after the loop that
  // sent them.
  Json status = Call("customerStatus", {{"customerID", 1001}})["returnData"];
  EXPECT_EQ(status["email_status"], "sent");
  EXPECT_EQ(status["sms_status"], "sent");
}

}  // namespace
}  // namespace sim_test
