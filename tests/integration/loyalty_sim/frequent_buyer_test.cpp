// Punch cards: posting, filling, rewards, redemption and taking punches back.
#include "sim_harness.h"

namespace sim_test {
namespace {

constexpr const char* kDogFood = "012345678905";
constexpr const char* kChews = "725272730706";

class FrequentBuyerTest : public SimTest {
 protected:
  // Posts the whole quantity in one request under one POS transaction id. The envelope's status
  // covers the request, while each element of returnData carries its own transaction_status, so a
  // test must look at the level where it expects a refusal.
  Json Punch(std::int64_t customer, const std::string& tx, const std::string& item, int qty) {
    return Call(
        "addTransaction",
        {{"customerID", customer}, {"transactionID", tx}, {"item_code", item}, {"item_qty", qty}});
  }
  // Asks without completed_cards, so a redeemed card is not in the list and the remaining cards
  // move up to lower indexes.
  Json Cards(std::int64_t customer) {
    return Call("customerStatus", {{"customerID", customer}})["returnData"]["keltoCardData"];
  }
  // Bob's seeded card holds 7 of 10; four more fill it and start the next card.
  std::string FillBobsCard() {
    // From 7, the four units count 8, 9, 10 and 1: the third fills the card and the fourth goes
    // onto a new one.
    Json reply = Punch(1002, "001-77-FILL", kDogFood, 4);
    EXPECT_EQ(StatusOf(reply), 100);
    // The filled card comes before the newly opened one, so index 0 is the card that holds the
    // reward.
    return Cards(1002)[0]["cardFreeGoods"][0]["kelto_reward_id"];
  }
};

TEST_F(FrequentBuyerTest, OneElementPerPunchWithTheCardCount) {
  Json reply = Punch(1002, "001-77-A", kDogFood, 2);
  ASSERT_EQ(StatusOf(reply), 100);
  // A reference into reply, which must therefore outlive it.
  const Json& elements = reply["returnData"];
  // Stops the test here on a wrong size, because the lines below index into the array.
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0]["transaction_status"], 100);
  EXPECT_EQ(elements[0]["transaction_status_message"], "Success");
  EXPECT_EQ(elements[0]["kelto_program_id"], "FB1");
  EXPECT_EQ(elements[0]["kelto_program_title"], "Acme Dog Food Club");
  // The count is taken after each punch: the seeded 7 plus one gives 8, the second unit gives 9.
  EXPECT_EQ(elements[0]["transaction_count"], 8);
  EXPECT_EQ(elements[1]["transaction_count"], 9);
  // Units of one POS transaction still get separate ids, which is what lets a single punch be
  // taken back later.
  EXPECT_NE(elements[0]["kelto_transaction_id"], elements[1]["kelto_transaction_id"]);
}

TEST_F(FrequentBuyerTest, FullCardYieldsRewardAndStartsNextCard) {
  Json reply = Punch(1002, "001-77-B", "0012345678905", 4);  // 13-digit form of the same UPC
  ASSERT_EQ(StatusOf(reply), 100);
  // Index 3 is the fourth unit: three bring the card from 7 to 10, so this one is the first punch
  // of the next card.
  EXPECT_EQ(reply["returnData"][3]["transaction_count"], 1);
  Json cards = Cards(1002);
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_EQ(cards[0]["kelto_card_status"], "completed");
  EXPECT_EQ(cards[1]["kelto_card_status"], "open");
  ASSERT_EQ(cards[0]["cardFreeGoods"].size(), 1u);
  const Json& good = cards[0]["cardFreeGoods"][0];
  EXPECT_EQ(good["free_qty"], 1);
  // The member is absent, not null, until the reward is redeemed.
  EXPECT_FALSE(good.contains("redeemed_on"));

  // The reward id from the status reply is the key for looking up which items the customer may
  // choose.
  Json items = Call("eligibleRewardItems",
                    {{"customerID", 1002}, {"kelto_reward_id", good["kelto_reward_id"]}});
  ASSERT_EQ(StatusOf(items), 100);
  EXPECT_EQ(items["returnData"]["kelto_reward_source"], "frequent_buyer");
  EXPECT_EQ(items["returnData"]["customer_email_required"], false);
  ASSERT_EQ(items["returnData"]["eligibleItemArray"].size(), 2u);
  EXPECT_EQ(items["returnData"]["eligibleItemArray"][0]["item_upc"], "885909950805");
  EXPECT_EQ(items["returnData"]["eligibleItemArray"][0]["kelto_item_id"], "I003");
}

TEST_F(FrequentBuyerTest, TakingBackAPunchOfAFullCardWithdrawsItsReward) {
  std::string reward = FillBobsCard();
  // Index 9 is the tenth punch, the third of the four units just posted. Its id has to be read
  // before the removal.
  std::string tenth = Cards(1002)[0]["cardPurchases"][9]["kelto_transaction_id"];
  // Adding kelto_transaction_id narrows the removal to one punch. With transactionID alone, the
  // four units of the post would be addressed together.
  Json reply = Call(
      "removeTransaction",
      {{"customerID", 1002}, {"transactionID", "001-77-FILL"}, {"kelto_transaction_id", tenth}});
  ASSERT_EQ(StatusOf(reply), 100);
  ASSERT_EQ(reply["returnData"].size(), 1u);
  EXPECT_EQ(reply["returnData"][0]["transactionDeleted"], true);
  EXPECT_EQ(reply["returnData"][0]["kelto_transaction_id"], tenth);
  Json cards = Cards(1002);
  // With one punch gone the card is below ten again, so it reopens and its free good disappears
  // with it.
  EXPECT_EQ(cards[0]["kelto_card_status"], "open");
  EXPECT_TRUE(cards[0]["cardFreeGoods"].empty());
  // The id saved before the removal now gets 700, the same answer as a reward id that was never
  // issued.
  EXPECT_EQ(
      StatusOf(Call("eligibleRewardItems", {{"customerID", 1002}, {"kelto_reward_id", reward}})),
      700);
}

TEST_F(FrequentBuyerTest, RemovingByPosTransactionTakesAllItsPunches) {
  Punch(1003, "001-77-C", kDogFood, 3);
  Json reply = Call("removeTransaction", {{"customerID", 1003}, {"transactionID", "001-77-C"}});
  ASSERT_EQ(StatusOf(reply), 100);
  EXPECT_EQ(reply["returnData"].size(), 3u);
  // The three punches were the only ones this customer had, and a card left without punches is not
  // listed.
  EXPECT_TRUE(Cards(1003).empty());
}

TEST_F(FrequentBuyerTest, RedeemedRewardLocksItsCard) {
  std::string reward = FillBobsCard();
  Json redeem = {{"customerID", 1002}, {"kelto_reward_id", reward}, {"kelto_item_id", "I003"}};
  ASSERT_EQ(StatusOf(Call("addRedemption", redeem)), 100);
  // The identical request is repeated, so the only thing that changed is that the reward is
  // already used.
  EXPECT_EQ(StatusOf(Call("addRedemption", redeem)), 740);
  // Removal is refused once the reward of the card has been redeemed. Otherwise the customer would
  // keep a free good that the punches no longer cover.
  EXPECT_EQ(
      StatusOf(Call("removeTransaction", {{"customerID", 1002}, {"transactionID", "001-77-FILL"}})),
      600);
  Json cards = Cards(1002);
  // The one card left is the next card, started by the fourth unit of the fill.
  ASSERT_EQ(cards.size(), 1u) << "a redeemed card drops out of the status";
  // Asking for completed cards brings the redeemed card back into the list, again at index 0.
  Json history = Call("customerStatus", {{"customerID", 1002}, {"completed_cards", 1}});
  Json shown = history["returnData"]["keltoCardData"][0];
  EXPECT_EQ(shown["kelto_card_status"], "redeemed");
  EXPECT_TRUE(shown["cardFreeGoods"][0].contains("redeemed_on"));

  // Undoing the redemption returns the card to completed, not open: its ten punches are still
  // there, and it shows up in the plain status again.
  ASSERT_EQ(StatusOf(Call("removeRedemption", {{"customerID", 1002}, {"kelto_reward_id", reward}})),
            100);
  EXPECT_EQ(Cards(1002)[0]["kelto_card_status"], "completed");
}

TEST_F(FrequentBuyerTest, RedemptionRules) {
  // Sunny Treats Card needs an e-mail address and a mailing address to redeem.
  ASSERT_EQ(StatusOf(Punch(1001, "001-77-D", kChews, 5)), 100);
  std::string reward = Cards(1001)[0]["cardFreeGoods"][0]["kelto_reward_id"];
  // A request that is valid in full. Each refusal below is made from it by spoiling one member, so
  // the status can only come from that member.
  Json full = {{"customerID", 1001},           {"kelto_reward_id", reward},
               {"kelto_item_id", "I004"},      {"customer_email_address", "alice@example.com"},
               {"customer_address", "12 Elm"}, {"customer_city", "Springfield"},
               {"customer_state", "IL"},       {"customer_zip", "62701"}};
  // Works on a copy, so full stays intact for the later cases and for the final redemption.
  auto without = [&](const char* member) {
    Json r = full;
    r.erase(member);
    return r;
  };
  auto with = [&](const char* member, const char* value) {
    Json r = full;
    r[member] = value;
    return r;
  };
  // A missing e-mail address (720) and a malformed one (340) are told apart. 730 is an item the
  // reward does not offer, 700 an unknown reward.
  const std::pair<Json, int> cases[] = {
      {without("customer_zip"), 710},
      {without("customer_email_address"), 720},
      {with("customer_email_address", "alice-at-example"), 340},
      {with("kelto_item_id", "I001"), 730},
      {with("kelto_reward_id", "RW999999"), 700},
  };
  for (const auto& [request, status] : cases) {
    EXPECT_EQ(StatusOf(Call("addRedemption", request)), status) << request.dump();
  }
  // Has to come last, since a successful redemption uses up the reward. It also shows that the
  // refused attempts left the reward untouched.
  EXPECT_EQ(StatusOf(Call("addRedemption", full)), 100);
}

TEST_F(FrequentBuyerTest, PostingRefusals) {
  ASSERT_EQ(StatusOf(Punch(1003, "001-77-E", kDogFood, 1)), 100);
  // The same POS transaction id a second time. The refusal is reported in the element, with no
  // punch and so no kelto_transaction_id.
  Json again = Punch(1003, "001-77-E", kDogFood, 1);
  EXPECT_EQ(again["returnData"][0]["transaction_status"], 510);
  EXPECT_EQ(again["returnData"][0]["transaction_status_message"], "TransactionID Already Exists");
  EXPECT_FALSE(again["returnData"][0].contains("kelto_transaction_id"));

  Json closed = Punch(1003, "001-77-F", "012345678929", 1);  // new cards stopped in 2020
  EXPECT_EQ(closed["returnData"][0]["transaction_status"], 560);

  // For a single post, an item without a program (550) and an unknown customer (310) are reported
  // in the envelope itself.
  EXPECT_EQ(StatusOf(Punch(1003, "001-77-G", "4006381333931", 1)), 550);
  EXPECT_EQ(StatusOf(Punch(4242, "001-77-H", kDogFood, 1)), 310);
  EXPECT_EQ(StatusOf(Call("removeTransaction", {{"customerID", 1003}, {"transactionID", "nope"}})),
            520);
}

TEST_F(FrequentBuyerTest, BatchAndEligibilityCheck) {
  Json transactions = Json::array();
  transactions.push_back({{"transactionID", "001-78-A"}, {"item_code", kDogFood}, {"item_qty", 3}});
  transactions.push_back({{"transactionID", "001-78-B"}, {"item_code", "4006381333931"}});
  Json batch = Call("addTransactionBatch", {{"customerID", 1002}, {"transactions", transactions}});
  ASSERT_EQ(StatusOf(batch), 100);
  // Three elements for the three units of the first transaction and one for the refused second
  // transaction.
  ASSERT_EQ(batch["returnData"].size(), 4u);
  EXPECT_EQ(batch["returnData"][0]["transactionID"], "001-78-A");
  // Inside a batch, 550 sits in the element and the envelope stays at 100, so one bad transaction
  // does not hide the result of the others.
  EXPECT_EQ(batch["returnData"][3]["transaction_status"], 550);

  Json check =
      Call("checkRedemptionEligibility", {{"customerID", 1002}, {"item_code", "885909950805"}});
  // The batch brought the card from 7 to 10 punches, so there is a reward that covers this item.
  EXPECT_EQ(check["returnData"]["isEligible"], true);
  EXPECT_EQ(check["returnData"]["redemption_endpoint"], "addRedemption");
  EXPECT_EQ(check["returnData"]["kelto_item_id"], "I003");
  // The same item for a customer with no filled card: the answer depends on earned rewards, not on
  // the item alone.
  check = Call("checkRedemptionEligibility", {{"customerID", 1003}, {"item_code", "885909950805"}});
  EXPECT_EQ(check["returnData"]["isEligible"], false);
}

}  // namespace
}  // namespace sim_test
