// The Points program of one receipt: the customer's points model, the claims turned into
// redemptions when the receipt is saved, and the points the receipt earns.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "api/api_wrapper.h"
#include "api/status_codes.h"
#include "foundation/settings.h"
#include "foundation/outbox.h"
#include "receipt/points_model.h"

namespace kl {

class TKeltoLoyaltyReceiptPointsMngr {
 public:
  TKeltoLoyaltyReceiptPointsMngr() = default;
  TKeltoLoyaltyReceiptPointsMngr(const TKeltoLoyaltyReceiptPointsMngr&) = delete;
  TKeltoLoyaltyReceiptPointsMngr& operator=(const TKeltoLoyaltyReceiptPointsMngr&) = delete;

  // The wrapper and the settings are the receipt manager's and must outlive this manager.
  void Initialize(const std::string& Store, const std::string& ReceiptSID,
                  TKeltoLoyaltyAPIWrapper* KeltoAPIWrapper,
                  const TKeltoLoyaltySettings* KeltoSettings);
  void Clear();
  void InitializeFromStatus(const TCustomerStatusResultRec& CustomerStatus);
  TKeltoReceiptPointsReward* UnclaimReward(const std::string& RewardID);
  // Takes back every claim on this receipt; nothing is sent to the service.
  void RevertActivity();
  // One redemption per claim of every claimed reward not yet redeemed. A failed request does
  // not stop the others; the claims it left stay to be redeemed by the next save. A redemption
  // whose reply never came is settled by the customer's
  // balance: spent means redeemed, unchanged means sent again; when the balance cannot tell,
  // the claim is never sent again and the failure says so. LastError holds the last failure.
  // With Keep, a redemption the service could not be asked to settle now (not reachable, no
  // reply) is not a failure: it goes into Keep, for the outbox to send later.
  bool RedeemClaimedRewards(std::string& LastError, std::vector<TOutboxEntry>* Keep = nullptr);
  // Posts the points the receipt total earns (a return's negated total takes them back); a
  // total of 0 sends nothing. A lost reply is settled by the balance as for redemptions. The
  // model is not changed.
  bool AddPointsForReceiptTotal(std::int64_t CustomerID, double ReceiptTotal,
                                std::string& LastError, std::vector<TOutboxEntry>* Keep = nullptr);

  TKeltoReceiptPoints& ReceiptData() { return FReceiptData; }
  const TKeltoReceiptPoints& ReceiptData() const { return FReceiptData; }
  const std::string& Store() const { return FStore; }
  const std::string& ReceiptSID() const { return FReceiptSID; }

  TMainAPIStatus LastMainAPIStatus() const { return FLastMainAPIStatus; }
  int LastKeltoStatus() const { return FLastKeltoStatus; }
  const std::string& LastError() const { return FLastError; }

 private:
  enum TOutcome { oc_Done, oc_NotDone, oc_CannotTell };
  // Sends a points request that changes the balance by Change (a redemption when Exact, else a
  // receipt total whose points are only known by their sign); a lost reply is settled by the
  // customer's points history (points_evidence.h), never by the balance. Sent again at most
  // once, and only when the history shows it was not carried out.
  template <class TSend>
  TOutcome SendSettled(const TSend& Send, double Change, bool Exact);
  // What the service's balance should be now: the loaded balance less what this receipt spent.
  // Whether the last SendSettled may be left to the outbox, and what it must know.
  bool Keepable(TOutcome Outcome) const;
  TOutboxEntry KeptEntry(TOutboxKind Kind, double Amount, const std::string& Description) const;
  double ExpectedBalance() const { return FReceiptData.PointsBalance - FSpentPoints; }
  TKeltoLoyaltyAPIPoints& PointsAPI() const;
  void ResetLastStatus();
  void TakeEndpointOutcome(std::string& LastError);

  std::string FStore;
  std::string FReceiptSID;
  TKeltoLoyaltyAPIWrapper* FAPIWrapper = nullptr;
  const TKeltoLoyaltySettings* FSettings = nullptr;
  TKeltoReceiptPoints FReceiptData;
  double FSpentPoints = 0;
  // Of the last SendSettled: the balance it started from, and whether an attempt may have
  // reached the service.
  double FLastBalanceBefore = 0;
  bool FLastOutcomeUnknown = false;
  bool FLastSettleLater = false;  // the balance could not be read to settle it
  bool FLastTimedOut = false;     // an attempt may still reach the service
  std::string FLastAttemptAt;     // the workstation's time of the first attempt
  // The transactions like the last request the history held before it, and those this
  // receipt's own requests booked.
  std::set<std::string> FLastKnown;
  std::set<std::string> FOwnTransactions;
  TMainAPIStatus FLastMainAPIStatus = mas_Unknown;
  int FLastKeltoStatus = -1;
  std::string FLastError;
};

}  // namespace kl
