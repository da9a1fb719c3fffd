/*
 * Carries out the plug-in data store's operations on the PLUGIN_* tables. A public operation first
 * checks its preconditions with queries, then writes, then records its outcome through Fail or
 * Succeed, so the last error describes the latest operation. SQL failures take another path:
 * Database::Query throws HostError and these methods let it through. A record is spread over two
 * tables, its value in PLUGIN_DATASET_RECORD and its keys in PLUGIN_DATASET_INDEX, joined by
 * REC_SID, so inserts and deletes must touch both.
 */
#include "data_store.h"

namespace hostsim {
namespace {

// Identifiers cross the adapter as texts; the tables keep them as numbers.
Value SidValue(const std::string& sid) { return NumberFromText(Value(sid)); }

std::string Sid(int64_t id) { return std::to_string(id); }

}  // namespace

// Returns an empty string so that operations answering an identifier can end with "return
// Fail(...)"; the void ones ignore it.
std::string DataStore::Fail(int32_t code, const std::string& message) {
  code_ = code;
  message_ = message;
  return {};
}

// Clears the previous failure too, otherwise a caller reading LastError after a success would
// still see it.
void DataStore::Succeed() {
  code_ = kErrNone;
  message_.clear();
}

// The statement may use only ?1, the identifier. A text that does not convert to a whole number
// cannot name a row, so the answer is false without running the query.
bool DataStore::Exists(const char* sql, const std::string& sid) {
  const Value key = SidValue(sid);
  if (!std::holds_alternative<int64_t>(key)) return false;
  return !db_.Query(sql, {key}).rows.empty();
}

// except_sid lets a vendor keep its own name when it is modified. An empty one becomes 0, because
// an empty text is bound as null, and "<> null" is never true in SQL: every duplicate would go
// unnoticed.
bool DataStore::VendorNameTaken(const std::string& name, const std::string& except_sid) {
  return !db_.Query("SELECT 1 FROM PLUGIN_VENDOR WHERE VENDOR_NAME = ?1 AND VENDOR_SID <> ?2",
                    {Value(name), SidValue(except_sid.empty() ? "0" : except_sid)})
              .rows.empty();
}

// Names are unique within one vendor only: two vendors may each own a dataset of the same name.
bool DataStore::DatasetNameTaken(const std::string& vendor_sid, const std::string& name,
                                 const std::string& except_sid) {
  return !db_.Query(
                 "SELECT 1 FROM PLUGIN_DATASET WHERE VENDOR_SID = ?1 AND DATASET_NAME = ?2 "
                 "AND DATASET_SID <> ?3",
                 {SidValue(vendor_sid), Value(name),
                  SidValue(except_sid.empty() ? "0" : except_sid)})
              .rows.empty();
}

// The length limit counts bytes, so a name with multi-byte characters reaches 40 sooner. The whole
// name must be unique here, although GetVendorSID compares just its beginning.
std::string DataStore::CreateVendor(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) {
    return Fail(kErrDSCreateVendor, "Invalid vendor name '" + name + "'");
  }
  if (VendorNameTaken(name, "")) return Fail(kErrDSCreateVendor, "Vendor '" + name + "' exists");
  db_.Query("INSERT INTO PLUGIN_VENDOR (VENDOR_NAME) VALUES (?1)", {Value(name)});
  Succeed();
  // The rowid of the latest insert is the new identifier, so no other insert may come between the
  // statement above and this line.
  return Sid(db_.LastInsertId());
}

// Both sides are cut to the key length. A 25-letter name is searched by its first 20 letters and
// also finds a vendor that differs only from the 21st on; the lowest VENDOR_SID wins. A shorter
// name still has to match completely: "ACME" does not find "ACME Ltd".
std::string DataStore::GetVendorSID(const std::string& name) {
  const std::string key = name.substr(0, kVendorKeyLength);
  const QueryResult r = db_.Query(
      "SELECT VENDOR_SID FROM PLUGIN_VENDOR WHERE SUBSTR(VENDOR_NAME, 1, ?2) = ?1 "
      "ORDER BY VENDOR_SID",
      {Value(key), Value(static_cast<int64_t>(kVendorKeyLength))});
  if (key.empty() || r.rows.empty()) {
    return Fail(kErrDSGetVendorSID, "Vendor '" + name + "' not found");
  }
  Succeed();
  return ToText(r.rows[0][0]);
}

void DataStore::ModifyVendor(const std::string& vendor_sid, const std::string& new_name) {
  if (!Exists("SELECT 1 FROM PLUGIN_VENDOR WHERE VENDOR_SID = ?1", vendor_sid)) {
    Fail(kErrDSModifyVendor, "Vendor " + vendor_sid + " not found");
  } else if (new_name.empty() || new_name.size() > kMaxNameLength ||
             VendorNameTaken(new_name, vendor_sid)) {
    Fail(kErrDSModifyVendor, "Invalid vendor name '" + new_name + "'");
  } else {
    db_.Query("UPDATE PLUGIN_VENDOR SET VENDOR_NAME = ?2 WHERE VENDOR_SID = ?1",
              {SidValue(vendor_sid), Value(new_name)});
    Succeed();
  }
}

// There is no cascade for vendors: their datasets must be dropped first, or they would point to a
// vendor that is gone.
void DataStore::DropVendor(const std::string& vendor_sid) {
  if (!Exists("SELECT 1 FROM PLUGIN_VENDOR WHERE VENDOR_SID = ?1", vendor_sid)) {
    Fail(kErrDSDropVendor, "Vendor " + vendor_sid + " not found");
  } else if (Exists("SELECT 1 FROM PLUGIN_DATASET WHERE VENDOR_SID = ?1", vendor_sid)) {
    Fail(kErrDSDropVendor, "Vendor " + vendor_sid + " still owns datasets");
  } else {
    db_.Query("DELETE FROM PLUGIN_VENDOR WHERE VENDOR_SID = ?1", {SidValue(vendor_sid)});
    Succeed();
  }
}

std::string DataStore::CreateDataset(const std::string& name, const std::string& vendor_sid,
                                     const std::string& content_object) {
  if (!Exists("SELECT 1 FROM PLUGIN_VENDOR WHERE VENDOR_SID = ?1", vendor_sid)) {
    return Fail(kErrDSCreateDataset, "Vendor " + vendor_sid + " not found");
  }
  if (name.empty() || name.size() > kMaxNameLength || DatasetNameTaken(vendor_sid, name, "")) {
    return Fail(kErrDSCreateDataset, "Invalid dataset name '" + name + "'");
  }
  db_.Query(
      "INSERT INTO PLUGIN_DATASET (VENDOR_SID, DATASET_NAME, CONTENT_OBJECT_NAME) "
      "VALUES (?1, ?2, ?3)",
      {SidValue(vendor_sid), Value(name), Value(content_object)});
  Succeed();
  return Sid(db_.LastInsertId());
}

std::string DataStore::GetDatasetSid(const std::string& vendor_sid, const std::string& name) {
  const QueryResult r = db_.Query(
      "SELECT DATASET_SID FROM PLUGIN_DATASET WHERE VENDOR_SID = ?1 AND DATASET_NAME = ?2",
      {SidValue(vendor_sid), Value(name)});
  if (r.rows.empty()) return Fail(kErrDSGetDatasetSid, "Dataset '" + name + "' not found");
  Succeed();
  return ToText(r.rows[0][0]);
}

// The vendor is read from the dataset's own row because the new name has to be unique among that
// vendor's datasets. The content object is overwritten as well, so a caller who only renames must
// pass the current one again.
void DataStore::ModifyDataset(const std::string& dataset_sid, const std::string& new_name,
                              const std::string& content_object) {
  const QueryResult r = db_.Query("SELECT VENDOR_SID FROM PLUGIN_DATASET WHERE DATASET_SID = ?1",
                                  {SidValue(dataset_sid)});
  if (r.rows.empty()) {
    Fail(kErrDSModifyDataset, "Dataset " + dataset_sid + " not found");
  } else if (new_name.empty() || new_name.size() > kMaxNameLength ||
             DatasetNameTaken(ToText(r.rows[0][0]), new_name, dataset_sid)) {
    Fail(kErrDSModifyDataset, "Invalid dataset name '" + new_name + "'");
  } else {
    db_.Query(
        "UPDATE PLUGIN_DATASET SET DATASET_NAME = ?2, CONTENT_OBJECT_NAME = ?3 "
        "WHERE DATASET_SID = ?1",
        {SidValue(dataset_sid), Value(new_name), Value(content_object)});
    Succeed();
  }
}

void DataStore::DropDataset(const std::string& dataset_sid, bool cascade) {
  if (!Exists("SELECT 1 FROM PLUGIN_DATASET WHERE DATASET_SID = ?1", dataset_sid)) {
    Fail(kErrDSDropDataset, "Dataset " + dataset_sid + " not found");
    return;
  }
  // The index table answers whether records exist, since InsertRecord writes one index row for
  // each record.
  if (!cascade &&
      Exists("SELECT 1 FROM PLUGIN_DATASET_INDEX WHERE DATASET_SID = ?1", dataset_sid)) {
    Fail(kErrDSDropDataset, "Dataset " + dataset_sid + " still holds records");
    return;
  }
  // Has to run before the dataset row is deleted: it looks the dataset up first and would
  // otherwise record a failure and delete nothing.
  DeleteDatasetData(dataset_sid);
  db_.Query("DELETE FROM PLUGIN_DATASET WHERE DATASET_SID = ?1", {SidValue(dataset_sid)});
  Succeed();
}

// Empties the dataset but keeps its definition, so new records can be inserted afterwards.
void DataStore::DeleteDatasetData(const std::string& dataset_sid) {
  if (!Exists("SELECT 1 FROM PLUGIN_DATASET WHERE DATASET_SID = ?1", dataset_sid)) {
    Fail(kErrDSDropDataset, "Dataset " + dataset_sid + " not found");
    return;
  }
  db_.Query("DELETE FROM PLUGIN_DATASET_RECORD WHERE DATASET_SID = ?1", {SidValue(dataset_sid)});
  db_.Query("DELETE FROM PLUGIN_DATASET_INDEX WHERE DATASET_SID = ?1", {SidValue(dataset_sid)});
  Succeed();
}

// Duplicate keys are searched with IS instead of "=", so null keys count as equal: two records
// with first key "A" and no other keys collide within one dataset.
std::string DataStore::InsertRecord(const DataStoreRecord& r) {
  if (!Exists("SELECT 1 FROM PLUGIN_DATASET WHERE DATASET_SID = ?1", r.dataset_sid)) {
    return Fail(kErrDSInsertRecord, "Dataset " + r.dataset_sid + " not found");
  }
  // The lookup keys identify a record within its dataset.
  if (!db_.Query("SELECT 1 FROM PLUGIN_DATASET_INDEX WHERE DATASET_SID = ?1 "
                 "AND LOOKUP_KEY1 IS ?2 AND LOOKUP_KEY2 IS ?3 AND LOOKUP_KEY3 IS ?4",
                 {SidValue(r.dataset_sid), r.lookup_key1, r.lookup_key2, r.lookup_key3})
           .rows.empty()) {
    return Fail(kErrDSInsertRecord, "A record with these lookup keys exists");
  }
  db_.Query("INSERT INTO PLUGIN_DATASET_RECORD (DATASET_SID, REC_VALUE) VALUES (?1, ?2)",
            {SidValue(r.dataset_sid), Value(r.value)});
  // Must be read before the index row is inserted, as that insert changes the last rowid.
  const int64_t rec_sid = db_.LastInsertId();
  // No column list is given, so the ten values must stay in the table's column order.
  db_.Query("INSERT INTO PLUGIN_DATASET_INDEX VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
            {Value(rec_sid), SidValue(r.dataset_sid), r.lookup_key1, r.lookup_key2, r.lookup_key3,
             r.content_ref_key1, Value(r.content_ref_key2), Value(r.content_ref_key3),
             Value(r.content_ref_key4), r.content_ref_key5});
  Succeed();
  return Sid(rec_sid);
}

// Replaces the value only; the lookup and content keys stay as InsertRecord wrote them.
void DataStore::UpdateRecord(const std::string& record_sid, const std::string& new_value) {
  if (!Exists("SELECT 1 FROM PLUGIN_DATASET_RECORD WHERE REC_SID = ?1", record_sid)) {
    Fail(kErrDSUpdateRecord, "Record " + record_sid + " not found");
    return;
  }
  db_.Query("UPDATE PLUGIN_DATASET_RECORD SET REC_VALUE = ?2 WHERE REC_SID = ?1",
            {SidValue(record_sid), Value(new_value)});
  Succeed();
}

void DataStore::DeleteRecord(const std::string& record_sid) {
  if (!Exists("SELECT 1 FROM PLUGIN_DATASET_RECORD WHERE REC_SID = ?1", record_sid)) {
    Fail(kErrDSDeleteRecord, "Record " + record_sid + " not found");
    return;
  }
  db_.Query("DELETE FROM PLUGIN_DATASET_RECORD WHERE REC_SID = ?1", {SidValue(record_sid)});
  // A leftover index row would keep the lookup keys occupied for InsertRecord and make DropDataset
  // without cascade refuse.
  db_.Query("DELETE FROM PLUGIN_DATASET_INDEX WHERE REC_SID = ?1", {SidValue(record_sid)});
  Succeed();
}

}  // namespace hostsim
