/*
 * Reads receipt lines through the host adapter and sorts them into purchases, loyalty rewards and
 * other discounts. Load takes a snapshot of the current line, which the array wrapper's searches
 * compare later, while the line tests read the host's current line afresh on each call. Both rest
 * on two store settings, the loyalty discount reason and the points item, matched without regard
 * to letter case. The two walking functions move the host's cursor, so a caller cannot count on
 * its old position afterwards.
 */
#include "plugins/receipt_line_vals.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/text_values.h"
#include "receipt/receipt_mngr.h"

namespace kl {

namespace {

// The state a line must be in before the walks below edit or delete anything.
constexpr int32_t kBrowsing = 1;

std::string LoyaltyReason(const TKeltoLoyaltyReceiptMngr& mngr) {
  return mngr.StoreMngr() != nullptr ? mngr.StoreMngr()->RProDiscountReasonID() : std::string();
}

std::string PointsItem(const TKeltoLoyaltyReceiptMngr& mngr) {
  return mngr.StoreMngr() != nullptr ? mngr.StoreMngr()->RProPointsItemSID() : std::string();
}

// A store without a loyalty reason (or points item) has no loyalty lines: an empty setting
// matches nothing, not the empty reason of every purchase.
bool SameSetting(const std::string& value, const std::string& setting) {
  return !setting.empty() && SameTextIgnoringCase(value, setting);
}

bool IsLoyaltyReason(const std::string& reason, const TKeltoLoyaltyReceiptMngr& mngr) {
  return SameSetting(reason, LoyaltyReason(mngr));
}

bool IsPointsItem(const std::string& item_sid, const TKeltoLoyaltyReceiptMngr& mngr) {
  return SameSetting(item_sid, PointsItem(mngr));
}

std::string Attr(THostAdapter* adapter, int32_t handle, const char* name) {
  return ReadAttrText(adapter, handle, name);
}

// A money attribute in the system's number format; raises when it holds text that is no number.
double Amount(THostAdapter* adapter, int32_t handle, const char* name) {
  const Variant value = adapter->BOGetAttributeValueByName(handle, name);
  return VariantToDouble(value.Get(), TFormatSettings::System());
}

std::string LineUPC(THostAdapter* adapter, int32_t handle, const TKeltoLoyaltyReceiptMngr& mngr) {
  // The UPC is looked up from the item and shaped by the length and zero settings. A UPC handed to
  // the line tests must have been shaped the same way, or it will not match.
  const TKeltoLoyaltySettings& s = mngr.Settings();
  return TKeltoPluginUtils::LookupItemUPC(adapter, s.RProItemUPCLength, s.RProItemUPCPrependZeros,
                                          s.RProItemUPCCutLeadingZero,
                                          Attr(adapter, handle, "Item_Sid"));
}

// The rebate comparison: relative to the smaller magnitude, so cents compare alike at any size.
bool SameRebate(double a, double b) {
  // With 0 on one side the tolerance is 0 too, so only an exact 0 matches. Between 5.00 and a
  // neighbour the allowed gap is about 5e-12, far tighter than SameAmount.
  const double smaller = std::min(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= 1e-12 * smaller || a == b;
}

}  // namespace

// An absolute tolerance that absorbs rounding: 4.99995 equals 5.00, but 4.99 does not.
bool SameAmount(double a, double b) { return std::fabs(a - b) < 0.0001; }

void TReceiptLineVals::Load(THostAdapter* Adapter, int32_t BOHandle,
                            TKeltoLoyaltyReceiptMngr& ReceiptMngr,
                            const TFormatSettings& FormatSettings) {
  // Values of a previously loaded line must not survive into this one, since a failure below can
  // leave later fields unset.
  Clear();
  // Names the read in progress, so that the handler can log which one failed.
  const char* step = "Getting Item_Sid";
  try {
    ItemSID = Attr(Adapter, BOHandle, "Item_Sid");
    step = "Looking up Item UPC";
    UPC = LineUPC(Adapter, BOHandle, ReceiptMngr);
    step = "Getting Qty";
    const std::string qty_text = Attr(Adapter, BOHandle, "Qty");
    long qty = 0;
    // Empty text keeps the quantity that Clear gave; text that is no whole number becomes 0.
    if (!qty_text.empty()) Qty = ReadWholeNumber(qty_text, qty) ? static_cast<int32_t>(qty) : 0;
    step = "Getting Price";
    Price = ReadAttrFloat(Adapter, BOHandle, "Price", FormatSettings);
    step = "Getting Disc Amt";
    DiscAmt = ReadAttrFloat(Adapter, BOHandle, "Disc Amt", FormatSettings);
    step = "Getting Discount Reason Id";
    DiscountReasonID = Attr(Adapter, BOHandle, "Discount Reason Id");
    step = "Getting Receipt Line Type";
    ReceiptLineType = GetReceiptLineType(Adapter, BOHandle, ReceiptMngr);
    step = "Determining What is on Receipt Line";
    IsKeltoDiscount = IsLoyaltyReason(DiscountReasonID, ReceiptMngr);
    // The quantity is compared as text, so only exactly "1" qualifies; two units at price 0 are no
    // free good.
    IsKeltoFreeGood = qty_text == "1" && SameAmount(Price, 0) && IsKeltoDiscount;
    // Also true for a line without any reason, so it overlaps IsPurchase; ReceiptLineType keeps
    // the three kinds apart.
    IsNonKeltoDiscount = !IsKeltoDiscount;
    IsPointItemSID = IsPointsItem(ItemSID, ReceiptMngr);
    IsPointDiscount = IsPointItemSID && IsKeltoDiscount;
    IsPurchase = DiscountReasonID.empty();
  } catch (const std::exception& e) {
    if (KeltoLoyaltyLog != nullptr) {
      KeltoLoyaltyLog->Add(std::string("TReceiptLineVals.Load failed while ") + step, logNORMAL);
      KeltoLoyaltyLog->Add(
          std::string("TReceiptLineVals.Load failed with error [") + e.what() + "]", logNORMAL);
    }
    // Passed on after logging, so that the caller does not go on with a half-filled line.
    throw;
  }
}

TReceiptLineType GetReceiptLineType(THostAdapter* Adapter, int32_t BOHandle,
                                    TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  const std::string reason = Attr(Adapter, BOHandle, "Discount Reason Id");
  // Tested before the loyalty reason. In a store without a loyalty reason, every other line then
  // counts as a non-loyalty discount.
  if (reason.empty()) return rlt_Purchase;
  return IsLoyaltyReason(reason, ReceiptMngr) ? rlt_KeltoDiscount : rlt_NonKeltoDiscount;
}

bool LineHasKeltoDiscountReason(THostAdapter* Adapter, int32_t BOHandle,
                                TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  return IsLoyaltyReason(Attr(Adapter, BOHandle, "Discount Reason Id"), ReceiptMngr);
}

bool LineIsPointsItem(THostAdapter* Adapter, int32_t BOHandle,
                      TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  return IsPointsItem(Attr(Adapter, BOHandle, "Item_Sid"), ReceiptMngr);
}

bool LineIsPointsDiscount(THostAdapter* Adapter, int32_t BOHandle,
                          TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  return LineIsPointsItem(Adapter, BOHandle, ReceiptMngr) &&
         LineHasKeltoDiscountReason(Adapter, BOHandle, ReceiptMngr);
}

bool LineIsPointsDiscountAtPrice(THostAdapter* Adapter, int32_t BOHandle,
                                 TKeltoLoyaltyReceiptMngr& ReceiptMngr, double Price) {
  // The price is compared with its sign: a line at -5.00 is found with -5.00, not with 5.00. It is
  // converted last, so text that is no number raises only on a points discount line of quantity 1.
  return LineIsPointsDiscount(Adapter, BOHandle, ReceiptMngr) &&
         Attr(Adapter, BOHandle, "Qty") == "1" &&
         SameAmount(Amount(Adapter, BOHandle, "Price"), Price);
}

bool LineIsFreeGoodForUPC(THostAdapter* Adapter, int32_t BOHandle, const std::string& UPC,
                          TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  return SameTextIgnoringCase(LineUPC(Adapter, BOHandle, ReceiptMngr), UPC) &&
         Attr(Adapter, BOHandle, "Qty") == "1" &&
         SameAmount(Amount(Adapter, BOHandle, "Price"), 0) &&
         LineHasKeltoDiscountReason(Adapter, BOHandle, ReceiptMngr);
}

bool LineIsRebateForUPC(THostAdapter* Adapter, int32_t BOHandle, const std::string& UPC,
                        TKeltoLoyaltyReceiptMngr& ReceiptMngr, double RebateAmount) {
  // Matches the discount amount and leaves the price untested, unlike the free-good test above.
  return SameTextIgnoringCase(LineUPC(Adapter, BOHandle, ReceiptMngr), UPC) &&
         Attr(Adapter, BOHandle, "Qty") == "1" &&
         SameAmount(Amount(Adapter, BOHandle, "Disc Amt"), RebateAmount) &&
         LineHasKeltoDiscountReason(Adapter, BOHandle, ReceiptMngr);
}

bool LineIsPurchaseForUPC(THostAdapter* Adapter, int32_t BOHandle, const std::string& UPC,
                          TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  long qty = 0;
  // Zero and negative quantities do not count. A line with some other discount reason does,
  // whereas the snapshot's IsPurchase needs an empty reason.
  return SameTextIgnoringCase(LineUPC(Adapter, BOHandle, ReceiptMngr), UPC) &&
         ReadWholeNumber(Attr(Adapter, BOHandle, "Qty"), qty) && qty > 0 &&
         !LineHasKeltoDiscountReason(Adapter, BOHandle, ReceiptMngr);
}

void ClearDiscPercOnKeltoLines(THostAdapter* Adapter, int32_t BOHandle,
                               TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  Adapter->BOFirst(BOHandle);
  while (!Adapter->Eof(BOHandle)) {
    // Lines that are in the middle of an edit or insert are passed over. Each change is posted
    // before the cursor moves on.
    if (LineHasKeltoDiscountReason(Adapter, BOHandle, ReceiptMngr) &&
        Adapter->BOGetState(BOHandle) == kBrowsing) {
      Adapter->BOEdit(BOHandle);
      Adapter->BOSetAttributeValueByName(BOHandle, "Disc Perc", Variant(int32_t{0}));
      Adapter->BOPost(BOHandle);
    }
    Adapter->BONext(BOHandle);
  }
}

void DeletePointsLineAtPrice(THostAdapter* Adapter, int32_t BOHandle,
                             TKeltoLoyaltyReceiptMngr& ReceiptMngr, double Price) {
  // Checked once before the walk, because BOFirst would move the cursor away from a line still
  // being changed.
  if (Adapter->BOGetState(BOHandle) != kBrowsing) return;
  Adapter->BOFirst(BOHandle);
  while (!Adapter->Eof(BOHandle)) {
    if (LineIsPointsDiscountAtPrice(Adapter, BOHandle, ReceiptMngr, Price)) {
      Adapter->BODelete(BOHandle);
      // Stops at the first match: of two lines at -5.00 one stays, and the cursor is not advanced
      // after the deletion.
      return;
    }
    Adapter->BONext(BOHandle);
  }
}

bool AddLinePurchase(const std::string& UPC, const std::string& ItemSID, int32_t Qty,
                     TKeltoLoyaltyReceiptMngr& ReceiptMngr) {
  if (ReceiptMngr.StoreMngr() == nullptr) return false;
  // An item the catalogue cannot tell about still goes to the manager, which records and
  // reports why its units were not counted.
  TKeltoPurchasableItems& catalogue = ReceiptMngr.StoreMngr()->PurchasableItems();
  const TKeltoPurchasableItem* item = catalogue.Lookup(UPC).Item;
  // An unknown item and an item without an offers program both end with an empty program ID, and
  // the purchase is still passed on.
  const TKeltoOffersPIProgram* first =
      item != nullptr ? item->OffersPrograms.GetByIndex(0) : nullptr;
  const std::string program_id = first != nullptr ? first->ProgramID : std::string();
  return ReceiptMngr.AddPurchaseItems(UPC, ItemSID, program_id, Qty);
}

void TReceiptLineValsArrayWrapper::DeleteAt(int Index) {
  // The -1 of a failed search may be passed in and removes nothing. After a removal the later
  // lines move down by one, so indexes found earlier no longer hold.
  if (Index < 0 || Index > High()) return;
  ReceiptLineValsArray.erase(ReceiptLineValsArray.begin() + Index);
}

int TReceiptLineValsArrayWrapper::FindUPCAndFreeGood(const std::string& UPC) const {
  for (int i = 0; i < Length(); ++i) {
    const TReceiptLineVals& line = ReceiptLineValsArray[i];
    // The first match wins, and -1 means that none was found.
    if (SameTextIgnoringCase(line.UPC, UPC) && line.IsKeltoFreeGood) return i;
  }
  return -1;
}

int TReceiptLineValsArrayWrapper::FindUPCAndLeastRebateAmount(const std::string& UPC,
                                                              double RebateAmount) const {
  // Looks for the smallest rebate that still covers the amount, or returns -1. For 2.50 against
  // rebates of 2.00, 5.00 and 3.00, the first is too small, the second is taken, and the third
  // replaces it, giving index 2. Free goods are left out even when their discount would cover the
  // amount.
  int found = -1;
  for (int i = 0; i < Length(); ++i) {
    const TReceiptLineVals& line = ReceiptLineValsArray[i];
    if (!SameTextIgnoringCase(line.UPC, UPC) || !line.IsKeltoDiscount || line.IsKeltoFreeGood) {
      continue;
    }
    // The tolerance keeps rounding from ruling out an equal rebate, such as 0.3 against a computed
    // 0.1 + 0.2.
    const bool covers = line.DiscAmt > RebateAmount || SameRebate(line.DiscAmt, RebateAmount);
    if (!covers) continue;
    const double best = found < 0 ? 0 : ReceiptLineValsArray[found].DiscAmt;
    // Only a clearly smaller rebate replaces the one found, so among equal ones the earliest line
    // is kept.
    if (found < 0 || (line.DiscAmt < best && !SameRebate(line.DiscAmt, best))) found = i;
  }
  return found;
}

}  // namespace kl
