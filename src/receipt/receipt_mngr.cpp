/*
 * Runs the loyalty side of one open receipt: it identifies the customer, posts and takes back
 * purchases, hands out and claims rewards, and settles what is open when the receipt is saved or
 * cancelled. InitReceipt has to come first, then InitRPCustomer and LoadCustomerFromKelto. The
 * work itself goes to the Frequent Buyer, Offers and Points ledgers, which are set up from the
 * settings and customer held here. Update settles purchases and redeems claims, while PostProcess
 * adds points and hands what is still unconfirmed to the outbox. Failures reach the caller through
 * results and LastError, and the cashier through FCashierNotice.
 */
#include "receipt/receipt_mngr.h"

#include "foundation/date_time.h"
#include "foundation/service_contact.h"

#include <algorithm>
#include <climits>
#include <functional>

#include "api/api_exception.h"

#include "foundation/date_time.h"
#include "foundation/plugin_logger.h"
#include "foundation/service_contact.h"
#include "foundation/text_values.h"
#include "receipt/outbox_sender.h"
#include "receipt/pos_transaction_id.h"
#include "platform/side_by_side.h"

namespace kl {

namespace {

// Results name this one as the cause when a precondition failed here, and the one below when the
// service call failed, so a caller can tell the two apart.
constexpr char kReportedBy[] = "Kelto Loyalty Receipt Manager";
constexpr char kCausedByService[] = "Kelto Loyalty";

// One entry of the log is one line: texts joined for the cashier keep their parts apart by " / ".
std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') {
      out += text[i];
      continue;
    }
    while (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r')) ++i;
    // A whole run of line breaks gives one separator: "A\r\n\r\nB" becomes "A / B".
    out += " / ";
  }
  return out;
}

// Does nothing while no logger exists, so callers need no check of their own.
void Log(const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(OneLine(line), logNORMAL);
}

// Appends a non-empty text, two line feeds apart from what is there.
void AppendError(std::string& to, const std::string& text) {
  if (text.empty()) return;
  // "A" followed by "B" gives "A", a blank line and "B"; OneLine later turns that into "A / B" for
  // the log.
  if (!to.empty()) to += "\n\n";
  to += text;
}

// A whole decimal number, or 0.
long long StoredQty(const std::string& text) {
  long long value = 0;
  return ReadWholeNumber(text, value) ? value : 0;
}

// An approved quantity kept with a held receipt, within what a line can hold.
int StoredApproval(const std::string& text) {
  // The clamp comes before the cast, so a stored "3000000000" becomes INT_MAX instead of wrapping
  // to some other quantity, and a negative one becomes 0, which ApproveLargeQty ignores.
  return static_cast<int>(std::clamp<long long>(StoredQty(text), 0, INT_MAX));
}

}  // namespace

TKeltoLoyaltyReceiptMngr::TKeltoLoyaltyReceiptMngr() { Clear(); }

// Forgets the receipt, the customer, the approvals and any pending cashier notice. InitReceipt
// starts with it, so whatever must outlive the receipt, such as the result of Leftovers, has to be
// read before.
void TKeltoLoyaltyReceiptMngr::Clear() {
  FReceiptInitialized = false;
  FRPCustomerInitialized = false;
  FCustomerLoadedFromKelto = false;
  FSettings.Clear();
  // The store manager belongs to KeltoStoreMngrList; dropping the pointer here leaves the store's
  // catalogue and programs in place for the next receipt.
  FStoreMngr = nullptr;
  FStore.clear();
  FReceiptSID.clear();
  FRPCustomer = TKeltoLoyaltyRetailProCustomer();
  FCustomer.Clear();
  FFreqBuyerMngr.Clear();
  FOffersMngr.Clear();
  FPointsMngr.Clear();
  FOutage.Clear();
  ClearLargeQtyApprovals();
  FLastError.clear();
  FCashierNotice.clear();
}

// Binds the manager to a store and a receipt. The order matters: the store's settings are brought
// up to date first, the connections are built from them, and the ledgers are then given those
// connections.
void TKeltoLoyaltyReceiptMngr::InitReceipt(const std::string& Store, const std::string& ReceiptSID,
                                           const TKeltoLoyaltySettings& KeltoSettings) {
  Clear();
  // Clear has already run, so a throw here leaves an uninitialised manager rather than one still
  // bound to the previous receipt.
  if (KeltoStoreMngrList == nullptr) throw EProgrammerNotFound("The store list does not exist.");
  // Stays true for a store added just now, which has no programs loaded yet; for a store already
  // listed, UpdateSettings is handed the flag.
  bool objects_cleared = true;
  FStoreMngr = KeltoStoreMngrList->GetByStore(Store);
  if (FStoreMngr != nullptr) {
    FStoreMngr->UpdateSettings(KeltoSettings, objects_cleared);
  } else {
    FStoreMngr = KeltoStoreMngrList->AddStoreMngr(Store, KeltoSettings);
  }
  // From here on the receipt works with FSettings as filled by the store manager, not with the
  // argument.
  FStoreMngr->AssignTo(FSettings);
  FStore = Store;
  FReceiptSID = ReceiptSID;
  // The three wrappers are given the address of this member, so it must be filled before they are
  // initialised and must live as long as they do. Each ledger gets a wrapper of its own, which is
  // what lets postings and redemptions run side by side.
  FAPISettings = APISettingsFrom(FSettings);
  FAPIWrapper.Initialize(&FAPISettings);
  FOffersAPIWrapper.Initialize(&FAPISettings);
  FPointsAPIWrapper.Initialize(&FAPISettings);
  FOutage.Start(Store, FAPISettings.APIBaseURL, ReceiptSID, FSettings.KeepActivityWhileUnreachable);
  TOutboxSender::Instance().KnowStore(Store, FSettings);
  // The ledgers are handed the store manager's program lists, not lists owned by the receipt, so
  // the store manager has to outlive the receipt's use of them.
  FFreqBuyerMngr.Initialize(Store, ReceiptSID, &FSettings, &FAPIWrapper,
                            &FStoreMngr->ReceiptFreqBuyerPrograms());
  FOffersMngr.Initialize(Store, ReceiptSID, FSettings, FOffersAPIWrapper,
                         FStoreMngr->ReceiptOffersPrograms());
  FPointsMngr.Initialize(Store, ReceiptSID, &FPointsAPIWrapper, &FSettings);
  if (FSettings.OffersEnabled) LoadStoreOffers(objects_cleared);
  // Raised last: if anything above throws, the receipt still counts as uninitialised and
  // CustomerGuardsPass refuses customer calls.
  FReceiptInitialized = true;
}

// The store's offer programs come from the background; the receipt reads them itself only when
// the store has none, or an incomplete set, and the background has nothing newer.
void TKeltoLoyaltyReceiptMngr::LoadStoreOffers(bool ObjectsCleared) {
  TKeltoLoyaltyStoreMngr& store = *FStoreMngr;
  const bool needed =
      ObjectsCleared || !store.HasStoreOffers() || store.ReceiptOffersPrograms().LoadFailed;
  // The background's set is asked for even when the present one would do, so a newer one is still
  // picked up. The slow read below is reached only when a set is needed and the background had
  // none to give.
  if (store.TakeStoreOffers(needed) || !needed) return;
  FOffersMngr.LoadStoreInfoFromKelto();
  store.NoteStoreOffersRead();
}

// Takes the host's customer and drops all that was loaded for the one before. Unlike
// CancelKeltoCustomer it reverts nothing, so activity of the earlier customer must be reverted, or
// read through Leftovers, before this call. Store, settings and quantity approvals stay.
void TKeltoLoyaltyReceiptMngr::InitRPCustomer(const TKeltoLoyaltyRetailProCustomer& ARPCustomer) {
  FLastError.clear();
  FRPCustomerInitialized = true;
  FRPCustomer = ARPCustomer;
  FCustomerLoadedFromKelto = false;
  FCustomer.Clear();
  FFreqBuyerMngr.Clear();
  FOffersMngr.Clear();
  FPointsMngr.Clear();
}

// ---- customer ----

TKeltoLoyaltyAPICustomer& TKeltoLoyaltyReceiptMngr::CustomerAPI() {
  // This wrapper also serves the Frequent Buyer ledger. LastError, LastKeltoStatus and NewCustID
  // describe a finished call, so read them before making another.
  return *FAPIWrapper.KeltoCustomerAPI();
}

// Shared by the load and the link results, which have the same three error fields. The receipt is
// checked before the customer, so when both are missing the message speaks of the receipt.
template <class TResult>
bool TKeltoLoyaltyReceiptMngr::CustomerGuardsPass(TResult& Result, const char* NoReceiptMsg) const {
  const char* msg = !FReceiptInitialized      ? NoReceiptMsg
                    : !FRPCustomerInitialized ? "Retail Pro customer not initialized."
                                              : nullptr;
  if (msg == nullptr) return true;
  Result.ReportedBy = kReportedBy;
  Result.ErrorCausedBy = kReportedBy;
  Result.ErrorMsg = msg;
  return false;
}

// Turns the failed status request into a result. Call it directly after the failure, because it
// reads the error text and status that the customer connection still holds.
TKeltoLoyaltyReceiptMngr::TLoadCustomerFromKeltoResult TKeltoLoyaltyReceiptMngr::StatusFailure(
    const std::string& LogPrefix) {
  TLoadCustomerFromKeltoResult result;
  const std::string& error = CustomerAPI().LastError();
  // The status tells, not the text: the service words its messages as it likes.
  result.Status = CustomerAPI().LastKeltoStatus() == kStatusNoCustomer ? lcfas_CustomerNotFound
                                                                       : lcfas_OtherError;
  result.ReportedBy = kReportedBy;
  result.ErrorCausedBy = kCausedByService;
  result.ErrorMsg = error;
  Log(LogPrefix + error);
  return result;
}

void TKeltoLoyaltyReceiptMngr::LoadProgramCustomers(const TCustomerStatusResultRec& Status,
                                                    TLoadCustomerFromKeltoResult& Result) {
  const std::string who = "[" + FCustomer.KeltoCustomerID + "] " + FRPCustomer.FullName();
  auto take = [&](bool okay, const std::string& error, const char* program) {
    Result.ReportedBy = kReportedBy;
    if (okay) {
      // Each outcome overwrites the one before, texts included: if Frequent Buyer fails and Offers
      // then succeeds, the caller gets success with an empty message.
      Result.Status = lcfas_Success;
      Result.ErrorCausedBy.clear();
      Result.ErrorMsg.clear();
      Log(std::string("Load ") + program + " Customer: " + who);
    } else {
      Result.Status = lcfas_OtherError;
      Result.ErrorCausedBy = kCausedByService;
      Result.ErrorMsg = error;
      Log(std::string("ERROR Load ") + program + " Customer: " + error);
    }
  };
  std::string error;
  // The second argument is a reference to error, so the lambda sees the text InitializeCustomer
  // wrote, whichever argument is evaluated first.
  take(FFreqBuyerMngr.InitializeCustomer(&FCustomer, Status, error), error, "Frequent Buyer");
  // Without this, a Frequent Buyer text could be reported as the reason of an Offers failure.
  error.clear();
  // The offers outcome is the one returned: a frequent buyer failure is only logged.
  take(FOffersMngr.InitializeCustomer(&FCustomer, Status, error), error, "Offers");
  FPointsMngr.InitializeFromStatus(Status);
  // Comes after all three ledgers have been initialised, as it gathers the refused values of each
  // into a single notice.
  NoticeRefusedRewardValues();
}

// Told once per customer load, with every reward left out, rather than a dialog per reward.
void TKeltoLoyaltyReceiptMngr::NoticeRefusedRewardValues() {
  std::vector<std::string> lines;
  for (const TRefusedRewardValues* refused : std::initializer_list<const TRefusedRewardValues*>{
           &FreqBuyer().Refused, &Offers().Refused(), &Points().Refused}) {
    for (const std::string& line : refused->Lines()) lines.push_back(line);
  }
  if (lines.empty()) return;
  Notify(RefusedRewardValuesSentence(FRPCustomer.FullName(), lines), std::string());
}

// Asks the service for the customer's status and loads the ledgers from it. When the request
// fails, the offline path is tried, and only if that declines is the failure returned.
TKeltoLoyaltyReceiptMngr::TLoadCustomerFromKeltoResult
TKeltoLoyaltyReceiptMngr::LoadCustomerFromKelto() {
  FLastError.clear();
  // Lowered before the request, so a failed reload does not leave the customer counted as loaded
  // from an earlier success.
  FCustomerLoadedFromKelto = false;
  TLoadCustomerFromKeltoResult result;
  if (!CustomerGuardsPass(result, "Store and ReceiptSID not initialized.")) return result;
  if (!CustomerAPI().GetCustomerStatus(FRPCustomer.ID)) {
    if (LoadCustomerOffline(result)) return result;
    return StatusFailure("ERROR Load Customer: ");
  }
  // A copy, so that further requests on the shared connection while the ledgers load cannot change
  // what they are loaded from.
  const TCustomerStatusResultRec status = CustomerAPI().StatusResult();
  RecordServiceContact(FStore, UnixNow());
  FCustomerLoadedFromKelto = true;
  // Filled before the ledgers are initialised: they are given the address of FCustomer, and the
  // log lines name its id.
  FCustomer.AssignFrom(status);
  LoadProgramCustomers(status, result);
  return result;
}

// A customer the host knows as opted in is served while the service is unreachable from what
// the host knows of her: no cards, rewards or balance, so nothing new is offered, but every
// purchase of the receipt is kept and reaches her account through the outbox.
bool TKeltoLoyaltyReceiptMngr::LoadCustomerOffline(TLoadCustomerFromKeltoResult& Result) {
  // All conditions must hold: activity is being kept for an outage, the host has her as opted in,
  // and it knows her service id. Otherwise Result is left as it was and the caller reports the
  // failed request.
  if (!FOutage.KeepingNow() || FRPCustomer.OptStatus != osOptIn ||
      FRPCustomer.KeltoCustID.empty()) {
    return false;
  }
  TCustomerStatusResultRec status;
  status.CustomerID = FRPCustomer.ID;
  status.KeltoCustID = FRPCustomer.KeltoCustID;
  status.FirstName = FRPCustomer.FirstName;
  status.LastName = FRPCustomer.LastName;
  status.EmailAddr = FRPCustomer.EmailAddr;
  status.Phone = FRPCustomer.Phone;
  status.Address = FRPCustomer.Address;
  status.City = FRPCustomer.City;
  status.State = FRPCustomer.State;
  status.Zip = FRPCustomer.Zip;
  FCustomerLoadedFromKelto = true;
  FCustomer.AssignFrom(status);
  LoadProgramCustomers(status, Result);
  // Overrides what the ledgers reported just above: with the service away, a program that could
  // not be loaded must not turn the customer down.
  Result.Status = lcfas_Success;
  Result.ErrorCausedBy.clear();
  Result.ErrorMsg.clear();
  FOutage.TellOutage("customer " + FRPCustomer.FullName() +
                     " served without the service: " + CustomerAPI().LastError());
  return true;
}

// Refreshes the customer's own data and leaves the ledgers alone, so purchases and claims on the
// receipt survive. There is no offline path here, and a failure leaves FCustomer and the loaded
// flag as they were.
TKeltoLoyaltyReceiptMngr::TLoadCustomerFromKeltoResult
TKeltoLoyaltyReceiptMngr::GetCustomerStatusFromKelto() {
  FLastError.clear();
  TLoadCustomerFromKeltoResult result;
  if (!CustomerGuardsPass(result, "Store and ReceiptSID not initialized.")) return result;
  if (!CustomerAPI().GetCustomerStatus(FRPCustomer.ID)) {
    return StatusFailure("ERROR Get Customer Status: ");
  }
  RecordServiceContact(FStore, UnixNow());
  FCustomerLoadedFromKelto = true;
  FCustomer.AssignFrom(CustomerAPI().StatusResult());
  result.Status = lcfas_Success;
  result.ReportedBy = kReportedBy;
  Log("Get Customer Status: [" + FCustomer.KeltoCustomerID + "] " + FRPCustomer.FullName());
  return result;
}

// Common ending of add, link and unlink: logs the outcome and, on failure, copies the service's
// message from the connection, so no other customer call may come between the request and this.
TKeltoLoyaltyReceiptMngr::TLinkOrAddCustomerResult TKeltoLoyaltyReceiptMngr::CustomerCallOutcome(
    bool Okay, const std::string& Operation, const std::string& Who, bool ReportStatus) {
  TLinkOrAddCustomerResult result;
  result.IsOkay = Okay;
  result.ReportedBy = kReportedBy;
  if (Okay) {
    Log(Operation + ": " + Who);
    return result;
  }
  result.ErrorCausedBy = kCausedByService;
  result.ErrorMsg = CustomerAPI().LastError();
  // Add and link pass the service's status on; unlink does not ask for it.
  if (ReportStatus) result.KeltoStatus = CustomerAPI().LastKeltoStatus();
  Log("ERROR " + Operation + ": " + result.ErrorMsg);
  return result;
}

// Creates the service account from the host's record. A 625 answer still gives IsOkay false but
// fills KeltoCustID with the existing account's id, which LinkCustomer accepts; after other
// failures the id is empty. FRPCustomer is not given the new id here.
TKeltoLoyaltyReceiptMngr::TLinkOrAddCustomerResult TKeltoLoyaltyReceiptMngr::AddCustomer(
    std::string& KeltoCustID) {
  FLastError.clear();
  KeltoCustID.clear();
  TLinkOrAddCustomerResult result;
  if (!CustomerGuardsPass(result, "Store not initialized.")) return result;
  const TKeltoLoyaltyRetailProCustomer& c = FRPCustomer;
  bool okay = false;
  try {
    okay = CustomerAPI().AddCustomer(c.ID, c.FirstName, c.LastName, c.EmailAddr, c.Phone, c.Address,
                                     c.City, c.State, c.Zip);
  } catch (const EKeltoAPIException&) {
    // A refused add without an existing account's id (a duplicate e-mail or phone, a lost
    // connection) is an ordinary failure: the service's own message stays the reason.
    okay = false;
  }
  // A 625 answer names the account that already exists for the customer.
  if (okay || CustomerAPI().LastKeltoStatus() == 625) KeltoCustID = CustomerAPI().NewCustID;
  return CustomerCallOutcome(okay, "Add Customer", "[" + KeltoCustID + "]" + c.FullName(), true);
}

// Ties the host's customer to an existing account. FRPCustomer.KeltoCustID is not changed, and
// UnlinkCustomer reads exactly that field, so the host's updated record has to come in through
// InitRPCustomer first.
TKeltoLoyaltyReceiptMngr::TLinkOrAddCustomerResult TKeltoLoyaltyReceiptMngr::LinkCustomer(
    const std::string& KeltoCustID) {
  FLastError.clear();
  TLinkOrAddCustomerResult result;
  if (!CustomerGuardsPass(result, "Store not initialized.")) return result;
  const bool okay = CustomerAPI().LinkCustomer(FRPCustomer.ID, KeltoCustID);
  return CustomerCallOutcome(okay, "Link Customer",
                             "[" + KeltoCustID + "]" + FRPCustomer.FullName(), true);
}

TKeltoLoyaltyReceiptMngr::TLinkOrAddCustomerResult TKeltoLoyaltyReceiptMngr::UnlinkCustomer() {
  FLastError.clear();
  TLinkOrAddCustomerResult result;
  if (!CustomerGuardsPass(result, "Store not initialized.")) return result;
  const bool okay = CustomerAPI().UnlinkCustomer(FRPCustomer.ID, FRPCustomer.KeltoCustID);
  return CustomerCallOutcome(okay, "Unlink Customer",
                             "[" + FRPCustomer.KeltoCustID + "] " + FRPCustomer.FullName(), false);
}

// Made to run as one step of a chain: a status that already carries an error is passed through
// untouched, so the first failure is the one reported. A customer who was not found and any other
// failure both end up as an error here; callers needing the difference must use
// LoadCustomerFromKelto.
void LoadCustomerFromKeltoStatus(TKeltoStatus& Status, TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  if (!Status.IsOkay) return;
  if (!ReceiptMngr.ReceiptInitialized() || !ReceiptMngr.RPCustomerInitialized()) {
    Status.SetErrorValues("LoadFromKelto", "Receipt manager not initialized.");
    return;
  }
  const TKeltoLoyaltyReceiptMngr::TLoadCustomerFromKeltoResult result =
      ReceiptMngr.LoadCustomerFromKelto();
  if (result.Status == TKeltoLoyaltyReceiptMngr::lcfas_Success) {
    Status.IsOkay = true;
    Status.ErrorHappenedIn.clear();
    Status.ErrorMsg.clear();
  } else {
    Status.SetErrorValues(result.ErrorCausedBy, result.ErrorMsg);
  }
}

// ---- purchases ----

bool TKeltoLoyaltyReceiptMngr::AddPurchaseItems(const std::string& FormattedUPC,
                                                const std::string& /*ItemSID*/,
                                                const std::string& OffersProgramID, int Qty) {
  // The result is true when nothing stands against the posting, which includes an item in no
  // program and units deferred for the outbox. False means a receipt that is not live, a blocked
  // quantity, a catalogue that could not be read, an Offers program the item does not have, or a
  // ledger that reported failure.
  FLastError.clear();
  if (!IsLive()) return false;
  // Checked before anything is posted, so the quantity goes through whole or not at all. A
  // quantity equal to the threshold needs no approval.
  if (Qty > kLargeQtyThreshold && !IsLargeQtyApproved(FormattedUPC, Qty)) {
    FLastError = "Kelto Loyalty did not post quantity [" + std::to_string(Qty) + "] for UPC [" +
                 FormattedUPC + "]: it is above the confirmation threshold of " +
                 std::to_string(kLargeQtyThreshold) + " and was not approved by the cashier.";
    Log("BLOCKED Kelto post - " + FLastError);
    return false;
  }
  if (!FreqBuyerEnabled() && !OffersEnabled()) return true;
  bool unread = false;
  TKeltoPurchasableItem* item = CatalogueItem(FormattedUPC, unread);
  if (item == nullptr) {
    if (unread && FOutage.KeepingNow()) {
      // With the catalogue unread it is unknown which programs the item is in, so the units are
      // held by UPC under a transaction id made now. RemovePurchaseItems can take them out again,
      // and KeepWhatWasNotConfirmed passes the rest on.
      FOutage.DeferredItems().Add(FormattedUPC, Qty, OffersProgramID,
                                  MakePOSTransactionID(FStore, FReceiptSID));
      FOutage.TellOutage(FLastError);
      // Cleared after the outage has been told the text: the units are taken care of, so the
      // caller must not see an error next to a true result.
      FLastError.clear();
      return true;
    }
    if (unread) Notify(LookupFailedSentence(FormattedUPC, Qty), FLastError);
    // An item that is simply not listed has nothing to post and counts as success.
    return !unread;
  }
  // Both counts are taken before posting because the ledgers may hold unconfirmed units of earlier
  // lines. With 2 before and 5 after, NotifyPosting speaks of 3.
  const int fb_unconfirmed = FFreqBuyerMngr.Purchases().UnconfirmedUnits();
  const int offers_unconfirmed = FOffersMngr.Purchases().UnconfirmedUnits();
  bool fb_okay = true;
  bool offers_okay = true;
  const bool offers_tried = OffersEnabled() && item->OffersPrograms.Count() > 0;
  // The postings capture locals by reference, and each writes its own flag and its own ledger.
  // Neither flag may be read before RunSideBySide has returned.
  std::vector<std::function<void()>> postings;
  if (FreqBuyerEnabled() && item->FreqBuyerPrograms.Count() > 0) {
    postings.emplace_back([&] { fb_okay = FFreqBuyerMngr.AddPurchases(*item, Qty); });
  }
  if (offers_tried) {
    const bool known_program =
        OffersProgramID.empty() || item->OffersPrograms.GetByProgramID(OffersProgramID) != nullptr;
    // Naming a program the item does not belong to skips the Offers posting and makes the result
    // false, yet the Frequent Buyer posting queued above still goes out.
    offers_okay = known_program;
    if (known_program) {
      postings.emplace_back(
          [&] { offers_okay = FOffersMngr.AddPurchases(*item, OffersProgramID, Qty); });
    }
  }
  RunSideBySide(postings);
  NotifyPosting(*item, fb_unconfirmed, offers_unconfirmed, offers_tried);
  return fb_okay && offers_okay;
}

// Adds to the notice waiting for the cashier, a blank line after what is there. Detail goes to the
// log alone. An empty text is ignored, so callers can pass on whatever a sentence function
// returns.
void TKeltoLoyaltyReceiptMngr::Notify(const std::string& Text, const std::string& Detail) {
  if (Text.empty()) return;
  AppendError(FCashierNotice, Text);
  Log("CASHIER NOTICE: " + Text + (Detail.empty() ? "" : " [" + Detail + "]"));
}

void TKeltoLoyaltyReceiptMngr::NoticeCustomerNotLoaded(const std::string& Detail) {
  Notify(CustomerNotLoadedSentence(FRPCustomer.FullName()), Detail);
}

// What must travel with a held receipt so that its purchases can be taken back later. The ids are
// left out once the outbox has the take-backs, or the same purchases would be taken back twice;
// approvals go along either way.
TReceiptLeftovers TKeltoLoyaltyReceiptMngr::Leftovers() {
  TReceiptLeftovers leftovers;
  leftovers.POSCustomerID = FRPCustomer.ID;
  if (!FOutage.TakeBacksInOutbox()) {
    leftovers.FreqBuyerPOSTransIDs = FFreqBuyerMngr.Purchases().POSTransactionIDsHeld();
    leftovers.OffersUnitIDs = FOffersMngr.Purchases().UnitIDsHeld();
  }
  leftovers.LargeQtyApprovals = FLargeQtyApprovals;
  return leftovers;
}

// Restores the approvals and retries the take-backs of a recalled receipt. True means nothing is
// left in the service; on false, Leftovers still holds the ids that failed and can be passed in
// again.
bool TKeltoLoyaltyReceiptMngr::TakeBackLeftovers(TReceiptLeftovers& Leftovers) {
  for (const auto& [upc, qty] : Leftovers.LargeQtyApprovals)
    ApproveLargeQty(upc, StoredApproval(qty));
  Leftovers.LargeQtyApprovals.clear();
  if (Leftovers.Empty()) return true;
  std::string error;
  // Keeps the refused ids in their order: of A, B and C with B refused, the list ends as B alone.
  auto take_back = [&](std::vector<std::string>& ids, auto&& remove) {
    std::vector<std::string> kept;
    for (const std::string& id : ids) {
      if (!remove(id)) kept.push_back(id);
    }
    ids = std::move(kept);
  };
  // The customer id comes from the leftovers, because the purchases were made under the customer
  // of that time, who need not be the present one.
  take_back(Leftovers.FreqBuyerPOSTransIDs, [&](const std::string& id) {
    return FFreqBuyerMngr.TakeBackHeldPOSTransaction(Leftovers.POSCustomerID, id, error);
  });
  take_back(Leftovers.OffersUnitIDs, [&](const std::string& id) {
    return FOffersMngr.TakeBackHeldUnit(Leftovers.POSCustomerID, id, error);
  });
  if (Leftovers.Empty()) return true;
  Notify(HeldLeftoversSentence(Leftovers.Count()), error);
  return false;
}

void TKeltoLoyaltyReceiptMngr::NotifyPosting(const TKeltoPurchasableItem& Item,
                                             int FreqBuyerUnconfirmedBefore,
                                             int OffersUnconfirmedBefore, bool OffersTried) {
  // The differences cover this posting alone. Both can be zero, in which case no
  // unanswered-posting notice is given.
  const int fb = FFreqBuyerMngr.Purchases().UnconfirmedUnits() - FreqBuyerUnconfirmedBefore;
  const int offers = FOffersMngr.Purchases().UnconfirmedUnits() - OffersUnconfirmedBefore;
  // The outbox sends them with the saved receipt: the cashier hears of the outage once.
  if ((fb > 0 || offers > 0) && FOutage.KeepingNow()) {
    FOutage.TellOutage(std::to_string(fb) + " Frequent Buyer and " + std::to_string(offers) +
                       " Offers purchase(s) of [" + Item.ItemDescription + "] unconfirmed");
    return;
  }
  if (fb > 0) {
    Notify(PostingUnansweredSentence(TCashierProgram::FreqBuyer, fb, Item.ItemDescription),
           FFreqBuyerMngr.LastError());
  }
  // When the item has no Offers program, the ledger's last batch belongs to some other item and
  // must not be reported under this name.
  if (!OffersTried) return;
  if (offers > 0) {
    Notify(PostingUnansweredSentence(TCashierProgram::Offers, offers, Item.ItemDescription),
           FOffersMngr.LastError());
  }
  const int unreported = FOffersMngr.Purchases().UnreportedUnitsOfLastBatch();
  if (unreported > 0) {
    Notify(UnreportedOffersSentence(unreported, Item.ItemDescription), std::string());
  }
}

// An item the catalogue does not list takes part in no program. But when the list itself, or the
// item's programs, could not be read, the item's units would be lost without a word: that is
// reported in LastError (and logged) instead.
TKeltoPurchasableItem* TKeltoLoyaltyReceiptMngr::CatalogueItem(const std::string& FormattedUPC,
                                                               bool& Unread) {
  // The catalogue loads itself and the item's programs when they are not loaded yet.
  TKeltoPurchasableItems& catalogue = FStoreMngr->PurchasableItems();
  // The lookup tells a missing item from an unreadable list. Both may give no item, but only the
  // second sets Unread.
  const TKeltoPurchasableItems::TLookup found = catalogue.Lookup(FormattedUPC);
  std::string why;
  if (found.Answer == cla_ListUnread) {
    why = "the store's list of loyalty items could not be read from Kelto Loyalty.";
  } else if (found.Answer == cla_ProgramsUnread) {
    why = "its loyalty programs could not be read from Kelto Loyalty: " + catalogue.LastError();
  }
  // Follows from the text alone: both reasons begin with fixed words, so an empty LastError of the
  // catalogue cannot hide a failed read.
  Unread = !why.empty();
  if (Unread) {
    FLastError = "Kelto Loyalty could not process UPC [" + FormattedUPC + "]: " + why;
    Log("ERROR " + FLastError);
  }
  return found.Item;
}

// Null covers programs switched off, an unlisted item and an unread catalogue. The callers then do
// nothing, and for the last case LastError holds the reason.
TKeltoPurchasableItem* TKeltoLoyaltyReceiptMngr::ItemForRemoval(const std::string& FormattedUPC) {
  if (!FreqBuyerEnabled() && !OffersEnabled()) return nullptr;
  bool unread = false;
  return CatalogueItem(FormattedUPC, unread);
}

void TKeltoLoyaltyReceiptMngr::RemovePurchaseItems(const std::string& FormattedUPC, int Qty,
                                                   bool RemoveFromFailuresFirst) {
  FLastError.clear();
  if (!IsLive()) return;
  // Units that never reached the service go first, without a request.
  Qty -= FOutage.DeferredItems().Remove(FormattedUPC, Qty);
  // Of 5 units to remove with 2 deferred, 3 go on to the ledgers; with all 5 deferred the method
  // ends here without touching the catalogue.
  if (Qty <= 0) return;
  TKeltoPurchasableItem* item = ItemForRemoval(FormattedUPC);
  if (item == nullptr) return;
  // Only what the ledgers hold of the item can stay in the service when its take-back fails.
  const TLedgerHolding fb_held = FFreqBuyerMngr.Purchases().HoldingFor(item->ItemCode);
  // Like the Frequent Buyer holding, read before the take-backs run, since these change what the
  // ledgers hold.
  const TLedgerHolding offers_held = FOffersMngr.Purchases().HoldingFor(item->ItemCode);
  const TLateUnits late = LateUnits();
  // While the service is not reachable, what cannot be taken back now is owed to the outbox
  // rather than left on the books, where the save would post it as bought.
  std::vector<std::string> fb_owed;
  std::vector<std::string> offers_owed;
  const bool owe = KeepsActivity();
  // True from the start, so a program that is not asked to take anything back does not count as
  // failed in the notices below.
  bool fb_removed = true;
  bool offers_removed = true;
  std::vector<std::function<void()>> take_backs;
  if (FreqBuyerEnabled() && item->FreqBuyerPrograms.Count() > 0) {
    take_backs.emplace_back([&] {
      fb_removed = FFreqBuyerMngr.RemovePurchases(*item, Qty, RemoveFromFailuresFirst,
                                                  owe ? &fb_owed : nullptr);
    });
  }
  if (OffersEnabled() && item->OffersPrograms.Count() > 0) {
    take_backs.emplace_back([&] {
      offers_removed = FOffersMngr.RemovePurchases(*item, Qty, RemoveFromFailuresFirst,
                                                   owe ? &offers_owed : nullptr);
    });
  }
  RunSideBySide(take_backs);
  // Has to come before the notices: whether the owed ids were accepted decides what the cashier is
  // told about units that could not be taken back.
  const bool owed_kept = FOutage.KeepLineTakeBacks(FCustomer.RetailProCustomerID, fb_owed,
                                                   offers_owed, "[" + item->ItemDescription + "]");
  Notify(
      LineTakeBackSentence(TCashierProgram::FreqBuyer, item->ItemDescription,
                           LineTakeBackOutcome(fb_removed, fb_held, !fb_owed.empty(), owed_kept)),
      FFreqBuyerMngr.LastError());
  Notify(LineTakeBackSentence(
             TCashierProgram::Offers, item->ItemDescription,
             LineTakeBackOutcome(offers_removed, offers_held, !offers_owed.empty(), owed_kept)),
         FOffersMngr.LastError());
  NotifyLateTakeBack(late);
}

TKeltoLoyaltyReceiptMngr::TLateUnits TKeltoLoyaltyReceiptMngr::LateUnits() const {
  // A snapshot for comparison: callers take it before a take-back, and NotifyLateTakeBack takes
  // another afterwards.
  return {FFreqBuyerMngr.Purchases().UnitsThatMayArriveLate(),
          FOffersMngr.Purchases().UnitsThatMayArriveLate()};
}

// A posting that timed out may still reach the service, and after its take-back nothing would
// remove it again: the cashier is told where to look.
void TKeltoLoyaltyReceiptMngr::NotifyLateTakeBack(const TLateUnits& Before) {
  const TLateUnits now = LateUnits();
  auto tell = [&](int taken_back, TCashierProgram program) {
    // With 3 possibly late units before and 1 now, the cashier is told of 2. A count that stayed
    // the same or grew says nothing was taken back.
    if (taken_back > 0) Notify(LateTakeBackSentence(program, taken_back), std::string());
  };
  tell(Before.FreqBuyer - now.FreqBuyer, TCashierProgram::FreqBuyer);
  tell(Before.Offers - now.Offers, TCashierProgram::Offers);
}

void TKeltoLoyaltyReceiptMngr::FailOffersPurchaseItem(
    const std::string& FormattedUPC, TKeltoFailure::TKeltoFailureType FailureType) {
  FLastError.clear();
  if (!IsLive()) return;
  TKeltoPurchasableItem* item = ItemForRemoval(FormattedUPC);
  if (item == nullptr || !OffersEnabled() || item->OffersPrograms.Count() == 0) return;
  // Moves one unit from the Offers purchases to the item's failures; Frequent Buyer purchases of
  // the same item stay. The false asks the ledger not to begin with failures, as this unit is
  // still a purchase.
  FOffersMngr.RemovePurchases(*item, 1, false);
  Offers().FailureAggregates().Add(item->ItemCode, 1, FailureType);
}

// Keeps one entry per UPC, compared without regard to case, and only ever raises it: after 120 is
// approved, 80 changes nothing and 150 replaces it. Recalling a held receipt can therefore not
// lower an approval given since.
void TKeltoLoyaltyReceiptMngr::ApproveLargeQty(const std::string& FormattedUPC, int Qty) {
  for (auto& [upc, qty] : FLargeQtyApprovals) {
    if (!SameTextIgnoringCase(upc, FormattedUPC)) continue;
    if (Qty > StoredQty(qty)) qty = std::to_string(Qty);
    return;
  }
  if (Qty > 0) FLargeQtyApprovals.emplace_back(FormattedUPC, std::to_string(Qty));
}

// An approval covers any quantity up to its own: 120 covers 100 but not 121. It is not used up by
// a posting. A UPC without an entry has no approval for a positive quantity.
bool TKeltoLoyaltyReceiptMngr::IsLargeQtyApproved(const std::string& FormattedUPC, int Qty) const {
  for (const auto& [upc, qty] : FLargeQtyApprovals) {
    if (SameTextIgnoringCase(upc, FormattedUPC)) return StoredQty(qty) >= Qty;
  }
  return Qty <= 0;
}

// ---- rewards ----

void TKeltoLoyaltyReceiptMngr::GetFreqBuyerRewardsForUPC(
    const std::string& FormattedUPC, TKeltoReceiptFreqBuyerRewardItem*& RewardItem,
    TKeltoReceiptFreqBuyerRewards& RewardList) {
  // The two outputs belong together: RewardItem is set only when at least one reward can still be
  // claimed with the item, so a null RewardItem goes with an empty list.
  FLastError.clear();
  RewardItem = nullptr;
  RewardList.Clear();
  if (!IsLive() || !FreqBuyerEnabled()) return;
  TKeltoReceiptFreqBuyerRewardItem* item = FreqBuyer().RewardItems.GetByFormattedUPC(FormattedUPC);
  if (item == nullptr) return;
  for (TKeltoReceiptFreqBuyerReward* reward : item->Rewards) {
    if (reward->ClaimedRewardItem != nullptr) continue;
    // A rejection counts for the item it was made on; the same reward can still be offered with
    // another of its items.
    if (reward->RejectedRewardItems.GetByFormattedUPC(FormattedUPC) != nullptr) continue;
    RewardList.Add(reward);
  }
  if (RewardList.Count() > 0) RewardItem = item;
}

void TKeltoLoyaltyReceiptMngr::GetOffersRewardsForUPC(const std::string& FormattedUPC,
                                                      TKeltoReceiptOffersRewardItem*& RewardItem,
                                                      TKeltoReceiptOffersRewards& RewardList,
                                                      TOffersRewardType RewardType) {
  FLastError.clear();
  RewardItem = nullptr;
  RewardList.Clear();
  if (!IsLive() || !OffersEnabled()) return;
  TKeltoReceiptOffersRewardItem* item = Offers().RewardItems().GetByFormattedUPC(FormattedUPC);
  if (item == nullptr) return;
  for (TKeltoReceiptOffersReward* reward : item->Rewards) {
    if (reward->OffersRewardType != RewardType || reward->ClaimedRewardItem != nullptr) continue;
    if (reward->RejectedRewardItems.GetByFormattedUPC(FormattedUPC) != nullptr) continue;
    // A rebate is listed once for each unit still open: 3 claimable with 1 claimed gives two
    // entries, and with none open it is left out. Other types are listed once.
    const int times =
        RewardType == ort_Rebate ? reward->RebateQty_Claimable - reward->RebateQty_Claimed : 1;
    for (int i = 0; i < times; ++i) RewardList.Add(reward);
  }
  if (RewardList.Count() > 0) RewardItem = item;
}

void TKeltoLoyaltyReceiptMngr::GetOffersClaimedRebateUnclaimedQtyForUPC(
    const std::string& FormattedUPC, TKeltoReceiptOffersRewardItem*& RewardItem,
    TKeltoReceiptOffersRewards& RewardList) {
  // Counterpart of GetOffersRewardsForUPC, which leaves out claimed rewards: this lists rebates
  // already claimed that still have units open.
  FLastError.clear();
  RewardItem = nullptr;
  RewardList.Clear();
  if (!IsLive() || !OffersEnabled()) return;
  TKeltoReceiptOffersRewardItem* item = Offers().RewardItems().GetByFormattedUPC(FormattedUPC);
  if (item == nullptr) return;
  for (TKeltoReceiptOffersReward* reward : item->Rewards) {
    // Compares the item itself, not just the UPC: a rebate claimed on another item does not count
    // for this one.
    if (reward->OffersRewardType != ort_Rebate || reward->ClaimedRewardItem != item) continue;
    // Leaves out a rebate whose claim is being undone, so that no further units of it are offered
    // meanwhile.
    if (reward->RebateClaimBeingUnclaimed) continue;
    // One entry for each open unit: 4 claimable with 1 claimed runs for 1, 2 and 3 and adds three.
    for (int i = reward->RebateQty_Claimed; i < reward->RebateQty_Claimable; ++i) {
      RewardList.Add(reward);
    }
  }
  if (RewardList.Count() > 0) RewardItem = item;
}

bool TKeltoLoyaltyReceiptMngr::ClaimFreqBuyerReward(TKeltoReceiptFreqBuyerReward* Reward,
                                                    TKeltoReceiptFreqBuyerRewardItem* RewardItem,
                                                    std::string& ALastError) {
  FLastError.clear();
  // Returns false without writing ALastError, so a caller must not count on a text being there.
  // The other claim and unclaim methods do the same.
  if (!IsLive() || !FreqBuyerEnabled()) return false;
  return FFreqBuyerMngr.ClaimReward(FRPCustomer, Reward, RewardItem, ALastError);
}

void TKeltoLoyaltyReceiptMngr::RejectFreqBuyerRewardAndItem(
    TKeltoReceiptFreqBuyerReward* Reward, TKeltoReceiptFreqBuyerRewardItem* RewardItem) {
  FLastError.clear();
  if (IsLive() && FreqBuyerEnabled()) FFreqBuyerMngr.RejectRewardAndItem(Reward, RewardItem);
}

bool TKeltoLoyaltyReceiptMngr::UnclaimFreqBuyerReward(TKeltoReceiptFreqBuyerReward* Reward,
                                                      std::string& ALastError) {
  FLastError.clear();
  if (!IsLive() || !FreqBuyerEnabled()) return false;
  return FFreqBuyerMngr.UnclaimReward(Reward, ALastError);
}

bool TKeltoLoyaltyReceiptMngr::ClaimOffersReward(TKeltoReceiptOffersReward* Reward,
                                                 TKeltoReceiptOffersRewardItem* RewardItem,
                                                 std::string& ALastError) {
  FLastError.clear();
  if (!IsLive() || !OffersEnabled()) return false;
  return FOffersMngr.ClaimReward(FRPCustomer, Reward, RewardItem, ALastError);
}

void TKeltoLoyaltyReceiptMngr::RejectOffersRewardAndItem(
    TKeltoReceiptOffersReward* Reward, TKeltoReceiptOffersRewardItem* RewardItem) {
  FLastError.clear();
  if (IsLive() && OffersEnabled()) FOffersMngr.RejectRewardAndItem(Reward, RewardItem);
}

bool TKeltoLoyaltyReceiptMngr::UnclaimOffersReward(TKeltoReceiptOffersReward* Reward,
                                                   bool RemovedPurchase, std::string& ALastError) {
  FLastError.clear();
  if (!IsLive() || !OffersEnabled()) return false;
  return FOffersMngr.UnclaimReward(Reward, RemovedPurchase, ALastError);
}

bool TKeltoLoyaltyReceiptMngr::UnclaimPointsReward(const TKeltoReceiptPointsReward& Reward,
                                                   std::string& /*ALastError*/) {
  FLastError.clear();
  if (!IsLive() || !PointsEnabled()) return false;
  // The reward is found by its id. No outcome is checked, so true means that points were active,
  // and ALastError stays as it was.
  FPointsMngr.UnclaimReward(Reward.KeltoPointsRewardID);
  return true;
}

// ---- store, save, revert ----

bool TKeltoLoyaltyReceiptMngr::RefreshStoreInfo(std::string& ALastError) {
  FLastError.clear();
  ALastError.clear();
  // Asks for an initialised receipt but no customer, as the data belong to the store.
  if (!FReceiptInitialized) return false;
  bool okay = true;
  if (FreqBuyerEnabled() || OffersEnabled()) {
    std::string error;
    okay = FStoreMngr->PurchasableItems().LoadAllFromKelto(error) && okay;
    AppendError(ALastError, error);
  }
  if (OffersEnabled()) {
    // The call stands to the left of okay, so a catalogue that failed to load does not keep the
    // offers from being read.
    okay = FOffersMngr.LoadStoreInfoFromKelto() && okay;
    FStoreMngr->NoteStoreOffersRead();
    AppendError(ALastError, FOffersMngr.LastError());
  }
  return okay;
}

bool TKeltoLoyaltyReceiptMngr::Update(std::string& ALastError) {
  FLastError.clear();
  ALastError.clear();
  if (!IsLive()) return false;
  // Finished before the redemptions start, since both use the ledgers' connections and must not
  // run on them at the same time.
  SettleUnconfirmedPurchases();
  // Each ledger redeems on its own connection and keeps what it could not send in a list of
  // its own; the lists join in the ledgers' order.
  struct TLedgerRedemption {
    bool Okay = true;
    std::string Error;
    std::vector<TOutboxEntry> Kept;
  };
  const bool keep = KeepsActivity();
  // Each job writes to its own record alone, so no locking is needed. The record of a program that
  // is off stays okay and empty.
  TLedgerRedemption fb, offers, points;
  // A null list tells the ledger that nothing is being kept; a redemption that cannot be sent is
  // then no more than an error.
  auto keep_list = [keep](TLedgerRedemption& ledger) { return keep ? &ledger.Kept : nullptr; };
  std::vector<std::function<void()>> redemptions;
  if (FreqBuyerEnabled()) {
    redemptions.emplace_back([&] {
      fb.Okay = FFreqBuyerMngr.RedeemClaimedRewards(FRPCustomer, fb.Error, keep_list(fb));
    });
  }
  if (OffersEnabled()) {
    redemptions.emplace_back([&] {
      offers.Okay = FOffersMngr.RedeemClaimedRewards(FRPCustomer, offers.Error, keep_list(offers));
    });
  }
  if (PointsEnabled()) {
    redemptions.emplace_back(
        [&] { points.Okay = FPointsMngr.RedeemClaimedRewards(points.Error, keep_list(points)); });
  }
  RunSideBySide(redemptions);
  bool okay = true;
  // Runs after all jobs are done, so errors and kept entries have the same order whichever ledger
  // finished first. Entries are handed over whatever the ledger's outcome was.
  for (TLedgerRedemption* ledger : {&fb, &offers, &points}) {
    okay = ledger->Okay && okay;
    AppendError(ALastError, ledger->Error);
    FOutage.Keep(ledger->Kept);
  }
  if (!okay) Log("TKeltoLoyaltyReceiptMngr.Update FAILED: [" + ALastError + "]");
  return okay;
}

// Purchases whose reply never came are posted again under their own identifiers before the
// receipt is saved: the service then holds each exactly once. Those still unconfirmed do not
// hold up the save; the cashier is told.
void TKeltoLoyaltyReceiptMngr::SettleUnconfirmedPurchases() {
  std::string error;
  // What stays unconfirmed goes to the outbox when the receipt is saved; the cashier hears then.
  if (KeepsActivity()) {
    // No request is made when nothing is unconfirmed, and the outcome is not looked at, because
    // the rest is picked up by KeepWhatWasNotConfirmed.
    if (FreqBuyerEnabled() && FFreqBuyerMngr.Purchases().UnconfirmedUnits() > 0) {
      FFreqBuyerMngr.SettleUnconfirmed(error);
    }
    if (OffersEnabled() && FOffersMngr.Purchases().UnconfirmedUnits() > 0) {
      FOffersMngr.SettleUnconfirmed(error);
    }
    return;
  }
  const int fb = FFreqBuyerMngr.Purchases().UnconfirmedUnits();
  // The count is checked before the call, so a ledger with nothing unconfirmed costs no request
  // and gives no notice.
  if (FreqBuyerEnabled() && fb > 0 && !FFreqBuyerMngr.SettleUnconfirmed(error)) {
    Notify(UnconfirmedAtSaveSentence(TCashierProgram::FreqBuyer, fb), error);
  }
  error.clear();
  const int offers = FOffersMngr.Purchases().UnconfirmedUnits();
  if (OffersEnabled() && offers > 0 && !FOffersMngr.SettleUnconfirmed(error)) {
    Notify(UnconfirmedAtSaveSentence(TCashierProgram::Offers, offers), error);
  }
}

bool TKeltoLoyaltyReceiptMngr::PostProcess(double ReceiptTotal, std::string& ALastError) {
  FLastError.clear();
  ALastError.clear();
  if (!IsLive()) return false;
  bool okay = true;
  // A total of zero earns nothing and sends nothing. A negative one, say -25.00, does go to the
  // points ledger.
  if (PointsEnabled() && ReceiptTotal != 0) {
    okay = FPointsMngr.AddPointsForReceiptTotal(FCustomer.RetailProCustomerID, ReceiptTotal,
                                                ALastError, FOutage.KeepList());
  }
  // Runs even if the points failed, and after them, so entries the points ledger kept are in place
  // before KeepSavedReceipt is called. The result speaks of the points alone.
  KeepWhatWasNotConfirmed();
  return okay;
}

void TKeltoLoyaltyReceiptMngr::KeepWhatWasNotConfirmed() {
  if (!KeepsActivity()) return;
  std::vector<TOutboxEntry> kept;
  // Deferred units come first, as they are in neither ledger; the ledgers then add their own
  // unconfirmed units to the same list.
  FOutage.DeferredItems().Keep(FCustomer.RetailProCustomerID, FreqBuyerEnabled(), OffersEnabled(),
                               kept);
  if (FreqBuyerEnabled()) FFreqBuyerMngr.KeepUnconfirmed(kept);
  if (OffersEnabled()) FOffersMngr.KeepUnconfirmed(kept);
  FOutage.KeepSavedReceipt(std::move(kept));
}

// What a receipt could not take back while the service was unreachable (cancelled, held, its
// customer changed, turned into a return) is taken back by the outbox when it is back, so that
// the service keeps nothing of it; a recall then posts the lines afresh.
bool TKeltoLoyaltyReceiptMngr::KeepTakeBacks() {
  // The ledgers forget their units only after the outbox has accepted them. On false they still
  // hold everything, so the caller can report it or try again.
  if (!FOutage.KeepReceiptTakeBacks(Leftovers())) return false;
  // Taken back by the outbox: a save of the receipt must not post them again, nor a recall
  // take them back once more.
  FFreqBuyerMngr.ForgetUnconfirmed();
  FOffersMngr.ForgetUnconfirmed();
  return true;
}

bool TKeltoLoyaltyReceiptMngr::RevertActivity() {
  FLastError.clear();
  return RevertProgramActivity();
}

// A purchase the service could not take back stays there: the cashier must hear of it, so the
// programs' errors are kept in LastError and logged instead of being dropped. Whether it stays
// is the programs' outcome: a refusal may come without any text.
bool TKeltoLoyaltyReceiptMngr::RevertProgramActivity() {
  // Deferred units never reached the service, so dropping them is all their take-back needs, even
  // on a receipt that is not live.
  FOutage.DeferredItems().Clear();
  if (!IsLive()) return true;
  const TLateUnits late = LateUnits();
  // Read before the ledgers revert, as that may change the marks on the rewards.
  const bool redeemed = AnyRedemption();
  bool reverted = true;
  std::string error;
  if (FreqBuyerEnabled()) {
    reverted = FFreqBuyerMngr.RevertActivity(error) && reverted;
    AppendError(FLastError, error);
  }
  if (OffersEnabled()) {
    error.clear();
    // Called before okay-so-far is looked at, so a Frequent Buyer failure does not leave the
    // Offers purchases untried.
    reverted = FOffersMngr.RevertActivity(error) && reverted;
    AppendError(FLastError, error);
  }
  if (!reverted) {
    if (FLastError.empty()) FLastError = "Kelto Loyalty refused a take-back without a message.";
    Log("TKeltoLoyaltyReceiptMngr.RevertActivity FAILED: [" + FLastError + "]");
    // The outbox takes purchases back, not redemptions: a redemption not taken back is told.
    if (KeepTakeBacks() && !redeemed) {
      // Reached when the outbox took everything over and nothing was redeemed. With a redemption
      // the purchases are still handed over, since KeepTakeBacks is evaluated first, but the
      // result stays false and the cashier is told.
      FLastError.clear();
      reverted = true;
    } else {
      Notify(RevertSentence(TRevertOutcome::Stays), FLastError);
    }
  }
  NotifyLateTakeBack(late);
  return reverted;
}

// A redemption that was sent but not confirmed counts as well, because the service may have
// carried it out. Points are not looked at, as their revert runs separately.
bool TKeltoLoyaltyReceiptMngr::AnyRedemption() {
  for (const TKeltoReceiptFreqBuyerReward* reward : FFreqBuyerMngr.ReceiptData().Rewards) {
    if (reward->IsRedeemed || reward->RedemptionSent) return true;
  }
  for (const TKeltoReceiptOffersReward* reward : FOffersMngr.ReceiptData().Rewards()) {
    if (reward->IsRedeemed || reward->RedemptionSent) return true;
  }
  return false;
}

void TKeltoLoyaltyReceiptMngr::RevertPointsActivity() {
  FLastError.clear();
  if (IsLive() && PointsEnabled()) FPointsMngr.RevertActivity();
}

// Takes the customer off the receipt. The activity is reverted first, while the ledgers and
// FCustomer still hold the ids needed for it. A failed revert does not stop the clearing; it has
// been put in the cashier's notice and stays in LastError. Receipt, settings and FRPCustomer
// remain, so the customer can be loaded again.
void TKeltoLoyaltyReceiptMngr::CancelKeltoCustomer() {
  FLastError.clear();
  if (IsLive()) {
    RevertProgramActivity();
    if (PointsEnabled()) FPointsMngr.RevertActivity();
  }
  // Needed for a receipt that is not live, where RevertProgramActivity was not called to drop
  // them.
  FOutage.DeferredItems().Clear();
  FCustomerLoadedFromKelto = false;
  FCustomer.Clear();
  FFreqBuyerMngr.Clear();
  FOffersMngr.Clear();
  FPointsMngr.Clear();
}

std::string ReturnReceiptNoticeText(const TKeltoLoyaltyReceiptMngr& ReceiptMngr,
                                    bool FreqBuyerNote) {
  const TKeltoLoyaltySettings& settings = ReceiptMngr.Settings();
  // Frequent Buyer is mentioned only when the caller asks for it and the store uses the program;
  // points depend on the store's setting alone.
  return ReturnReceiptSentence(settings.PointsEnabled,
                               FreqBuyerNote && settings.FrequentBuyerEnabled);
}

}  // namespace kl
