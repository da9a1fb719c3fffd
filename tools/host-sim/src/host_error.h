// A call the host refuses: the code and message the adapter then reports through
// Get_LastErrorCode and Get_LastErrorMessage.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace hostsim {

// The host's own error codes. The plug-in data store's codes are those the module relies on.
enum HostErrorCode : int32_t {
  kErrNone = 0,
  kErrUnknownHandle = 1,
  kErrUnknownAttribute = 2,
  kErrWrongState = 3,
  kErrNoCurrentRecord = 4,
  kErrUnknownMethod = 5,
  kErrBadArgument = 6,
  kErrReadOnly = 7,
  kErrNotFound = 8,
  kErrSql = 9,
  kErrNotConnected = 10,
  kErrLoginFailed = 11,
  kErrHostClosed = 12,
  kErrDSCreateVendor = 45,
  kErrDSCreateDataset = 46,
  kErrDSGetDatasetSid = 52,
  kErrDSDropDataset = 53,
  kErrDSGetVendorSID = 58,
  kErrDSDropVendor = 59,
  kErrDSInsertRecord = 60,
  kErrDSModifyDataset = 61,
  kErrDSModifyVendor = 64,
  kErrDSUpdateRecord = 65,
  kErrDSDeleteRecord = 66,
};

class HostError : public std::runtime_error {
 public:
  HostError(int32_t code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int32_t Code() const { return code_; }

 private:
  int32_t code_;
};

}  // namespace hostsim
