// What the cashier is told about a receipt's loyalty activity, composed from what happened and
// nothing else: each sentence says what the service really holds, so that the cashier never reads
// that something stays in the customer's account when the service held nothing. The technical
// detail goes to the log beside it, never into these sentences.
#pragma once

#include <string>
#include <vector>

#include "receipt/kelto_failure.h"

namespace kl {

// Which program a sentence is about, as the cashier knows it.
enum class TCashierProgram { FreqBuyer, Offers };

std::string CashierProgramName(TCashierProgram Program);

// What became of the purchases of one program of a line taken off the receipt, or lowered.
enum class TTakeBackOutcome {
  Done,            // taken back, or they never reached the service: nothing to tell
  TakenBackLater,  // the service is not reachable; the outbox takes them back when it is
  Stays,           // the service refused, or did not answer, and holds them
  MayStay,         // the same for purchases it never confirmed: it may hold them
};

// What one program's take-back of a line leaves in the service: Held is what its ledger held of
// the item before, Removed the take-back's outcome, Owed whether some of it could not be asked
// for and was owed to the outbox instead, OwedKept whether the outbox took it.
TTakeBackOutcome LineTakeBackOutcome(bool Removed, TLedgerHolding Held, bool Owed, bool OwedKept);

// Empty for Done.
std::string LineTakeBackSentence(TCashierProgram Program, const std::string& ItemDescription,
                                 TTakeBackOutcome Outcome);

// What the service was not asked, or did not answer, when it was asked to take back the whole
// receipt's activity (cancelled, refreshed, its customer changed).
enum class TRevertOutcome {
  Done,            // all taken back
  TakenBackLater,  // not reachable: the outbox takes back what this receipt posted before
  Stays,           // some of it stays in the customer's account
};

// Empty for Done.
std::string RevertSentence(TRevertOutcome Outcome);

// Told once per receipt when its activity waits for the service.
std::string OutageSentence();

// After a save: what the service did not confirm went to the outbox (Kept), or could not be
// kept (Entries the number of activities).
std::string KeptAtSaveSentence(bool Unreachable);
std::string NotKeptAtSaveSentence(int Entries);

// A posting of Units purchases of the item went unanswered; they are posted again at the save.
std::string PostingUnansweredSentence(TCashierProgram Program, int Units,
                                      const std::string& ItemDescription);
// Offers units the service holds without having said what they earned.
std::string UnreportedOffersSentence(int Units, const std::string& ItemDescription);
// Units still unconfirmed at the save of a store that keeps nothing for later.
std::string UnconfirmedAtSaveSentence(TCashierProgram Program, int Units);
// Units taken back whose posting timed out once: the late request may still arrive.
std::string LateTakeBackSentence(TCashierProgram Program, int Units);

// The catalogue could not tell whether the UPC earns loyalty.
std::string LookupFailedSentence(const std::string& FormattedUPC, int Qty);
// A recalled receipt's purchases from before it was held that the service still holds.
std::string HeldLeftoversSentence(int Purchases);
std::string CustomerNotLoadedSentence(const std::string& CustomerName);
// Each line one reward value the service sent that a receipt cannot carry.
std::string RefusedRewardValuesSentence(const std::string& CustomerName,
                                        const std::vector<std::string>& Lines);

// The warning shown when a receipt becomes a return receipt.
std::string ReturnReceiptSentence(bool PointsEnabled, bool FreqBuyerNote);

}  // namespace kl
