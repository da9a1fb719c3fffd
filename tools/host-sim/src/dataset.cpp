/*
 * Keeps an ordered list of records with a current position and guards it with four states: closed,
 * browsing, inserting and editing. Edit and Insert fill pending_, Set changes only that copy, and
 * Post writes it back to the list, while Cancel abandons it. Moving through the list requires
 * browsing, so a pending copy always belongs to the record at pos_. Derived classes take part
 * through hooks that name attributes, fill new records and run around commits and removals.
 */
#include "dataset.h"

#include <algorithm>

#include "host_error.h"

namespace hostsim {
namespace {

// Null equals only null. Two numbers compare by value, so 5 matches 5.0; as soon as one side is
// text, both are compared as texts by SameName.
bool SameValue(const Value& a, const Value& b) {
  if (IsNull(a) || IsNull(b)) return IsNull(a) && IsNull(b);
  if (!std::holds_alternative<std::string>(a) && !std::holds_alternative<std::string>(b)) {
    return ToDouble(a) == ToDouble(b);
  }
  return SameName(ToText(a), ToText(b));
}

const char* StateName(DataSetState s) {
  switch (s) {
    case kClosed:
      return "closed";
    case kBrowsing:
      return "browsing";
    case kInserting:
      return "inserting";
    case kEditing:
      return "editing";
  }
  return "unknown";
}

}  // namespace

void DataSet::RequireBrowsing(const char* operation) const {
  if (state_ != kBrowsing) {
    throw HostError(kErrWrongState, std::string(operation) +
                                        " is not allowed while the object is " + StateName(state_));
  }
}

void DataSet::RequireCurrent(const char* operation) const {
  if (records_.empty())
    throw HostError(kErrNoCurrentRecord, std::string(operation) + ": no record");
}

// While inserting or editing this is the pending copy, so unsaved values are seen before the list
// holds them.
Record& DataSet::Current() {
  RequireCurrent("Access");
  return (state_ == kInserting || state_ == kEditing) ? pending_ : records_[pos_];
}

const Record& DataSet::CurrentConst() const {
  RequireCurrent("Access");
  return (state_ == kInserting || state_ == kEditing) ? pending_ : records_[pos_];
}

void DataSet::First() {
  RequireBrowsing("First");
  pos_ = 0;
  bof_ = true;
  eof_ = records_.empty();
}

// On the last record the position stays and only eof_ is set. With two records, the first call
// after First moves to the second, and the next call stays there and raises eof_.
void DataSet::Next() {
  RequireBrowsing("Next");
  bof_ = records_.empty();
  if (pos_ + 1 < records_.size()) {
    ++pos_;
    eof_ = false;
  } else {
    eof_ = true;
  }
}

void DataSet::Prior() {
  RequireBrowsing("Prior");
  eof_ = records_.empty();
  if (pos_ > 0 && !records_.empty()) {
    --pos_;
    bof_ = false;
  } else {
    bof_ = true;
  }
}

void DataSet::Last() {
  RequireBrowsing("Last");
  pos_ = records_.empty() ? 0 : records_.size() - 1;
  eof_ = true;
  bof_ = records_.empty();
}

void DataSet::MoveTo(size_t index) {
  RequireBrowsing("Move");
  if (index >= records_.size()) throw HostError(kErrNoCurrentRecord, "No record at that position");
  pos_ = index;
  bof_ = eof_ = false;
}

void DataSet::Edit() {
  // A repeated call must not copy the stored record again, as that would overwrite the pending
  // changes.
  if (state_ == kEditing || state_ == kInserting) return;
  RequireBrowsing("Edit");
  RequireCurrent("Edit");
  pending_ = records_[pos_];
  state_ = kEditing;
}

void DataSet::Insert() {
  RequireBrowsing("Insert");
  Record record;
  record.id = NewRecordId();
  // Runs before the list or the state changes, so a hook that throws leaves both untouched.
  OnNewRecord(record);
  position_before_insert_ = pos_;
  // The new record takes its place in the list at once and is therefore counted before Post;
  // ReceiptItems::CommittedCount subtracts it for that reason.
  records_.push_back(record);
  pos_ = records_.size() - 1;
  pending_ = std::move(record);
  bof_ = eof_ = false;
  state_ = kInserting;
}

void DataSet::Post() {
  if (state_ != kEditing && state_ != kInserting) return;
  // If the hook throws, the list is unchanged and the object stays in its state, so the caller can
  // correct the values or cancel. AfterCommit runs once browsing is restored and may therefore
  // move.
  BeforeCommit(pending_, state_ == kInserting);
  records_[pos_] = pending_;
  state_ = kBrowsing;
  AfterCommit();
}

void DataSet::Cancel() {
  if (state_ == kInserting) {
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(pos_));
    // With three records and position 1, an insert works at position 3 and cancelling returns to
    // 1.
    pos_ = records_.empty() ? 0 : std::min(position_before_insert_, records_.size() - 1);
    bof_ = eof_ = records_.empty();
  }
  if (state_ == kInserting || state_ == kEditing) state_ = kBrowsing;
}

void DataSet::Delete() {
  // An uncommitted record is simply dropped, without the BeforeRemove and AfterRemove hooks.
  if (state_ == kInserting) return Cancel();
  if (state_ == kEditing) state_ = kBrowsing;
  RequireBrowsing("Delete");
  RequireCurrent("Delete");
  BeforeRemove(records_[pos_]);
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(pos_));
  // The position now names the following record. Only after deleting the last one does it step
  // back: of three records at position 2, two remain and it becomes 1.
  if (pos_ >= records_.size() && pos_ > 0) --pos_;
  bof_ = eof_ = records_.empty();
  AfterRemove();
}

// An attribute that exists but has not been included fails with the same error as an unknown one.
std::string DataSet::Resolve(const std::string& name) const {
  std::string canonical = Canonical(name);
  if (canonical.empty() || !IsIncluded(canonical)) {
    throw HostError(kErrUnknownAttribute, "Unknown attribute \"" + name + "\"");
  }
  return canonical;
}

bool DataSet::IsIncluded(const std::string& canonical) const {
  // Attributes that cannot be included optionally are always available.
  if (!CanInclude(canonical)) return true;
  return std::any_of(included_.begin(), included_.end(),
                     [&](const std::string& n) { return SameName(n, canonical); });
}

// The name is checked first, so a wrong one fails even on a closed or empty object. An empty list,
// or an attribute without a stored value, gives null.
Value DataSet::Get(const std::string& name) const {
  const std::string canonical = Resolve(name);
  if (state_ == kClosed) throw HostError(kErrWrongState, "The object is closed");
  if (records_.empty()) return {};
  const Record& r = CurrentConst();
  const auto it = r.values.find(canonical);
  return it == r.values.end() ? Value() : it->second;
}

int32_t DataSet::Set(const std::string& name, const Value& value) {
  const std::string canonical = Resolve(name);
  if (state_ != kEditing && state_ != kInserting) {
    throw HostError(kErrWrongState, "Cannot set \"" + name + "\": the object is not being edited");
  }
  return Assign(pending_, canonical, value);
}

int32_t DataSet::Assign(Record& record, const std::string& name, const Value& value) {
  record.values[name] = value;
  return -1;
}

void DataSet::IncludeAttrForced(const std::string& name, bool include) {
  const std::string canonical = Canonical(name);
  if (canonical.empty())
    throw HostError(kErrUnknownAttribute, "Unknown attribute \"" + name + "\"");
  if (!CanInclude(canonical)) return;
  // Removing the name first keeps a single entry however often it is included.
  std::erase_if(included_, [&](const std::string& n) { return SameName(n, canonical); });
  if (include) included_.push_back(canonical);
}

bool DataSet::SavePosition() {
  if (records_.empty() || state_ == kClosed) return false;
  // Remembers the record's id rather than its index, so LocatePosition still finds it after other
  // records are added or removed.
  bookmark_ = records_[pos_].id;
  return true;
}

bool DataSet::LocatePosition() {
  if (!bookmark_ || state_ != kBrowsing) return false;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].id == *bookmark_) {
      pos_ = i;
      bof_ = eof_ = false;
      return true;
    }
  }
  return false;
}

// Pairs names with values up to the shorter list and skips empty names. If no condition is left,
// the first record matches; if nothing matches, the position does not move.
bool DataSet::Locate(const std::vector<std::string>& names, const std::vector<Value>& values) {
  RequireBrowsing("Locate");
  std::vector<std::pair<std::string, Value>> wanted;
  for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
    if (!names[i].empty()) wanted.emplace_back(Resolve(names[i]), values[i]);
  }
  for (size_t i = 0; i < records_.size(); ++i) {
    const bool match = std::all_of(wanted.begin(), wanted.end(), [&](const auto& w) {
      const auto it = records_[i].values.find(w.first);
      return SameValue(it == records_[i].values.end() ? Value() : it->second, w.second);
    });
    if (match) {
      pos_ = i;
      bof_ = eof_ = false;
      return true;
    }
  }
  return false;
}

void DataSet::EnableControls() {
  // Stops at zero, so a surplus call does not unbalance later ones.
  if (controls_disabled_ > 0) --controls_disabled_;
}

void DataSet::ReplaceRecords(std::vector<Record> records) {
  records_ = std::move(records);
  for (Record& r : records_) {
    // Id 0 marks a record not numbered yet; other ids are kept, so a saved position can survive a
    // reload.
    if (r.id == 0) r.id = NewRecordId();
  }
  pos_ = 0;
  bof_ = true;
  eof_ = records_.empty();
}

// Adds a finished record without pending_ or the commit hooks. The returned reference is valid
// only until the list changes again.
Record& DataSet::AppendCommitted(Record record) {
  RequireBrowsing("Add");
  if (record.id == 0) record.id = NewRecordId();
  records_.push_back(std::move(record));
  pos_ = records_.size() - 1;
  bof_ = eof_ = false;
  return records_.back();
}

}  // namespace hostsim
