// What a receipt line is to the loyalty engine: a purchase, one of this module's reward lines
// (a free good, a rebate discount, a points reward) or a line carrying another discount. The
// store's loyalty discount reason marks the module's own lines and its points item the points
// rewards; text comparisons ignore letter case and money amounts are equal within 0.0001.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_adapter.h"
#include "platform/variant.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;

enum TReceiptLineType { rlt_Purchase, rlt_KeltoDiscount, rlt_NonKeltoDiscount };

struct TReceiptLineVals {
  std::string ItemSID;
  std::string UPC;  // formatted with the store's UPC settings
  int32_t Qty = 0;
  double Price = 0;
  double DiscAmt = 0;
  std::string DiscountReasonID;
  TReceiptLineType ReceiptLineType = rlt_Purchase;
  bool IsKeltoDiscount = false;
  bool IsKeltoFreeGood = false;
  bool IsNonKeltoDiscount = false;  // also set for a line without any reason
  bool IsPointDiscount = false;
  bool IsPointItemSID = false;
  bool IsPurchase = false;

  void Clear() { *this = TReceiptLineVals(); }
  // Reads the current line of the item handle. A step that fails is logged with its name and
  // the error raised again; what was read before it stays.
  void Load(THostAdapter* Adapter, int32_t BOHandle, TKeltoLoyaltyReceiptMngr& ReceiptMngr,
            const TFormatSettings& FormatSettings);
};

// Money amounts within 0.0001 of each other.
bool SameAmount(double a, double b);

// Tests on the current line of an item handle. "Price" and "Disc Amt" are read with the
// system's number format; a text that is no number raises EVariantConversion.
TReceiptLineType GetReceiptLineType(THostAdapter* Adapter, int32_t BOHandle,
                                    TKeltoLoyaltyReceiptMngr& ReceiptMngr);
bool LineHasKeltoDiscountReason(THostAdapter* Adapter, int32_t BOHandle,
                                TKeltoLoyaltyReceiptMngr& ReceiptMngr);
bool LineIsPointsItem(THostAdapter* Adapter, int32_t BOHandle,
                      TKeltoLoyaltyReceiptMngr& ReceiptMngr);
bool LineIsPointsDiscount(THostAdapter* Adapter, int32_t BOHandle,
                          TKeltoLoyaltyReceiptMngr& ReceiptMngr);
bool LineIsPointsDiscountAtPrice(THostAdapter* Adapter, int32_t BOHandle,
                                 TKeltoLoyaltyReceiptMngr& ReceiptMngr, double Price);
bool LineIsFreeGoodForUPC(THostAdapter* Adapter, int32_t BOHandle, const std::string& UPC,
                          TKeltoLoyaltyReceiptMngr& ReceiptMngr);
bool LineIsRebateForUPC(THostAdapter* Adapter, int32_t BOHandle, const std::string& UPC,
                        TKeltoLoyaltyReceiptMngr& ReceiptMngr, double RebateAmount);
bool LineIsPurchaseForUPC(THostAdapter* Adapter, int32_t BOHandle, const std::string& UPC,
                          TKeltoLoyaltyReceiptMngr& ReceiptMngr);

// Sets "Disc Perc" to 0 on every loyalty line, from the first line on; the cursor ends past the
// last line.
void ClearDiscPercOnKeltoLines(THostAdapter* Adapter, int32_t BOHandle,
                               TKeltoLoyaltyReceiptMngr& ReceiptMngr);
// Deletes the first points reward line of that price, when the handle is browsing.
void DeletePointsLineAtPrice(THostAdapter* Adapter, int32_t BOHandle,
                             TKeltoLoyaltyReceiptMngr& ReceiptMngr, double Price);
// Posts a line's purchases under the item's first offers program; false when the item takes
// part in no program.
bool AddLinePurchase(const std::string& UPC, const std::string& ItemSID, int32_t Qty,
                     TKeltoLoyaltyReceiptMngr& ReceiptMngr);

class TReceiptLineValsArrayWrapper {
 public:
  std::vector<TReceiptLineVals> ReceiptLineValsArray;

  int Length() const { return static_cast<int>(ReceiptLineValsArray.size()); }
  void SetLength(int Value) { ReceiptLineValsArray.resize(Value < 0 ? 0 : Value); }
  int High() const { return Length() - 1; }

  void Append(const TReceiptLineVals& Values) { ReceiptLineValsArray.push_back(Values); }
  void DeleteAt(int Index);
  // -1 when no line matches.
  int FindUPCAndFreeGood(const std::string& UPC) const;
  // The rebate line of the UPC with the smallest discount that still covers the amount; the
  // earlier line on equal amounts.
  int FindUPCAndLeastRebateAmount(const std::string& UPC, double RebateAmount) const;
};

}  // namespace kl
