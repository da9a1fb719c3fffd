// The module's view of the host adapter (IPluginAdapter): every operation it uses, typed.
//
// Business objects are integer handles; 0 is the calling plug-in's own object. Operations that
// change or move a business object answer the host's result, -1 on success. Any call the host
// fails raises EHostAdapterError carrying the host's last error code and message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/com.h"
#include "platform/exception.h"
#include "platform/variant.h"

namespace kl {

class EHostAdapterError : public Exception {
 public:
  EHostAdapterError(const std::string& message, int32_t last_error_code)
      : Exception(message), last_error_code_(last_error_code) {}
  const char* ClassName() const override { return "EHostAdapterError"; }
  int32_t LastErrorCode() const { return last_error_code_; }

 private:
  int32_t last_error_code_;
};

// Business-object types and states of the host.
inline constexpr int32_t kBOTypeCustomer = 5;
inline constexpr int32_t kBOTypeReceipt = 8;
inline constexpr int32_t kBOTypeReceiptItem = 32;
inline constexpr int32_t kBOStateBrowsing = 1;
inline constexpr int32_t kBOStateInserting = 2;
inline constexpr int32_t kBOStateEditing = 3;
inline constexpr int32_t kHostSuccess = -1;

class THostAdapter {
 public:
  virtual ~THostAdapter() = default;

  // Handles
  virtual int32_t GetHandleForRootBO(int32_t bo_handle) = 0;
  virtual int32_t GetReferenceBOForAttribute(int32_t bo_handle, const std::string& attr) = 0;
  virtual int32_t BOGetUniqueId(int32_t bo_handle) = 0;
  virtual int32_t CreateBOByID(int32_t bo_type) = 0;

  // State and cursor
  virtual int32_t BOGetState(int32_t bo_handle) = 0;
  virtual int32_t BOFirst(int32_t bo_handle) = 0;
  virtual int32_t BONext(int32_t bo_handle) = 0;
  virtual int32_t BOPrior(int32_t bo_handle) = 0;
  virtual int32_t BOLast(int32_t bo_handle) = 0;
  virtual bool Eof(int32_t bo_handle) = 0;  // the host's "EOF"
  virtual bool Bof(int32_t bo_handle) = 0;  // the host's "BOF"
  virtual bool BOIsEmpty(int32_t bo_handle) = 0;
  virtual int32_t BOGetPosition(int32_t bo_handle) = 0;
  virtual int32_t BOLocatePosition(int32_t bo_handle) = 0;
  virtual int32_t BODisableDataSetControls(int32_t bo_handle, bool show_hourglass) = 0;
  virtual int32_t BOEnableDataSetControls(int32_t bo_handle) = 0;

  // Values: an unset attribute reads as a null variant.
  virtual Variant BOGetAttributeValueByName(int32_t bo_handle, const std::string& attr) = 0;
  virtual int32_t BOSetAttributeValueByName(int32_t bo_handle, const std::string& attr,
                                            const Variant& value) = 0;
  virtual int32_t BOIncludeAttrForced(int32_t bo_handle, const std::string& attr, bool include) = 0;

  // Editing the current line
  virtual int32_t BOEdit(int32_t bo_handle) = 0;
  virtual int32_t BOInsert(int32_t bo_handle) = 0;
  virtual int32_t BOPost(int32_t bo_handle) = 0;
  virtual int32_t BOCancel(int32_t bo_handle) = 0;
  virtual int32_t BODelete(int32_t bo_handle) = 0;
  // param_names and param_values are variant arrays of the same bounds.
  virtual int32_t BOExecuteMethod(int32_t bo_handle, const std::string& method,
                                  const Variant& param_names, const Variant& param_values) = 0;

  // Customer lookups
  virtual int32_t BOSetFilterAttr(int32_t bo_handle, const std::string& attr, const Variant& value,
                                  int32_t operation, bool active, bool replace) = 0;
  virtual int32_t BOOpen(int32_t bo_handle) = 0;
  virtual bool BOLocateByAttributes(int32_t bo_handle, const Variant& names,
                                    const Variant& values) = 0;
  virtual int32_t BOUpdateListDataSet(int32_t bo_handle, bool keep_position, bool refresh_all) = 0;
  virtual int32_t BOUpdateInstanceDataSet(int32_t bo_handle, bool keep_position,
                                          bool refresh_all) = 0;
  virtual int32_t BORefreshRecord(int32_t bo_handle, bool keep_position, bool refresh_all) = 0;
  virtual int32_t BOClose(int32_t bo_handle) = 0;

  // Database: rows are an array (from 1) of column arrays (from 1); -1 on success.
  virtual bool Get_Connected() = 0;
  virtual bool Connect(const std::string& role, const std::string& user,
                       const std::string& password) = 0;
  virtual int32_t ExecSQL(const std::string& sql, Variant* rows) = 0;

  // Plug-in data store; identifiers (SIDs) are texts, empty when none.
  virtual std::string DSCreateVendor(const std::string& vendor_name) = 0;
  virtual std::string DSGetVendorSID(const std::string& vendor_name) = 0;
  virtual void DSModifyVendor(const std::string& vendor_sid, const std::string& new_name) = 0;
  virtual void DSDropVendor(const std::string& vendor_sid) = 0;
  virtual std::string DSCreateDataset(const std::string& dataset_name,
                                      const std::string& vendor_sid,
                                      const std::string& content_object_name) = 0;
  virtual std::string DSGetDatasetSid(const std::string& vendor_sid,
                                      const std::string& dataset_name) = 0;
  virtual void DSModifyDataset(const std::string& dataset_sid, const std::string& new_name,
                               const std::string& content_object_name) = 0;
  virtual void DSDropDataset(const std::string& dataset_sid, bool cascade) = 0;
  virtual void DSDeleteDatasetData(const std::string& dataset_sid) = 0;
  struct DSRecord {
    std::string dataset_sid;
    std::string value;
    Variant lookup_key1, lookup_key2, lookup_key3;
    Variant content_ref_key1;
    int32_t content_ref_key2 = 0, content_ref_key3 = 0, content_ref_key4 = 0;
    Variant content_ref_key5;
  };
  virtual std::string DSInsertRecord(const DSRecord& record) = 0;
  virtual void DSUpdateRecord(const std::string& record_sid, const std::string& new_value) = 0;
  virtual void DSDeleteRecord(const std::string& record_sid) = 0;

  // The host's account of its last failed call.
  virtual int32_t Get_LastErrorCode() = 0;
  virtual std::string Get_LastErrorMessage() = 0;
};

// The adapter reached late-bound, by name through the host's IDispatch. Holds a reference.
std::unique_ptr<THostAdapter> MakeDispatchHostAdapter(IDispatch* adapter);

}  // namespace kl
