// The plug-in data store as the settings' persistence sees it: vendors own datasets, datasets
// own records, and a record holds a text value under a section and a value name.
// TPluginDataStore keeps them in the host's database through its adapter; a harness can keep
// them in memory.
#pragma once

#include <string>
#include <vector>

namespace kl {

class TPluginStore {
 public:
  virtual ~TPluginStore() = default;

  // Empty identifiers for what was not found or could not be made.
  virtual std::string CreateVendor(const std::string& NewVendor) = 0;
  virtual std::string FindVendor(const std::string& VendorName) = 0;
  virtual void DropVendor(const std::string& VendorSID) = 0;

  virtual std::string CreateDataset(const std::string& VendorSID,
                                    const std::string& NewDatasetName) = 0;
  virtual std::string FindDataset(const std::string& VendorSID, const std::string& DatasetName) = 0;
  // Deletes the dataset's records with it.
  virtual void DropDataset(const std::string& DatasetSID) = 0;

  virtual bool InsertOrUpdateRecord(const std::string& DatasetSID, const std::string& SectionName,
                                    const std::string& ValueName, const std::string& NewValue) = 0;
  // The record's value; empty when there is none.
  virtual std::string FindRecord(const std::string& DatasetSID, const std::string& SectionName,
                                 const std::string& ValueName) = 0;
  virtual std::vector<std::string> GetAllRecordSIDs(const std::string& DatasetSID) = 0;
  virtual void DeleteRecord(const std::string& RecordSID) = 0;
};

}  // namespace kl
