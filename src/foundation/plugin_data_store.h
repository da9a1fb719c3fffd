// The host's plug-in data store: vendors own datasets, datasets own records, and a record holds
// a text value under up to three lookup keys. A thin typed wrapper over the adapter's DS
// operations plus four read queries against the host's data-store views. Host not-found and
// failure codes become empty identifiers or false, never errors. Without an adapter the
// operations that check the connection raise EProgrammerNotFound, the others find and make
// nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/plugin_store.h"
#include "platform/host_adapter.h"

namespace kl {

class TPluginDataStore final : public TPluginStore {
 public:
  // Keeps the adapter; no host call.
  explicit TPluginDataStore(std::shared_ptr<THostAdapter> AnAdapter);
  // Also connects the host's plug-in database account when the adapter is not connected yet.
  static std::unique_ptr<TPluginDataStore> CreateAndConnect(
      std::shared_ptr<THostAdapter> AnAdapter);

  int32_t LastErrorCode = 0;
  std::string LastErrorMessage();

  // Vendors
  std::string CreateVendor(const std::string& NewVendor) override;
  std::string FindVendor(const std::string& VendorName) override;
  bool ModifyVendor(const std::string& VendorSID, const std::string& NewVendorName);
  void DropVendor(const std::string& VendorSID) override;
  void DeleteVendorAndAllDatasets(const std::string& VendorSID);

  // Datasets
  std::string CreateDataset(const std::string& VendorSID,
                            const std::string& NewDatasetName) override;
  std::string FindDataset(const std::string& VendorSID, const std::string& DatasetName) override;
  bool ModifyDataset(const std::string& DatasetSID, const std::string& NewDatasetName);
  void DropDataset(const std::string& DatasetSID) override;
  std::vector<std::string> GetAllDatasetSIDs(const std::string& VendorSID);

  // Records, by SID or by (dataset, section, value name)
  std::string InsertRecord(const std::string& DatasetSID, const std::string& SectionName,
                           const std::string& ValueName, const std::string& NewValue);
  bool UpdateRecord(const std::string& RecordSID, const std::string& NewValue);
  bool UpdateRecord(const std::string& DatasetSID, const std::string& SectionName,
                    const std::string& ValueName, const std::string& NewValue);
  void DeleteRecord(const std::string& RecordSID) override;
  bool InsertOrUpdateRecord(const std::string& DatasetSID, const std::string& SectionName,
                            const std::string& ValueName, const std::string& NewValue) override;
  std::string FindRecordSID(const std::string& DatasetSID, const std::string& SectionName,
                            const std::string& ValueName);
  std::string FindRecord(const std::string& DatasetSID, const std::string& SectionName,
                         const std::string& ValueName) override;
  std::vector<std::string> GetAllRecordSIDs(const std::string& DatasetSID) override;

 private:
  void EnsureConnected();
  // False, with a log line, when there is no adapter.
  bool HaveAdapter(const char* operation);
  // True when the host's last error code after an operation is the given failure code.
  bool Failed(int32_t failure_code);
  std::vector<std::string> QueryList(const std::string& sql);
  std::string QueryValue(const std::string& sql);

  std::shared_ptr<THostAdapter> FAdapter;
};

// A value placed into SQL: in single quotes, each quote inside doubled.
std::string QuotedSQL(const std::string& value);

// Column 1 of each row of a query result, for results the host answered with -1.
std::vector<std::string> FirstColumn(int32_t exec_result, const Variant& rows);

}  // namespace kl
