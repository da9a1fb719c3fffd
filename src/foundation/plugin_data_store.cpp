/*
 * Passes data-store calls to the host adapter as narrow text and turns the host's answers into
 * identifiers, lists and booleans. Operations that create, find or change something make the host
 * call first and then compare the adapter's last error code with the one code that means failure
 * for that operation. Reads that the adapter has no call for are SELECT statements: values are
 * quoted by QuotedSQL, QueryList runs the statement, and FirstColumn unpacks the nested result
 * arrays. The adapter is the shared state, and its error code describes the latest operation, so
 * no other host call may come between an operation and its check.
 */
#include "foundation/plugin_data_store.h"

#include "foundation/module_settings.h"
#include "foundation/plugin_logger.h"
#include "platform/text.h"

namespace kl {
namespace {

constexpr size_t kMaxNameLength = 40;
constexpr size_t kVendorLookupLength = 20;

// Host error codes that mean an operation failed or found nothing.
constexpr int32_t kCreateVendorFailed = 45;
constexpr int32_t kCreateDatasetFailed = 46;
constexpr int32_t kDatasetNotFound = 52;
constexpr int32_t kVendorNotFound = 58;
constexpr int32_t kInsertRecordFailed = 60;
constexpr int32_t kModifyDatasetFailed = 61;
constexpr int32_t kModifyVendorFailed = 64;
constexpr int32_t kUpdateRecordFailed = 65;

// TO_CHAR makes the database deliver the SID as text, so its digits do not pass through a numeric
// type on the way. The statement ends in an open comparison that the caller completes with a
// quoted SID.
constexpr char kSelectDatasetsOfVendor[] =
    "SELECT TO_CHAR(DATASET_SID) FROM PLUGIN_DATASET_V WHERE VENDOR_SID = ";
// Shared by GetAllRecordSIDs, which adds just the dataset, and FindRecordSID, which goes on with
// conditions on both lookup keys.
constexpr char kSelectRecordsOfDataset[] =
    "SELECT TO_CHAR(REC_SID) FROM PLUGIN_DATASET_INDEX_V WHERE DATASET_SID = ";

// Names are counted in characters of the narrow text the host stores.
void CheckNameLength(const std::string& name) {
  // Measuring the UTF-8 text would refuse names that fit: forty letters "é" are 80 bytes in UTF-8
  // but 40 in a single-byte code page such as Windows-1252. Exactly 40 passes.
  if (Utf8ToAnsi(name).size() > kMaxNameLength) {
    throw EProgrammerNotFound("NewVendorName has a maximum length of 40 characters.");
  }
}

// Texts cross the adapter as narrow text in the system code page.
std::string Narrow(const std::string& text) { return ThroughAnsi(text); }

}  // namespace

// O'Brien becomes 'O''Brien', and an empty value becomes a pair of quotes, so the statement stays
// well formed.
std::string QuotedSQL(const std::string& value) {
  std::string quoted = "'";
  for (char c : value) {
    if (c == '\'') quoted.push_back('\'');
    quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

// The result is an array of rows, each itself an array of columns. A failed query, a missing table
// and a table without rows all give an empty list, so callers cannot tell these apart here.
std::vector<std::string> FirstColumn(int32_t exec_result, const Variant& rows) {
  std::vector<std::string> values;
  SAFEARRAY* table = VariantArray(rows.Get());
  if (exec_result != kHostSuccess || table == nullptr) return values;
  const auto bounds = ArrayBoundsOf(table);
  if (!bounds) return values;
  // Rows and columns are addressed from 1, so an upper bound of 3 means elements 1, 2 and 3, and
  // an upper bound of 0 skips the loop.
  for (int32_t r = 1; r <= bounds->upper; ++r) {
    const Variant row = ArrayElement(table, r);
    SAFEARRAY* columns = VariantArray(row.Get());
    // A row that is not an array still adds an empty text, which keeps one entry per row.
    values.push_back(columns != nullptr ? ThroughAnsi(VariantToText(ArrayElement(columns, 1).Get()))
                                        : std::string());
  }
  return values;
}

TPluginDataStore::TPluginDataStore(std::shared_ptr<THostAdapter> AnAdapter)
    : FAdapter(std::move(AnAdapter)) {}

// Hands back a store in every case, even with a null adapter or a refused login. A caller learns
// of the refusal from LastErrorCode, which is set nowhere else in this class, or from the
// exception EnsureConnected raises later.
std::unique_ptr<TPluginDataStore> TPluginDataStore::CreateAndConnect(
    std::shared_ptr<THostAdapter> AnAdapter) {
  auto store = std::make_unique<TPluginDataStore>(std::move(AnAdapter));
  // An adapter that is already connected keeps its session, and the configured account is not
  // used.
  if (store->FAdapter && !store->FAdapter->Get_Connected()) {
    const TModuleSettings& settings = ModuleSettings();
    if (!store->FAdapter->Connect("", settings.PluginDatabaseUser,
                                  settings.PluginDatabasePassword)) {
      store->LastErrorCode = store->FAdapter->Get_LastErrorCode();
    }
  }
  return store;
}

std::string TPluginDataStore::LastErrorMessage() {
  return FAdapter ? Narrow(FAdapter->Get_LastErrorMessage()) : std::string();
}

// Tests the pointer before the connection, so code after this call may use FAdapter without a
// check of its own.
void TPluginDataStore::EnsureConnected() {
  if (!FAdapter || !FAdapter->Get_Connected()) {
    throw EProgrammerNotFound(
        "Plugin Adapter not assigned or not connected to Retail Pro database.");
  }
}

// Needs an adapter, and compares with a single code: any other host error leaves the operation's
// result standing.
bool TPluginDataStore::Failed(int32_t failure_code) {
  return FAdapter->Get_LastErrorCode() == failure_code;
}

// The operations that do not check the connection find and make nothing without an adapter.
bool TPluginDataStore::HaveAdapter(const char* operation) {
  if (FAdapter) return true;
  // The logger exists only between module load and unload, so it is tested before use.
  if (KeltoLoyaltyLog != nullptr) {
    KeltoLoyaltyLog->Add(std::string("TPluginDataStore.") + operation + ": no host adapter",
                         logNORMAL);
  }
  return false;
}

// Callers must have checked the connection, since FAdapter is used here without a test.
std::vector<std::string> TPluginDataStore::QueryList(const std::string& sql) {
  Variant rows;
  const int32_t result = FAdapter->ExecSQL(Narrow(sql), &rows);
  return FirstColumn(result, rows);
}

// Takes the first row if several match. The statements passed in have no ORDER BY, so which row
// that is depends on the database.
std::string TPluginDataStore::QueryValue(const std::string& sql) {
  const std::vector<std::string> values = QueryList(sql);
  return values.empty() ? std::string() : values.front();
}

// ---- Vendors ---------------------------------------------------------------------------------

std::string TPluginDataStore::CreateVendor(const std::string& NewVendor) {
  // The length is checked before the adapter, so a name that is too long raises
  // EProgrammerNotFound even when there is no adapter.
  CheckNameLength(NewVendor);
  if (!HaveAdapter("CreateVendor")) return {};
  // The identifier is fetched first because only the call itself sets the error code that decides
  // whether to keep it.
  const std::string sid = Narrow(FAdapter->DSCreateVendor(Narrow(NewVendor)));
  return Failed(kCreateVendorFailed) ? std::string() : sid;
}

// Searches with at most the first 20 bytes of the name; a shorter name is used whole, because
// substr stops at the end of the text.
std::string TPluginDataStore::FindVendor(const std::string& VendorName) {
  if (!HaveAdapter("FindVendor")) return {};
  const std::string sid =
      Narrow(FAdapter->DSGetVendorSID(Narrow(VendorName.substr(0, kVendorLookupLength))));
  return Failed(kVendorNotFound) ? std::string() : sid;
}

bool TPluginDataStore::ModifyVendor(const std::string& VendorSID,
                                    const std::string& NewVendorName) {
  EnsureConnected();
  CheckNameLength(NewVendorName);
  FAdapter->DSModifyVendor(Narrow(VendorSID), Narrow(NewVendorName));
  return !Failed(kModifyVendorFailed);
}

// Reports nothing back; a caller who needs the outcome has to ask for the host's last error
// message.
void TPluginDataStore::DropVendor(const std::string& VendorSID) {
  EnsureConnected();
  FAdapter->DSDropVendor(Narrow(VendorSID));
}

// The list of datasets is complete before the first one is dropped, so dropping does not disturb
// the loop. The connection is checked while that list is fetched, hence nothing is dropped without
// one.
void TPluginDataStore::DeleteVendorAndAllDatasets(const std::string& VendorSID) {
  for (const std::string& dataset : GetAllDatasetSIDs(VendorSID)) DropDataset(dataset);
  DropVendor(VendorSID);
}

// ---- Datasets --------------------------------------------------------------------------------

std::string TPluginDataStore::CreateDataset(const std::string& VendorSID,
                                            const std::string& NewDatasetName) {
  CheckNameLength(NewDatasetName);
  if (!HaveAdapter("CreateDataset")) return {};
  // The host takes the dataset name before the vendor SID, the reverse of this method's
  // parameters. Both are strings, so the compiler would not notice a swap.
  const std::string sid =
      Narrow(FAdapter->DSCreateDataset(Narrow(NewDatasetName), Narrow(VendorSID), ""));
  return Failed(kCreateDatasetFailed) ? std::string() : sid;
}

std::string TPluginDataStore::FindDataset(const std::string& VendorSID,
                                          const std::string& DatasetName) {
  if (!HaveAdapter("FindDataset")) return {};
  // Unlike DSCreateDataset, this host call takes the vendor SID first.
  const std::string sid = Narrow(FAdapter->DSGetDatasetSid(Narrow(VendorSID), Narrow(DatasetName)));
  return Failed(kDatasetNotFound) ? std::string() : sid;
}

bool TPluginDataStore::ModifyDataset(const std::string& DatasetSID,
                                     const std::string& NewDatasetName) {
  EnsureConnected();
  CheckNameLength(NewDatasetName);
  FAdapter->DSModifyDataset(Narrow(DatasetSID), Narrow(NewDatasetName), "");
  return !Failed(kModifyDatasetFailed);
}

// Works from the inside out: the indexed records one by one, then the dataset's data, and the
// dataset itself last, while its SID still identifies what has to be removed.
void TPluginDataStore::DropDataset(const std::string& DatasetSID) {
  EnsureConnected();
  for (const std::string& record : GetAllRecordSIDs(DatasetSID)) {
    FAdapter->DSDeleteRecord(Narrow(record));
  }
  FAdapter->DSDeleteDatasetData(Narrow(DatasetSID));
  FAdapter->DSDropDataset(Narrow(DatasetSID), true);
}

std::vector<std::string> TPluginDataStore::GetAllDatasetSIDs(const std::string& VendorSID) {
  EnsureConnected();
  return QueryList(kSelectDatasetsOfVendor + QuotedSQL(VendorSID));
}

// ---- Records ---------------------------------------------------------------------------------

std::string TPluginDataStore::InsertRecord(const std::string& DatasetSID,
                                           const std::string& SectionName,
                                           const std::string& ValueName,
                                           const std::string& NewValue) {
  EnsureConnected();
  THostAdapter::DSRecord record;
  record.dataset_sid = Narrow(DatasetSID);
  record.value = Narrow(NewValue);
  // The section goes into key 1 and the value name into key 2. FindRecordSID and FindRecord filter
  // on the same order, so changing it in one place would hide stored records.
  record.lookup_key1 = Variant(std::string_view(Narrow(SectionName)));
  record.lookup_key2 = Variant(std::string_view(Narrow(ValueName)));
  const std::string sid = Narrow(FAdapter->DSInsertRecord(record));
  return Failed(kInsertRecordFailed) ? std::string() : sid;
}

bool TPluginDataStore::UpdateRecord(const std::string& RecordSID, const std::string& NewValue) {
  EnsureConnected();
  FAdapter->DSUpdateRecord(Narrow(RecordSID), Narrow(NewValue));
  return !Failed(kUpdateRecordFailed);
}

// Changes existing records only: if the keys match nothing, the empty SID stops the && before any
// update and the answer is false. InsertOrUpdateRecord is the variant that adds the record.
bool TPluginDataStore::UpdateRecord(const std::string& DatasetSID, const std::string& SectionName,
                                    const std::string& ValueName, const std::string& NewValue) {
  EnsureConnected();
  const std::string sid = FindRecordSID(DatasetSID, SectionName, ValueName);
  return !sid.empty() && UpdateRecord(sid, NewValue);
}

void TPluginDataStore::DeleteRecord(const std::string& RecordSID) {
  EnsureConnected();
  FAdapter->DSDeleteRecord(Narrow(RecordSID));
}

// Looks the record up once, then either inserts under the same keys or calls the two-argument
// UpdateRecord with the SID found, which avoids a second lookup. FindRecordSID checks the
// connection for both paths.
bool TPluginDataStore::InsertOrUpdateRecord(const std::string& DatasetSID,
                                            const std::string& SectionName,
                                            const std::string& ValueName,
                                            const std::string& NewValue) {
  const std::string sid = FindRecordSID(DatasetSID, SectionName, ValueName);
  if (sid.empty()) return !InsertRecord(DatasetSID, SectionName, ValueName, NewValue).empty();
  return UpdateRecord(sid, NewValue);
}

std::string TPluginDataStore::FindRecordSID(const std::string& DatasetSID,
                                            const std::string& SectionName,
                                            const std::string& ValueName) {
  EnsureConnected();
  return QueryValue(kSelectRecordsOfDataset + QuotedSQL(DatasetSID) + "  AND Lookup_Key1 = " +
                    QuotedSQL(SectionName) + "  AND Lookup_Key2 = " + QuotedSQL(ValueName));
}

// The inner SELECT is compared with =, so it must yield at most one record for the dataset and
// keys. A record holding an empty value and an absent record both return empty text; FindRecordSID
// tells them apart.
std::string TPluginDataStore::FindRecord(const std::string& DatasetSID,
                                         const std::string& SectionName,
                                         const std::string& ValueName) {
  EnsureConnected();
  return QueryValue(
      "SELECT REC_VALUE FROM PLUGIN_DATASET_RECORD_V WHERE REC_SID =   (SELECT REC_SID FROM "
      "PLUGIN_DATASET_INDEX_V WHERE DATASET_SID = " +
      QuotedSQL(DatasetSID) + "   AND Lookup_Key1 = " + QuotedSQL(SectionName) +
      "   AND Lookup_Key2 = " + QuotedSQL(ValueName) + ")");
}

std::vector<std::string> TPluginDataStore::GetAllRecordSIDs(const std::string& DatasetSID) {
  EnsureConnected();
  return QueryList(kSelectRecordsOfDataset + QuotedSQL(DatasetSID));
}

}  // namespace kl
