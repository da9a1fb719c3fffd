// What the cashier reads must say what the service really holds: a sentence that claims purchases
// stay in the customer's account when the service held nothing, or that is silent when they do
// stay, misleads the store. Each case names what the sentence must and must not say.
#include "receipt/cashier_sentences.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kl {
namespace {

// Checks the cashier's wording as plain strings, with no service, outbox or dialog involved. Most
// tests build a table of finished sentences and pass each row to one shared checker, which looks
// for required and forbidden fragments, so wording outside those fragments can change freely. The
// choice of a take-back outcome is tested apart from the sentence that outcome produces, so a
// line's message depends on both tables holding. The list of refused reward values is compared
// whole, because its line layout matters.
struct SentenceCase {
  const char* name;
  std::string text;
  // An empty list here adds no check, so a row with only forbidden fragments also passes on an
  // empty text.
  std::vector<std::string> says;
  // Matching is by case-sensitive substring: forbidding "K" rejects a sentence that names Kelto
  // Loyalty, yet lets an empty text through.
  std::vector<std::string> never_says;
};

void ExpectSentence(const SentenceCase& c) {
  // Failures are reported at the lines inside this helper, whichever row caused them; the trace
  // adds the row's name.
  SCOPED_TRACE(c.name);
  for (const std::string& part : c.says) {
    // EXPECT rather than ASSERT lets the loop go on, so one run shows each missing or forbidden
    // fragment of a sentence.
    EXPECT_NE(c.text.find(part), std::string::npos)
        << "\"" << c.text << "\" lacks \"" << part << "\"";
  }
  for (const std::string& part : c.never_says) {
    EXPECT_EQ(c.text.find(part), std::string::npos)
        << "\"" << c.text << "\" says \"" << part << "\"";
  }
}

// The definite claim, forbidden where purchases will be taken back later or were never confirmed.
// It does not match "stays in the customer's account", the form used for a whole receipt.
const char kStays[] = "stay in the customer's account";

TEST(CashierSentences, ALineTakenOffSaysWhatTheServiceStillHolds) {
  const auto fb = TCashierProgram::FreqBuyer;
  const auto offers = TCashierProgram::Offers;
  const SentenceCase cases[] = {
      {"nothing held", LineTakeBackSentence(fb, "Dog Food", TTakeBackOutcome::Done), {}, {"K"}},
      {"taken back by the outbox",
       LineTakeBackSentence(fb, "Dog Food", TTakeBackOutcome::TakenBackLater),
       {"not reachable", "Frequent Buyer purchases of [Dog Food]", "taken back", "when it is back"},
       {kStays, "may hold"}},
      {"refused, confirmed punches",
       LineTakeBackSentence(offers, "Tissues", TTakeBackOutcome::Stays),
       {"Kelto Loyalty could not take back the Offers purchases of [Tissues]; they stay in the "
        "customer's account."},
       {"not reachable", "may hold"}},
      {"unanswered, never confirmed",
       LineTakeBackSentence(fb, "Dog Food", TTakeBackOutcome::MayStay),
       {"could not take back the Frequent Buyer purchases of [Dog Food]", "never confirmed",
        "may hold them"},
       {kStays}},
  };
  for (const SentenceCase& c : cases) ExpectSentence(c);
  // The table's "nothing held" row only rules out a capital K; this requires that a finished
  // take-back gives no text at all.
  EXPECT_TRUE(LineTakeBackSentence(offers, "Tissues", TTakeBackOutcome::Done).empty());
}

// Which sentence a line's take-back earns, from what the ledger held and what became of it.
TEST(CashierSentences, ALineTakeBackIsToldByWhatTheServiceHeldAndWhatBecameOfIt) {
  using H = TLedgerHolding;
  using O = TTakeBackOutcome;
  struct Case {
    bool removed;
    H held;
    // The second flag matters only when the first is set. With something owed and kept, the
    // outcome is TakenBackLater for confirmed and unconfirmed holdings alike. Owed but not kept
    // falls back on the holding: Confirmed gives Stays and Unconfirmed gives MayStay, just as when
    // the line was not removed.
    bool owed, owed_kept;
    O outcome;
  };
  const Case cases[] = {
      {true, H::Confirmed, false, false, O::Done},
      {true, H::Nothing, false, false, O::Done},   // never sent: dropped without a word
      {false, H::Nothing, false, false, O::Done},  // nothing was there to take back
      {false, H::Confirmed, false, false, O::Stays},
      {false, H::Unconfirmed, false, false, O::MayStay},
      {true, H::Confirmed, true, true, O::TakenBackLater},
      {true, H::Unconfirmed, true, true, O::TakenBackLater},
      {true, H::Confirmed, true, false, O::Stays},  // the outbox could not take it
      {true, H::Unconfirmed, true, false, O::MayStay},
  };
  for (const Case& c : cases) {
    // The rows have no name, so the message prints the four inputs to identify one; the holding is
    // cast to int to be printable.
    EXPECT_EQ(LineTakeBackOutcome(c.removed, c.held, c.owed, c.owed_kept), c.outcome)
        << c.removed << " " << static_cast<int>(c.held) << " " << c.owed << " " << c.owed_kept;
  }
}

TEST(CashierSentences, AReceiptTakenBackSaysWhetherAnythingStays) {
  // The two failure sentences exclude each other: a postponed take-back must not say that anything
  // stays, and a lasting one must not blame an unreachable service.
  const SentenceCase cases[] = {
      {"all taken back", RevertSentence(TRevertOutcome::Done), {}, {"K"}},
      {"the outbox takes it back",
       RevertSentence(TRevertOutcome::TakenBackLater),
       {"Kelto Loyalty is not reachable; what this receipt posted before is taken back when it "
        "is back."},
       {"stays"}},
      {"some stays",
       RevertSentence(TRevertOutcome::Stays),
       {"Kelto Loyalty could not take back all of this receipt's loyalty activity; what was not "
        "taken back stays in the customer's account."},
       {"not reachable"}},
  };
  for (const SentenceCase& c : cases) ExpectSentence(c);
}

TEST(CashierSentences, CountsProgramsAndItemsAreNamed) {
  const auto fb = TCashierProgram::FreqBuyer;
  const auto offers = TCashierProgram::Offers;
  // Numbers differ between many rows so that a count that is dropped or fixed shows up. The two
  // programs also differ in substance: an unanswered Offers purchase must warn of a reward that
  // may not be offered, while the Frequent Buyer sentence must not mention a reward.
  const SentenceCase cases[] = {
      {"frequent buyer unanswered",
       PostingUnansweredSentence(fb, 2, "Dog Food"),
       {"did not answer when 2 Frequent Buyer purchase(s) of [Dog Food] were sent",
        "sent again when it is saved."},
       {"reward"}},
      {"offers unanswered: a reward may be missing",
       PostingUnansweredSentence(offers, 1, "Towels"),
       {"1 Offers purchase(s) of [Towels]", "a reward they earned may not be offered"},
       {}},
      {"unreported", UnreportedOffersSentence(3, "Towels"), {"recorded 3 Offers purchase(s)"}, {}},
      {"unconfirmed cards", UnconfirmedAtSaveSentence(fb, 4), {"4 Frequent Buyer", "cards"}, {}},
      {"unconfirmed offers", UnconfirmedAtSaveSentence(offers, 1), {"1 Offers", "offers may"}, {}},
      {"late take-back",
       LateTakeBackSentence(offers, 2),
       {"answered late when 2 Offers purchase(s)", "check the customer's Offers activity"},
       {"Frequent Buyer"}},
      {"lookup", LookupFailedSentence("0123", 5), {"UPC [0123]", "5 unit(s) were not counted"}, {}},
      {"held leftovers", HeldLeftoversSentence(2), {"still holds 2 purchase(s)"}, {}},
      {"not kept", NotKeptAtSaveSentence(3), {"3 loyalty activities", "could not be kept"}, {}},
      {"kept unreachable", KeptAtSaveSentence(true), {"not reachable", "when it is back"}, {}},
      {"kept reachable",
       KeptAtSaveSentence(false),
       {"did not confirm", "again shortly"},
       {"not reachable"}},
      {"customer", CustomerNotLoadedSentence("Bob Brown"), {"account of Bob Brown."}, {}},
  };
  for (const SentenceCase& c : cases) ExpectSentence(c);
}

TEST(CashierSentences, RefusedRewardValuesListOneLineEachAndNothingWhenNone) {
  // Each value follows its own line break and the last has none after it, so {"A", "B"} ends in
  // ":\nA\nB". An empty list must give an empty text, not a heading with nothing under it.
  EXPECT_EQ(RefusedRewardValuesSentence("Bob", {"A", "B"}),
            "Kelto Loyalty sent reward values that cannot be used on a receipt; these are not "
            "offered to Bob:\nA\nB");
  EXPECT_TRUE(RefusedRewardValuesSentence("Bob", {}).empty());
}

TEST(CashierSentences, TheReturnNoticeAddsItsPointsAndPunchSentencesOnlyWhenAsked) {
  // The first argument adds the points sentence and the second the punch sentence; each row
  // forbids the text of the flag it leaves off. The punch row also fixes the blank line before
  // "Also", written with \r\n pairs.
  const SentenceCase cases[] = {
      {"plain",
       ReturnReceiptSentence(false, false),
       {"no rewards can be claimed"},
       {"Points balance", "NO Frequent Buyer punches"}},
      {"points",
       ReturnReceiptSentence(true, false),
       {"Points balance will be affected but no"},
       {"NO Frequent Buyer"}},
      {"punches",
       ReturnReceiptSentence(false, true),
       {"started.\r\n\r\nAlso, NO Frequent Buyer punches on this transaction will be counted."},
       {"Points balance"}},
  };
  for (const SentenceCase& c : cases) ExpectSentence(c);
}

}  // namespace
}  // namespace kl
