/*
 * Answers the host's events around adding and removing receipt lines; several of them only write a
 * log marker and let the host go on. A removed line is passed on to the hub, where the line
 * handlers settle the rewards. Choosing items runs as a sequence: the begin event raises a flag,
 * the guard on the points item reads it, and the end event lowers it, takes the activity back from
 * the service and has the hub rebuild the receipt's lines. While punches and claims are suspended
 * these steps are skipped.
 */
#include "plugins/receipt_item_add_remove_plugin.h"

#include "foundation/plugin_logger.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/text_values.h"
#include "platform/text.h"
#include "platform/xml.h"
#include "plugins/receipt_lifecycle.h"
#include "receipt/receipt_mngr.h"
#include "receipt/store_manager.h"
#include "ui/kelto_dialog.h"

namespace kl {
namespace {

constexpr char kPointsItemRefused[] =
    "The item used for discount and rebate rewards in the Points program can only be add or "
    "removed by the Kelto Loyalty plugin in the Points fly-out window of its Receipt Menu.";

}  // namespace

// Handlers test this before they touch the manager or the hub, since both may be null; Suspended
// and RefusePointsItem dereference them without a check of their own.
bool TKeltoLoyaltyReceiptItemAddRemovePlugin::UsableMarker(const char* method) const {
  if (ReceiptMngr() == nullptr || ReceiptComm() == nullptr || !ReceiptIsUsable(*ReceiptMngr())) {
    return false;
  }
  KeltoLoyaltyLog->Add(std::string("===TKeltoLoyaltyReceiptItemAddRemovePlugin.") + method + "===",
                       logDEBUG);
  return true;
}

bool TKeltoLoyaltyReceiptItemAddRemovePlugin::Suspended() const {
  return ReceiptComm()->SuspendedPunchesAndClaims;
}

bool TKeltoLoyaltyReceiptItemAddRemovePlugin::DoBeforeItemRemove(int32_t) {
  UsableMarker("BeforeItemRemove");
  return true;
}
bool TKeltoLoyaltyReceiptItemAddRemovePlugin::DoBeforeItemAdd(int32_t) {
  UsableMarker("BeforeItemAdd");
  return true;
}
void TKeltoLoyaltyReceiptItemAddRemovePlugin::DoAfterItemAdd(int32_t) {
  UsableMarker("AfterItemAdd");
}
bool TKeltoLoyaltyReceiptItemAddRemovePlugin::DoBeforeEmptyItemAdd(int32_t) {
  UsableMarker("BeforeEmptyItemAdd");
  return true;
}
void TKeltoLoyaltyReceiptItemAddRemovePlugin::DoAfterEmptyItemAdd(int32_t) {
  UsableMarker("AfterEmptyItemAdd");
}
bool TKeltoLoyaltyReceiptItemAddRemovePlugin::DoBeforeNewItemCommit(int32_t) {
  UsableMarker("BeforeNewItemCommit");
  return true;
}
void TKeltoLoyaltyReceiptItemAddRemovePlugin::DoAfterNewItemCommit(int32_t) {
  UsableMarker("AfterNewItemCommit");
}
void TKeltoLoyaltyReceiptItemAddRemovePlugin::DoAfterChooseProcessItem(int32_t, LPCSTR, LPCSTR) {
  UsableMarker("AfterChooseProcessItem");
}

bool TKeltoLoyaltyReceiptItemAddRemovePlugin::DoAfterItemRemove(int32_t) {
  if (UsableMarker("AfterItemRemove") && !Suspended()) ReceiptComm()->DoOnAfterItemRemove();
  return true;
}

bool TKeltoLoyaltyReceiptItemAddRemovePlugin::DoBeginChooseProcessItems(const VARIANT&) {
  if (UsableMarker("BeginChooseProcessItems") && !Suspended()) {
    FInBeginEndChooseProcessItems = true;
  }
  return true;
}

bool TKeltoLoyaltyReceiptItemAddRemovePlugin::DoBeforeChooseProcessItem(int32_t, LPCSTR,
                                                                        LPSTR* item_data,
                                                                        VARIANT_BOOL* modified) {
  *modified = VARIANT_FALSE;
  if (!UsableMarker("BeforeChooseProcessItem")) return true;
  const TKeltoLoyaltyStoreMngr* store = ReceiptMngr()->StoreMngr();
  // The hub's flag is up while the plug-in itself adds the points item through the host, so the
  // guard lets that addition pass. With the flag down the item data has to be examined.
  if (Suspended() || !store->IsPointsEnabled() || ReceiptComm()->InsertingPointsItemSID) {
    return true;
  }
  const std::string data = *item_data == nullptr ? std::string() : AnsiToUtf8(*item_data);
  if (!RefusePointsItem(data)) return true;
  ShowInformationDialog(kPointsItemRefused, mbOK);
  return false;
}

// The host's item data names the item first; inside a choose-and-process sequence the second
// and third attributes tell a line taken from a document (-999: none) and its quantity.
bool TKeltoLoyaltyReceiptItemAddRemovePlugin::RefusePointsItem(const std::string& item_data) const {
  const auto attributes = XmlDocumentElementAttributes(item_data);
  auto value = [&](size_t i) { return i < attributes.size() ? attributes[i].second : ""; };
  const bool is_points_item =
      SameTextIgnoringCase(value(0), ReceiptMngr()->StoreMngr()->RProPointsItemSID());
  if (!FInBeginEndChooseProcessItems) return is_points_item;
  // Inside a sequence the points item passes only with a document behind it and a quantity of one:
  // "25" with "1.000000" passes, "-999" with "1.000000" and "25" with "2.000000" are refused. A
  // missing attribute reads as empty, so the points item with a shortened attribute list is
  // refused as well.
  return is_points_item && (value(1) == "-999" || value(2) != "1.000000");
}

void TKeltoLoyaltyReceiptItemAddRemovePlugin::DoEndChooseProcessItems(const VARIANT&) {
  if (!UsableMarker("EndChooseProcessItems") || Suspended()) return;
  // Lowered before the customer check, so that a receipt without a loyalty customer leaves the
  // sequence too.
  FInBeginEndChooseProcessItems = false;
  TKeltoLoyaltyReceiptMngr& mngr = *ReceiptMngr();
  if (!mngr.CustomerLoadedFromKelto()) return;
  // Posted again only when nothing of the earlier activity stays in the service: the outcome
  // says so, not a text, which a refusal may leave empty.
  const bool reverted = mngr.RevertActivity();
  ReceiptComm()->DoOnProcessOrClearReceiptLines(reverted);
  TKeltoStatus status;
  status.IsOkay = true;
  ReceiptComm()->DoOnCustomerInfoChange(this, status);
}

}  // namespace kl
