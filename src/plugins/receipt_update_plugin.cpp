/*
 * Drives a receipt's loyalty state through the host's update events. Insert, edit, copy and
 * reversal each read the store and receipt ids, load the store's settings and check its discount
 * reason before the manager is initialised; held and copied receipts then get their customer and
 * claims settled as well. BeforeUpdate hands the activity over and AfterUpdate finishes it, while
 * a cancel reverts it. Save and cancel both end in FinishReceipt, so the steps that read the
 * manager must run before it. Each handler builds its own TReceiptScope over the shared manager
 * and hub.
 */
#include "plugins/receipt_update_plugin.h"

#include <cstdio>

#include "foundation/kelto_data_store.h"
#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"
#include "plugins/receipt_invoice_type.h"
#include "plugins/receipt_line_vals.h"
#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"

namespace kl {
namespace {

constexpr char kNoDiscountTypeReason[] =
    "The Item Discount Type has not been entered for this store. ";
constexpr char kUnknownDiscountTypeReason[] =
    "The Item Discount Type has been entered for this store but cannot be found in the list of "
    "discount reasons in Retail Pro.";

std::string DiscountReasonExplanation() {
  constexpr char kFormat[] =
      "The %s plugin will be disabled in the receipt area until the Item Discount Type has been "
      "entered in the %s configuration window and until it exists and is active in Retail Pro. "
      "For more information, see the %s User's Guide for help.";
  constexpr char kName[] = "Kelto Loyalty";
  char text[512];
  // The name fills all three placeholders; snprintf cuts the text at the buffer's size rather than
  // writing past it, so a longer text needs a larger buffer.
  std::snprintf(text, sizeof text, kFormat, kName, kName, kName);
  return text;
}

}  // namespace

void TKeltoLoyaltyReceiptUpdatePlugin::PrepareClass() {
  FFormatSettings = TFormatSettings::System();
}

void TKeltoLoyaltyReceiptUpdatePlugin::CleanUpClass() {
  FKeltoSettings.reset();
  GiveBackReceiptMenu(ReceiptMenuForm());
}

// Scope dereferences the shared manager and hub, so it throws when either is absent. Handlers that
// must stay quiet in that case test Usable first, which checks the manager for null.
TReceiptScope TKeltoLoyaltyReceiptUpdatePlugin::Scope() {
  if (ReceiptMngr() == nullptr || ReceiptComm() == nullptr) {
    throw EProgrammerNotFound("The receipt plug-in is not prepared.");
  }
  return TReceiptScope{SharedAdapter(), *ReceiptMngr(), *ReceiptComm(), ReceiptMenuForm(), this};
}

bool TKeltoLoyaltyReceiptUpdatePlugin::Usable() const {
  return ReceiptMngr() != nullptr && ReceiptIsUsable(*ReceiptMngr());
}

void TKeltoLoyaltyReceiptUpdatePlugin::Marker(const char* method) const {
  KeltoLoyaltyLog->Add(std::string("===TKeltoLoyaltyReceiptUpdatePlugin.") + method + "===",
                       logDEBUG);
}

// A new receipt takes its store's settings first, so that a return receipt's notice says what
// the store's programs lose.
void TKeltoLoyaltyReceiptUpdatePlugin::DoAfterInsert() {
  InitReceiptFromHost();
  UpdateSuspensionForInvoiceType(Scope());
  if (Usable()) Marker("AfterInsert");
}

// Any edited receipt gets a fresh state, but only one whose "Held" attribute is 1 goes on to load
// its customer and settle its claims.
void TKeltoLoyaltyReceiptUpdatePlugin::DoAfterEdit() {
  ClearReceiptState(Scope());
  InitReceiptFromHost();
  UpdateSuspensionForInvoiceType(Scope());
  if (ReadAttrNumber(&Adapter(), 0, "Held") == 1) {
    Marker("AfterEdit");
    EditHeldOrCopiedReceipt();
  }
}

void TKeltoLoyaltyReceiptUpdatePlugin::DoAfterCopy() {
  InitReceiptFromHost();
  UpdateSuspensionForInvoiceType(Scope());
  Marker("AfterCopy");
  EditHeldOrCopiedReceipt();
}

// Clears the old state before anything is read, so a failure further on can't leave the previous
// receipt's data behind. The manager is initialised only when CheckDiscountReason agrees;
// otherwise it stays cleared.
void TKeltoLoyaltyReceiptUpdatePlugin::InitReceiptFromHost() {
  const TReceiptScope scope = Scope();
  ClearReceiptState(scope);
  const std::string invoice_sid = ReadAttrText(scope.Host(), 0, "Invoice Sid");
  const std::string store_code = ReadAttrText(scope.Host(), 0, "Store Code");
  const int64_t subsidiary = ReadAttrNumber(scope.Host(), 0, "Subsidiary Number");
  // The settings object is made once and reloaded for each receipt. CheckDiscountReason and
  // InitReceiptCustomer dereference it, so they may run only after this point.
  if (!FKeltoSettings) FKeltoSettings = std::make_unique<TKeltoLoyaltySettings>();
  TKeltoDataStore::QuickLoad(*FKeltoSettings, scope.Adapter, store_code);
  KeltoLoyaltyLog->LogLevel = FKeltoSettings->DebugLogging() ? logDEBUG : logNORMAL;
  KeltoLoyaltyLog->SetInitStatus(ClassName());
  if (CheckDiscountReason(subsidiary)) {
    scope.ReceiptMngr.InitReceipt(store_code, invoice_sid, *FKeltoSettings);
  }
}

// True without a lookup when frequent buyer, offers and points are all off. Otherwise an empty
// discount type and a type with no matching id each give their own reason, shown to the cashier
// and logged, and the result is false.
bool TKeltoLoyaltyReceiptUpdatePlugin::CheckDiscountReason(int64_t SubsidiaryNo) {
  TKeltoLoyaltySettings& settings = *FKeltoSettings;
  if (!settings.FrequentBuyerEnabled && !settings.OffersEnabled && !settings.PointsEnabled) {
    KeltoLoyaltyLog->Add("Discount reason not needed by any loyalty programs", logDEBUG);
    return true;
  }
  std::string reason = kNoDiscountTypeReason;
  if (!settings.RProRewardItemDiscountType.empty()) {
    const std::string id = TKeltoPluginUtils::LookupDiscReasonID(
        &Adapter(), static_cast<int32_t>(SubsidiaryNo), settings.RProRewardItemDiscountType);
    if (!id.empty()) {
      // Stored in the settings before InitReceipt receives them, so the manager starts with the id
      // that was found.
      settings.RProDiscountReasonID = id;
      KeltoLoyaltyLog->Add("Discount reason found", logDEBUG);
      return true;
    }
    reason = kUnknownDiscountTypeReason;
  }
  ShowErrorDialog(reason + "\r\n\r\n" + DiscountReasonExplanation(), mbOK);
  KeltoLoyaltyLog->Add("DISCOUNT REASON FAIL: " + reason, logNORMAL);
  return false;
}

void TKeltoLoyaltyReceiptUpdatePlugin::InitReceiptCustomer(TKeltoStatus& Status) {
  const TReceiptScope scope = Scope();
  const TKeltoLoyaltySettings& settings = *FKeltoSettings;
  // Loaded into a local first: when the status comes back not okay, the manager keeps the customer
  // and activity it had.
  TKeltoLoyaltyRetailProCustomerLoad customer;
  LoadReceiptCustomer(scope.Host(), settings.RProCustCityFieldName, settings.RProCustStateFieldName,
                      Status, customer, settings.RProCustPhoneFieldName);
  if (!Status.IsOkay) return;
  // Activity of the customer loaded so far is reverted before InitRPCustomer replaces that
  // customer.
  if (scope.ReceiptMngr.CustomerLoadedFromKelto() && !scope.Suspended()) {
    scope.ReceiptMngr.RevertActivity();
  }
  scope.ReceiptMngr.InitRPCustomer(customer);
}

// Loads the customer, then settles the reward lines already on the receipt. An opted-in customer
// is loaded from the service, and TakeBackHeldLeftovers decides between settling the lines and
// clearing the claims. For any other customer the claims are cleared if a program is enabled. A
// suspended receipt never has its claims cleared here.
void TKeltoLoyaltyReceiptUpdatePlugin::EditHeldOrCopiedReceipt() {
  const TReceiptScope scope = Scope();
  TKeltoStatus status;
  status.ReportedBy = "Editing Held/Copied Receipt";
  if (!scope.ReceiptMngr.ReceiptInitialized()) {
    status.SetErrorValues(status.ReportedBy, "Store and receipt SID not initialized.");
  } else {
    InitReceiptCustomer(status);
    if (status.IsOkay) {
      if (scope.ReceiptMngr.RPCustomer().OptStatus == osOptIn) {
        LoadLoyaltyCustomer(scope, status);
        if (TakeBackHeldLeftovers(scope)) {
          SettleLinesForLoadedCustomer(scope);
        } else if (!scope.Suspended()) {
          scope.ReceiptComm.DoOnClearClaimsFromReceipt();
        }
      } else if (AnyProgramEnabled(scope.ReceiptMngr) && !scope.Suspended()) {
        scope.ReceiptComm.DoOnClearClaimsFromReceipt();
      }
    }
  }
  // Reached on failure too, so the menu gets the receipt and the status, good or bad, is
  // announced.
  GiveMenuTheReceipt(scope);
  AnnounceCustomerChange(scope, status);
}

// False only when the manager's Update fails. An unusable or suspended receipt, or one without a
// loaded loyalty customer, passes with true and posts nothing.
bool TKeltoLoyaltyReceiptUpdatePlugin::DoBeforeUpdate() {
  if (!Usable()) return true;
  const TReceiptScope scope = Scope();
  Marker("BeforeUpdate");
  if (!scope.ReceiptMngr.CustomerLoadedFromKelto() || scope.Suspended()) return true;
  // Claims whose lines the host has removed are dealt with before Update hands the activity over.
  scope.ReceiptComm.DoOnHandleClaimsRemovedByRetailPro();
  std::string error;
  if (scope.ReceiptMngr.Update(error)) return true;
  // Taken from the manager so that the cashier reads the pending notice and the error in one
  // dialog.
  const std::string notice = scope.ReceiptMngr.TakeCashierNotice();
  ShowErrorDialog("Kelto Loyalty Receipt Update Problem: " + error +
                      (notice.empty() ? "" : "\r\n\r\n" + notice),
                  mbCancel);
  return false;
}

void TKeltoLoyaltyReceiptUpdatePlugin::DoAfterUpdate() {
  if (!Usable()) return;
  const TReceiptScope scope = Scope();
  Marker("AfterUpdate");
  if (scope.ReceiptMngr.CustomerLoadedFromKelto()) {
    double total = ReadAttrFloat(scope.Host(), 0, "Subtotal", FFormatSettings);
    // A return counts against the customer: a subtotal of 40 goes to PostProcess as -40.
    if (IsReturnInvoice(scope.Host(), 0)) total = -total;
    std::string error;
    // A failure here is logged and shown but doesn't end the method; the leftovers, the notice and
    // the final clearing still follow.
    if (!scope.ReceiptMngr.PostProcess(total, error)) {
      KeltoLoyaltyLog->Add("Post Process FAILED with error: " + error, logNORMAL);
      ShowErrorDialog("Kelto Loyalty Receipt Post-Update Problem: " + error, mbOK);
    }
  }
  // A saved receipt keeps whatever its hold left in the service: it is this sale's.
  TakeHeldLeftovers(scope.ReceiptMngr.Store(), scope.ReceiptMngr.ReceiptSID());
  // The receipt's state goes with it: what the cashier must still hear is told now.
  ShowCashierNotice(&scope.ReceiptMngr);
  FinishReceipt();
}

void TKeltoLoyaltyReceiptUpdatePlugin::DoOnCancel() {
  if (!Usable()) return;
  const TReceiptScope scope = Scope();
  Marker("OnCancel");
  if (scope.ReceiptMngr.CustomerLoadedFromKelto() && !scope.Suspended()) {
    // Has to precede FinishReceipt, which clears the state that the revert works from.
    scope.ReceiptMngr.RevertActivity();
  }
  ShowCashierNotice(&scope.ReceiptMngr);
  FinishReceipt();
}

void TKeltoLoyaltyReceiptUpdatePlugin::FinishReceipt() {
  const TReceiptScope scope = Scope();
  ClearReceiptState(scope);
  ResumePunchesAndClaims(scope);
}

void TKeltoLoyaltyReceiptUpdatePlugin::DoAfterDelete() {
  if (Usable()) Marker("AfterDelete");
}

// Walks the receipt's items and answers false at the first one classed as a loyalty discount line.
// Without usable loyalty the answer is true and no line is read.
bool TKeltoLoyaltyReceiptUpdatePlugin::DoBeforeReversal(int32_t, LPSTR*, LPSTR*) {
  InitReceiptFromHost();
  UpdateSuspensionForInvoiceType(Scope());
  if (!Usable()) return true;
  Marker("BeforeReversal");
  THostAdapter* host = &Adapter();
  const int32_t count = ReadAttrInteger(host, 0, "Item Count");
  const int32_t lines = host->GetReferenceBOForAttribute(0, "Items");
  host->BOFirst(lines);
  // Two limits end the walk: the end of the items and the "Item Count" read beforehand. With a
  // count of 3, at most three lines are loaded even if the handle isn't at its end.
  for (int32_t seen = 0; !host->Eof(lines) && seen < count; ++seen) {
    TReceiptLineVals line;
    line.Load(host, lines, *ReceiptMngr(), FFormatSettings);
    if (line.ReceiptLineType == rlt_KeltoDiscount) {
      ShowInformationDialog("Reversing receipts with Kelto Loyalty redemptions not allowed.",
                            mbCancel);
      return false;
    }
    host->BONext(lines);
  }
  return true;
}

}  // namespace kl
