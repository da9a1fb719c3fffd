/*
 * Runs the receipt's customer drop-down: shows the host customer beside the loyalty-service one
 * and adds, links, opts in or out, or updates that customer. The adapter must be set first,
 * because it brings the store's settings, from which the service connection, the search and the
 * customer API are built. Each drop-down then repaints from the host details and from the opt
 * status held by the receipt manager, and that status picks what the link button does. The actions
 * go to the service through the manager or the fly-out's own API object, save an opt choice to the
 * host customer, and tell the rest of the receipt through the hub. Manager and hub are plain
 * pointers that may be null, so the actions test them before use.
 */
#include "ui/receipt_customer.h"

#include <exception>

#include "foundation/kelto_data_store.h"
#include "foundation/plugin_logger.h"
#include "foundation/text_values.h"
#include "platform/ui/system.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "ui/customer_link_select.h"
#include "ui/kelto_dialog.h"
#include "ui/receipt_menu.h"
#include "ui/receipt_notices.h"

namespace kl {
namespace {

using ui::ControlKind;
using ui::Make;

constexpr const char* kDesignCaption = "Retail Pro  <--> Kelto Loyalty Synchronize Customer";
constexpr const char* kNotAssigned = "Kelto ID: <not assigned>";
constexpr const char* kCouldNotAdd = "Could not add the customer: ";
constexpr const char* kOptInNotSaved =
    "The customer was linked in Kelto Loyalty, but the choice to opt in could not be saved to "
    "the Retail Pro customer.";
constexpr const char* kAlreadyExistsNotLinked =
    "The customer can neither be added (customer already exists in Kelto) nor linked to an "
    "existing Kelto ID (customer not found). This anomoly usually indicates the customer was "
    "marked Deleted in your Kelto Loyalty account. Until this is resolved, this Retail Pro "
    "customer cannot use the Kelto Loyalty programs.";
// LinkToKeltoID accepts this status as success even though the result is not okay, since the
// wanted link is already there.
constexpr int kStatusAlreadyLinked = 320;
// From AddCustomer this status is no failure yet: AddNewCustomer then tries to link the existing
// customer instead.
constexpr int kStatusAlreadyExists = 625;
constexpr int kTempMessageMs = 5000;

const ui::Color kTopBarColor{0, 94, 140};

// The logger is a global that may be absent; the text is then dropped.
void Log(const std::string& text, TLogLevel level = logNORMAL) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(text, level);
}

constexpr TContactColumnsLayout kContactLayout{.RProLeft = 34,
                                               .KeltoLeft = 314,
                                               .BannerTop = 42,
                                               .BannerIndent = 24,
                                               .BannerWidth = 260,
                                               .Top = 66,
                                               .Row = 18,
                                               .Gap = 6,
                                               .HeadingWidth = 200,
                                               .ValueWidth = 220};

}  // namespace

// Column layout: each column's banner across its top, the headings and values below it.
TfrmKeltoReceiptCustomer::TfrmKeltoReceiptCustomer()
    : ui::Window("frmKeltoReceiptCustomer", ui::WindowStyle::DropDown),
      TContactColumns(*this, kContactLayout),
      pnlTop(Make(*this, ControlKind::Panel, "pnlTop", {0, 0, 560, 36})),
      lblCustName(Make(*this, ControlKind::LinkLabel, "lblCustName", {10, 8, 320, 20}, "",
                       {11, true, false})),
      lblKeltoID(
          Make(*this, ControlKind::Label, "lblKeltoID", {340, 8, 210, 20}, kNotAssigned, {10})),
      StatusBar(Make(*this, ControlKind::Panel, "StatusBar", {0, 296, 560, 24})),
      btnOptOut(Make(*this, ControlKind::Button, "btnOptOut", {214, 248, 104, 36}, "Opt Out")),
      btnLink(Make(*this, ControlKind::Button, "btnLink", {330, 248, 104, 36}, "Add")),
      bbnClose(Make(*this, ControlKind::Button, "bbnClose", {446, 248, 104, 36}, "Close")),
      tmrTempMessage(AddTimer("tmrTempMessage", kTempMessageMs)) {
  SetCaption(kDesignCaption);
  SetClientSize({560, 320});
  pnlTop.SetColor(kTopBarColor);
  lblCustName.SetContainer(&pnlTop);
  lblKeltoID.SetContainer(&pnlTop);
  lblKeltoID.SetAlignment(ui::Alignment::Right);
  btnOptOut.SetAction("actOptOut");
  btnOptOut.SetVisible(false);
  // The action name is more than a label: LinkClicked reads it to decide what a click does, so it
  // must change together with the caption.
  btnLink.SetAction("actAdd");
  btnOptOut.OnClick = [this](ui::Control&) { actOptOutExecute(); };
  btnLink.OnClick = [this](ui::Control&) { LinkClicked(); };
  bbnClose.OnClick = [this](ui::Control&) {
    SetModalResult(ui::mrOk);
    Close();
  };
  // The handler switches its own timer off, so each message is cleared once and the timer stays
  // idle until ShowTempMessage starts it again.
  tmrTempMessage.OnTimer = [this](ui::Timer& timer) {
    timer.SetEnabled(false);
    StatusBar.SetCaption("");
  };
  OnShow = [this](ui::Window&) { FormShow(); };
  Created();
}

TfrmKeltoReceiptCustomer::~TfrmKeltoReceiptCustomer() { Destroying(); }

// The order matters: the store code selects the settings, the API settings are derived from those,
// and the connection, search and customer object are started on the result. Calling it again for
// another receipt rebuilds all of it.
void TfrmKeltoReceiptCustomer::SetReceiptAdapter(std::shared_ptr<THostAdapter> Value) {
  FReceiptAdapter = std::move(Value);
  const std::string store = ReadAttrText(FReceiptAdapter.get(), 0, "Store Code");
  // Cleared first so that nothing of an earlier store remains when the new adapter is null and no
  // load follows.
  FKeltoSettings.Clear();
  if (FReceiptAdapter != nullptr)
    TKeltoDataStore::QuickLoad(FKeltoSettings, FReceiptAdapter, store);
  // Kept in a member, not a local, because the connection is given its address on the next line.
  FAPISettings = APISettingsFrom(FKeltoSettings);
  FKeltoLoyaltyAPI.InitSettings(&FAPISettings);
  FCustSearch.Initialize(&FKeltoSettings);
  FCustBOHandle = -1;
  FKeltoCustomer = std::make_unique<TKeltoLoyaltyAPICustomer>(&FKeltoLoyaltyAPI);
  if (KeltoLoyaltyLog != nullptr) {
    // This sets the level of the shared logger, so the store's debug setting affects everything
    // that logs through it, not just this fly-out.
    KeltoLoyaltyLog->LogLevel = FKeltoSettings.DebugLogging() ? logDEBUG : logNORMAL;
    KeltoLoyaltyLog->SetInitStatus("TfrmKeltoReceiptCustomer");
  }
}

void TfrmKeltoReceiptCustomer::DropDownFrom(const ui::Control& Anchor,
                                            const TCustomerDetailsRec& Details) {
  // The details must be stored before the drop-down, because showing the window runs FormShow,
  // which paints from them.
  RProCustDetails = Details;
  DropDownBeside(Anchor);
}

// ---- display ----

void TfrmKeltoReceiptCustomer::FormShow() {
  // The trace starts afresh on each show and grows by one tag before each step, so the last tag in
  // a logged exception names the step that threw. A failure in the first step logs
  // "[TfrmKeltoReceiptCustomer.FormShow][LoadRProFields]". The exception is then passed on.
  FTrace = "[TfrmKeltoReceiptCustomer.FormShow]";
  try {
    FTrace += "[LoadRProFields]";
    LoadRProFields();
    FTrace += "[GetKeltoCustFields]";
    GetKeltoCustFields();
  } catch (const std::exception& e) {
    Log("TRACE EXCEPTION: " + FTrace + " ERROR [" + e.what() + "]");
    throw;
  }
}

void TfrmKeltoReceiptCustomer::LoadRProFields() {
  lblCustName.SetCaption(RProCustDetails.FirstName + " " + RProCustDetails.LastName);
  ShowRProContact(RProCustDetails);
}

void TfrmKeltoReceiptCustomer::GetKeltoCustFields() {
  // The manager's opt status alone decides the display. Without a manager it counts as unknown,
  // which leads to the Add state below, so the opted-in branch can use the manager without testing
  // it again.
  const TOptStatus status =
      FReceiptMngr != nullptr ? FReceiptMngr->RPCustomer().OptStatus : osOptUnknown;
  if (status == osOptIn) {
    lblKeltoID.SetCaption("Kelto ID: " + FReceiptMngr->Customer().KeltoCustomerID);
    LoadKeltoFields();
    SetLinkAction(TLinkAction::actUpdateCust);
    SetOptOutVisible(true);
    return;
  }
  // Only a customer who opted out is offered Opt In; any other status left here, unknown included,
  // gets Add. Both run the same steps when clicked.
  SetLinkAction(status == osOptOut ? TLinkAction::actOptIn : TLinkAction::actAdd);
  lblKeltoID.SetCaption(kNotAssigned);
  SetOptOutVisible(false);
  ClearKeltoFields();
}

void TfrmKeltoReceiptCustomer::LoadKeltoFields() {
  // Needs a manager; GetKeltoCustFields calls this only once it has found the customer opted in.
  const TKeltoReceiptCustomer& c = FReceiptMngr->Customer();
  ShowKeltoContact({c.Address, c.City, c.State, c.Zip, c.Phone, c.Email});
  lblCustName.SetUrl(c.CustomerURL);
  // The font is copied, changed and set back whole, so size and the other traits stay as they
  // were. ClearKeltoFields undoes the underline the same way.
  ui::Font font = lblCustName.GetFont();
  font.underline = true;
  lblCustName.SetFont(font);
}

void TfrmKeltoReceiptCustomer::ClearKeltoFields() {
  ClearKeltoContact();
  lblCustName.SetUrl("");
  ui::Font font = lblCustName.GetFont();
  font.underline = false;
  lblCustName.SetFont(font);
}

void TfrmKeltoReceiptCustomer::SetLinkAction(TLinkAction Action) {
  switch (Action) {
    case TLinkAction::actAdd:
      btnLink.SetAction("actAdd");
      btnLink.SetCaption("Add");
      break;
    case TLinkAction::actOptIn:
      btnLink.SetAction("actOptIn");
      btnLink.SetCaption("Opt In");
      break;
    case TLinkAction::actUpdateCust:
      btnLink.SetAction("actUpdateCust");
      btnLink.SetCaption("Update");
      break;
  }
}

void TfrmKeltoReceiptCustomer::SetOptOutVisible(bool Visible) { btnOptOut.SetVisible(Visible); }

void TfrmKeltoReceiptCustomer::LinkClicked() {
  // Add and Opt In both fall to the else branch; only the update action has steps of its own.
  if (btnLink.Action() == "actUpdateCust") {
    actUpdateCustExecute();
  } else {
    actAddExecute();
  }
}

void TfrmKeltoReceiptCustomer::ShowTempMessage(const std::string& Msg) {
  StatusBar.SetCaption("   " + Msg);
  // Switching the timer off and on restarts its wait, so a message that replaces another gets the
  // full 5000 ms rather than what was left.
  tmrTempMessage.SetEnabled(false);
  tmrTempMessage.SetEnabled(true);
}

// ---- Add / Opt In ----

void TfrmKeltoReceiptCustomer::actAddExecute() {
  // Searches the service for the host customer, lets the cashier choose, then links or adds. At
  // most one of the two flags below becomes true; if neither does, the failed step has left its
  // explanation in the reason.
  if (FReceiptMngr == nullptr) return;
  if (RProCustDetails.FirstName.empty() || RProCustDetails.LastName.empty()) {
    ShowWarningDialog(
        "Both First and Last names are required to add a customer to the Kelto Loyalty program.",
        mbCancel);
    return;
  }
  bool added = false;
  bool linked = false;
  std::string reason;
  {
    // The inner block limits the hourglass to the search and the service calls; it is gone before
    // the result dialogs below, and also when the cashier cancels.
    ui::ScopedHourglass hourglass;
    const TLinkOrAddChoice choice = SearchAndChooseCustomer(FCustSearch, RProCustDetails);
    switch (choice.Kind) {
      case TLinkOrAddChoice::ckSearchFailed:
        reason = choice.Reason;
        break;
      case TLinkOrAddChoice::ckLink:
        linked = LinkToKeltoID(choice.KeltoCustID, reason);
        break;
      case TLinkOrAddChoice::ckAdd:
      // Finding no match is treated like choosing to add: both create a new service customer.
      case TLinkOrAddChoice::ckNoMatch:
        added = AddNewCustomer(reason);
        break;
      case TLinkOrAddChoice::ckCancelled:
        return;  // the cashier cancelled: nothing changed, nothing to say
    }
  }
  // Only a newly added customer gets the welcome email, not a linked one. A failed send shows no
  // message and does not undo the add.
  if (added) {
    TKeltoLoyaltyAPIMarketing marketing(&FKeltoLoyaltyAPI);
    if (marketing.SendEmail(static_cast<std::int32_t>(RProCustDetails.ID))) {
      ShowTempMessage("Welcome email sent.");
    }
  }
  if (!added && !linked) {
    ShowErrorDialog(kCouldNotAdd + reason, mbCancel);
    return;
  }
  lblKeltoID.SetCaption("Kelto ID: " + FReceiptMngr->RPCustomer().KeltoCustID);
  GetKeltoCustFields();
  SetLinkAction(TLinkAction::actUpdateCust);
  // The tests run left to right: a linked customer is compared with the host, updated only if
  // something differs, and the message appears only if that update succeeded. A linked customer
  // whose city is "BOSTON" in one place and "Boston" in the other counts as equal and is not
  // updated for that.
  if (linked && !ServiceCustomerMatchesHost() && actUpdateCustExecute()) {
    ShowInformationDialog(
        "The Kelto Loyalty customer record was updated to match this Retail Pro customer.", mbOK);
  }
}

bool TfrmKeltoReceiptCustomer::SaveOptIn(const std::string& KeltoCustID) {
  TKeltoLoyaltyRetailProCustomerLoad customer;
  // Only the base part is copied from the manager's customer, because the load class adds the
  // saving. The manager's own record is untouched here; the callers change it through
  // SetRPCustomerLoyalty.
  static_cast<TKeltoLoyaltyRetailProCustomer&>(customer) = FReceiptMngr->RPCustomer();
  try {
    return customer.SaveKeltoOptIn(FReceiptAdapter.get(), FCustBOHandle, KeltoCustID);
  } catch (const EHostAdapterError& e) {
    // A host adapter error becomes a plain false, which the callers report as a choice that could
    // not be saved. Other exceptions pass through.
    Log("ERROR SaveKeltoOptIn: " + std::string(e.what()));
    return false;
  }
}

bool TfrmKeltoReceiptCustomer::LinkToKeltoID(const std::string& KeltoCustID, std::string& Reason) {
  const TKeltoLoyaltyReceiptMngr::TLinkOrAddCustomerResult link =
      FReceiptMngr->LinkCustomer(KeltoCustID);
  // A result that is not okay with status 320 goes on as a success; one with any other status, say
  // 625, stops here with the service's message.
  if (!link.IsOkay && link.KeltoStatus != kStatusAlreadyLinked) {
    Reason = link.ErrorMsg;
    return false;
  }
  // The host is saved before the manager is marked opted in, so a failed save returns with the
  // manager's loyalty not yet set by this method.
  if (!SaveOptIn(KeltoCustID)) {
    Reason = kOptInNotSaved;
    return false;
  }
  FReceiptMngr->SetRPCustomerLoyalty(KeltoCustID, osOptIn);
  TKeltoStatus status;
  status.ReportedBy = "Link Customer";
  // Must come before the test of the suspension flag below: on a return receipt it sets the flag,
  // and the lines are then not processed.
  UpdatePunchSuspension(osOptIn);
  LoadCustomerFromKeltoStatus(status, *FReceiptMngr);
  if (FReceiptComm != nullptr) {
    if (!FReceiptComm->SuspendedPunchesAndClaims) FReceiptComm->DoOnProcessReceiptLines();
    FReceiptComm->DoOnCustomerInfoChange(this, status);
  }
  return true;
}

bool TfrmKeltoReceiptCustomer::AddNewCustomer(std::string& Reason) {
  TKeltoStatus status;
  status.ReportedBy = "Add New Customer";
  std::string kelto_id;
  // The ID is filled in by this call and used from here on: for the fallback link, the manager and
  // the host save.
  TKeltoLoyaltyReceiptMngr::TLinkOrAddCustomerResult result = FReceiptMngr->AddCustomer(kelto_id);
  // With status 625 the result is replaced by that of the link, so the general check further down
  // judges whichever call came last. If the link fails too, the cashier gets the longer
  // explanation instead of the service's message.
  if (!result.IsOkay && result.KeltoStatus == kStatusAlreadyExists) {
    result = FReceiptMngr->LinkCustomer(kelto_id);
    if (!result.IsOkay) {
      Reason = kAlreadyExistsNotLinked;
      return false;
    }
  }
  if (!result.IsOkay) {
    Reason = result.ErrorMsg;
    return false;
  }
  FReceiptMngr->SetRPCustomerLoyalty(kelto_id, osOptIn);
  // As in LinkToKeltoID, the suspension is settled before the flag decides whether the receipt's
  // lines are processed.
  UpdatePunchSuspension(osOptIn);
  LoadCustomerFromKeltoStatus(status, *FReceiptMngr);
  if (FReceiptComm != nullptr && !FReceiptComm->SuspendedPunchesAndClaims) {
    FReceiptComm->DoOnProcessReceiptLines();
  }
  if (!SaveOptIn(kelto_id)) {
    Reason = kOptInNotSaved;
    return false;
  }
  if (FReceiptComm != nullptr) FReceiptComm->DoOnCustomerInfoChange(this, status);
  GetKeltoCustFields();
  return true;
}

bool TfrmKeltoReceiptCustomer::ServiceCustomerMatchesHost() const {
  const TKeltoReceiptCustomer& c = FReceiptMngr->Customer();
  const TCustomerDetailsRec& h = RProCustDetails;
  // Eight fields must agree, ignoring case; a single difference makes actAddExecute send the
  // host's details to the service.
  return SameTextIgnoringCase(c.Address, h.Address) && SameTextIgnoringCase(c.City, h.City) &&
         SameTextIgnoringCase(c.State, h.State) && SameTextIgnoringCase(c.Zip, h.Zip) &&
         SameTextIgnoringCase(c.Phone, h.Phone) && SameTextIgnoringCase(c.Email, h.EmailAddr) &&
         SameTextIgnoringCase(c.FirstName, h.FirstName) &&
         SameTextIgnoringCase(c.LastName, h.LastName);
}

void TfrmKeltoReceiptCustomer::UpdatePunchSuspension(TOptStatus OptStatus) {
  if (FReceiptComm == nullptr) return;
  // Any Invoice Type other than 0 counts as a return.
  const bool return_receipt = ReadAttrInteger(FReceiptAdapter.get(), 0, "Invoice Type") != 0;
  if (OptStatus == osOptIn && return_receipt) {
    // Already suspended: leaving here keeps the log line, the hub event and the notice from being
    // repeated.
    if (FReceiptComm->SuspendedPunchesAndClaims) return;
    FReceiptComm->SuspendedPunchesAndClaims = true;
    Log("Suspended processing of punches and claims.");
    FReceiptComm->DoOnSuspendedPunchesAndClaimsChange(this);
    ShowReturnReceiptNotice(*FReceiptMngr, false);
    return;
  }
  // Reached when the customer is not opted in or the receipt is no return. An opted-in customer
  // with Invoice Type 0, or an opted-out one on a return, both lift the suspension. The hub hears
  // of it only if the flag really changes.
  if (FReceiptComm->SuspendedPunchesAndClaims) {
    FReceiptComm->SuspendedPunchesAndClaims = false;
    FReceiptComm->DoOnSuspendedPunchesAndClaimsChange(this);
  }
}

// ---- Opt Out ----

void TfrmKeltoReceiptCustomer::actOptOutExecute() {
  if (FReceiptMngr == nullptr || FReceiptMngr->RPCustomer().OptStatus != osOptIn) return;
  TKeltoStatus status;
  status.ReportedBy = "Customer Opt Out";
  // Read up front, because UpdatePunchSuspension may change the flag later. While punches and
  // claims are suspended, no clearing of claims is asked for.
  const bool suspended = FReceiptComm != nullptr && FReceiptComm->SuspendedPunchesAndClaims;
  FReceiptMngr->CancelKeltoCustomer();
  if (FReceiptComm != nullptr && !suspended) FReceiptComm->DoOnClearClaimsFromReceipt();
  const TKeltoLoyaltyReceiptMngr::TLinkOrAddCustomerResult unlink = FReceiptMngr->UnlinkCustomer();
  if (!unlink.IsOkay) {
    // The service still links the customer: the host keeps the opt-in, and the menu learns of
    // the failure through the status.
    status.SetErrorValues(unlink.ErrorCausedBy, unlink.ErrorMsg);
    if (FReceiptComm != nullptr) FReceiptComm->DoOnCustomerInfoChange(this, status);
    return;
  }
  TKeltoLoyaltyRetailProCustomerLoad customer;
  // The opt-out is saved on a copy; its ID and status go back to the manager only if the host save
  // succeeds.
  static_cast<TKeltoLoyaltyRetailProCustomer&>(customer) = FReceiptMngr->RPCustomer();
  bool saved = false;
  try {
    saved = customer.SaveKeltoOptOut(FReceiptAdapter.get(), FCustBOHandle);
  } catch (const EHostAdapterError& e) {
    Log("ERROR SaveKeltoOptOut: " + std::string(e.what()));
  }
  if (saved) {
    FReceiptMngr->SetRPCustomerLoyalty(customer.KeltoCustID, customer.OptStatus);
  } else {
    // By now the service has unlinked the customer but the host has not stored the choice; the
    // error travels to the hub's listeners in the status sent below.
    status.SetErrorValues("SaveKeltoOptOut", "Could not save choice to opt out.");
  }
  // Uses the status the manager now holds rather than assuming an opt-out, since the save above
  // may have failed.
  UpdatePunchSuspension(FReceiptMngr->RPCustomer().OptStatus);
  GetKeltoCustFields();
  if (FReceiptComm != nullptr) FReceiptComm->DoOnCustomerInfoChange(this, status);
  SetLinkAction(TLinkAction::actOptIn);
}

// ---- Update ----

bool TfrmKeltoReceiptCustomer::actUpdateCustExecute() {
  // The API customer object exists only after SetReceiptAdapter has run; without it, or without a
  // manager, nothing is sent and the result is false.
  if (FReceiptMngr == nullptr || FKeltoCustomer == nullptr) return false;
  if (RProCustDetails.FirstName.empty() || RProCustDetails.LastName.empty()) {
    ShowWarningDialog(
        "Both First and Last names are required to update a customer in the Kelto Loyalty "
        "program.",
        mbCancel);
    return false;
  }
  bool updated = false;
  {
    ui::ScopedHourglass hourglass;
    updated = FKeltoCustomer->UpdateCustomer(RProCustDetails);
  }
  if (!updated) {
    ShowErrorDialog(kCouldNotAdd + FKeltoCustomer->LastError(), mbCancel);
    return false;
  }
  // If the receipt already holds the customer's loyalty data, fetching the status is enough;
  // otherwise the whole customer is loaded below.
  if (FReceiptMngr->CustomerLoadedFromKelto()) {
    FReceiptMngr->GetCustomerStatusFromKelto();
  } else {
    // The customer's loyalty never loaded on this receipt: a status alone would make the
    // receipt live without its programs. It is loaded whole, and the lines scanned meanwhile
    // are posted, as after a link.
    TKeltoStatus status;
    status.ReportedBy = "Update Customer";
    LoadCustomerFromKeltoStatus(status, *FReceiptMngr);
    if (FReceiptComm != nullptr) {
      // The lines are processed only if the load succeeded, but the hub is told either way, so a
      // failed load is reported through the status.
      if (status.IsOkay && !FReceiptComm->SuspendedPunchesAndClaims) {
        FReceiptComm->DoOnProcessReceiptLines();
      }
      FReceiptComm->DoOnCustomerInfoChange(this, status);
    }
  }
  GetKeltoCustFields();
  SetLinkAction(TLinkAction::actUpdateCust);
  return true;
}

void RegisterCustomerFlyout() {
  TReceiptFlyoutFactory factory;
  factory.Create = [](const TReceiptFlyoutContext& context) -> std::unique_ptr<ui::Window> {
    auto flyout = std::make_unique<TfrmKeltoReceiptCustomer>();
    // Without an adapter the fly-out is still made, but has no API customer object, so its update
    // action returns false.
    if (context.Adapter) flyout->SetReceiptAdapter(context.Adapter);
    flyout->SetReceiptMngr(context.ReceiptMngr);
    flyout->SetReceiptComm(context.ReceiptComm);
    return flyout;
  };
  factory.SetCustDetails = [](ui::Window& flyout,
                              const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& details) {
    // The cast holds because the Create function of this same factory makes only this type.
    static_cast<TfrmKeltoReceiptCustomer&>(flyout).RProCustDetails = details;
  };
  RegisterReceiptFlyout(TReceiptFlyoutKind::Customer, std::move(factory));
}

// Registering an empty factory under the same kind replaces the one set by RegisterCustomerFlyout.
void UnregisterCustomerFlyout() { RegisterReceiptFlyout(TReceiptFlyoutKind::Customer, {}); }

}  // namespace kl
