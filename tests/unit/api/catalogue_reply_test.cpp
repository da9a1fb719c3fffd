// The store's catalogue reply: read element by element into its records, let go once read, and
// logged by its first part only.
#include <gtest/gtest.h>

#include "api/api_wrapper.h"
#include "api_test_support.h"
#include "../../support/fresh_connections.h"

namespace kl {
namespace {

using api_test::CapturedLog;
using api_test::DemoSettings;
using api_test::ScriptedService;

// Runs the product facade against scripted replies to check how the catalogue list becomes
// records. Product, Products and Envelope build the reply text, and the fixture queues it behind a
// token because the first call signs in before it asks for the list. The list can be taken in two
// ways: a vector filled once the call is over, or a sink that is handed each product as it is
// read. Script entries are used up in order, so a test queues its replies in the order the
// requests will come.
std::string Product(int i) {
  return R"({"kelto_item_id":"I)" + std::to_string(i) + R"(","item_code":")" +
         std::to_string(400000000000LL + i) + R"(","item_description":"Item )" + std::to_string(i) +
         R"(","kelto_mfg_id":"M100","available_programs":[{"kelto_mfg_program_id":"FB1",)"
         R"("rebate_amount":0.75}]})";
}

std::string Envelope(int status, const std::string& return_data) {
  return R"({"kelto_status":)" + std::to_string(status) +
         R"(,"kelto_status_message":"m","returnData":)" + return_data + "}";
}

// A comma goes before each product but the first, so a count of 0 gives "[]" and a count of 2
// gives I0 and I1 with one comma between them.
std::string Products(int count) {
  std::string list = "[";
  for (int i = 0; i < count; ++i) list += (i > 0 ? "," : "") + Product(i);
  return list + "]";
}

// The ids of the products handed over since the last start.
struct RecordingSink : TKeltoProductSink {
  // Drops the products of an earlier reply, so that after a renewed token only the repeated
  // reply's ids remain; the count of starts is kept.
  void StartOver() override {
    ++starts;
    ids.clear();
  }
  void Take(TKeltoLoyaltyProduct& product) override { ids.push_back(product.KeltoItemID); }
  int starts = 0;
  std::vector<std::string> ids;
};

class CatalogueReplyTest : public ::testing::Test {
 protected:
  // The wrapper has to be initialized before the service is attached, since the transport is set
  // on the connection the wrapper gives out. The settings are passed by address, and being
  // declared first they outlive the wrapper.
  void SetUp() override {
    test::ForgetServiceConnections();
    wrapper.Initialize(&settings);
    service.Attach(*wrapper.KeltoLoyaltyAPI());
    service.Token();
  }
  TKeltoLoyaltyAPIProducts& products() { return *wrapper.KeltoProductAPI(); }
  TKeltoAPISettings settings = DemoSettings();
  TKeltoLoyaltyAPIWrapper wrapper;
  ScriptedService service;
};

TEST_F(CatalogueReplyTest, TheListIsReadIntoRecordsAsTheWholeReplyWouldBe) {
  struct Case {
    const char* name;
    std::string reply;
    bool ok;
    std::vector<std::string> item_ids;
    TMainAPIStatus status;
  };
  // Only the middle element is bad, its code being an object where a text belongs. The good ones
  // on either side must not turn up in the vector.
  const std::string bad_code =
      R"([{"kelto_item_id":"I0"},{"kelto_item_id":"I1","item_code":{"x":1}},)"
      R"({"kelto_item_id":"I2"}])";
  // The cut-off case ends inside the second product: the envelope's start takes 60 characters and
  // each product 174, so 300 falls after I0 is complete. I0 is still not returned, and the status
  // 100 at the front of the reply does not count as one.
  const Case cases[] = {
      {"a list", Envelope(100, Products(3)), true, {"I0", "I1", "I2"}, mas_Success},
      {"an empty list", Envelope(100, "[]"), true, {}, mas_Success},
      {"one object for a list", Envelope(100, Product(7)), true, {"I7"}, mas_Success},
      {"null", Envelope(100, "null"), true, {}, mas_Success},
      {"a list in a refusal", Envelope(550, Products(2)), false, {}, mas_KeltoStatusError},
      {"a list cut off",
       Envelope(100, Products(3)).substr(0, 300),
       false,
       {},
       mas_NoKeltoStatusError},
      {"an element that does not convert", Envelope(100, bad_code), false, {}, mas_ParseError},
      {"a text for a list", Envelope(100, R"("none")"), false, {}, mas_ParseError},
      // Only the first member of the name is read, as a reader of the whole reply finds it.
      {"a second list of the name",
       R"({"kelto_status":100,"returnData":[)" + Product(1) + R"(],"returnData":[)" + Product(2) +
           "]}",
       true,
       {"I1"},
       mas_Success},
      {"a list after an object of the name",
       R"({"kelto_status":100,"returnData":)" + Product(1) + R"(,"returnData":[)" + Product(2) +
           "]}",
       true,
       {"I1"},
       mas_Success},
  };
  for (const Case& c : cases) {
    // Handed over one by one as they are read, the records are the same, and so is the outcome;
    // the call after it keeps its records again.
    service.Reply(c.reply);
    RecordingSink handed;
    EXPECT_EQ(products().GetAllEligibleItems(handed), c.ok) << c.name;
    // On failure the sink's ids are left unchecked, because products read before the fault may
    // already have been handed over. A sink's owner has to go by the return value.
    if (c.ok) {
      EXPECT_EQ(handed.ids, c.item_ids) << c.name;
    }
    EXPECT_EQ(products().LastMainAPIStatus(), c.status) << c.name;

    service.Reply(c.reply);
    // The vector starts with one blank record, so the cases that expect no ids also prove that the
    // call empties what it was given, whether it succeeds or fails.
    std::vector<TKeltoLoyaltyProduct> items{TKeltoLoyaltyProduct{}};
    EXPECT_EQ(products().GetAllEligibleItems(items), c.ok) << c.name;
    std::vector<std::string> ids;
    ids.reserve(items.size());
    for (const TKeltoLoyaltyProduct& p : items) ids.push_back(p.KeltoItemID);
    EXPECT_EQ(ids, c.item_ids) << c.name;
    EXPECT_EQ(products().LastMainAPIStatus(), c.status) << c.name;
  }
}

TEST_F(CatalogueReplyTest, ARecordHoldsItsProgramsAndTheReplyIsLetGo) {
  service.Reply(Envelope(100, Products(2)));
  std::vector<TKeltoLoyaltyProduct> items;
  ASSERT_TRUE(products().GetAllEligibleItems(items));
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1].ItemCode, "400000000001");
  EXPECT_EQ(items[1].ItemDescription, "Item 1");
  ASSERT_EQ(items[1].AvailablePrograms.size(), 1u);
  EXPECT_EQ(items[1].AvailablePrograms[0].MfgProgramID, "FB1");
  EXPECT_DOUBLE_EQ(items[1].AvailablePrograms[0].RebateAmount, 0.75);
  // Nothing of the reply stays with the facade once its records are handed out.
  EXPECT_EQ(products().GetResponseContent(), "");
  // An empty string can still hold its old buffer, so the capacity is compared with that of a new
  // string, whose value differs between standard libraries.
  EXPECT_EQ(products().GetResponseContent().capacity(), std::string().capacity())
      << "the reply's buffer is let go too";
  EXPECT_EQ(products().GetResponseJSONText(), "");
  EXPECT_TRUE(products().ProductArray().empty());
}

// The first reply is refused with status 300 but carries two products. They must not be added to
// the three of the repeated call, which would make five.
TEST_F(CatalogueReplyTest, ARenewedTokenReadsTheListOnceOnly) {
  service.Reply(Envelope(300, Products(2)));
  service.Token("T2");
  service.Reply(Envelope(100, Products(3)));
  std::vector<TKeltoLoyaltyProduct> items;
  ASSERT_TRUE(products().GetAllEligibleItems(items));
  EXPECT_EQ(items.size(), 3u);

  // Handed over as they are read, the refused reply's products come first, then a new start.
  service.Reply(Envelope(300, Products(2)));
  service.Token("T3");
  service.Reply(Envelope(100, Products(3)));
  RecordingSink handed;
  ASSERT_TRUE(products().GetAllEligibleItems(handed));
  // One start comes before the refused reply's products and one before the repeated reply's, and
  // the second clears I0 and I1 before they are handed over again.
  EXPECT_EQ(handed.starts, 2);
  EXPECT_EQ(handed.ids, (std::vector<std::string>{"I0", "I1", "I2"}));
}

TEST_F(CatalogueReplyTest, TheDebugLogHoldsABoundedPartOfAHugeReply) {
  CapturedLog log(logDEBUG);
  std::string reply = Envelope(100, Products(160000));
  // Guards the test itself: should the products get shorter, the reply would no longer be huge and
  // the checks below would prove little.
  ASSERT_GT(reply.size(), 28u * 1000 * 1000);
  service.Reply(reply);
  std::vector<TKeltoLoyaltyProduct> items;
  ASSERT_TRUE(products().GetAllEligibleItems(items));
  EXPECT_EQ(items.size(), 160000u);
  bool seen = false;
  for (const auto& line : log.lines) {
    // The extra 200 leaves room for the operation's prefix and the closing note about the full
    // size.
    EXPECT_LE(line.text.size(), kLoggedReplyBytes + 200) << line.text.substr(0, 80);
    if (line.text.rfind("eligiblePurchaseItems-RESPONSE: ", 0) != 0) continue;
    seen = true;
    EXPECT_NE(line.text.find(" [... " + std::to_string(reply.size()) + " bytes in all]"),
              std::string::npos);
    // The prefix "eligiblePurchaseItems-RESPONSE: " is 32 characters long, so the reply's own text
    // starts at 32.
    EXPECT_EQ(line.text.substr(32, 100), reply.substr(0, 100));
  }
  EXPECT_TRUE(seen);
}

TEST_F(CatalogueReplyTest, AFailedCallLogsABoundedPartOfItsReplyAtNormalLevel) {
  CapturedLog log(logNORMAL);
  std::string reply = Envelope(550, Products(2000));
  service.Reply(reply);
  std::vector<TKeltoLoyaltyProduct> items;
  EXPECT_FALSE(products().GetAllEligibleItems(items));
  ASSERT_GE(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[1].text.rfind("eligiblePurchaseItems-RESPONSE: ", 0), 0u);
  EXPECT_LE(log.lines[1].text.size(), kLoggedReplyBytes + 200);
}

}  // namespace
}  // namespace kl
