/*
 * Brings item codes into the form the loyalty settings ask for, looks up UPCs and discount reasons
 * through SQL on the host, and settles the current receipt item before a claim. LookupItemUPC and
 * UPCExists both pass through FormatUPC, so their results can be compared. UPCExists also shares
 * one process-wide cache, keyed by the formatted code.
 */
#include "foundation/plugin_utils.h"

#include <map>

#include "foundation/plugin_data_store.h"
#include "foundation/plugin_logger.h"
#include "foundation/retail_pro_lookups.h"
#include "platform/text.h"

namespace kl {
namespace {

// Normalised UPC -> found in the host inventory. Never cleared: an absent UPC stays absent
// for the process.
std::map<std::string, bool>& UPCCache() {
  static std::map<std::string, bool> cache;
  return cache;
}

// Empty text is refused as well, since it would leave the unquoted comparison in UPCExists without
// a right-hand side.
bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Row 1, column 1 of a query result as text; empty when there is none.
std::string FirstCellOf(const Variant& rows) {
  const Variant row = ArrayElement(VariantArray(rows.Get()), 1);
  return VariantToText(ArrayElement(VariantArray(row.Get()), 1).Get());
}

// The code pointer may be null when the caller does not need the host's result, as in
// LookupDiscReasonID.
std::string FirstCell(THostAdapter* adapter, const std::string& sql, int32_t* code) {
  const auto rows = QueryRows(adapter, sql, code);
  if (rows.empty() || rows.front().empty()) return {};
  return VariantToText(rows.front().front().Get());
}

// No item code is longer. A stored UPC length beyond it is a mistyped setting, and padding to
// it would cost an allocation of that size for every item code.
constexpr int32_t kMaxUPCLength = 255;

}  // namespace

// With length 13 and both settings on, the 11 digits 12345678901 are padded to 0012345678901 and
// then cut to 012345678901. Padding comes first, so a zero it added can be the one removed. Empty
// text stays empty, and longer codes are not shortened to the length.
std::string TKeltoPluginUtils::FormatUPC(const std::string& UPC, int32_t RProItemUPCLength,
                                         bool RProItemUPCPrependZeros, bool CutLeadZero) {
  std::string result = UPC;
  // The size is compared as a signed number, so a negative length setting means no padding instead
  // of turning into a huge unsigned one.
  if (!result.empty() && static_cast<int32_t>(result.size()) < RProItemUPCLength &&
      RProItemUPCLength <= kMaxUPCLength && RProItemUPCPrependZeros) {
    result.insert(0, static_cast<size_t>(RProItemUPCLength) - result.size(), '0');
  }
  if (result.size() == 13 && result.front() == '0' && CutLeadZero) result.erase(0, 1);
  return result;
}

// Each failure is logged and leaves the result empty, which FormatUPC passes through unchanged.
std::string TKeltoPluginUtils::LookupItemUPC(THostAdapter* Adapter, int32_t RProItemUPCLength,
                                             bool RProItemUPCPrependZeros,
                                             bool RProItemUPCCutLeadZero,
                                             const std::string& ItemSID) {
  std::string result;
  if (!ConnectHostDB(Adapter)) {
    KeltoLoyaltyLog->Add("LookupItemUPC FAILED - Connect failed", logNORMAL);
  } else {
    const std::string sql = "SELECT UPC FROM INVENTORY_V WHERE ITEM_SID = " + QuotedSQL(ItemSID);
    KeltoLoyaltyLog->Add("LookupItemUPC SQL: " + sql, logDEBUG);
    Variant rows;
    const int32_t code = Adapter->ExecSQL(ThroughAnsi(sql), &rows);
    std::string failure;
    if (code != kHostSuccess) {
      failure = "ExecSQL failed";
    } else if (VariantIsNull(rows.Get())) {
      failure = "null result";
    } else {
      result = FirstCellOf(rows);
      if (result.empty()) failure = "blank UPC";
    }
    if (!failure.empty()) {
      // The statement is repeated at normal level because the debug line above is filtered out
      // unless debug logging is on.
      KeltoLoyaltyLog->Add("LookupItemUPC SQL: " + sql, logNORMAL);
      KeltoLoyaltyLog->Add("LookupItemUPC FAILED: " + failure, logNORMAL);
    }
  }
  return FormatUPC(result, RProItemUPCLength, RProItemUPCPrependZeros, RProItemUPCCutLeadZero);
}

bool TKeltoPluginUtils::UPCExists(THostAdapter* AAdapter, const std::string& UPC,
                                  int32_t RProItemUPCLength, bool RProItemUPCPrependZeros,
                                  bool RProItemUPCCutLeadZero) {
  const std::string key =
      FormatUPC(UPC, RProItemUPCLength, RProItemUPCPrependZeros, RProItemUPCCutLeadZero);
  auto& cache = UPCCache();
  // Raw codes that format to the same text share one entry, so only the first of them reaches the
  // host.
  if (const auto it = cache.find(key); it != cache.end()) return it->second;
  // The host compares the UPC as a number; only digits may reach the query unquoted.
  if (!AllDigits(key)) return cache[key] = false;
  // A failed connection is answered but not remembered, so the next call for this code tries
  // again.
  if (!ConnectHostDB(AAdapter)) return false;
  int32_t code = 0;
  const std::string found =
      FirstCell(AAdapter, " SELECT UPC FROM inventory_v WHERE UPC = " + key, &code);
  return cache[key] = !found.empty();
}

// Reasons are matched within one subsidiary and only while active; the first row counts.
std::string TKeltoPluginUtils::LookupDiscReasonID(THostAdapter* Adapter, int32_t SbsNo,
                                                  const std::string& RProRewardItemDiscountType) {
  if (!ConnectHostDB(Adapter)) return {};
  const std::string sql =
      "SELECT disc_reason_id FROM DISC_REASON_V WHERE active = 1 AND sbs_no = " +
      std::to_string(SbsNo) +
      " AND local_disc_reason_name = " + QuotedSQL(RProRewardItemDiscountType);
  KeltoLoyaltyLog->Add("LookupDiscountReasonID SQL: " + sql, logDEBUG);
  return FirstCell(Adapter, sql, nullptr);
}

bool PrepareItemForClaim(THostAdapter* adapter, int32_t item_handle) {
  return PrepareItemForClaim(
      adapter, item_handle,
      "Please complete changes to current receipt item before claiming this reward.");
}

// A browsing item needs nothing. Otherwise a null Item_SID marks a line with no item chosen yet,
// which can be cancelled without losing an entry; with an item present, the user has to finish the
// change, so the claim is refused.
bool PrepareItemForClaim(THostAdapter* adapter, int32_t item_handle, const std::string& notice) {
  if (!HaveAdapter(adapter, "PrepareItemForClaim")) return false;
  if (adapter->BOGetState(item_handle) == kBOStateBrowsing) return true;
  if (VariantIsNull(adapter->BOGetAttributeValueByName(item_handle, "Item_SID").Get())) {
    adapter->BOCancel(item_handle);
    return true;
  }
  ShowInformationNotice(notice);
  return false;
}

}  // namespace kl
