/*
 * Implements the automation object through which a plug-in drives the simulated host, reachable by
 * name through IDispatch or directly through the vtable. Both routes meet in Invoke: vtable
 * methods pack their arguments and go through Forward, so checks, error recording and behaviour
 * are the same either way. Invoke validates the call against the operation table, and Run picks
 * the work by name, acting on business objects found by handle, on the database or on the data
 * store. Failures travel as exceptions up to Invoke, which turns them into an HRESULT and
 * remembers the last code and message for later queries.
 */
#include "adapter.h"

#include <algorithm>

#include "host_error.h"
#include "platform/bstr.h"

#undef EOF

namespace hostsim {
namespace {

// One row of the operation table. The arity is exact: Invoke rejects a call with more or fewer
// arguments, and Args relies on that check.
struct Operation {
  const char* name;
  UINT arity;
};

// Names and argument counts as the host publishes them.
const std::vector<Operation>& Operations() {
  // A row's position fixes its dispatch id, which is the index plus one: EOF is the tenth row and
  // has id 10. Inserting or moving rows therefore renumbers the operations after them.
  static const std::vector<Operation> ops = {{"GetHandleForRootBO", 1},
                                             {"GetReferenceBOForAttribute", 2},
                                             {"BOGetUniqueId", 1},
                                             {"CreateBOByID", 1},
                                             {"BOGetState", 1},
                                             {"BOFirst", 1},
                                             {"BONext", 1},
                                             {"BOPrior", 1},
                                             {"BOLast", 1},
                                             {"EOF", 1},
                                             {"BOF", 1},
                                             {"BOIsEmpty", 1},
                                             {"BOGetPosition", 1},
                                             {"BOLocatePosition", 1},
                                             {"BODisableDataSetControls", 2},
                                             {"BOEnableDataSetControls", 1},
                                             {"BOGetAttributeValueByName", 2},
                                             {"BOSetAttributeValueByName", 3},
                                             {"BOIncludeAttrForced", 3},
                                             {"BOEdit", 1},
                                             {"BOInsert", 1},
                                             {"BOPost", 1},
                                             {"BOCancel", 1},
                                             {"BODelete", 1},
                                             {"BOExecuteMethod", 4},
                                             {"BOSetFilterAttr", 6},
                                             {"BOOpen", 1},
                                             {"BOLocateByAttributes", 3},
                                             {"BOUpdateListDataSet", 3},
                                             {"BOUpdateInstanceDataSet", 3},
                                             {"BORefreshRecord", 3},
                                             {"BOClose", 1},
                                             {"Get_Connected", 0},
                                             {"Connect", 3},
                                             {"ExecSQL", 2},
                                             {"DSCreateVendor", 1},
                                             {"DSGetVendorSID", 1},
                                             {"DSModifyVendor", 2},
                                             {"DSDropVendor", 1},
                                             {"DSCreateDataset", 3},
                                             {"DSGetDatasetSid", 2},
                                             {"DSModifyDataset", 3},
                                             {"DSDropDataset", 2},
                                             {"DSDeleteDatasetData", 1},
                                             {"DSInsertRecord", 10},
                                             {"DSUpdateRecord", 2},
                                             {"DSDeleteRecord", 1},
                                             {"Get_LastErrorCode", 0},
                                             {"Get_LastErrorMessage", 0}};
  return ops;
}

kl::Variant Long(int32_t v) { return kl::Variant(v); }
kl::Variant Bool(bool v) { return kl::Variant(v); }
kl::Variant Str(const std::string& v) { return kl::Variant(std::string_view(v)); }
// VariantCopy makes an independent copy, so the wrapped argument can be released without touching
// the VARIANT that the caller still owns.
kl::Variant Wrap(const VARIANT& v) {
  kl::Variant out;
  VariantCopy(out.Put(), &v);
  return out;
}
kl::Variant BStrArg(BSTR b) { return Str(kl::BStrToUtf8(b)); }

// Builds an array of row arrays, not a two-dimensional array: the outer one has an element per
// row, each holding an array of that row's columns. The typing decides how each database value is
// represented as a variant.
kl::Variant RowsVariant(const QueryResult& result, ValueTyping typing) {
  std::vector<kl::Variant> rows;
  rows.reserve(result.rows.size());
  for (const auto& row : result.rows) {
    std::vector<kl::Variant> columns;
    columns.reserve(row.size());
    for (const Value& v : row) columns.push_back(ToVariant(v, typing));
    rows.push_back(kl::Variant::FromArray(kl::MakeVariantArray(columns, 1), VT_VARIANT));
  }
  return kl::Variant::FromArray(kl::MakeVariantArray(rows, 1), VT_VARIANT);
}

}  // namespace

// Lists the names in table order, built once on first use. The name at index i belongs to dispatch
// id i + 1.
const std::vector<std::string>& AdapterOperationNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& op : Operations()) out.emplace_back(op.name);
    return out;
  }();
  return names;
}

// ---- Arguments --------------------------------------------------------------------------------

class PluginAdapter::Args {
 public:
  explicit Args(const DISPPARAMS& params) : params_(params) {}
  // Automation passes arguments last first. With three arguments, At(0) reads rgvarg[2] and At(2)
  // reads rgvarg[0]. There is no range check here; i must be below the arity that Invoke has
  // already verified.
  const VARIANT& At(UINT i) const { return params_.rgvarg[params_.cArgs - 1 - i]; }
  int32_t Long(UINT i) const { return kl::VariantToLong(At(i)); }
  bool Bool(UINT i) const { return kl::VariantToBool(At(i)); }
  std::string Text(UINT i) const { return kl::VariantToText(At(i)); }
  Value Val(UINT i) const { return FromVariant(At(i)); }
  // A one-dimensional array of any lower bound, in index order; a scalar is a one-element list.
  std::vector<Value> List(UINT i) const {
    // A null argument gives an empty list, whereas any other non-array value gives a list of one,
    // so a plug-in may pass a single name or value without wrapping it in an array.
    SAFEARRAY* array = kl::VariantArray(At(i));
    if (array == nullptr)
      return kl::VariantIsNull(At(i)) ? std::vector<Value>{} : std::vector{Val(i)};
    std::vector<Value> out;
    if (const auto bounds = kl::ArrayBoundsOf(array)) {
      for (int32_t k = bounds->lower; k <= bounds->upper; ++k) {
        out.push_back(FromVariant(kl::ArrayElement(array, k).Get()));
      }
    }
    return out;
  }
  std::vector<std::string> Names(UINT i) const {
    std::vector<std::string> out;
    for (const Value& v : List(i)) out.push_back(ToText(v));
    return out;
  }
  // The by-reference variant an operation writes its output into.
  VARIANT* Out(UINT i) const {
    const VARIANT& v = At(i);
    // The type must match exactly, since the operation writes a whole variant through this
    // pointer; a reference to, say, a long has no room for one.
    if (v.vt != (VT_BYREF | VT_VARIANT) || v.pvarVal == nullptr) {
      throw HostError(kErrBadArgument, "Expected a variant passed by reference");
    }
    return v.pvarVal;
  }

 private:
  const DISPPARAMS& params_;
};

// ---- Object and handles -----------------------------------------------------------------------

PluginAdapter::PluginAdapter(AdapterHost& host, std::shared_ptr<BusinessObject> own)
    : host_(&host), own_(std::move(own)) {}

ULONG PluginAdapter::Release() {
  // The count is kept in a local because refs_ no longer exists once the object has deleted
  // itself.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT PluginAdapter::QueryInterface(REFIID riid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  // All three interfaces share one pointer, and the reference added here belongs to the caller.
  if (riid == IID_IUnknown || riid == IID_IDispatch || riid == kl::IidOf<IPluginAdapter>()) {
    *ppv = static_cast<IPluginAdapter*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

HRESULT PluginAdapter::GetTypeInfoCount(UINT* count) {
  // A count of zero tells callers that there is no type information, which agrees with GetTypeInfo
  // answering E_NOTIMPL.
  if (count == nullptr) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT PluginAdapter::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

// Puts an object under a number chosen by the caller, replacing whatever was there. The map shares
// ownership, so a bound object stays alive while its entry does.
void PluginAdapter::BindHandle(int32_t handle, std::shared_ptr<BusinessObject> bo) {
  handles_[handle] = std::move(bo);
}

BusinessObject& PluginAdapter::Object(int32_t handle) {
  // Handle 0 means the adapter's own object; without one, 0 is looked up like any other number. An
  // entry holding a null object counts as unknown, so callers always get a usable reference or an
  // exception.
  if (handle == 0 && own_) return *own_;
  const auto it = handles_.find(handle);
  if (it == handles_.end() || !it->second) {
    throw HostError(kErrUnknownHandle, "Unknown business-object handle " + std::to_string(handle));
  }
  return *it->second;
}

// Gives an object a stable number: 0 for the adapter's own object, the existing handle if it is
// already held, otherwise the next free counter value. Asking twice for the same root or reference
// thus returns the same handle instead of growing the map.
int32_t PluginAdapter::HandleOf(const std::shared_ptr<BusinessObject>& bo) {
  if (bo == own_) return 0;
  for (const auto& [handle, held] : handles_) {
    if (held == bo) return handle;
  }
  handles_[next_handle_] = bo;
  return next_handle_++;
}

// Common path for operations that change an object. The handle is resolved first, so an unknown
// one throws before the host hears of the edit. The host receives a description of the edit
// together with the action that performs it. That action refers to local variables here and is
// valid only until RunEdit returns.
int32_t PluginAdapter::Edit(int32_t handle, const EditRequest& edit,
                            const std::function<int32_t(BusinessObject&)>& apply) {
  BusinessObject& bo = Object(handle);
  return host_->RunEdit(bo, edit, [&] { return apply(bo); });
}

// ---- Dispatch ---------------------------------------------------------------------------------

HRESULT PluginAdapter::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (names == nullptr || ids == nullptr) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < count; ++i) {
    // Each id gets a defined value before any lookup, so on failure the caller finds
    // DISPID_UNKNOWN rather than leftovers.
    ids[i] = DISPID_UNKNOWN;
    if (i > 0) {
      hr = DISP_E_UNKNOWNNAME;  // the operations have no named arguments
      continue;
    }
    const std::string name = kl::OleToUtf8(kl::OleStringView(names[i]));
    const auto& ops = Operations();
    const auto it = std::find_if(ops.begin(), ops.end(),
                                 [&](const Operation& op) { return SameName(op.name, name); });
    if (it == ops.end()) {
      hr = DISP_E_UNKNOWNNAME;
    } else {
      // Ids start at 1, and Invoke rejects anything lower, so DISPID_UNKNOWN, which is -1, can
      // never select an operation.
      ids[i] = static_cast<DISPID>(it - ops.begin()) + 1;
    }
  }
  return hr;
}

// Checks that fail before the try block return a plain automation error and leave the last error
// untouched. Once an operation has started, each standard exception is recorded and reported as
// DISP_E_EXCEPTION. Success does not reset the last error here; operations that define their own
// outcome, such as Connect and ExecSQL, set it themselves.
HRESULT PluginAdapter::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* excep, UINT* arg_err) {
  const auto& ops = Operations();
  if (id < 1 || static_cast<size_t>(id) > ops.size()) return DISP_E_MEMBERNOTFOUND;
  // Property reads are accepted alongside method calls, so an operation such as Get_Connected can
  // be used either way.
  if ((flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
  if (params == nullptr || params->cNamedArgs != 0) return DISP_E_PARAMNOTFOUND;
  // The subtraction is valid because the id was range-checked above. Everything that indexes
  // arguments later depends on this comparison.
  if (params->cArgs != ops[static_cast<size_t>(id) - 1].arity) return DISP_E_BADPARAMCOUNT;
  if (arg_err != nullptr) *arg_err = 0;
  const std::string name = ops[static_cast<size_t>(id) - 1].name;
  std::string failure;
  try {
    // Thrown inside the try block so that a closed host is reported and remembered like any other
    // failure. It comes before Run, which uses host_ without testing it.
    if (host_ == nullptr) throw HostError(kErrHostClosed, "The host has closed this adapter");
    kl::Variant value = Run(id, Args(*params));
    if (result != nullptr) {
      // The old content is released first, so result must point to an initialised variant. Detach
      // then hands ownership to the caller; on failure result is left as it was.
      VariantClear(result);
      *result = value.Detach();
    }
    return S_OK;
  } catch (const HostError& e) {
    last_code_ = e.Code();
    failure = e.what();
  } catch (const std::exception& e) {
    // Exceptions without a host code, for instance from a failed argument conversion, are filed as
    // bad arguments.
    last_code_ = kErrBadArgument;
    failure = e.what();
  }
  // The operation's name is put in front, giving texts like "BOEdit: Unknown business-object
  // handle 7".
  last_message_ = name + ": " + failure;
  if (excep != nullptr) {
    *excep = EXCEPINFO{};
    // The strings are allocated for the caller, who frees them as automation requires. Forward
    // passes no EXCEPINFO, so vtable callers learn the text through Get_LastErrorMessage.
    excep->bstrSource = kl::AllocBStr("host-sim");
    excep->bstrDescription = kl::AllocBStr(last_message_);
    excep->scode = DISP_E_EXCEPTION;
  }
  return DISP_E_EXCEPTION;
}

// Selects the operation by its published name rather than by number, so reordering the table does
// not disturb this code. A new operation needs both a table row and a branch here; a row with no
// branch reaches the throw at the end. Operations without a result of their own answer -1 for
// success, using the comma operator to make the call before building that value.
kl::Variant PluginAdapter::Run(DISPID id, const Args& a) {
  const std::string name = Operations()[static_cast<size_t>(id) - 1].name;
  // Data store operations share the prefix "DS" and go to their own function, which takes its last
  // error from the store.
  if (name.rfind("DS", 0) == 0) return RunDataStore(name, a);
  if (name == "GetHandleForRootBO") return Long(HandleOf(Object(a.Long(0)).Root()));
  if (name == "GetReferenceBOForAttribute") {
    return Long(HandleOf(Object(a.Long(0)).Reference(a.Text(1))));
  }
  if (name == "BOGetUniqueId") return Long(static_cast<int32_t>(Object(a.Long(0)).UniqueId()));
  if (name == "CreateBOByID") return Long(HandleOf(host_->CreateBusinessObject(a.Long(0))));
  if (name == "BOGetState") return Long(Object(a.Long(0)).State());
  if (name == "BOFirst") return Object(a.Long(0)).First(), Long(-1);
  if (name == "BONext") return Object(a.Long(0)).Next(), Long(-1);
  if (name == "BOPrior") return Object(a.Long(0)).Prior(), Long(-1);
  if (name == "BOLast") return Object(a.Long(0)).Last(), Long(-1);
  if (name == "EOF") return Bool(Object(a.Long(0)).Eof());
  if (name == "BOF") return Bool(Object(a.Long(0)).Bof());
  if (name == "BOIsEmpty") return Bool(Object(a.Long(0)).IsEmpty());
  // Success is -1 and failure 0, the numeric form of automation's true and false.
  if (name == "BOGetPosition") return Long(Object(a.Long(0)).SavePosition() ? -1 : 0);
  if (name == "BOLocatePosition") return Long(Object(a.Long(0)).LocatePosition() ? -1 : 0);
  if (name == "BODisableDataSetControls") return Object(a.Long(0)).DisableControls(), Long(-1);
  if (name == "BOEnableDataSetControls") return Object(a.Long(0)).EnableControls(), Long(-1);
  if (name == "BOGetAttributeValueByName") {
    const std::string attribute = a.Text(1);
    return AttributeVariant(attribute, Object(a.Long(0)).Get(attribute), host_->Typing());
  }
  if (name == "BOSetAttributeValueByName") {
    // Arguments are converted before Edit is entered, so a bad value fails without the host being
    // told of a change.
    const Value value = a.Val(2);
    const std::string attribute = a.Text(1);
    return Long(Edit(a.Long(0), {EditOp::kSetAttribute, attribute, {}, {}},
                     [&](BusinessObject& bo) { return bo.Set(attribute, value); }));
  }
  if (name == "BOIncludeAttrForced") {
    return Object(a.Long(0)).IncludeAttrForced(a.Text(1), a.Bool(2)), Long(-1);
  }
  const std::vector<std::pair<const char*, EditOp>> edits = {{"BOEdit", EditOp::kEdit},
                                                             {"BOInsert", EditOp::kInsert},
                                                             {"BOPost", EditOp::kPost},
                                                             {"BOCancel", EditOp::kCancel},
                                                             {"BODelete", EditOp::kDelete}};
  for (const auto& [edit_name, op] : edits) {
    if (name != edit_name) continue;
    // A structured binding cannot be captured by a lambda in C++17, hence the plain copy.
    const EditOp kind = op;
    return Long(Edit(a.Long(0), {kind, "", {}, {}}, [kind](BusinessObject& bo) {
      switch (kind) {
        case EditOp::kEdit:
          bo.Edit();
          break;
        case EditOp::kInsert:
          bo.Insert();
          break;
        case EditOp::kPost:
          bo.Post();
          break;
        case EditOp::kCancel:
          bo.Cancel();
          break;
        // Only kDelete is left at this point, because the table above supplies no other kinds.
        default:
          bo.Delete();
          break;
      }
      return -1;
    }));
  }
  if (name == "BOExecuteMethod") {
    const std::string method = a.Text(1);
    // Names and values may each be an array or a single item. The same lists go into the request
    // for the host and into the call itself.
    const auto names = a.Names(2);
    const auto values = a.List(3);
    return Long(Edit(a.Long(0), {EditOp::kExecuteMethod, method, names, values},
                     [&](BusinessObject& bo) { return bo.ExecuteMethod(method, names, values); }));
  }
  if (name == "BOSetFilterAttr") {
    // An inactive filter is as good as none.
    Object(a.Long(0)).SetFilter(a.Text(1), a.Val(2), a.Bool(4) ? a.Long(3) : 0);
    return Long(-1);
  }
  if (name == "BOOpen") return Object(a.Long(0)).Open(), Long(-1);
  if (name == "BOLocateByAttributes") return Bool(Object(a.Long(0)).Locate(a.Names(1), a.List(2)));
  if (name == "BOUpdateListDataSet" || name == "BOUpdateInstanceDataSet" ||
      name == "BORefreshRecord") {
    return Object(a.Long(0)).Refresh(a.Bool(1)), Long(-1);
  }
  if (name == "BOClose") return Object(a.Long(0)).Close(), Long(-1);
  if (name == "Get_Connected") return Bool(connected_);
  // A refused login is an answer, not an exception, so the last error is set here on both
  // outcomes. A failed attempt also ends an earlier connection, since connected_ is overwritten,
  // and later queries then report that there is none.
  if (name == "Connect") {
    const DbAccount& account = host_->Account();
    // The host's database compares account names and passwords without regard to case.
    connected_ = SameName(a.Text(1), account.user) && SameName(a.Text(2), account.password);
    last_code_ = connected_ ? kErrNone : kErrLoginFailed;
    last_message_ = connected_ ? "" : "Connect: invalid username/password; logon denied";
    return Bool(connected_);
  }
  if (name == "ExecSQL") return ExecSql(a.Text(0), a.Out(1));
  // Reading the code leaves both stored values alone, so code and message can be fetched one after
  // the other in either order.
  if (name == "Get_LastErrorCode") return Long(last_code_);
  if (name == "Get_LastErrorMessage") return Str(last_message_);
  throw HostError(kErrUnknownMethod, "Unknown operation " + name);
}

kl::Variant PluginAdapter::ExecSql(const std::string& sql, VARIANT* rows) {
  // The output is made null before anything can fail, so the caller never mistakes old rows for
  // the answer. The previous content is freed here, which means rows must already be an
  // initialised variant.
  VariantClear(rows);
  rows->vt = VT_NULL;
  // These defaults describe the unconnected case; a query that throws a HostError replaces them.
  // Other exceptions pass on to Invoke and become a failed call.
  int32_t code = kErrNotConnected;
  std::string message = "ExecSQL: not connected to the database";
  if (connected_) {
    try {
      *rows = RowsVariant(host_->Db().Query(sql), host_->Typing()).Detach();
      last_code_ = kErrNone;
      last_message_.clear();
      return Long(-1);
    } catch (const HostError& e) {
      code = e.Code();
      message = std::string("ExecSQL: ") + e.what();
    }
  }
  // A failed query is an answer, not a failed call: the result code says so.
  last_code_ = code;
  last_message_ = message;
  return Long(code);
}

// Names are compared one by one and at most one matches. Operations that return nothing leave
// result empty. The store's own code and message are copied afterwards, so success there also
// replaces an older error; if the store throws, the copy is skipped and Invoke records the
// exception instead.
kl::Variant PluginAdapter::RunDataStore(const std::string& name, const Args& a) {
  DataStore& store = host_->Store();
  kl::Variant result;
  if (name == "DSCreateVendor") result = Str(store.CreateVendor(a.Text(0)));
  if (name == "DSGetVendorSID") result = Str(store.GetVendorSID(a.Text(0)));
  if (name == "DSModifyVendor") store.ModifyVendor(a.Text(0), a.Text(1));
  if (name == "DSDropVendor") store.DropVendor(a.Text(0));
  if (name == "DSCreateDataset") result = Str(store.CreateDataset(a.Text(0), a.Text(1), a.Text(2)));
  if (name == "DSGetDatasetSid") result = Str(store.GetDatasetSid(a.Text(0), a.Text(1)));
  if (name == "DSModifyDataset") store.ModifyDataset(a.Text(0), a.Text(1), a.Text(2));
  if (name == "DSDropDataset") store.DropDataset(a.Text(0), a.Bool(1));
  if (name == "DSDeleteDatasetData") store.DeleteDatasetData(a.Text(0));
  // The argument positions follow the order in the vtable's DSInsertRecord. Positions 2 to 5 and 9
  // keep their own type, while 6 to 8 are converted to integers.
  if (name == "DSInsertRecord") {
    DataStoreRecord r;
    r.dataset_sid = a.Text(0);
    r.value = a.Text(1);
    r.lookup_key1 = a.Val(2);
    r.lookup_key2 = a.Val(3);
    r.lookup_key3 = a.Val(4);
    r.content_ref_key1 = a.Val(5);
    r.content_ref_key2 = a.Long(6);
    r.content_ref_key3 = a.Long(7);
    r.content_ref_key4 = a.Long(8);
    r.content_ref_key5 = a.Val(9);
    result = Str(store.InsertRecord(r));
  }
  if (name == "DSUpdateRecord") store.UpdateRecord(a.Text(0), a.Text(1));
  if (name == "DSDeleteRecord") store.DeleteRecord(a.Text(0));
  last_code_ = store.LastErrorCode();
  last_message_ = store.LastErrorMessage();
  return result;
}

// ---- The vtable: every method forwarded to the operation of the same name ---------------------

HRESULT PluginAdapter::Forward(const char* name, std::vector<kl::Variant> args, VARIANT* result) {
  kl::OleString ole = kl::Utf8ToOle(name);
  LPOLESTR names[] = {ole.data()};
  DISPID id = DISPID_UNKNOWN;
  if (FAILED(GetIDsOfNames(IID_NULL, names, 1, 0, &id))) return DISP_E_UNKNOWNNAME;
  // Arguments h, attribute, value are laid out as value, attribute, h, which Args::At undoes.
  // These are plain copies of the VARIANT structures; args still owns the contents and has to live
  // until Invoke returns.
  std::vector<VARIANT> reversed;
  for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Get());
  DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
  kl::Variant out;
  const HRESULT hr = Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, out.Put(), nullptr, nullptr);
  if (SUCCEEDED(hr) && result != nullptr) *result = out.Detach();
  return hr;
}

namespace {

// Finishes a vtable call by converting the variant result to the declared output type. A failed
// call yields 0 and keeps its HRESULT; r was initialised by the macro, so clearing it is valid in
// both cases.
HRESULT ToLong(HRESULT hr, VARIANT& r, LONG* v) {
  if (v == nullptr) return E_POINTER;
  *v = SUCCEEDED(hr) ? kl::VariantToLong(r) : 0;
  VariantClear(&r);
  return hr;
}
HRESULT ToBool(HRESULT hr, VARIANT& r, VARIANT_BOOL* v) {
  if (v == nullptr) return E_POINTER;
  *v = SUCCEEDED(hr) && kl::VariantToBool(r) ? VARIANT_TRUE : VARIANT_FALSE;
  VariantClear(&r);
  return hr;
}
// The caller receives a newly allocated string and must free it; after a failure it is null.
HRESULT ToBStr(HRESULT hr, VARIANT& r, BSTR* v) {
  if (v == nullptr) return E_POINTER;
  *v = SUCCEEDED(hr) ? kl::AllocBStr(kl::VariantToText(r)) : nullptr;
  VariantClear(&r);
  return hr;
}

}  // namespace

// Each macro forms a whole method body and expects the output parameter to be called v. The
// method's name is turned into text and looked up in the operation table, so a mismatch shows only
// at run time, as DISP_E_UNKNOWNNAME. ToLong takes r by reference and so reads what Forward stored
// in it.
#define KL_FORWARD_LONG(Method, ...) \
  VARIANT r;                         \
  VariantInit(&r);                   \
  return ToLong(Forward(#Method, {__VA_ARGS__}, &r), r, v)
#define KL_FORWARD_BOOL(Method, ...) \
  VARIANT r;                         \
  VariantInit(&r);                   \
  return ToBool(Forward(#Method, {__VA_ARGS__}, &r), r, v)
#define KL_FORWARD_BSTR(Method, ...) \
  VARIANT r;                         \
  VariantInit(&r);                   \
  return ToBStr(Forward(#Method, {__VA_ARGS__}, &r), r, v)

HRESULT PluginAdapter::GetHandleForRootBO(LONG h, LONG* v) {
  KL_FORWARD_LONG(GetHandleForRootBO, Long(h));
}
HRESULT PluginAdapter::GetReferenceBOForAttribute(LONG h, BSTR attr, LONG* v) {
  KL_FORWARD_LONG(GetReferenceBOForAttribute, Long(h), BStrArg(attr));
}
HRESULT PluginAdapter::BOGetUniqueId(LONG h, LONG* v) { KL_FORWARD_LONG(BOGetUniqueId, Long(h)); }
HRESULT PluginAdapter::CreateBOByID(LONG type, LONG* v) {
  KL_FORWARD_LONG(CreateBOByID, Long(type));
}
HRESULT PluginAdapter::BOGetState(LONG h, LONG* v) { KL_FORWARD_LONG(BOGetState, Long(h)); }
HRESULT PluginAdapter::BOFirst(LONG h, LONG* v) { KL_FORWARD_LONG(BOFirst, Long(h)); }
HRESULT PluginAdapter::BONext(LONG h, LONG* v) { KL_FORWARD_LONG(BONext, Long(h)); }
HRESULT PluginAdapter::BOPrior(LONG h, LONG* v) { KL_FORWARD_LONG(BOPrior, Long(h)); }
HRESULT PluginAdapter::BOLast(LONG h, LONG* v) { KL_FORWARD_LONG(BOLast, Long(h)); }
// A method can bear this name only because the C library's EOF macro is undefined above.
HRESULT PluginAdapter::EOF(LONG h, VARIANT_BOOL* v) { KL_FORWARD_BOOL(EOF, Long(h)); }
HRESULT PluginAdapter::BOF(LONG h, VARIANT_BOOL* v) { KL_FORWARD_BOOL(BOF, Long(h)); }
HRESULT PluginAdapter::BOIsEmpty(LONG h, VARIANT_BOOL* v) { KL_FORWARD_BOOL(BOIsEmpty, Long(h)); }
HRESULT PluginAdapter::BOGetPosition(LONG h, LONG* v) { KL_FORWARD_LONG(BOGetPosition, Long(h)); }
HRESULT PluginAdapter::BOLocatePosition(LONG h, LONG* v) {
  KL_FORWARD_LONG(BOLocatePosition, Long(h));
}
HRESULT PluginAdapter::BODisableDataSetControls(LONG h, VARIANT_BOOL hourglass, LONG* v) {
  KL_FORWARD_LONG(BODisableDataSetControls, Long(h), Bool(hourglass != VARIANT_FALSE));
}
HRESULT PluginAdapter::BOEnableDataSetControls(LONG h, LONG* v) {
  KL_FORWARD_LONG(BOEnableDataSetControls, Long(h));
}
HRESULT PluginAdapter::BOGetAttributeValueByName(LONG h, BSTR attr, VARIANT* v) {
  if (v == nullptr) return E_POINTER;
  // Forward overwrites without freeing, so v is treated as raw output memory. If the call fails,
  // the caller finds an empty variant.
  VariantInit(v);
  return Forward("BOGetAttributeValueByName", {Long(h), BStrArg(attr)}, v);
}
// The variant arrives by value but its content remains the caller's, so a copy is forwarded.
HRESULT PluginAdapter::BOSetAttributeValueByName(LONG h, BSTR attr, VARIANT value, LONG* v) {
  KL_FORWARD_LONG(BOSetAttributeValueByName, Long(h), BStrArg(attr), Wrap(value));
}
HRESULT PluginAdapter::BOIncludeAttrForced(LONG h, BSTR attr, VARIANT_BOOL include, LONG* v) {
  KL_FORWARD_LONG(BOIncludeAttrForced, Long(h), BStrArg(attr), Bool(include != VARIANT_FALSE));
}
HRESULT PluginAdapter::BOEdit(LONG h, LONG* v) { KL_FORWARD_LONG(BOEdit, Long(h)); }
HRESULT PluginAdapter::BOInsert(LONG h, LONG* v) { KL_FORWARD_LONG(BOInsert, Long(h)); }
HRESULT PluginAdapter::BOPost(LONG h, LONG* v) { KL_FORWARD_LONG(BOPost, Long(h)); }
HRESULT PluginAdapter::BOCancel(LONG h, LONG* v) { KL_FORWARD_LONG(BOCancel, Long(h)); }
HRESULT PluginAdapter::BODelete(LONG h, LONG* v) { KL_FORWARD_LONG(BODelete, Long(h)); }
HRESULT PluginAdapter::BOExecuteMethod(LONG h, BSTR method, VARIANT names, VARIANT values,
                                       LONG* v) {
  KL_FORWARD_LONG(BOExecuteMethod, Long(h), BStrArg(method), Wrap(names), Wrap(values));
}
HRESULT PluginAdapter::BOSetFilterAttr(LONG h, BSTR attr, VARIANT value, LONG op,
                                       VARIANT_BOOL active, VARIANT_BOOL replace, LONG* v) {
  KL_FORWARD_LONG(BOSetFilterAttr, Long(h), BStrArg(attr), Wrap(value), Long(op),
                  Bool(active != VARIANT_FALSE), Bool(replace != VARIANT_FALSE));
}
HRESULT PluginAdapter::BOOpen(LONG h, LONG* v) { KL_FORWARD_LONG(BOOpen, Long(h)); }
HRESULT PluginAdapter::BOLocateByAttributes(LONG h, VARIANT names, VARIANT values,
                                            VARIANT_BOOL* v) {
  KL_FORWARD_BOOL(BOLocateByAttributes, Long(h), Wrap(names), Wrap(values));
}
HRESULT PluginAdapter::BOUpdateListDataSet(LONG h, VARIANT_BOOL keep, VARIANT_BOOL all, LONG* v) {
  KL_FORWARD_LONG(BOUpdateListDataSet, Long(h), Bool(keep != 0), Bool(all != 0));
}
HRESULT PluginAdapter::BOUpdateInstanceDataSet(LONG h, VARIANT_BOOL keep, VARIANT_BOOL all,
                                               LONG* v) {
  KL_FORWARD_LONG(BOUpdateInstanceDataSet, Long(h), Bool(keep != 0), Bool(all != 0));
}
HRESULT PluginAdapter::BORefreshRecord(LONG h, VARIANT_BOOL keep, VARIANT_BOOL all, LONG* v) {
  KL_FORWARD_LONG(BORefreshRecord, Long(h), Bool(keep != 0), Bool(all != 0));
}
HRESULT PluginAdapter::BOClose(LONG h, LONG* v) { KL_FORWARD_LONG(BOClose, Long(h)); }
HRESULT PluginAdapter::Get_Connected(VARIANT_BOOL* v) { KL_FORWARD_BOOL(Get_Connected); }
HRESULT PluginAdapter::Connect(BSTR role, BSTR user, BSTR password, VARIANT_BOOL* v) {
  KL_FORWARD_BOOL(Connect, BStrArg(role), BStrArg(user), BStrArg(password));
}
HRESULT PluginAdapter::ExecSQL(BSTR sql, VARIANT* rows, LONG* v) {
  // Checked first because the argument reader would reject a null reference with an exception
  // instead of E_POINTER.
  if (rows == nullptr) return E_POINTER;
  kl::Variant ref;
  // Wraps the caller's pointer in the by-reference form that Args::Out demands, so ExecSql writes
  // the rows straight into the caller's variant. Releasing ref leaves that variant alone, since
  // clearing a by-reference value does not free its target.
  ref.Put()->vt = VT_BYREF | VT_VARIANT;
  const_cast<VARIANT&>(ref.Get()).pvarVal = rows;
  VARIANT r;
  VariantInit(&r);
  HRESULT hr = Forward("ExecSQL", {BStrArg(sql), ref}, &r);
  return ToLong(hr, r, v);
}
HRESULT PluginAdapter::DSCreateVendor(BSTR name, BSTR* v) {
  KL_FORWARD_BSTR(DSCreateVendor, BStrArg(name));
}
HRESULT PluginAdapter::DSGetVendorSID(BSTR name, BSTR* v) {
  KL_FORWARD_BSTR(DSGetVendorSID, BStrArg(name));
}
HRESULT PluginAdapter::DSModifyVendor(BSTR sid, BSTR name) {
  // There is no output to convert, so the result is dropped and only the HRESULT reports the
  // outcome.
  return Forward("DSModifyVendor", {BStrArg(sid), BStrArg(name)}, nullptr);
}
HRESULT PluginAdapter::DSDropVendor(BSTR sid) {
  return Forward("DSDropVendor", {BStrArg(sid)}, nullptr);
}
HRESULT PluginAdapter::DSCreateDataset(BSTR name, BSTR vendor_sid, BSTR content, BSTR* v) {
  KL_FORWARD_BSTR(DSCreateDataset, BStrArg(name), BStrArg(vendor_sid), BStrArg(content));
}
// The vendor comes first here but second in DSCreateDataset. Both are strings, so the compiler
// would not notice a swap.
HRESULT PluginAdapter::DSGetDatasetSid(BSTR vendor_sid, BSTR name, BSTR* v) {
  KL_FORWARD_BSTR(DSGetDatasetSid, BStrArg(vendor_sid), BStrArg(name));
}
HRESULT PluginAdapter::DSModifyDataset(BSTR sid, BSTR name, BSTR content) {
  return Forward("DSModifyDataset", {BStrArg(sid), BStrArg(name), BStrArg(content)}, nullptr);
}
HRESULT PluginAdapter::DSDropDataset(BSTR sid, VARIANT_BOOL cascade) {
  return Forward("DSDropDataset", {BStrArg(sid), Bool(cascade != VARIANT_FALSE)}, nullptr);
}
HRESULT PluginAdapter::DSDeleteDatasetData(BSTR sid) {
  return Forward("DSDeleteDatasetData", {BStrArg(sid)}, nullptr);
}
HRESULT PluginAdapter::DSInsertRecord(BSTR dataset_sid, BSTR value, VARIANT key1, VARIANT key2,
                                      VARIANT key3, VARIANT ref1, LONG ref2, LONG ref3, LONG ref4,
                                      VARIANT ref5, BSTR* v) {
  // The ten values must keep this order, because RunDataStore fills the record by position.
  KL_FORWARD_BSTR(DSInsertRecord, BStrArg(dataset_sid), BStrArg(value), Wrap(key1), Wrap(key2),
                  Wrap(key3), Wrap(ref1), Long(ref2), Long(ref3), Long(ref4), Wrap(ref5));
}
HRESULT PluginAdapter::DSUpdateRecord(BSTR sid, BSTR value) {
  return Forward("DSUpdateRecord", {BStrArg(sid), BStrArg(value)}, nullptr);
}
HRESULT PluginAdapter::DSDeleteRecord(BSTR sid) {
  return Forward("DSDeleteRecord", {BStrArg(sid)}, nullptr);
}
// This goes through Invoke like the rest, so once host_ is null it fails too, gives 0 and records
// the closed-host error.
HRESULT PluginAdapter::Get_LastErrorCode(LONG* v) { KL_FORWARD_LONG(Get_LastErrorCode); }
HRESULT PluginAdapter::Get_LastErrorMessage(BSTR* v) { KL_FORWARD_BSTR(Get_LastErrorMessage); }

}  // namespace hostsim
