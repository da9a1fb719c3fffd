/*
 * Turns a method name and a JSON argument array into a real COM call on a plug-in object, and its
 * results back into JSON. CallPluginMethod finds the name in one table, whose entries ask the
 * object for the interface they need, convert the arguments, make the call and pack the outcome
 * with Answer. Common signatures are covered by small templates that build an entry from a member
 * pointer; the others have their own lambdas. A failing HRESULT is a normal answer, whereas an
 * unknown name, an absent interface or a missing argument throws.
 */
#include "plugin_calls.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "platform/guid.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "variant_json.h"

namespace hostsim::wine {
namespace {

using Call = std::function<Json(IUnknown*, const Json&, const AdapterMaker&)>;

// The pointer is tested instead of the HRESULT, so a call never goes through null. Callers use the
// result as a temporary, which holds its reference until the full expression, and so the COM call
// in it, has ended.
template <class I>
kl::ComPtr<I> As(IUnknown* object) {
  kl::ComPtr<I> result;
  object->QueryInterface(kl::IidOf<I>(), reinterpret_cast<void**>(result.Put()));
  if (!result) throw std::runtime_error("the object does not have the interface called");
  return result;
}

// A null pointer and an empty text both come out as "", so the receiver can't tell them apart. The
// text is copied and nothing is freed.
std::string FromAnsi(LPSTR text) { return text == nullptr ? std::string() : kl::AnsiToUtf8(text); }

// Methods without a value send "r" as null. The HRESULT goes along unchanged, success or failure,
// for the other side to judge.
Json Answer(HRESULT hr, Json value = nullptr) { return {{"hr", hr}, {"r", std::move(value)}}; }

// The interface is deduced from the member pointer, so a table entry names it just once. The
// result starts as VARIANT_FALSE, which is what a method that fails without writing reports.
// Comparing with VARIANT_FALSE counts every nonzero value as true, including VARIANT_TRUE, which
// is -1.
template <class I>
Call Bool0(HRESULT (STDMETHODCALLTYPE I::*m)(VARIANT_BOOL*)) {
  return [m](IUnknown* o, const Json&, const AdapterMaker&) {
    VARIANT_BOOL v = VARIANT_FALSE;
    const HRESULT hr = (As<I>(o).Get()->*m)(&v);
    return Answer(hr, v != VARIANT_FALSE);
  };
}

// With no value to return, the HRESULT is the whole outcome and "r" stays null.
template <class I>
Call Void0(HRESULT (STDMETHODCALLTYPE I::*m)()) {
  return
      [m](IUnknown* o, const Json&, const AdapterMaker&) { return Answer((As<I>(o).Get()->*m)()); };
}

// The LONG is argument 0. Reading it with at() makes an empty argument array throw before the
// method is entered.
template <class I>
Call BoolL(HRESULT (STDMETHODCALLTYPE I::*m)(LONG, VARIANT_BOOL*)) {
  return [m](IUnknown* o, const Json& a, const AdapterMaker&) {
    VARIANT_BOOL v = VARIANT_FALSE;
    const HRESULT hr = (As<I>(o).Get()->*m)(a.at(0).get<LONG>(), &v);
    return Answer(hr, v != VARIANT_FALSE);
  };
}

// As BoolL, but for notifications whose only outcome is the HRESULT.
template <class I>
Call VoidL(HRESULT (STDMETHODCALLTYPE I::*m)(LONG)) {
  return [m](IUnknown* o, const Json& a, const AdapterMaker&) {
    return Answer((As<I>(o).Get()->*m)(a.at(0).get<LONG>()));
  };
}

// The pointer starts as null, so a method that fails without setting it yields an empty text and
// no stray address is read.
template <class I>
Call Text0(HRESULT (STDMETHODCALLTYPE I::*m)(LPSTR*)) {
  return [m](IUnknown* o, const Json&, const AdapterMaker&) {
    LPSTR v = nullptr;
    const HRESULT hr = (As<I>(o).Get()->*m)(&v);
    return Answer(hr, FromAnsi(v));
  };
}

// T is deduced from the out parameter, so one template serves LONG and enumeration results alike.
// Both are widened to a 64-bit number for JSON.
template <class I, class T>
Call Long0(HRESULT (STDMETHODCALLTYPE I::*m)(T*)) {
  return [m](IUnknown* o, const Json&, const AdapterMaker&) {
    T v{};
    const HRESULT hr = (As<I>(o).Get()->*m)(&v);
    return Answer(hr, static_cast<int64_t>(v));
  };
}

// The variant is converted only after success; on failure "r" is null, whatever the method left in
// it.
template <class I>
Call Variant0(HRESULT (STDMETHODCALLTYPE I::*m)(VARIANT*)) {
  return [m](IUnknown* o, const Json&, const AdapterMaker&) {
    kl::Variant v;
    const HRESULT hr = (As<I>(o).Get()->*m)(v.Put());
    return Answer(hr, SUCCEEDED(hr) ? remote::VariantToJson(v.Get()) : Json(nullptr));
  };
}

// An LPSTR parameter the callee may read and replace: it owns nothing it hands back.
struct AnsiArg {
  // The pointer aims into this object's own text, so an AnsiArg must not be copied and must
  // outlive the call. Where a method takes the pointer's address it may aim it elsewhere, and
  // reading the pointer afterwards gives the new text, or the old one if it was left alone.
  explicit AnsiArg(const Json& utf8) : text(kl::Utf8ToAnsi(utf8.get<std::string>())) {
    pointer = text.data();
  }
  std::string text;
  LPSTR pointer;
};

Json Capability(IUnknown* o, const Json& a, const AdapterMaker&) {
  // One method name on several interfaces: the first the object has answers.
  const LONG capability = a.at(0).get<LONG>();
  VARIANT_BOOL v = VARIANT_FALSE;
  kl::ComPtr<IUnknown> unknown(o);
  if (auto p = unknown.As<IEntityUpdatePlugin>())
    return Answer(p->PluginCapability(capability, &v), v != 0);
  if (auto p = unknown.As<IItemAddRemovePlugin>())
    return Answer(p->PluginCapability(capability, &v), v != 0);
  if (auto p = unknown.As<ISideButtonPlugin>())
    return Answer(p->PluginCapability(capability, &v), v != 0);
  if (auto p = unknown.As<IAttributeAssignmentPlugin>())
    return Answer(p->PluginCapability(capability, &v), v != 0);
  if (auto p = unknown.As<IConfigure>()) return Answer(p->PluginCapability(capability, &v), v != 0);
  // An object with none of these interfaces gets an E_NOINTERFACE answer here, where the other
  // entries would throw through As. The order of the tests decides who is asked: an object with
  // both IEntityUpdatePlugin and IConfigure is asked through the former.
  return Answer(E_NOINTERFACE);
}

// The table is built on first use and then kept, so the returned reference stays valid. Its keys
// are the names sent over the link: renaming one breaks the callers that send it. A new method
// with a plain signature needs only a template entry.
const std::map<std::string, Call>& Calls() {
  static const std::map<std::string, Call> calls = {
      {"PluginGUIDs", Variant0(&IDiscover::PluginGUIDs)},
      {"APIVersion",
       [](IUnknown* o, const Json&, const AdapterMaker&) {
         // The three out values travel together as one array in "r"; they start at 0, so a failed
         // call still gives three numbers.
         LONG v[3] = {0, 0, 0};
         const HRESULT hr = As<IDiscover>(o)->APIVersion(&v[0], &v[1], &v[2]);
         return Answer(hr, {v[0], v[1], v[2]});
       }},
      {"PluginModuleVersion", Text0(&IDiscover::PluginModuleVersion)},
      {"Get_Description", Text0(&IAbstractPlugin::Get_Description)},
      {"Get_GUID",
       [](IUnknown* o, const Json&, const AdapterMaker&) {
         // A method that fails without writing leaves the zero GUID, which is then sent as text
         // beside the failing HRESULT.
         GUID g{};
         const HRESULT hr = As<IAbstractPlugin>(o)->Get_GUID(&g);
         return Answer(hr, kl::GuidToString(g));
       }},
      {"HandleEvent", Bool0(&IAbstractPlugin::HandleEvent)},
      {"CleanUp", Void0(&IAbstractPlugin::CleanUp)},
      {"Set_Adapter",
       [](IUnknown* o, const Json& a, const AdapterMaker& adapter) {
         IPluginAdapter* proxy = adapter(a.at(0).get<int64_t>());
         const HRESULT hr = As<IAbstractPlugin>(o)->Set_Adapter(proxy);
         // The module must have taken its own reference inside Set_Adapter if it keeps the
         // adapter, because the one made for this call ends here. Adapter number 0 gives a null
         // proxy, which is passed on but not released.
         if (proxy != nullptr) proxy->Release();
         return Answer(hr);
       }},
      {"Prepare", Bool0(&IAbstractPlugin::Prepare)},
      {"Get_Priority", Long0(&IAbstractPlugin::Get_Priority)},
      {"Get_Enabled", Bool0(&IAbstractPlugin::Get_Enabled)},
      {"Set_Enabled",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         // The bool is mapped explicitly because VARIANT_TRUE is -1, while a plain conversion of
         // true would give 1.
         return Answer(As<IAbstractPlugin>(o)->Set_Enabled(a.at(0).get<bool>() ? VARIANT_TRUE
                                                                               : VARIANT_FALSE));
       }},
      {"Get_BusinessObjectType", Long0(&IBOPlugin::Get_BusinessObjectType)},
      {"Get_AttributeName", Text0(&IAttributePlugin::Get_AttributeName)},
      {"Set_AttributeName",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         AnsiArg name(a.at(0));
         return Answer(As<IAttributePlugin>(o)->Set_AttributeName(name.pointer));
       }},
      {"AttrPermissionEnabled",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         // The method writes a LONG, so the number itself is returned and not reduced to true or
         // false.
         LONG v = 0;
         const HRESULT hr = As<IAttributePlugin>(o)->AttrPermissionEnabled(a.at(0).get<LONG>(),
                                                                           a.at(1).get<LONG>(), &v);
         return Answer(hr, static_cast<int64_t>(v));
       }},
      {"PluginCapability", Capability},
      {"HandleAssignedBy",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         kl::Variant data;
         remote::VariantFromJson(a.at(1), data.Put());
         VARIANT_BOOL v = VARIANT_FALSE;
         const HRESULT hr = As<IAttributeAssignmentPlugin>(o)->HandleAssignedBy(a.at(0).get<LONG>(),
                                                                                data.Get(), &v);
         return Answer(hr, v != VARIANT_FALSE);
       }},
      {"BeforeUpdate", Bool0(&IEntityUpdatePlugin::BeforeUpdate)},
      {"AfterUpdate", Void0(&IEntityUpdatePlugin::AfterUpdate)},
      {"OnCancel", Void0(&IEntityUpdatePlugin::OnCancel)},
      {"BeforeInsert", Bool0(&IEntityUpdatePlugin::BeforeInsert)},
      {"AfterInsert", Void0(&IEntityUpdatePlugin::AfterInsert)},
      {"BeforeEdit", Bool0(&IEntityUpdatePlugin::BeforeEdit)},
      {"AfterEdit", Void0(&IEntityUpdatePlugin::AfterEdit)},
      {"BeforeDelete", Bool0(&IEntityUpdatePlugin::BeforeDelete)},
      {"AfterDelete", Void0(&IEntityUpdatePlugin::AfterDelete)},
      {"BeforeCopy", Bool0(&IEntityUpdatePlugin::BeforeCopy)},
      {"AfterCopy", Void0(&IEntityUpdatePlugin::AfterCopy)},
      {"BeforeReversal",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         // Both texts are in/out, so the method gets the addresses of the pointers and "o" is read
         // after the call. With arguments [7, "A", "B"] and a method that replaces only the second
         // text by "C", "o" is ["A", "C"].
         AnsiArg c1(a.at(1)), c2(a.at(2));
         VARIANT_BOOL v = VARIANT_FALSE;
         const HRESULT hr = As<IEntityUpdatePlugin>(o)->BeforeReversal(
             a.at(0).get<LONG>(), &c1.pointer, &c2.pointer, &v);
         Json answer = Answer(hr, v != VARIANT_FALSE);
         answer["o"] = {FromAnsi(c1.pointer), FromAnsi(c2.pointer)};
         return answer;
       }},
      {"AfterReversal",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         AnsiArg sid(a.at(0));
         return Answer(As<IEntityUpdatePlugin>(o)->AfterReversal(sid.pointer));
       }},
      {"BeforeItemRemove", BoolL(&IItemAddRemovePlugin::BeforeItemRemove)},
      {"BeforeItemAdd", BoolL(&IItemAddRemovePlugin::BeforeItemAdd)},
      {"AfterItemAdd", VoidL(&IItemAddRemovePlugin::AfterItemAdd)},
      {"BeforeEmptyItemAdd", BoolL(&IItemAddRemovePlugin::BeforeEmptyItemAdd)},
      {"AfterEmptyItemAdd", VoidL(&IItemAddRemovePlugin::AfterEmptyItemAdd)},
      {"BeforeNewItemCommit", BoolL(&IItemAddRemovePlugin::BeforeNewItemCommit)},
      {"AfterNewItemCommit", VoidL(&IItemAddRemovePlugin::AfterNewItemCommit)},
      {"AfterItemRemove", BoolL(&IItemAddRemovePlugin::AfterItemRemove)},
      {"BeforeChooseProcessItem",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         // The first text is input only and passed as a plain pointer; the second may be replaced.
         // "o" therefore holds the second text and the modified flag, in that order, while "r" is
         // the method's own result.
         AnsiArg doc(a.at(1)), data(a.at(2));
         VARIANT_BOOL modified = VARIANT_FALSE, v = VARIANT_FALSE;
         const HRESULT hr = As<IItemAddRemovePlugin>(o)->BeforeChooseProcessItem(
             a.at(0).get<LONG>(), doc.pointer, &data.pointer, &modified, &v);
         Json answer = Answer(hr, v != VARIANT_FALSE);
         answer["o"] = {FromAnsi(data.pointer), modified != VARIANT_FALSE};
         return answer;
       }},
      {"AfterChooseProcessItem",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         AnsiArg doc(a.at(1)), data(a.at(2));
         return Answer(As<IItemAddRemovePlugin>(o)->AfterChooseProcessItem(
             a.at(0).get<LONG>(), doc.pointer, data.pointer));
       }},
      {"BeginChooseProcessItems",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         kl::Variant context;
         remote::VariantFromJson(a.at(0), context.Put());
         VARIANT_BOOL v = VARIANT_FALSE;
         const HRESULT hr = As<IItemAddRemovePlugin>(o)->BeginChooseProcessItems(context.Get(), &v);
         return Answer(hr, v != VARIANT_FALSE);
       }},
      {"EndChooseProcessItems",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         kl::Variant results;
         remote::VariantFromJson(a.at(0), results.Put());
         return Answer(As<IItemAddRemovePlugin>(o)->EndChooseProcessItems(results.Get()));
       }},
      {"Get_Caption", Text0(&ISideButtonPlugin::Get_Caption)},
      {"Get_PictureFilename", Text0(&ISideButtonPlugin::Get_PictureFilename)},
      {"Get_ButtonEnabled", Bool0(&ISideButtonPlugin::Get_ButtonEnabled)},
      {"Get_UseLayoutManager", Bool0(&ISideButtonPlugin::Get_UseLayoutManager)},
      {"Get_Checked", Bool0(&ISideButtonPlugin::Get_Checked)},
      {"Get_Hint", Text0(&ISideButtonPlugin::Get_Hint)},
      {"Get_LayoutActionName", Text0(&ISideButtonPlugin::Get_LayoutActionName)},
      {"HandleBOUIEvent",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         AnsiArg type(a.at(1));
         // Two flags come back and mustn't be confused: "r" is the method's result, while the
         // handled flag follows the returned variant in "o".
         kl::Variant parameters, returned;
         remote::VariantFromJson(a.at(2), parameters.Put());
         VARIANT_BOOL handled = VARIANT_FALSE, v = VARIANT_FALSE;
         const HRESULT hr = As<ISideButtonPlugin>(o)->HandleBOUIEvent(
             a.at(0).get<LONG>(), type.pointer, parameters.Get(), returned.Put(), &handled, &v);
         Json answer = Answer(hr, v != VARIANT_FALSE);
         answer["o"] = {remote::VariantToJson(returned.Get()), handled != VARIANT_FALSE};
         return answer;
       }},
      {"Get_BOUIEventsSupported", Variant0(&ISideButtonPlugin::Get_BOUIEventsSupported)},
      {"ConfigureAll", Void0(&IConfigure::ConfigureAll)},
      {"ConfigurePlugin",
       [](IUnknown* o, const Json& a, const AdapterMaker&) {
         // Text that is no GUID becomes the zero GUID and is still passed on, unlike in
         // WineHost::Create, which throws. The method gets the address and may change the value,
         // so "o" reports it as it stands after the call.
         GUID g = kl::GuidFromString(a.at(0).get<std::string>()).value_or(GUID{});
         const HRESULT hr = As<IConfigure>(o)->ConfigurePlugin(&g);
         Json answer = Answer(hr);
         answer["o"] = {kl::GuidToString(g)};
         return answer;
       }},
  };
  return calls;
}

}  // namespace

Json CallPluginMethod(IUnknown* object, const std::string& m, const Json& a,
                      const AdapterMaker& adapter) {
  // The lookup precedes any use of the object, so an unknown name has no effect on the module.
  const auto it = Calls().find(m);
  if (it == Calls().end()) throw std::runtime_error("no plug-in method " + m);
  return it->second(object, a, adapter);
}

}  // namespace hostsim::wine
