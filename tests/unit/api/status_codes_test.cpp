/*
 * Checks the text handling around status replies: looking up a message by its code, correcting
 * known misspellings in messages, and masking access tokens before text is logged. The lookups and
 * corrections match exactly, so nearly equal input finds nothing or comes back unchanged.
 */
#include "api/status_codes.h"

#include <gtest/gtest.h>

#include "api/api_log.h"

namespace kl {
namespace {

TEST(StatusCodesTest, MessagesAreKeyedByTheCodeTextExactly) {
  EXPECT_EQ(TKeltoAPIStatusDictionary::Count(), 42);
  const std::pair<const char*, const char*> cases[] = {
      {"100", "Success"},
      {"-1", "Unhandled Error"},
      {"330", "Email or Phone Already in Use"},
      {"520", "transactionID Does not Exist"},
      {"1000", "Unknown error"},
      {"0100", ""},
      {"999", ""},
      {" 100", ""},
  };
  // "0100" and " 100" equal 100 as numbers but are different keys, so they find no message.
  for (const auto& [code, message] : cases) {
    EXPECT_EQ(TKeltoAPIStatusDictionary::StatusMessageFor(code), message) << code;
  }
}

TEST(StatusCodesTest, KnownTyposAreCorrected) {
  TKeltoAPIStatusMessageTypos typos;
  EXPECT_EQ(typos.CorrectTypos("Email or Phone Alreay in Use"), "Email or Phone Already in Use");
  EXPECT_EQ(typos.CorrectTypos("Max Eligibilty Reached"), "Max Eligibility Reached");
  EXPECT_EQ(typos.CorrectTypos("Max Eligibilty Reach"), "Max Eligibility Reached");
  EXPECT_EQ(typos.CorrectTypos("max eligibilty reach"), "max eligibilty reach");
  EXPECT_EQ(typos.CorrectTypos(""), "");
}

TEST(MaskTest, AccessTokenValuesAreMaskedWhereverTheyAppear) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"access_token":"SIMTOKEN1","token_type":"bearer"})",
       R"({"access_token":"********","token_type":"bearer"})"},
      {"{\n    \"access_token\": \"abc\\\"def\",\n    \"x\": 1\n}",
       "{\n    \"access_token\": \"********\",\n    \"x\": 1\n}"},
      {R"(a "access_token" : "t1" b "access_token":"t2")",
       R"(a "access_token" : "********" b "access_token":"********")"},
      {R"({"access_token":12})", R"({"access_token":12})"},
      {"no token here", "no token here"},
  };
  // An escaped quote does not end the token: abc\"def is masked whole. Spacing around the colon
  // survives, and a value that is no string, like 12, is left alone.
  for (const auto& [in, out] : cases) EXPECT_EQ(MaskAccessTokens(in), out) << in;
}

}  // namespace
}  // namespace kl
