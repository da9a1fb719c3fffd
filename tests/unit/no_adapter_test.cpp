// Given no host adapter, the data store, the persistence and the lookups answer with their
// "nothing there" outcomes (or the set-up error where one is due) and never touch a null adapter.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/kelto_data_store.h"
#include "foundation/plugin_data_store.h"
#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/retail_pro_lookups.h"
#include "foundation/settings.h"

namespace kl {
namespace {

// Keeps the text of each line in memory and ignores its level, so a case can find a line whatever
// the threshold would have been.
class RecordingLog final : public TKeltoLoyaltyPluginLogger {
 public:
  void Add(const std::string& line, TLogLevel) override { lines.push_back(line); }
  std::vector<std::string> lines;
};

// Turns both ways a call can end into one string, so that a table row can expect either: the
// returned text, or "raises: " followed by the message. Only EProgrammerNotFound is translated;
// another exception passes through.
std::string Outcome(const std::function<std::string()>& run) {
  try {
    return run();
  } catch (const EProgrammerNotFound& e) {
    return std::string("raises: ") + e.what();
  }
}

std::string Bool(bool b) { return b ? "true" : "false"; }

// The prefix comes from Outcome; the rest is the message of the exception.
constexpr char kNotConnected[] =
    "raises: Plugin Adapter not assigned or not connected to Retail Pro database.";

TEST(NoAdapter, EveryHostAccessAnswersItsNoAdapterOutcome) {
  THostAdapter* const none = nullptr;
  struct Case {
    const char* name;
    // Stored and called later, so that the recording log is already in place when the call runs.
    std::function<std::string()> run;
    std::string outcome;
    std::string log;  // a line the log must show; empty: none asked for
  };
  // The outcomes fall into two groups. Most calls return an empty value, false, 0 or the code -39,
  // some of them with a log line. Changing a vendor, writing or finding a record, and saving or
  // loading the settings raise the set-up error instead, whereas creating or finding a vendor or
  // dataset only logs and returns an empty id.
  const std::vector<Case> cases = {
      {"ReadAttrText", [&] { return ReadAttrText(none, 0, "Qty"); }, "", ""},
      {"ReadAttrInteger", [&] { return std::to_string(ReadAttrInteger(none, 0, "Qty")); }, "0", ""},
      {"ReadAttrNumber", [&] { return std::to_string(ReadAttrNumber(none, 0, "Qty")); }, "0", ""},
      {"ReadAttrFloat",
       [&] { return std::to_string(ReadAttrFloat(none, 0, "Price", TFormatSettings())); },
       "0.000000", ""},
      {"EnsureHostDBConnection", [&] { return std::to_string(EnsureHostDBConnection(none)); },
       "-39", "EnsureHostDBConnection: no host adapter"},
      {"ConnectHostDB", [&] { return Bool(ConnectHostDB(none)); }, "false", ""},
      {"QueryRows",
       [&] {
         // Starts at 0, so the -39 in the outcome can only have been set by QueryRows.
         int32_t code = 0;
         const auto rows = QueryRows(none, "SELECT 1", &code);
         return std::to_string(rows.size()) + " rows, " + std::to_string(code);
       },
       "0 rows, -39", "ExecSQL: no host adapter"},
      {"GetStoreList",
       [&] {
         // Starts with one store, so that "0 stores" proves the list was emptied and not merely
         // left alone.
         std::vector<TStore> stores(1);
         const int32_t code = GetStoreList(none, &stores);
         return std::to_string(code) + ", " + std::to_string(stores.size()) + " stores";
       },
       "-39, 0 stores", ""},
      {"GetDiscountReasonNames",
       [&] {
         // The old name has to disappear as well, or a caller would offer stale reasons after a
         // failure.
         std::vector<std::string> names{"old"};
         const int32_t code = GetDiscountReasonNames(none, 1, &names);
         return std::to_string(code) + ", " + std::to_string(names.size()) + " names";
       },
       "-39, 0 names", ""},
      {"LookupItemUPC",
       [&] { return TKeltoPluginUtils::LookupItemUPC(none, 13, true, false, "11001"); }, "",
       "LookupItemUPC FAILED - Connect failed"},
      {"UPCExists",
       [&] { return Bool(TKeltoPluginUtils::UPCExists(none, "4006381333931", 13, true, false)); },
       "false", ""},
      {"LookupDiscReasonID",
       [&] { return TKeltoPluginUtils::LookupDiscReasonID(none, 1, "Kelto Loyalty"); }, "", ""},
      {"PrepareItemForClaim", [&] { return Bool(PrepareItemForClaim(none, 1)); }, "false",
       "PrepareItemForClaim: no host adapter"},
      {"GetRProCustDetails",
       [&] {
         TKeltoLoyaltyRetailProCustomerLoad customer;
         return Bool(customer.GetRProCustDetails(none, "", "", "", "5001001", 1));
       },
       "false", ""},
      {"SaveKeltoOptIn",
       [&] {
         TKeltoLoyaltyRetailProCustomerLoad customer;
         // Passed by name and printed afterwards: the failed call must leave the handle at -1 and
         // the customer without an id.
         int32_t handle = -1;
         const bool saved = customer.SaveKeltoOptIn(none, handle, "KC1");
         return Bool(saved) + ", handle " + std::to_string(handle) + ", id '" +
                customer.KeltoCustID + "'";
       },
       "false, handle -1, id ''", "SaveOptStatus: no host adapter"},
      {"LoadReceiptCustomer",
       [&] {
         TKeltoStatus status;
         TKeltoLoyaltyRetailProCustomerLoad customer;
         // Returns nothing; the failure is reported through status, whose flag and message make up
         // the outcome.
         LoadReceiptCustomer(none, "", "", status, customer, "");
         return Bool(status.IsOkay) + ", " + status.ErrorMsg;
       },
       "false, Could not get customer information from Retail Pro.", ""},
      {"TPluginDataStore.CreateAndConnect",
       [&] { return std::to_string(TPluginDataStore::CreateAndConnect(nullptr)->LastErrorCode); },
       "0", ""},
      {"TPluginDataStore.LastErrorMessage",
       [&] { return TPluginDataStore(nullptr).LastErrorMessage(); }, "", ""},
      {"TPluginDataStore.CreateVendor",
       [&] { return TPluginDataStore(nullptr).CreateVendor("KeltoLoyalty-001"); }, "",
       "TPluginDataStore.CreateVendor: no host adapter"},
      {"TPluginDataStore.FindVendor",
       [&] { return TPluginDataStore(nullptr).FindVendor("KeltoLoyalty-001"); }, "",
       "TPluginDataStore.FindVendor: no host adapter"},
      {"TPluginDataStore.CreateDataset",
       [&] { return TPluginDataStore(nullptr).CreateDataset("1", "KeltoStoreConfig"); }, "",
       "TPluginDataStore.CreateDataset: no host adapter"},
      {"TPluginDataStore.FindDataset",
       [&] { return TPluginDataStore(nullptr).FindDataset("1", "KeltoStoreConfig"); }, "",
       "TPluginDataStore.FindDataset: no host adapter"},
      {"TPluginDataStore.ModifyVendor",
       [&] { return Bool(TPluginDataStore(nullptr).ModifyVendor("1", "New")); }, kNotConnected, ""},
      {"TPluginDataStore.InsertOrUpdateRecord",
       [&] { return Bool(TPluginDataStore(nullptr).InsertOrUpdateRecord("1", "S", "V", "x")); },
       kNotConnected, ""},
      {"TPluginDataStore.FindRecord",
       [&] { return TPluginDataStore(nullptr).FindRecord("1", "S", "V"); }, kNotConnected, ""},
      {"TKeltoDataStore set-up",
       [&] {
         // Constructing the store without an adapter does not raise. Both ids just stay empty, and
         // the error comes only with Save or QuickLoad.
         TKeltoDataStore store(nullptr, "001");
         return "vendor '" + store.VendorSID() + "', dataset '" + store.DatasetSID() + "'";
       },
       "vendor '', dataset ''", ""},
      {"TKeltoDataStore.Save",
       [&] {
         TKeltoLoyaltyGlobalSettings settings;
         TKeltoDataStore(nullptr, "").Save(settings);
         // Reached only if Save returns normally, so this text in the outcome would mean that the
         // error was not raised.
         return std::string("saved");
       },
       kNotConnected, ""},
      {"TKeltoDataStore.QuickLoad",
       [&] {
         TKeltoLoyaltyGlobalSettings settings;
         // A static call that fills the settings passed to it, and it raises just as Save does.
         TKeltoDataStore::QuickLoad(settings, nullptr, "");
         return std::string("loaded");
       },
       kNotConnected, ""},
  };

  // The code under test logs through this module-wide pointer, so it is remembered here and
  // exchanged around each call.
  TKeltoLoyaltyPluginLogger* const module_log = KeltoLoyaltyLog;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new log for each case, so that a line written by one cannot satisfy the next.
    RecordingLog log;
    KeltoLoyaltyLog = &log;
    EXPECT_EQ(Outcome(c.run), c.outcome);
    // Put back before log goes out of scope, since the pointer would otherwise refer to a
    // destroyed object.
    KeltoLoyaltyLog = module_log;
    // An empty entry skips the check. It does not demand that the call logs nothing.
    if (!c.log.empty()) {
      // The whole line must match, not a part of it.
      EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), c.log), log.lines.end())
          << "log lines: " << log.lines.size();
    }
  }
}

}  // namespace
}  // namespace kl
