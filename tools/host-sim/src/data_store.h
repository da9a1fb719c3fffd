// The host's plug-in data store: vendors own datasets, datasets own records with a value and up
// to three lookup keys. Kept in the PLUGIN_* tables, so the PLUGIN_*_V views show it.
//
// Failures do not raise: like the host, an operation that fails leaves its error code (and an
// empty identifier where one is returned); callers read it with LastError.
#pragma once

#include <cstdint>
#include <string>

#include "database.h"
#include "host_error.h"

namespace hostsim {

struct DataStoreRecord {
  std::string dataset_sid;
  std::string value;
  Value lookup_key1, lookup_key2, lookup_key3;
  Value content_ref_key1;
  int64_t content_ref_key2 = 0, content_ref_key3 = 0, content_ref_key4 = 0;
  Value content_ref_key5;
};

class DataStore {
 public:
  explicit DataStore(Database& db) : db_(db) {}

  std::string CreateVendor(const std::string& name);
  std::string GetVendorSID(const std::string& name);
  void ModifyVendor(const std::string& vendor_sid, const std::string& new_name);
  void DropVendor(const std::string& vendor_sid);
  std::string CreateDataset(const std::string& name, const std::string& vendor_sid,
                            const std::string& content_object);
  std::string GetDatasetSid(const std::string& vendor_sid, const std::string& name);
  void ModifyDataset(const std::string& dataset_sid, const std::string& new_name,
                     const std::string& content_object);
  void DropDataset(const std::string& dataset_sid, bool cascade);
  void DeleteDatasetData(const std::string& dataset_sid);
  std::string InsertRecord(const DataStoreRecord& record);
  void UpdateRecord(const std::string& record_sid, const std::string& new_value);
  void DeleteRecord(const std::string& record_sid);

  // The code and message of the last operation; code 0 after a success.
  int32_t LastErrorCode() const { return code_; }
  const std::string& LastErrorMessage() const { return message_; }

  static constexpr size_t kMaxNameLength = 40;
  // Vendors are looked up by the first characters of their names only.
  static constexpr size_t kVendorKeyLength = 20;

 private:
  std::string Fail(int32_t code, const std::string& message);
  void Succeed();
  bool Exists(const char* sql, const std::string& sid);
  bool VendorNameTaken(const std::string& name, const std::string& except_sid);
  bool DatasetNameTaken(const std::string& vendor_sid, const std::string& name,
                        const std::string& except_sid);

  Database& db_;
  int32_t code_ = 0;
  std::string message_;
};

}  // namespace hostsim
