/*
 * Turns COM calls on a plug-in object into JSON requests that name the object by number, and turns
 * the answers back into HRESULTs and out parameters. Forwarded methods go through Send, most of
 * them by way of a small helper for their kind of out value, which writes the value only when the
 * call succeeded. QueryInterface offers just the interfaces whose names came with the object,
 * though the class implements more. The object lives by its reference count: the last Release
 * tells the other side to let its object go and then deletes this one. Strings handed to callers
 * belong to this object and live as long as it does.
 */
#include "remote_plugin.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <set>

#include "platform/guid.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "remote_core.h"
#include "variant_json.h"

namespace hostsim {
namespace {

using remote::Json;

// One class answers for every interface; methods of the same name and parameters on several
// interfaces share one implementation, as they do in the module's own classes.
class RemotePlugin final : public IAttributeAssignmentPlugin,
                           public IEntityUpdatePlugin,
                           public IItemAddRemovePlugin,
                           public ISideButtonPlugin,
                           public IConfigure,
                           public IDiscover {
 public:
  RemotePlugin(std::shared_ptr<RemoteCore> core, int64_t id, const std::vector<std::string>& names)
      : core_(std::move(core)), id_(id), interfaces_(names.begin(), names.end()) {}

  // IUnknown / IDispatch
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    // COM wants the out pointer set to null when the interface is refused, so it is assigned
    // before the test. The reference is added only on success, and the caller must release it.
    if (ppv == nullptr) return E_POINTER;
    *ppv = Interface(riid);
    if (*ppv == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The new count is kept in a local variable, because refs_ is gone once the object has deleted
    // itself and the count must still be returned.
    const ULONG left = --refs_;
    if (left == 0) {
      // With the link closed no request is tried; the local object is deleted in either case.
      if (core_->Open()) {
        try {
          core_->Call({{"op", "release"}, {"id", id_}});
        } catch (const std::exception&) {
          // host-sim-wine has gone: nothing left to release there.
        }
      }
      delete this;
    }
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // A count of zero says that there is no type information. Together with the E_NOTIMPL answers
    // below, this means that the methods can be reached through the interfaces' own tables but not
    // by name through IDispatch.
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // IDiscover
  HRESULT STDMETHODCALLTYPE PluginGUIDs(VARIANT* v) override {
    return VariantOut("PluginGUIDs", v);
  }
  HRESULT STDMETHODCALLTYPE APIVersion(LONG* major, LONG* minor, LONG* revision) override {
    Json r;
    // The answer is an array in the order major, minor, revision, so [2, 1, 0] gives major 2,
    // minor 1 and revision 0.
    const HRESULT hr = Send("APIVersion", Json::array(), &r);
    if (SUCCEEDED(hr)) {
      *major = r.at(0);
      *minor = r.at(1);
      *revision = r.at(2);
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE PluginModuleVersion(LPSTR* v) override {
    return TextOut("PluginModuleVersion", v);
  }

  // IAbstractPlugin
  HRESULT STDMETHODCALLTYPE Get_Description(LPSTR* v) override {
    return TextOut("Get_Description", v);
  }
  HRESULT STDMETHODCALLTYPE Get_GUID(GUID* v) override {
    Json r;
    const HRESULT hr = Send("Get_GUID", Json::array(), &r);
    // GUIDs cross the link as text. One that cannot be parsed becomes the all-zero GUID, while the
    // HRESULT stays the module's own.
    if (SUCCEEDED(hr) && v != nullptr)
      *v = kl::GuidFromString(r.get<std::string>()).value_or(GUID{});
    return hr;
  }
  HRESULT STDMETHODCALLTYPE HandleEvent(VARIANT_BOOL* v) override {
    return BoolOut("HandleEvent", {}, v);
  }
  HRESULT STDMETHODCALLTYPE CleanUp() override { return Send("CleanUp", Json::array()); }
  HRESULT STDMETHODCALLTYPE Get_Adapter(IPluginAdapter** v) override {
    if (v != nullptr) *v = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Set_Adapter(IPluginAdapter* adapter) override {
    // A pointer of this process means nothing in the other one, so the adapter goes over as the
    // number the core keeps for it. The module's later calls to the adapter come back with such a
    // number.
    return Send("Set_Adapter", {core_->AdapterNumber(adapter)});
  }
  HRESULT STDMETHODCALLTYPE Prepare(VARIANT_BOOL* v) override { return BoolOut("Prepare", {}, v); }
  HRESULT STDMETHODCALLTYPE Get_Priority(PluginPriority* v) override {
    Json r;
    const HRESULT hr = Send("Get_Priority", Json::array(), &r);
    if (SUCCEEDED(hr) && v != nullptr) *v = static_cast<PluginPriority>(r.get<int>());
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Get_Enabled(VARIANT_BOOL* v) override {
    return BoolOut("Get_Enabled", {}, v);
  }
  HRESULT STDMETHODCALLTYPE Set_Enabled(VARIANT_BOOL v) override {
    // VARIANT_TRUE is -1, not 1. The comparison turns any nonzero value into a plain JSON true,
    // which the other side can map back.
    return Send("Set_Enabled", {v != VARIANT_FALSE});
  }

  // IBOPlugin, IAttributePlugin, IAttributeAssignmentPlugin
  HRESULT STDMETHODCALLTYPE Get_BusinessObjectType(LONG* v) override {
    return LongOut("Get_BusinessObjectType", {}, v);
  }
  HRESULT STDMETHODCALLTYPE Get_AttributeName(LPSTR* v) override {
    return TextOut("Get_AttributeName", v);
  }
  HRESULT STDMETHODCALLTYPE Set_AttributeName(LPSTR v) override {
    return Send("Set_AttributeName", {Text(v)});
  }
  HRESULT STDMETHODCALLTYPE AttrPermissionEnabled(LONG permission, LONG type, LONG* v) override {
    return LongOut("AttrPermissionEnabled", {permission, type}, v);
  }
  HRESULT STDMETHODCALLTYPE PluginCapability(LONG capability, VARIANT_BOOL* v) override {
    return BoolOut("PluginCapability", {capability}, v);
  }
  HRESULT STDMETHODCALLTYPE HandleAssignedBy(LONG type, VARIANT data, VARIANT_BOOL* v) override {
    // A VARIANT has no form of its own in JSON, so it is converted first; VariantFromJson does the
    // reverse for answers.
    return BoolOut("HandleAssignedBy", {type, remote::VariantToJson(data)}, v);
  }

  // IEntityUpdatePlugin
  HRESULT STDMETHODCALLTYPE BeforeUpdate(VARIANT_BOOL* v) override {
    return BoolOut("BeforeUpdate", {}, v);
  }
  HRESULT STDMETHODCALLTYPE AfterUpdate() override { return Send("AfterUpdate", Json::array()); }
  HRESULT STDMETHODCALLTYPE OnCancel() override { return Send("OnCancel", Json::array()); }
  HRESULT STDMETHODCALLTYPE BeforeInsert(VARIANT_BOOL* v) override {
    return BoolOut("BeforeInsert", {}, v);
  }
  HRESULT STDMETHODCALLTYPE AfterInsert() override { return Send("AfterInsert", Json::array()); }
  HRESULT STDMETHODCALLTYPE BeforeEdit(VARIANT_BOOL* v) override {
    return BoolOut("BeforeEdit", {}, v);
  }
  HRESULT STDMETHODCALLTYPE AfterEdit() override { return Send("AfterEdit", Json::array()); }
  HRESULT STDMETHODCALLTYPE BeforeDelete(VARIANT_BOOL* v) override {
    return BoolOut("BeforeDelete", {}, v);
  }
  HRESULT STDMETHODCALLTYPE AfterDelete() override { return Send("AfterDelete", Json::array()); }
  HRESULT STDMETHODCALLTYPE BeforeCopy(VARIANT_BOOL* v) override {
    return BoolOut("BeforeCopy", {}, v);
  }
  HRESULT STDMETHODCALLTYPE AfterCopy() override { return Send("AfterCopy", Json::array()); }
  HRESULT STDMETHODCALLTYPE BeforeReversal(LONG employee, LPSTR* comment, LPSTR* comment2,
                                           VARIANT_BOOL* v) override {
    Json r, o;
    // The comments are in-out parameters: their present texts go along as arguments, and the new
    // ones come back in "o" in the same order, apart from the verdict in "r". On success the
    // caller's pointers are replaced by texts this object holds; on failure all three values stay
    // as they were.
    const HRESULT hr = Send("BeforeReversal", {employee, Text(*comment), Text(*comment2)}, &r, &o);
    if (SUCCEEDED(hr)) {
      *v = r.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
      *comment = Hold(o.at(0));
      *comment2 = Hold(o.at(1));
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE AfterReversal(LPSTR sid) override {
    return Send("AfterReversal", {Text(sid)});
  }

  // IItemAddRemovePlugin
  HRESULT STDMETHODCALLTYPE BeforeItemRemove(LONG h, VARIANT_BOOL* v) override {
    return BoolOut("BeforeItemRemove", {h}, v);
  }
  HRESULT STDMETHODCALLTYPE BeforeItemAdd(LONG h, VARIANT_BOOL* v) override {
    return BoolOut("BeforeItemAdd", {h}, v);
  }
  HRESULT STDMETHODCALLTYPE AfterItemAdd(LONG h) override { return Send("AfterItemAdd", {h}); }
  HRESULT STDMETHODCALLTYPE BeforeEmptyItemAdd(LONG h, VARIANT_BOOL* v) override {
    return BoolOut("BeforeEmptyItemAdd", {h}, v);
  }
  HRESULT STDMETHODCALLTYPE AfterEmptyItemAdd(LONG h) override {
    return Send("AfterEmptyItemAdd", {h});
  }
  HRESULT STDMETHODCALLTYPE BeforeNewItemCommit(LONG h, VARIANT_BOOL* v) override {
    return BoolOut("BeforeNewItemCommit", {h}, v);
  }
  HRESULT STDMETHODCALLTYPE AfterNewItemCommit(LONG h) override {
    return Send("AfterNewItemCommit", {h});
  }
  HRESULT STDMETHODCALLTYPE AfterItemRemove(LONG h, VARIANT_BOOL* v) override {
    return BoolOut("AfterItemRemove", {h}, v);
  }
  HRESULT STDMETHODCALLTYPE BeforeChooseProcessItem(LONG h, LPSTR doc, LPSTR* data,
                                                    VARIANT_BOOL* modified,
                                                    VARIANT_BOOL* v) override {
    Json r, o;
    // Here "o" holds the item data first and the modified flag second. Only data is sent as well
    // as received; modified is purely an output.
    const HRESULT hr = Send("BeforeChooseProcessItem", {h, Text(doc), Text(*data)}, &r, &o);
    if (SUCCEEDED(hr)) {
      *v = r.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
      *data = Hold(o.at(0));
      *modified = o.at(1).get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE AfterChooseProcessItem(LONG h, LPSTR doc, LPSTR data) override {
    return Send("AfterChooseProcessItem", {h, Text(doc), Text(data)});
  }
  HRESULT STDMETHODCALLTYPE BeginChooseProcessItems(VARIANT context, VARIANT_BOOL* v) override {
    // The array is spelled out because a brace list with a single Json inside can be read as a
    // copy of that value instead of an array of one. The argument list would then lose a level.
    return BoolOut("BeginChooseProcessItems", Json::array({remote::VariantToJson(context)}), v);
  }
  HRESULT STDMETHODCALLTYPE EndChooseProcessItems(VARIANT results) override {
    return Send("EndChooseProcessItems", Json::array({remote::VariantToJson(results)}));
  }

  // ISideButtonPlugin
  HRESULT STDMETHODCALLTYPE Get_Caption(LPSTR* v) override { return TextOut("Get_Caption", v); }
  HRESULT STDMETHODCALLTYPE Get_PictureFilename(LPSTR* v) override {
    return TextOut("Get_PictureFilename", v);
  }
  HRESULT STDMETHODCALLTYPE Get_ButtonEnabled(VARIANT_BOOL* v) override {
    return BoolOut("Get_ButtonEnabled", {}, v);
  }
  HRESULT STDMETHODCALLTYPE Get_UseLayoutManager(VARIANT_BOOL* v) override {
    return BoolOut("Get_UseLayoutManager", {}, v);
  }
  HRESULT STDMETHODCALLTYPE Get_Checked(VARIANT_BOOL* v) override {
    return BoolOut("Get_Checked", {}, v);
  }
  HRESULT STDMETHODCALLTYPE Get_Hint(LPSTR* v) override { return TextOut("Get_Hint", v); }
  HRESULT STDMETHODCALLTYPE Get_LayoutActionName(LPSTR* v) override {
    return TextOut("Get_LayoutActionName", v);
  }
  HRESULT STDMETHODCALLTYPE HandleBOUIEvent(LONG h, LPSTR type, VARIANT parameters,
                                            VARIANT* returned, VARIANT_BOOL* handled,
                                            VARIANT_BOOL* v) override {
    Json r, o;
    const HRESULT hr =
        Send("HandleBOUIEvent", {h, Text(type), remote::VariantToJson(parameters)}, &r, &o);
    if (SUCCEEDED(hr)) {
      *v = r.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
      if (returned != nullptr) {
        // The caller's variant may already hold a string or an object, so it is cleared before it
        // is filled. This needs an initialised variant, unlike VariantOut, which treats its target
        // as raw memory.
        VariantClear(returned);
        remote::VariantFromJson(o.at(0), returned);
      }
      if (handled != nullptr) *handled = o.at(1).get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
    }
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Get_BOUIEventsSupported(VARIANT* v) override {
    return VariantOut("Get_BOUIEventsSupported", v);
  }

  // IConfigure
  HRESULT STDMETHODCALLTYPE ConfigureAll() override { return Send("ConfigureAll", Json::array()); }
  HRESULT STDMETHODCALLTYPE ConfigurePlugin(GUID* guid) override {
    Json r, o;
    // The GUID goes both ways: the caller's value is sent, and the one in "o" replaces it. If the
    // returned text cannot be parsed, the caller's value is kept.
    const HRESULT hr = Send("ConfigurePlugin", {kl::GuidToString(*guid)}, &r, &o);
    if (SUCCEEDED(hr)) *guid = kl::GuidFromString(o.at(0).get<std::string>()).value_or(*guid);
    return hr;
  }

 private:
  // Private, so that outside code can neither delete the object nor put it on the stack; Release
  // is the one place that destroys it.
  ~RemotePlugin() = default;

  // The casts matter because the result is a void pointer: the bases lie at different addresses
  // within the object, and the caller needs the address of the very interface it asked for. No
  // reference is added here; QueryInterface does that.
  void* Interface(REFIID riid) {
    // COM compares objects by their IUnknown pointer, so the same path through IConfigure has to
    // be used here and in MakeRemotePlugin. These two need no name in the list, as every COM
    // object here has them.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch))
      return static_cast<IDispatch*>(static_cast<IConfigure*>(this));
    // The class could answer for all these interfaces, so the names decide. Without this test a
    // host would see, for example, a side button on an object that has none.
    const auto has = [&](const char* name) { return interfaces_.count(name) != 0; };
    if (IsEqualIID(riid, kl::IidOf<IDiscover>()) && has("IDiscover"))
      return static_cast<IDiscover*>(this);
    if (IsEqualIID(riid, kl::IidOf<IConfigure>()) && has("IConfigure"))
      return static_cast<IConfigure*>(this);
    if (IsEqualIID(riid, kl::IidOf<IEntityUpdatePlugin>()) && has("IEntityUpdatePlugin"))
      return static_cast<IEntityUpdatePlugin*>(this);
    if (IsEqualIID(riid, kl::IidOf<IItemAddRemovePlugin>()) && has("IItemAddRemovePlugin"))
      return static_cast<IItemAddRemovePlugin*>(this);
    if (IsEqualIID(riid, kl::IidOf<ISideButtonPlugin>()) && has("ISideButtonPlugin"))
      return static_cast<ISideButtonPlugin*>(this);
    if (IsEqualIID(riid, kl::IidOf<IAttributeAssignmentPlugin>()) &&
        has("IAttributeAssignmentPlugin"))
      return static_cast<IAttributeAssignmentPlugin*>(this);
    if (IsEqualIID(riid, kl::IidOf<IAttributePlugin>()) && has("IAttributePlugin"))
      return static_cast<IAttributePlugin*>(this);
    // The shared bases: any path serves, every method is this class's own.
    if (IsEqualIID(riid, kl::IidOf<IBOPlugin>()) && has("IBOPlugin"))
      return static_cast<IBOPlugin*>(static_cast<IEntityUpdatePlugin*>(this));
    if (IsEqualIID(riid, kl::IidOf<IAbstractPlugin>()) && has("IAbstractPlugin"))
      return static_cast<IAbstractPlugin*>(static_cast<IEntityUpdatePlugin*>(this));
    return nullptr;
  }

  // Sends one method call; a failed link or a refused request answers E_FAIL (printed by the
  // session as the call's failure).
  HRESULT Send(const char* method, Json args, Json* result = nullptr, Json* outs = nullptr) {
    try {
      // A request looks like op "call", the object's number, the method name in "m" and the
      // arguments in "a". An answer might be hr 0, r true and, for methods with in-out parameters,
      // a list in "o".
      Json answer =
          core_->Call({{"op", "call"}, {"id", id_}, {"m", method}, {"a", std::move(args)}});
      // A failing HRESULT from the module is an ordinary answer and is passed on unchanged. Only a
      // throw, such as a lost link or an answer without "hr" or "r", leads to the E_FAIL below.
      const HRESULT hr = static_cast<HRESULT>(answer.at("hr").get<int64_t>());
      if (result != nullptr) *result = answer.at("r");
      // Not every answer carries "o", so it is copied only when present, while "r" is required of
      // answers whose result the caller wants.
      if (outs != nullptr && answer.contains("o")) *outs = answer.at("o");
      return hr;
    } catch (const std::exception& e) {
      // The session reports the failed call by its result; the reason is the link's.
      std::fprintf(stderr, "host-sim: %s to the Windows module failed: %s\n", method, e.what());
      // Callers of a COM method look at its HRESULT, so the exception is turned into one; the
      // helpers then leave their out values untouched.
      return E_FAIL;
    }
  }
  // The request is sent even when v is null, because the method's effects count too; then only the
  // result value is dropped. A JSON true becomes VARIANT_TRUE, which is -1.
  HRESULT BoolOut(const char* method, Json args, VARIANT_BOOL* v) {
    Json r;
    const HRESULT hr = Send(method, std::move(args), &r);
    if (SUCCEEDED(hr) && v != nullptr) *v = r.get<bool>() ? VARIANT_TRUE : VARIANT_FALSE;
    return hr;
  }
  HRESULT LongOut(const char* method, Json args, LONG* v) {
    Json r;
    const HRESULT hr = Send(method, std::move(args), &r);
    if (SUCCEEDED(hr) && v != nullptr) *v = r.get<LONG>();
    return hr;
  }
  // The caller gets a pointer into held_. It must not free it, nor use it after the last reference
  // to this object is released.
  HRESULT TextOut(const char* method, LPSTR* v) {
    Json r;
    const HRESULT hr = Send(method, Json::array(), &r);
    if (SUCCEEDED(hr) && v != nullptr) *v = Hold(r);
    return hr;
  }
  HRESULT VariantOut(const char* method, VARIANT* v) {
    Json r;
    const HRESULT hr = Send(method, Json::array(), &r);
    if (SUCCEEDED(hr) && v != nullptr) {
      // An out VARIANT may arrive with random contents, and clearing those could free a wild
      // pointer. It is therefore initialised without looking at what was there.
      VariantInit(v);
      remote::VariantFromJson(r, v);
    }
    return hr;
  }

  // A null text is sent as an empty one, so the module cannot tell the two apart.
  static std::string Text(LPSTR text) { return text == nullptr ? "" : kl::AnsiToUtf8(text); }
  // Texts handed out stay the object's, as the module's own objects keep theirs.
  LPSTR Hold(const Json& utf8) {
    // Adding at the end of a deque leaves its existing elements where they are, so pointers handed
    // out earlier stay valid. A vector would move short strings as it grows and break them.
    // Entries are kept until the object is deleted.
    held_.push_back(kl::Utf8ToAnsi(utf8.get<std::string>()));
    return held_.back().data();
  }

  // Shared with the module, so the core stays alive for the final release request even when the
  // RemoteModule has already gone.
  std::shared_ptr<RemoteCore> core_;
  int64_t id_;
  std::set<std::string> interfaces_;
  // Starts at one for the reference that the creator holds.
  std::atomic<ULONG> refs_{1};
  std::deque<std::string> held_;
};

}  // namespace

kl::ComPtr<IUnknown> MakeRemotePlugin(std::shared_ptr<RemoteCore> core, int64_t id,
                                      const std::vector<std::string>& interfaces) {
  auto* plugin = new RemotePlugin(std::move(core), id, interfaces);
  // The object is born with a count of one, and the returned pointer has to take that reference
  // over; a second one would keep the count from ever reaching zero. The casts follow the same
  // path as Interface, so the pointer equals what a query for IUnknown returns.
  kl::ComPtr<IUnknown> object(static_cast<IUnknown*>(static_cast<IConfigure*>(plugin)), false);
  return object;
}

}  // namespace hostsim
