/*
 * Turns host calls into plain C++ values: attribute readers for single business-object fields, and
 * two list queries for stores and discount reasons. Both list functions first go through
 * EnsureHostDBConnection, which connects only when the adapter reports no connection, and then
 * through QueryRows, which flattens the host's array of row arrays into vectors. Failures come
 * back as host codes, empty lists or zeros. The one piece of state kept here is the notice
 * handler, and notices go to the log while none is installed.
 */
#include "foundation/retail_pro_lookups.h"

#include <charconv>
#include <cmath>

#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "foundation/text_values.h"
#include "platform/text.h"

namespace kl {
namespace {

// The function-local static is built on first use, so installing a handler does not depend on the
// order in which other files' globals are initialised.
TNoticeHandler& InformationHandler() {
  static TNoticeHandler handler;
  return handler;
}

}  // namespace

bool HaveAdapter(const THostAdapter* adapter, const std::string& who) {
  if (adapter != nullptr) return true;
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(who + ": no host adapter", logNORMAL);
  return false;
}

// Does not look at Get_Connected, so each call asks the host for a connection;
// EnsureHostDBConnection is the one that checks first.
bool ConnectHostDB(THostAdapter* adapter) {
  if (adapter == nullptr) return false;
  const TModuleSettings& settings = ModuleSettings();
  return adapter->Connect("", settings.PluginDatabaseUser, settings.PluginDatabasePassword);
}

int32_t EnsureHostDBConnection(THostAdapter* adapter) {
  // A missing adapter is logged here and ends in -39, so the silent null check in ConnectHostDB
  // matters only to its direct callers.
  if (!HaveAdapter(adapter, "EnsureHostDBConnection")) return kHostConnectFailed;
  if (adapter->Get_Connected()) return kHostSuccess;
  return ConnectHostDB(adapter) ? kHostSuccess : kHostConnectFailed;
}

std::string ReadAttrText(THostAdapter* adapter, int32_t handle, const std::string& name) {
  if (adapter == nullptr) return {};
  return VariantToText(adapter->BOGetAttributeValueByName(handle, name).Get());
}

// Goes through the text form of the value, unlike ReadAttrNumber, which takes numeric variants
// directly and parses only strings.
int32_t ReadAttrInteger(THostAdapter* adapter, int32_t handle, const std::string& name) {
  return ParseOrZero<int32_t>(ReadAttrText(adapter, handle, name));
}

int64_t ReadAttrNumber(THostAdapter* adapter, int32_t handle, const std::string& name) {
  if (adapter == nullptr) return 0;
  const Variant value = adapter->BOGetAttributeValueByName(handle, name);
  try {
    if (VariantIsNumeric(value.Get())) return VariantToInt64(value.Get());
    // Numbers the host hands as text are read the same way.
    if ((value.Get().vt & VT_TYPEMASK) == VT_BSTR)
      return ParseOrZero<int64_t>(VariantToText(value.Get()));
  } catch (const EVariantConversion&) {
    // Out of range reads as 0, as anything not numeric does.
  }
  return 0;
}

double ReadAttrFloat(THostAdapter* adapter, int32_t handle, const std::string& name,
                     const TFormatSettings& format) {
  if (adapter == nullptr) return 0;
  const Variant value = adapter->BOGetAttributeValueByName(handle, name);
  try {
    const double d = VariantToDouble(value.Get(), format);
    // A NaN or infinity would spread through later arithmetic, so it is turned into 0 just like a
    // text that cannot be converted.
    return std::isfinite(d) ? d : 0.0;
  } catch (const EVariantConversion&) {
    return 0;
  }
}

// Sets exec_result on each path that returns, including -39 without an adapter, so a caller can
// tell an empty result from a failed query.
std::vector<std::vector<Variant>> QueryRows(THostAdapter* adapter, const std::string& sql,
                                            int32_t* exec_result) {
  std::vector<std::vector<Variant>> rows;
  if (!HaveAdapter(adapter, "ExecSQL")) {
    if (exec_result != nullptr) *exec_result = kHostConnectFailed;
    return rows;
  }
  Variant result;
  const int32_t code = adapter->ExecSQL(ThroughAnsi(sql), &result);
  if (exec_result != nullptr) *exec_result = code;
  SAFEARRAY* table = VariantArray(result.Get());
  const auto bounds = ArrayBoundsOf(table);
  if (code != kHostSuccess || !bounds) return rows;
  // Both bounds are inclusive and the lower one need not be 0. An array with bounds 0 and -1 makes
  // no pass and yields no rows.
  for (int32_t r = bounds->lower; r <= bounds->upper; ++r) {
    // row stays in scope as long as columns, which is taken from it, is being read.
    const Variant row = ArrayElement(table, r);
    SAFEARRAY* columns = VariantArray(row.Get());
    const auto cols = ArrayBoundsOf(columns);
    if (!cols) continue;  // a null row
    std::vector<Variant> values;
    // Columns are renumbered from 0 whatever the host's lower bound: bounds 1 to 5 become
    // values[0] to values[4].
    for (int32_t c = cols->lower; c <= cols->upper; ++c) values.push_back(ArrayElement(columns, c));
    rows.push_back(std::move(values));
  }
  return rows;
}

int32_t GetStoreList(THostAdapter* adapter, std::vector<TStore>* stores) {
  // Cleared before connecting, so a failure never leaves stores from an earlier call in the list.
  stores->clear();
  const int32_t connected = EnsureHostDBConnection(adapter);
  if (connected != kHostSuccess) return connected;
  int32_t code = 0;
  for (const auto& row : QueryRows(adapter,
                                   "SELECT DISTINCT SBS_NO, SBS_NAME, STORE_NO, STORE_NAME, "
                                   "STORE_CODE FROM SBS_STORE_LIST_V ORDER BY SBS_NO, STORE_NO",
                                   &code)) {
    // The reads below index up to row[4], so a shorter row is dropped instead of being read past
    // its end.
    if (row.size() < 5) continue;
    TStore store;
    store.Subsidiary.SbsNum = VariantToLong(row[0].Get());
    store.Subsidiary.SbsName = VariantToText(row[1].Get());
    store.StoreNum = VariantToLong(row[2].Get());
    store.StoreName = VariantToText(row[3].Get());
    store.StoreCode = VariantToText(row[4].Get());
    stores->push_back(std::move(store));
  }
  return code;
}

int32_t GetDiscountReasonNames(THostAdapter* adapter, int32_t sbs_no,
                               std::vector<std::string>* names) {
  names->clear();
  if (EnsureHostDBConnection(adapter) != kHostSuccess) return kHostConnectFailed;
  int32_t code = kHostSuccess;
  try {
    // sbs_no is an integer, so the text joined into the query can hold only digits and a minus
    // sign.
    for (const auto& row : QueryRows(
             adapter,
             "SELECT local_disc_reason_name FROM DISC_REASON_V WHERE active = 1 AND sbs_no = " +
                 std::to_string(sbs_no) + " ORDER BY disc_reason_name",
             &code)) {
      if (!row.empty()) names->push_back(VariantToText(row[0].Get()));
    }
  } catch (const std::exception&) {
    // The configuration window shows an empty list.
  }
  // After an exception, names keeps the rows already added and code keeps the value it had at that
  // point.
  return code;
}

void SetInformationNoticeHandler(TNoticeHandler handler) {
  InformationHandler() = std::move(handler);
}

void ShowInformationNotice(const std::string& text) {
  // An empty std::function tests false, so passing an empty handler to SetInformationNoticeHandler
  // sends notices back to the log.
  if (InformationHandler()) {
    InformationHandler()(text);
  } else if (KeltoLoyaltyLog != nullptr) {
    KeltoLoyaltyLog->Add("Notice: " + text, logNORMAL);  // no window layer: keep it in the log
  }
}

}  // namespace kl
