// A host dataset: ordered records with a cursor, the dataset states and bookmarks. Every business
// object of the host is one (a receipt is a dataset of one record).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "value.h"

namespace hostsim {

struct Record {
  int64_t id = 0;  // stable for the record's life; what a bookmark holds
  std::map<std::string, Value, NameLess> values;
};

enum DataSetState : int32_t { kClosed = 0, kBrowsing = 1, kInserting = 2, kEditing = 3 };

class DataSet {
 public:
  virtual ~DataSet() = default;

  DataSetState State() const { return state_; }
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return records_.empty(); }
  size_t Count() const { return records_.size(); }
  // Index of the current record; Count() when there is none.
  size_t Position() const { return records_.empty() ? records_.size() : pos_; }
  const Record& RecordAt(size_t index) const { return records_.at(index); }

  // Moving: First sets BOF, Last sets EOF, stepping past either end sets the flag and stays.
  // Not allowed while a record is being edited or inserted.
  void First();
  void Next();
  void Prior();
  void Last();
  void MoveTo(size_t index);

  // Edit of the current record; Insert appends a new record that becomes current.
  void Edit();
  void Insert();
  // Post commits and Cancel drops the pending change; both do nothing while browsing.
  void Post();
  void Cancel();
  // Deletes the current record (while inserting, drops the new one).
  void Delete();

  // Attribute values of the current record, the pending change while editing or inserting.
  virtual Value Get(const std::string& name) const;
  // -1 when the value was taken; a host may also answer 0 for a value it could not use.
  int32_t Set(const std::string& name, const Value& value);
  // Forces an attribute into the object, as the host does for attributes a plug-in needs.
  void IncludeAttrForced(const std::string& name, bool include);

  // One bookmark per dataset; it survives inserts and deletes of other records.
  bool SavePosition();
  bool LocatePosition();
  // Finds the first record whose named attributes equal the values (texts ignoring case); the
  // names that are empty are not compared.
  bool Locate(const std::vector<std::string>& names, const std::vector<Value>& values);

  void DisableControls() { ++controls_disabled_; }
  void EnableControls();
  int ControlsDisabled() const { return controls_disabled_; }

 protected:
  // The canonical spelling of a known attribute; empty when the object has no such attribute.
  virtual std::string Canonical(const std::string& name) const = 0;
  // Stores a value in the pending record; derived objects fill dependent attributes.
  virtual int32_t Assign(Record& record, const std::string& name, const Value& value);
  virtual bool CanInclude(const std::string& /*name*/) const { return false; }
  virtual void OnNewRecord(Record& /*record*/) {}
  virtual void BeforeCommit(const Record& /*record*/, bool /*inserted*/) {}
  virtual void AfterCommit() {}
  virtual void BeforeRemove(const Record& /*record*/) {}
  virtual void AfterRemove() {}
  // The one place that changes what the cursor may see; resets the cursor to the first record.
  void ReplaceRecords(std::vector<Record> records);
  void SetState(DataSetState state) { state_ = state; }
  Record& Current();
  const Record& CurrentConst() const;
  bool IsIncluded(const std::string& canonical) const;
  std::string Resolve(const std::string& name) const;
  // Commits a record at the end without going through edit states (the host's own additions).
  Record& AppendCommitted(Record record);
  int64_t NewRecordId() { return next_id_++; }

 private:
  void RequireBrowsing(const char* operation) const;
  void RequireCurrent(const char* operation) const;

  std::vector<Record> records_;
  size_t pos_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  DataSetState state_ = kClosed;
  Record pending_;
  size_t position_before_insert_ = 0;
  std::optional<int64_t> bookmark_;
  int controls_disabled_ = 0;
  int64_t next_id_ = 1;
  std::vector<std::string> included_;
};

}  // namespace hostsim
