// The host adapter called by name: the host publishes the adapter's names, not its vtable.
#include <map>
#include <vector>

#include "platform/bstr.h"
#include "platform/error_info.h"
#include "platform/host_adapter.h"
#include "platform/text.h"

namespace kl {
namespace {

// Operations wrap their arguments as variants with V and hand them, with the host's name for the
// call, to Call, which looks up the DISPID, invokes it and raises through Fail when the COM call
// fails. Long, Bool and Text convert the returned variant to the type the interface promises. The
// name strings and the argument order are the whole contract with the host: the compiler checks
// neither, so a slip shows only at run time. ids_ and in_error_query_ change without a lock, so
// calls on one object must not overlap.
class DispatchHostAdapter final : public THostAdapter {
 public:
  explicit DispatchHostAdapter(IDispatch* adapter) : adapter_(adapter) {}

  int32_t GetHandleForRootBO(int32_t h) override { return Long("GetHandleForRootBO", {V(h)}); }
  int32_t GetReferenceBOForAttribute(int32_t h, const std::string& attr) override {
    return Long("GetReferenceBOForAttribute", {V(h), V(attr)});
  }
  int32_t BOGetUniqueId(int32_t h) override { return Long("BOGetUniqueId", {V(h)}); }
  int32_t CreateBOByID(int32_t type) override { return Long("CreateBOByID", {V(type)}); }

  int32_t BOGetState(int32_t h) override { return Long("BOGetState", {V(h)}); }
  int32_t BOFirst(int32_t h) override { return Long("BOFirst", {V(h)}); }
  int32_t BONext(int32_t h) override { return Long("BONext", {V(h)}); }
  int32_t BOPrior(int32_t h) override { return Long("BOPrior", {V(h)}); }
  int32_t BOLast(int32_t h) override { return Long("BOLast", {V(h)}); }
  // EOF is a macro of the C library, so the method needs another spelling; only the string has to
  // match the host's name.
  bool Eof(int32_t h) override { return Bool("EOF", {V(h)}); }
  bool Bof(int32_t h) override { return Bool("BOF", {V(h)}); }
  bool BOIsEmpty(int32_t h) override { return Bool("BOIsEmpty", {V(h)}); }
  int32_t BOGetPosition(int32_t h) override { return Long("BOGetPosition", {V(h)}); }
  int32_t BOLocatePosition(int32_t h) override { return Long("BOLocatePosition", {V(h)}); }
  int32_t BODisableDataSetControls(int32_t h, bool show_hourglass) override {
    return Long("BODisableDataSetControls", {V(h), V(show_hourglass)});
  }
  int32_t BOEnableDataSetControls(int32_t h) override {
    return Long("BOEnableDataSetControls", {V(h)});
  }

  // Returned unconverted: the value's type depends on the attribute, and a null variant has to
  // reach the caller as null.
  Variant BOGetAttributeValueByName(int32_t h, const std::string& attr) override {
    return Call("BOGetAttributeValueByName", {V(h), V(attr)});
  }
  int32_t BOSetAttributeValueByName(int32_t h, const std::string& attr,
                                    const Variant& value) override {
    return Long("BOSetAttributeValueByName", {V(h), V(attr), value});
  }
  int32_t BOIncludeAttrForced(int32_t h, const std::string& attr, bool include) override {
    return Long("BOIncludeAttrForced", {V(h), V(attr), V(include)});
  }

  int32_t BOEdit(int32_t h) override { return Long("BOEdit", {V(h)}); }
  int32_t BOInsert(int32_t h) override { return Long("BOInsert", {V(h)}); }
  int32_t BOPost(int32_t h) override { return Long("BOPost", {V(h)}); }
  int32_t BOCancel(int32_t h) override { return Long("BOCancel", {V(h)}); }
  int32_t BODelete(int32_t h) override { return Long("BODelete", {V(h)}); }
  int32_t BOExecuteMethod(int32_t h, const std::string& method, const Variant& names,
                          const Variant& values) override {
    return Long("BOExecuteMethod", {V(h), V(method), names, values});
  }

  int32_t BOSetFilterAttr(int32_t h, const std::string& attr, const Variant& value,
                          int32_t operation, bool active, bool replace) override {
    return Long("BOSetFilterAttr", {V(h), V(attr), value, V(operation), V(active), V(replace)});
  }
  int32_t BOOpen(int32_t h) override { return Long("BOOpen", {V(h)}); }
  bool BOLocateByAttributes(int32_t h, const Variant& names, const Variant& values) override {
    return Bool("BOLocateByAttributes", {V(h), names, values});
  }
  int32_t BOUpdateListDataSet(int32_t h, bool keep, bool all) override {
    return Long("BOUpdateListDataSet", {V(h), V(keep), V(all)});
  }
  int32_t BOUpdateInstanceDataSet(int32_t h, bool keep, bool all) override {
    return Long("BOUpdateInstanceDataSet", {V(h), V(keep), V(all)});
  }
  int32_t BORefreshRecord(int32_t h, bool keep, bool all) override {
    return Long("BORefreshRecord", {V(h), V(keep), V(all)});
  }
  int32_t BOClose(int32_t h) override { return Long("BOClose", {V(h)}); }

  bool Get_Connected() override { return Bool("Get_Connected", {}); }
  bool Connect(const std::string& role, const std::string& user,
               const std::string& password) override {
    return Bool("Connect", {V(role), V(user), V(password)});
  }
  int32_t ExecSQL(const std::string& sql, Variant* rows) override {
    // The rows come back through a by-reference variant argument.
    VARIANT* out = rows->Put();
    // ref only points at the caller's variant, so what the host writes through pvarVal lands in
    // *rows. rows must be non-null and stay alive until Call returns.
    Variant ref;
    VARIANT* r = ref.Put();
    r->vt = VT_BYREF | VT_VARIANT;
    r->pvarVal = out;
    return VariantToLong(Call("ExecSQL", {V(sql), ref}).Get());
  }

  std::string DSCreateVendor(const std::string& name) override {
    return Text("DSCreateVendor", {V(name)});
  }
  std::string DSGetVendorSID(const std::string& name) override {
    return Text("DSGetVendorSID", {V(name)});
  }
  // The reply is dropped here and in the other void operations, so a failure reaches the caller
  // only as the exception Call raises.
  void DSModifyVendor(const std::string& sid, const std::string& name) override {
    Call("DSModifyVendor", {V(sid), V(name)});
  }
  void DSDropVendor(const std::string& sid) override { Call("DSDropVendor", {V(sid)}); }
  std::string DSCreateDataset(const std::string& name, const std::string& vendor_sid,
                              const std::string& content_object) override {
    return Text("DSCreateDataset", {V(name), V(vendor_sid), V(content_object)});
  }
  std::string DSGetDatasetSid(const std::string& vendor_sid, const std::string& name) override {
    return Text("DSGetDatasetSid", {V(vendor_sid), V(name)});
  }
  void DSModifyDataset(const std::string& sid, const std::string& name,
                       const std::string& content_object) override {
    Call("DSModifyDataset", {V(sid), V(name), V(content_object)});
  }
  void DSDropDataset(const std::string& sid, bool cascade) override {
    Call("DSDropDataset", {V(sid), V(cascade)});
  }
  void DSDeleteDatasetData(const std::string& sid) override {
    Call("DSDeleteDatasetData", {V(sid)});
  }
  // Ten values matched by position: the dataset, the value, three lookup keys, then five content
  // keys. Reordering them here would still compile, as they are all variants by then.
  std::string DSInsertRecord(const DSRecord& r) override {
    return Text("DSInsertRecord",
                {V(r.dataset_sid), V(r.value), r.lookup_key1, r.lookup_key2, r.lookup_key3,
                 r.content_ref_key1, V(r.content_ref_key2), V(r.content_ref_key3),
                 V(r.content_ref_key4), r.content_ref_key5});
  }
  void DSUpdateRecord(const std::string& sid, const std::string& value) override {
    Call("DSUpdateRecord", {V(sid), V(value)});
  }
  void DSDeleteRecord(const std::string& sid) override { Call("DSDeleteRecord", {V(sid)}); }

  // Goes through Call like the other operations, so it can fail and enter Fail itself;
  // in_error_query_ keeps that from recursing.
  int32_t Get_LastErrorCode() override { return Long("Get_LastErrorCode", {}); }
  std::string Get_LastErrorMessage() override { return Text("Get_LastErrorMessage", {}); }

 private:
  static Variant V(int32_t v) { return Variant(v); }
  // Without this overload a bool would be widened to int32_t and sent as a number. A string
  // literal would also land here, since pointer to bool beats the conversion to std::string, so
  // pass texts as std::string.
  static Variant V(bool v) { return Variant(v); }
  static Variant V(const std::string& v) { return Variant(std::string_view(v)); }

  // Only a failing HRESULT raises. A result other than -1 from a call that COM reports as
  // successful is returned as it is, so callers still have to compare it with kHostSuccess.
  int32_t Long(const char* name, std::vector<Variant> args) {
    return VariantToLong(Call(name, std::move(args)).Get());
  }
  bool Bool(const char* name, std::vector<Variant> args) {
    return VariantToBool(Call(name, std::move(args)).Get());
  }
  std::string Text(const char* name, std::vector<Variant> args) {
    return VariantToText(Call(name, std::move(args)).Get());
  }

  // An object's DISPIDs do not change while it lives, so one lookup per name is enough. A failed
  // lookup leaves through Fail before anything is stored, so the name is asked for again next
  // time.
  DISPID IdOf(const char* name) {
    if (auto it = ids_.find(name); it != ids_.end()) return it->second;
    OleString ole_name = Utf8ToOle(name);
    LPOLESTR names[] = {ole_name.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = adapter_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) Fail(name, hr, "");
    ids_.emplace(name, id);
    return id;
  }

  // Arguments are given first to last; DISPPARAMS wants them last to first.
  Variant Call(const char* name, std::vector<Variant> args) {
    const DISPID id = IdOf(name);
    // Plain VARIANT copies that borrow the strings and arrays owned by args. They must not be
    // cleared here, and args has to outlive Invoke.
    std::vector<VARIANT> reversed;
    reversed.reserve(args.size());
    // For BOSetAttributeValueByName the arguments (handle, attr, value) end up as [value, attr,
    // handle].
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Get());
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    Variant result;
    EXCEPINFO excep{};
    UINT arg_err = 0;
    const HRESULT hr = adapter_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                        result.Put(), &excep, &arg_err);
    // The strings in EXCEPINFO belong to the caller once Invoke returns. The description is copied
    // first, then all three are freed before Fail can throw; SysFreeString accepts null, so a
    // successful call needs no special case.
    std::string description = BStrToUtf8(excep.bstrDescription);
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    if (FAILED(hr)) Fail(name, hr, description);
    return result;
  }

  // The host's own account of the failure wins over what the COM call said.
  [[noreturn]] void Fail(const char* name, HRESULT hr, std::string description) {
    // Read before the host is queried below: those queries are COM calls too and could replace the
    // pending error text.
    if (description.empty()) description = TakeComErrorDescription();
    int32_t code = 0;
    std::string host_message;
    // The two queries run through Call and may fail in turn. The nested Fail then finds the flag
    // set, skips this block and throws straight into the catch below. If the code arrives but the
    // message query fails, the code is kept and the message falls back to description.
    if (!in_error_query_) {
      in_error_query_ = true;
      try {
        code = Get_LastErrorCode();
        host_message = Get_LastErrorMessage();
      } catch (const std::exception&) {
        // The host cannot tell more; keep what the failed call said.
      }
      in_error_query_ = false;
    }
    std::string message = !host_message.empty() ? host_message : description;
    // Last resort, so the exception carries a text even when neither the host nor COM gave one.
    if (message.empty())
      message = "The host failed " + std::string(name) + " (" + HResultText(hr) + ")";
    throw EHostAdapterError(message, code);
  }

  ComPtr<IDispatch> adapter_;
  // The transparent comparator lets IdOf search with a const char* without building a std::string
  // on each call.
  std::map<std::string, DISPID, std::less<>> ids_;
  bool in_error_query_ = false;
};

}  // namespace

std::unique_ptr<THostAdapter> MakeDispatchHostAdapter(IDispatch* adapter) {
  return std::make_unique<DispatchHostAdapter>(adapter);
}

}  // namespace kl
