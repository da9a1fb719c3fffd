/*
 * Builds the sentences that tell the cashier what became of a receipt's loyalty activity. The
 * functions keep no state and show nothing themselves: callers pass in an outcome, a count or a
 * name and get text back. LineTakeBackOutcome reduces the facts about one line to an outcome,
 * which LineTakeBackSentence then words; RevertSentence does the same for a whole receipt. An
 * empty string means there is nothing to tell, so callers can test for it before showing anything.
 */
#include "receipt/cashier_sentences.h"

namespace kl {
namespace {

std::string Bracketed(const std::string& ItemDescription) { return "[" + ItemDescription + "]"; }

}  // namespace

std::string CashierProgramName(TCashierProgram Program) {
  // Any value other than FreqBuyer is named "Offers", so a further program would need its own case
  // here.
  return Program == TCashierProgram::FreqBuyer ? "Frequent Buyer" : "Offers";
}

// Decides in order, and the first rule that fits wins. Not removed: the holding alone counts, so
// Confirmed gives Stays, Unconfirmed gives MayStay and anything else Done. Removed with nothing
// owed is Done, even for a Confirmed holding. Removed, owed and kept is TakenBackLater. Removed,
// owed and not kept falls back on the holding, but never to Done: a holding that is neither
// Confirmed nor Unconfirmed gives MayStay.
TTakeBackOutcome LineTakeBackOutcome(bool Removed, TLedgerHolding Held, bool Owed, bool OwedKept) {
  const TTakeBackOutcome stays = Held == TLedgerHolding::Confirmed     ? TTakeBackOutcome::Stays
                                 : Held == TLedgerHolding::Unconfirmed ? TTakeBackOutcome::MayStay
                                                                       : TTakeBackOutcome::Done;
  if (!Removed) return stays;
  if (!Owed) return TTakeBackOutcome::Done;
  if (OwedKept) return TTakeBackOutcome::TakenBackLater;
  // Owed but not kept: what the service held stays; what it may have held may stay.
  return stays == TTakeBackOutcome::Done ? TTakeBackOutcome::MayStay : stays;
}

std::string LineTakeBackSentence(TCashierProgram Program, const std::string& ItemDescription,
                                 TTakeBackOutcome Outcome) {
  // Shared by three of the cases, so it must read well both in mid-sentence and as an object.
  // Offers and "Tea" give "the Offers purchases of [Tea]".
  const std::string what =
      "the " + CashierProgramName(Program) + " purchases of " + Bracketed(ItemDescription);
  switch (Outcome) {
    case TTakeBackOutcome::Done:
      return std::string();
    case TTakeBackOutcome::TakenBackLater:
      return "Kelto Loyalty is not reachable; " + what +
             " taken off this receipt are taken back from the customer's account when it is "
             "back.";
    case TTakeBackOutcome::Stays:
      return "Kelto Loyalty could not take back " + what + "; they stay in the customer's account.";
    case TTakeBackOutcome::MayStay:
      return "Kelto Loyalty could not take back " + what +
             ", which it never confirmed; the customer's account may hold them.";
  }
  // The switch has no default, which lets compilers warn about an enumerator without a case. This
  // return covers a value outside the enumeration.
  return std::string();
}

// The receipt-wide counterpart of LineTakeBackSentence: it names no program or item. There is no
// wording for activity that may stay, because the outcomes handled here are Done, TakenBackLater
// and Stays.
std::string RevertSentence(TRevertOutcome Outcome) {
  switch (Outcome) {
    case TRevertOutcome::Done:
      return std::string();
    case TRevertOutcome::TakenBackLater:
      return "Kelto Loyalty is not reachable; what this receipt posted before is taken back when "
             "it is back.";
    case TRevertOutcome::Stays:
      return "Kelto Loyalty could not take back all of this receipt's loyalty activity; what was "
             "not taken back stays in the customer's account.";
  }
  return std::string();
}

std::string OutageSentence() {
  return "Kelto Loyalty is not reachable. This sale's loyalty activity stays with the receipt and "
         "is sent when the receipt is saved and Kelto Loyalty is back; no new rewards are offered "
         "meanwhile.";
}

// Both wordings promise a later sending, so they fit only activity that was kept;
// NotKeptAtSaveSentence is for entries that were not.
std::string KeptAtSaveSentence(bool Unreachable) {
  return Unreachable ? "Kelto Loyalty is not reachable; this sale's loyalty activity will be sent "
                       "when it is back."
                     : "Kelto Loyalty did not confirm all of this sale's loyalty activity; it will "
                       "be sent again shortly.";
}

std::string NotKeptAtSaveSentence(int Entries) {
  return "Kelto Loyalty did not confirm " + std::to_string(Entries) +
         " loyalty activities of this sale, and they could not be kept to be sent later; the "
         "customer's account does not show them.";
}

std::string PostingUnansweredSentence(TCashierProgram Program, int Units,
                                      const std::string& ItemDescription) {
  // Left without its full stop so that the Offers clause can be joined on; the return adds the
  // stop for both programs. Two frequent buyer units of "Tea" begin "Kelto Loyalty did not answer
  // when 2 Frequent Buyer purchase(s) of [Tea] were sent."
  std::string text = "Kelto Loyalty did not answer when " + std::to_string(Units) + " " +
                     CashierProgramName(Program) + " purchase(s) of " + Bracketed(ItemDescription) +
                     " were sent. They stay on the receipt and are sent again when it is saved";
  if (Program == TCashierProgram::Offers) {
    text += "; a reward they earned may not be offered on this receipt";
  }
  return text + ".";
}

std::string UnreportedOffersSentence(int Units, const std::string& ItemDescription) {
  return "Kelto Loyalty recorded " + std::to_string(Units) + " Offers purchase(s) of " +
         Bracketed(ItemDescription) +
         " without reporting what they earned; a reward they earned is not offered on this "
         "receipt.";
}

std::string UnconfirmedAtSaveSentence(TCashierProgram Program, int Units) {
  // Picks the word for where the customer would look: "cards" for Frequent Buyer, "offers"
  // otherwise.
  const bool fb = Program == TCashierProgram::FreqBuyer;
  return "Kelto Loyalty did not confirm " + std::to_string(Units) + " " +
         CashierProgramName(Program) + " purchase(s) of this receipt; the customer's " +
         (fb ? "cards" : "offers") + " may not show them.";
}

std::string LateTakeBackSentence(TCashierProgram Program, int Units) {
  const std::string program = CashierProgramName(Program);
  return "Kelto Loyalty answered late when " + std::to_string(Units) + " " + program +
         " purchase(s) taken back from this receipt were sent. Should the late request still "
         "reach it, the customer's account keeps them: check the customer's " +
         program + " activity in Kelto Loyalty.";
}

// Expects a UPC that is already formatted; it goes into the text as given, and so does the
// quantity, with its sign.
std::string LookupFailedSentence(const std::string& FormattedUPC, int Qty) {
  return "Kelto Loyalty could not be asked whether UPC [" + FormattedUPC + "] earns loyalty; " +
         std::to_string(Qty) + " unit(s) were not counted for the customer's programs.";
}

std::string HeldLeftoversSentence(int Purchases) {
  return "Kelto Loyalty still holds " + std::to_string(Purchases) +
         " purchase(s) this receipt posted before it was held, and could not take them back. Its "
         "lines are not posted again, so nothing is counted twice; reward lines stay at full "
         "price.";
}

std::string CustomerNotLoadedSentence(const std::string& CustomerName) {
  return "Kelto Loyalty could not load the loyalty account of " + CustomerName +
         ". Until it is loaded nothing on this receipt counts for the customer: no Frequent Buyer "
         "punches, Offers purchases or rebates, rewards or points. Press Update in the receipt's "
         "customer window to try again.";
}

// Without refused lines the result is empty, so no heading appears with nothing under it.
// Otherwise each line follows on a row of its own, in the order given.
std::string RefusedRewardValuesSentence(const std::string& CustomerName,
                                        const std::vector<std::string>& Lines) {
  if (Lines.empty()) return std::string();
  std::string text =
      "Kelto Loyalty sent reward values that cannot be used on a receipt; these "
      "are not offered to " +
      CustomerName + ":";
  for (const std::string& line : Lines) text += "\n" + line;
  return text;
}

std::string ReturnReceiptSentence(bool PointsEnabled, bool FreqBuyerNote) {
  std::string text =
      "The Kelto Loyalty plugin has limited functionality once a receipt has been switched to a "
      "\"Return\" receipt; ";
  // Slots in between the opening, which ends in a semicolon, and the lower-case "no rewards", so
  // the sentence reads on with or without it. Its trailing space is needed for the join.
  if (PointsEnabled) text += "Points balance will be affected but ";
  text +=
      "no rewards can be claimed until the receipt is canceled or saved and a new receipt is "
      "started.";
  if (FreqBuyerNote) {
    text += "\r\n\r\nAlso, NO Frequent Buyer punches on this transaction will be counted.";
  }
  return text;
}

}  // namespace kl
