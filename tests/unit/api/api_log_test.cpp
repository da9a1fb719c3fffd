// What the service client's log lines leave out: tokens and customers' contact data.
#include <gtest/gtest.h>

#include "api/api_log.h"
#include "api_test_support.h"

namespace kl {
namespace {

TEST(MaskContactData, EmailsPhonesAndAddressesKeepOnlyWhatTellsThemApart) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"email_address":"alice@example.com"})", R"({"email_address":"a…@example.com"})"},
      {R"({"customer_email_address": "bob.b@shop.example"})",
       R"({"customer_email_address": "b…@shop.example"})"},
      {R"({"email":"\u00e9mile@example.com"})", R"({"email":"\…@example.com"})"},
      {R"({"email_address":"Émile@example.com"})", R"({"email_address":"É…@example.com"})"},
      {R"({"email_address":"no-at-sign"})", R"({"email_address":"…"})"},
      {R"({"phone":"555-0100-4321"})", R"({"phone":"…4321"})"},
      {R"({"phone":"4321"})", R"({"phone":"…"})"},
      {R"({"address":"12 Main Street","city":"Springfield","zip":"12345"})",
       R"({"address":"…et","city":"…ld","zip":"…45"})"},
      {R"({"customer_address":"1 Rue d'Été","customer_city":"Lyon","customer_zip":"69"})",
       R"({"customer_address":"…té","customer_city":"…on","customer_zip":"…"})"},
      // Empty and null values, and names that only look alike, are left alone.
      {R"({"email_address":"","phone":null,"address_required":"yes"})",
       R"({"email_address":"","phone":null,"address_required":"yes"})"},
      {R"({"first_name":"Alice","note":"phone"})", R"({"first_name":"Alice","note":"phone"})"},
      // A value that is itself a contact member's name is not taken for one.
      {R"({"x":"phone","y":"12345678"})", R"({"x":"phone","y":"12345678"})"},
      // Inside replies, at any depth, and with escaped quotes in the value.
      {R"({"returnData":[{"email_address":"c\"q@example.com","phone":"0123456789"}]})",
       R"({"returnData":[{"email_address":"c…@example.com","phone":"…6789"}]})"},
      // A reply cut off in the middle of a value.
      {R"({"phone":"0123456)", R"({"phone":"…3456)"},
      {"CustomerID: 1002, no JSON here", "CustomerID: 1002, no JSON here"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskContactData(c.in), c.out) << c.in;
}

TEST(ApiLog, ParametersReachTheLogMasked) {
  api_test::CapturedLog log(logNORMAL);
  ApiLog(R"(updateCustomer-CALL: {"customerID":7,"email_address":"alice@example.com",)"
         R"("phone":"5550104321","access_token":"T9"})",
         logNORMAL);
  ApiLogReply("x-RESPONSE: ", R"({"phone":"5550104321"})", logDEBUG);  // below the level
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].text,
            R"(updateCustomer-CALL: {"customerID":7,"email_address":"a…@example.com",)"
            R"("phone":"…4321","access_token":"********"})");
}

}  // namespace
}  // namespace kl
