// The host adapter handed to every plug-in: a COM object whose IDispatch answers the adapter's
// operations by name (the module calls it late-bound) and whose IPluginAdapter vtable forwards
// to the same operations. Each plug-in gets its own adapter; handle 0 is the plug-in's own
// business object, further handles are numbered per adapter as the plug-in asks for them.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "business_objects.h"
#include "data_store.h"
#include "database.h"
#include "dispatch_methods.h"
#include "plugins/plugin_interfaces.h"

// The adapter has an operation named EOF, which the C runtime defines as a macro.
#pragma push_macro("EOF")
#undef EOF

namespace hostsim {

// The plug-in database account the adapter's Connect checks.
struct DbAccount {
  std::string user = "pluginuser";
  std::string password = "retail";
};

// Edits a plug-in makes through the adapter; the host decides which plug-in events they raise.
enum class EditOp { kEdit, kInsert, kPost, kCancel, kDelete, kSetAttribute, kExecuteMethod };
struct EditRequest {
  EditOp op;
  std::string detail;              // the attribute or method name
  std::vector<std::string> names;  // a method's parameters
  std::vector<Value> values;
};

class AdapterHost {
 public:
  virtual ~AdapterHost() = default;
  virtual Database& Db() = 0;
  virtual DataStore& Store() = 0;
  virtual const DbAccount& Account() const = 0;
  virtual ValueTyping Typing() const { return ValueTyping::kDatabase; }
  virtual std::shared_ptr<BusinessObject> CreateBusinessObject(int32_t type) = 0;
  // Runs apply (the edit itself) and answers its result, raising the plug-in events the edit
  // calls for.
  virtual int32_t RunEdit(BusinessObject& bo, const EditRequest& edit,
                          const std::function<int32_t()>& apply) = 0;
};

class PluginAdapter final : public IPluginAdapter {
 public:
  // own is the plug-in's business object (handle 0); null for plug-ins without one.
  PluginAdapter(AdapterHost& host, std::shared_ptr<BusinessObject> own);

  // Gives a further business object a fixed handle (the host's handle 1 of the item add/remove
  // plug-in is the receipt's item list).
  void BindHandle(int32_t handle, std::shared_ptr<BusinessObject> bo);
  // After the host shuts down every call fails; plug-ins may still hold references.
  void Detach() { host_ = nullptr; }
  bool Connected() const { return connected_; }

  // IUnknown / IDispatch
  HOSTSIM_DISPATCH_METHODS

  // IPluginAdapter, each forwarded to the operation of the same name.
  HRESULT STDMETHODCALLTYPE GetHandleForRootBO(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE GetReferenceBOForAttribute(LONG h, BSTR attr, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOGetUniqueId(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE CreateBOByID(LONG type, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOGetState(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOFirst(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BONext(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOPrior(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOLast(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE EOF(LONG h, VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE BOF(LONG h, VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE BOIsEmpty(LONG h, VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE BOGetPosition(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOLocatePosition(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BODisableDataSetControls(LONG h, VARIANT_BOOL hourglass,
                                                     LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOEnableDataSetControls(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOGetAttributeValueByName(LONG h, BSTR attr, VARIANT* v) override;
  HRESULT STDMETHODCALLTYPE BOSetAttributeValueByName(LONG h, BSTR attr, VARIANT value,
                                                      LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOIncludeAttrForced(LONG h, BSTR attr, VARIANT_BOOL include,
                                                LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOEdit(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOInsert(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOPost(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOCancel(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BODelete(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOExecuteMethod(LONG h, BSTR method, VARIANT names, VARIANT values,
                                            LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOSetFilterAttr(LONG h, BSTR attr, VARIANT value, LONG op,
                                            VARIANT_BOOL active, VARIANT_BOOL replace,
                                            LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOOpen(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOLocateByAttributes(LONG h, VARIANT names, VARIANT values,
                                                 VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE BOUpdateListDataSet(LONG h, VARIANT_BOOL keep, VARIANT_BOOL all,
                                                LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOUpdateInstanceDataSet(LONG h, VARIANT_BOOL keep, VARIANT_BOOL all,
                                                    LONG* v) override;
  HRESULT STDMETHODCALLTYPE BORefreshRecord(LONG h, VARIANT_BOOL keep, VARIANT_BOOL all,
                                            LONG* v) override;
  HRESULT STDMETHODCALLTYPE BOClose(LONG h, LONG* v) override;
  HRESULT STDMETHODCALLTYPE Get_Connected(VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE Connect(BSTR role, BSTR user, BSTR password, VARIANT_BOOL* v) override;
  HRESULT STDMETHODCALLTYPE ExecSQL(BSTR sql, VARIANT* rows, LONG* v) override;
  HRESULT STDMETHODCALLTYPE DSCreateVendor(BSTR name, BSTR* v) override;
  HRESULT STDMETHODCALLTYPE DSGetVendorSID(BSTR name, BSTR* v) override;
  HRESULT STDMETHODCALLTYPE DSModifyVendor(BSTR sid, BSTR name) override;
  HRESULT STDMETHODCALLTYPE DSDropVendor(BSTR sid) override;
  HRESULT STDMETHODCALLTYPE DSCreateDataset(BSTR name, BSTR vendor_sid, BSTR content,
                                            BSTR* v) override;
  HRESULT STDMETHODCALLTYPE DSGetDatasetSid(BSTR vendor_sid, BSTR name, BSTR* v) override;
  HRESULT STDMETHODCALLTYPE DSModifyDataset(BSTR sid, BSTR name, BSTR content) override;
  HRESULT STDMETHODCALLTYPE DSDropDataset(BSTR sid, VARIANT_BOOL cascade) override;
  HRESULT STDMETHODCALLTYPE DSDeleteDatasetData(BSTR sid) override;
  HRESULT STDMETHODCALLTYPE DSInsertRecord(BSTR dataset_sid, BSTR value, VARIANT key1, VARIANT key2,
                                           VARIANT key3, VARIANT ref1, LONG ref2, LONG ref3,
                                           LONG ref4, VARIANT ref5, BSTR* v) override;
  HRESULT STDMETHODCALLTYPE DSUpdateRecord(BSTR sid, BSTR value) override;
  HRESULT STDMETHODCALLTYPE DSDeleteRecord(BSTR sid) override;
  HRESULT STDMETHODCALLTYPE Get_LastErrorCode(LONG* v) override;
  HRESULT STDMETHODCALLTYPE Get_LastErrorMessage(BSTR* v) override;

  // The arguments of one call, first to last, as the operations read them.
  class Args;

 private:
  ~PluginAdapter() = default;

  BusinessObject& Object(int32_t handle);
  int32_t HandleOf(const std::shared_ptr<BusinessObject>& bo);
  int32_t Edit(int32_t handle, const EditRequest& edit,
               const std::function<int32_t(BusinessObject&)>& apply);
  kl::Variant Run(DISPID id, const Args& args);
  kl::Variant RunDataStore(const std::string& name, const Args& args);
  kl::Variant ExecSql(const std::string& sql, VARIANT* rows);
  HRESULT Forward(const char* name, std::vector<kl::Variant> args, VARIANT* result);

  AdapterHost* host_;
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<BusinessObject> own_;
  std::map<int32_t, std::shared_ptr<BusinessObject>> handles_;
  int32_t next_handle_ = 2;
  bool connected_ = false;
  int32_t last_code_ = 0;
  std::string last_message_;
};

// The adapter's operations in dispatch-identifier order (identifier = index + 1).
const std::vector<std::string>& AdapterOperationNames();

}  // namespace hostsim

#pragma pop_macro("EOF")
