// The COM side of the plug-ins: IUnknown, IDispatch from the host's type information, error
// information, and every method of the host's plug-in interfaces, each run inside the guard and
// forwarded to the plug-in's behaviour. Each template layer adds one interface of the chain
// IAbstractPlugin <- IBOPlugin <- (IAttributePlugin <- IAttributeAssignmentPlugin |
// IEntityUpdatePlugin | IItemAddRemovePlugin | ISideButtonPlugin).
#pragma once

#include <atomic>
#include <utility>

#include "platform/com_object.h"
#include "platform/type_library.h"
#include "plugins/interface_guard.h"
#include "plugins/module_lock.h"
#include "plugins/plugin.h"

namespace kl {

// VARIANT_TRUE is -1, so a C++ true stored directly would arrive as 1 and fail a comparison with
// VARIANT_TRUE.
inline VARIANT_BOOL ToVariantBool(bool value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Joins one host interface with one behaviour class: Itf is the last interface of its chain,
// Behaviour a descendant of TPlugin that does the work. A host call enters through a method here
// or in a derived layer, runs in Guard, and reaches the behaviour or a virtual Do... method.
// ISupportErrorInfo is a second COM base, so a cast to it and a cast to Itf give different
// addresses.
template <class Itf, class Behaviour>
class TAbstractPluginCom : public Itf, public ISupportErrorInfo, public Behaviour {
 public:
  template <class... Args>
  explicit TAbstractPluginCom(Args&&... args) : Behaviour(std::forward<Args>(args)...) {
    // Taken once the behaviour has been built: if its constructor throws, this class's destructor
    // does not run either, so lock and unlock stay paired. If a derived constructor throws later,
    // this base is already complete and its destructor still unlocks.
    ModuleLock();
  }
  ~TAbstractPluginCom() override { ModuleUnlock(); }

  // The object's identity, the IUnknown of its first interface.
  IUnknown* Identity() { return static_cast<Itf*>(this); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with the same Itf pointer on each request, the one Identity gives,
    // because COM compares objects by their IUnknown pointer. One cast serves the whole chain,
    // since its interfaces inherit singly from each other and share the address of the Itf
    // subobject.
    if (riid == IidOf<ISupportErrorInfo>()) {
      *ppv = static_cast<ISupportErrorInfo*>(this);
    } else if (riid == IidOf<IUnknown>() || ImplementsInterface(riid)) {
      *ppv = static_cast<Itf*>(this);
    } else {
      *ppv = QueryOtherInterface(riid);
      if (*ppv == nullptr) return E_NOINTERFACE;
    }
    // The reference is counted on this object even when QueryOtherInterface supplied the pointer,
    // so the part that holds such an interface must send its Release back to this count.
    static_cast<Itf*>(this)->AddRef();
    return S_OK;
  }
  KL_REFCOUNT_METHODS

  // ISupportErrorInfo
  STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
    return ImplementsInterface(riid) ? S_OK : S_FALSE;
  }

  // IDispatch
  KL_TYPE_INFO_DISPATCH_METHODS(Itf)

  // IAbstractPlugin
  STDMETHODIMP Get_Description(LPSTR* Value) override {
    // The host receives a pointer into text the plug-in keeps, not memory of its own, so it must
    // neither free it nor rely on it past the next request.
    return Guard([&] { *Value = this->DescriptionText(); }, Value);
  }
  STDMETHODIMP Get_GUID(GUID* Value) override {
    return Guard([&] { *Value = this->PluginGUID(); }, Value);
  }
  STDMETHODIMP HandleEvent(VARIANT_BOOL* Value) override {
    return Guard([&] { *Value = ToVariantBool(this->DoHandleEvent()); }, Value);
  }
  STDMETHODIMP CleanUp() override {
    return Guard([&] { this->DoCleanUp(); });
  }
  STDMETHODIMP Get_Adapter(IPluginAdapter** Value) override {
    return Guard(
        [&] {
          *Value = this->GetAdapter();
          // A pointer handed out through COM carries a reference that the caller releases. Null is
          // a normal answer while no adapter is set.
          if (*Value != nullptr) (*Value)->AddRef();
        },
        Value);
  }
  STDMETHODIMP Set_Adapter(IPluginAdapter* Value) override {
    return Guard([&] { this->SetAdapter(Value); });
  }
  STDMETHODIMP Prepare(VARIANT_BOOL* Value) override {
    return Guard([&] { *Value = ToVariantBool(this->DoPrepare()); }, Value);
  }
  STDMETHODIMP Get_Priority(PluginPriority* Value) override {
    return Guard([&] { *Value = this->Priority(); }, Value);
  }
  STDMETHODIMP Get_Enabled(VARIANT_BOOL* Value) override {
    return Guard([&] { *Value = this->Enabled(); }, Value);
  }
  STDMETHODIMP Set_Enabled(VARIANT_BOOL Value) override {
    return Guard([&] { this->SetEnabled(Value); });
  }

 protected:
  // The interfaces of the chain this object answers for.
  virtual bool ImplementsInterface(REFIID riid) const {
    // Each layer tests the interface it adds and then asks its base, so an override must keep that
    // call. With Itf = IEntityUpdatePlugin this test covers IDispatch, IAbstractPlugin and
    // IEntityUpdatePlugin, and TBOPluginCom adds IBOPlugin.
    return riid == IidOf<IDispatch>() || riid == IidOf<IAbstractPlugin>() || riid == IidOf<Itf>();
  }
  // Interfaces outside the chain (held by other parts of the object).
  virtual void* QueryOtherInterface(REFIID /*riid*/) { return nullptr; }

  // Runs one host call: body does the work and writes the results, then AfterHostCall runs within
  // the same guarded step. If body throws, AfterHostCall is skipped. If AfterHostCall throws, the
  // exception reaches Guarded just as one from body would, although the results have already been
  // written.
  template <class Body, class... Outs>
  HRESULT Guard(Body&& body, Outs*... outs) {
    return Guarded(
        IidOf<Itf>(), this->ClassName(),
        [&] {
          body();
          // This follows plain property reads too, even before Prepare; a receipt plug-in then
          // passes a null ReceiptMngr to ShowCashierNotice.
          this->AfterHostCall();
        },
        outs...);
  }

 private:
  // The count starts at zero, so a new object has no owner until its creator takes the first
  // reference.
  std::atomic<ULONG> refs_{0};
  TypeInfoDispatch dispatch_{kPluginsTypeLib, IidOf<Itf>()};
};

// Adds IBOPlugin for the interfaces that descend from it. Behaviour must supply
// BusinessObjectType, as TBOPlugin does.
template <class Itf, class Behaviour>
class TBOPluginCom : public TAbstractPluginCom<Itf, Behaviour> {
 public:
  using TAbstractPluginCom<Itf, Behaviour>::TAbstractPluginCom;

  STDMETHODIMP Get_BusinessObjectType(LONG* Value) override {
    return this->Guard([&] { *Value = this->BusinessObjectType(); }, Value);
  }

 protected:
  bool ImplementsInterface(REFIID riid) const override {
    return riid == IidOf<IBOPlugin>() ||
           TAbstractPluginCom<Itf, Behaviour>::ImplementsInterface(riid);
  }
};

// Answers the host's PluginCapability through the behaviour.
#define KL_PLUGIN_CAPABILITY_METHOD                                                            \
  STDMETHODIMP PluginCapability(LONG ACapability, VARIANT_BOOL* Value) override {              \
    return this->Guard([&] { *Value = ToVariantBool(this->DoPluginCapability(ACapability)); }, \
                       Value);                                                                 \
  }

// Covers two interfaces: IAttributePlugin is added to the identity test here, while
// IAttributeAssignmentPlugin is Itf and is already answered by TAbstractPluginCom. Behaviour needs
// the members of TAttributePlugin.
template <class Behaviour>
class TAttributeAssignmentPluginCom : public TBOPluginCom<IAttributeAssignmentPlugin, Behaviour> {
 public:
  using TBOPluginCom<IAttributeAssignmentPlugin, Behaviour>::TBOPluginCom;

  // IAttributePlugin
  STDMETHODIMP Get_AttributeName(LPSTR* Value) override {
    return this->Guard([&] { *Value = this->AttributeNameText(); }, Value);
  }
  STDMETHODIMP Set_AttributeName(LPSTR Value) override {
    return this->Guard([&] { this->SetAttributeName(Value); });
  }
  STDMETHODIMP AttrPermissionEnabled(LONG APermission, LONG APermType, LONG* Value) override {
    // The class name is needed: the COM method of the same name hides the behaviour's two-argument
    // one, and a call without it would find only the three-argument version. With TAttributePlugin
    // the answer is FAttrPermission, 2 by default, whatever the two arguments are.
    return this->Guard([&] { *Value = Behaviour::AttrPermissionEnabled(APermission, APermType); },
                       Value);
  }

  // IAttributeAssignmentPlugin
  KL_PLUGIN_CAPABILITY_METHOD
  STDMETHODIMP HandleAssignedBy(LONG AssignmentType, VARIANT AData, VARIANT_BOOL* Value) override {
    return this->Guard(
        [&] { *Value = ToVariantBool(this->DoHandleAssignedBy(AssignmentType, AData)); }, Value);
  }

 protected:
  // Unlike the Before... events, whose default is true, an assignment answers false until a class
  // overrides this.
  virtual bool DoHandleAssignedBy(int32_t /*assignment_type*/, const VARIANT& /*data*/) {
    return false;
  }
  bool ImplementsInterface(REFIID riid) const override {
    return riid == IidOf<IAttributePlugin>() ||
           TBOPluginCom<IAttributeAssignmentPlugin, Behaviour>::ImplementsInterface(riid);
  }
};

// Event methods of an entity: Before... may veto by answering false; After... only report.
template <class Behaviour>
class TEntityUpdatePluginCom : public TBOPluginCom<IEntityUpdatePlugin, Behaviour> {
 public:
  using TBOPluginCom<IEntityUpdatePlugin, Behaviour>::TBOPluginCom;

  STDMETHODIMP BeforeUpdate(VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeUpdate()); }, Value);
  }
  STDMETHODIMP AfterUpdate() override {
    return this->Guard([&] { this->DoAfterUpdate(); });
  }
  STDMETHODIMP OnCancel() override {
    return this->Guard([&] { this->DoOnCancel(); });
  }
  STDMETHODIMP BeforeInsert(VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeInsert()); }, Value);
  }
  STDMETHODIMP AfterInsert() override {
    return this->Guard([&] { this->DoAfterInsert(); });
  }
  STDMETHODIMP BeforeEdit(VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeEdit()); }, Value);
  }
  STDMETHODIMP AfterEdit() override {
    return this->Guard([&] { this->DoAfterEdit(); });
  }
  STDMETHODIMP BeforeDelete(VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeDelete()); }, Value);
  }
  STDMETHODIMP AfterDelete() override {
    return this->Guard([&] { this->DoAfterDelete(); });
  }
  KL_PLUGIN_CAPABILITY_METHOD
  STDMETHODIMP BeforeReversal(LONG AEmplId, LPSTR* AComment, LPSTR* AComment2,
                              VARIANT_BOOL* Value) override {
    // Guard receives only Value as a result pointer, so the two comment pointers are tested here,
    // before an override can write through them. This early return also skips AfterHostCall.
    if (AComment == nullptr || AComment2 == nullptr) return E_POINTER;
    return this->Guard(
        [&] { *Value = ToVariantBool(this->DoBeforeReversal(AEmplId, AComment, AComment2)); },
        Value);
  }
  STDMETHODIMP AfterReversal(LPSTR ANewDocSid) override {
    return this->Guard([&] { this->DoAfterReversal(ANewDocSid); });
  }
  STDMETHODIMP BeforeCopy(VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeCopy()); }, Value);
  }
  STDMETHODIMP AfterCopy() override {
    return this->Guard([&] { this->DoAfterCopy(); });
  }

 protected:
  // The defaults let each action go ahead and do nothing afterwards, so a plug-in overrides just
  // the events it needs.
  virtual bool DoBeforeUpdate() { return true; }
  virtual void DoAfterUpdate() {}
  virtual void DoOnCancel() {}
  virtual bool DoBeforeInsert() { return true; }
  virtual void DoAfterInsert() {}
  virtual bool DoBeforeEdit() { return true; }
  virtual void DoAfterEdit() {}
  virtual bool DoBeforeDelete() { return true; }
  virtual void DoAfterDelete() {}
  virtual bool DoBeforeReversal(int32_t /*empl_id*/, LPSTR* /*comment*/, LPSTR* /*comment2*/) {
    return true;
  }
  virtual void DoAfterReversal(LPCSTR /*new_doc_sid*/) {}
  virtual bool DoBeforeCopy() { return true; }
  virtual void DoAfterCopy() {}
};

template <class Behaviour>
class TItemAddRemovePluginCom : public TBOPluginCom<IItemAddRemovePlugin, Behaviour> {
 public:
  using TBOPluginCom<IItemAddRemovePlugin, Behaviour>::TBOPluginCom;

  STDMETHODIMP BeforeItemRemove(LONG ItemBOHandle, VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeItemRemove(ItemBOHandle)); },
                       Value);
  }
  STDMETHODIMP BeforeItemAdd(LONG ItemBOHandle, VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeItemAdd(ItemBOHandle)); }, Value);
  }
  STDMETHODIMP AfterItemAdd(LONG ItemBOHandle) override {
    return this->Guard([&] { this->DoAfterItemAdd(ItemBOHandle); });
  }
  STDMETHODIMP BeforeEmptyItemAdd(LONG ItemBOHandle, VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeEmptyItemAdd(ItemBOHandle)); },
                       Value);
  }
  STDMETHODIMP AfterEmptyItemAdd(LONG ItemBOHandle) override {
    return this->Guard([&] { this->DoAfterEmptyItemAdd(ItemBOHandle); });
  }
  STDMETHODIMP BeforeNewItemCommit(LONG ItemBOHandle, VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeforeNewItemCommit(ItemBOHandle)); },
                       Value);
  }
  STDMETHODIMP AfterNewItemCommit(LONG ItemBOHandle) override {
    return this->Guard([&] { this->DoAfterNewItemCommit(ItemBOHandle); });
  }
  STDMETHODIMP BeforeChooseProcessItem(LONG ItemBOHandle, LPSTR ADocSID, LPSTR* AItemData,
                                       VARIANT_BOOL* AModified, VARIANT_BOOL* Value) override {
    // Both are outputs the behaviour may write besides Value, so a null is refused before the
    // guarded body starts.
    if (AItemData == nullptr || AModified == nullptr) return E_POINTER;
    return this->Guard(
        [&] {
          *Value = ToVariantBool(
              this->DoBeforeChooseProcessItem(ItemBOHandle, ADocSID, AItemData, AModified));
        },
        Value);
  }
  STDMETHODIMP AfterChooseProcessItem(LONG ItemBOHandle, LPSTR ADocSID, LPSTR AItemData) override {
    return this->Guard([&] { this->DoAfterChooseProcessItem(ItemBOHandle, ADocSID, AItemData); });
  }
  KL_PLUGIN_CAPABILITY_METHOD
  STDMETHODIMP BeginChooseProcessItems(VARIANT AContext, VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoBeginChooseProcessItems(AContext)); },
                       Value);
  }
  STDMETHODIMP EndChooseProcessItems(VARIANT AResults) override {
    return this->Guard([&] { this->DoEndChooseProcessItems(AResults); });
  }
  // The one After... method of this interface that gives an answer; DoAfterItemRemove returns true
  // by default.
  STDMETHODIMP AfterItemRemove(LONG ItemBOHandle, VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(this->DoAfterItemRemove(ItemBOHandle)); },
                       Value);
  }

 protected:
  virtual bool DoBeforeItemRemove(int32_t /*item*/) { return true; }
  virtual bool DoBeforeItemAdd(int32_t /*item*/) { return true; }
  virtual void DoAfterItemAdd(int32_t /*item*/) {}
  virtual bool DoBeforeEmptyItemAdd(int32_t /*item*/) { return true; }
  virtual void DoAfterEmptyItemAdd(int32_t /*item*/) {}
  virtual bool DoBeforeNewItemCommit(int32_t /*item*/) { return true; }
  virtual void DoAfterNewItemCommit(int32_t /*item*/) {}
  virtual bool DoBeforeChooseProcessItem(int32_t /*item*/, LPCSTR /*doc_sid*/, LPSTR* /*item_data*/,
                                         VARIANT_BOOL* /*modified*/) {
    return true;
  }
  virtual void DoAfterChooseProcessItem(int32_t /*item*/, LPCSTR /*doc_sid*/,
                                        LPCSTR /*item_data*/) {}
  virtual bool DoBeginChooseProcessItems(const VARIANT& /*context*/) { return true; }
  virtual void DoEndChooseProcessItems(const VARIANT& /*results*/) {}
  virtual bool DoAfterItemRemove(int32_t /*item*/) { return true; }
};

// The values a side button shows on the host's business-object screen.
struct TSideButtonInfo {
  // The texts are kept as UTF-8 and converted to the system code page when the host asks. An empty
  // Caption is replaced by a placeholder, while an empty picture, hint or layout name is answered
  // as null.
  std::string Caption;
  std::string PictureFilename;
  std::string Hint;
  std::string LayoutName;
  bool ButtonEnabled = true;
  bool Checked = false;
};

// Serves the button's look from FButton. A derived class may change it at run time, since the
// getters read it anew at each call. Screen events go to two pure virtual methods, so a concrete
// button class has to define both.
template <class Behaviour>
class TSideButtonPluginCom : public TBOPluginCom<ISideButtonPlugin, Behaviour> {
 public:
  template <class... Args>
  explicit TSideButtonPluginCom(TSideButtonInfo button, Args&&... args)
      : TBOPluginCom<ISideButtonPlugin, Behaviour>(std::forward<Args>(args)...),
        FButton(std::move(button)) {}

  STDMETHODIMP Get_Caption(LPSTR* Value) override {
    return this->Guard(
        [&] {
          // Both branches give a temporary string, which the const reference keeps alive until the
          // body ends. The host's pointer does not depend on it, since HoldNarrow fills
          // FCaptionText and answers from there.
          const std::string& caption =
              FButton.Caption.empty() ? std::string("<new button caption>") : FButton.Caption;
          *Value = HoldNarrow(&FCaptionText, caption, false);
        },
        Value);
  }
  STDMETHODIMP Get_PictureFilename(LPSTR* Value) override {
    return this->Guard([&] { *Value = HoldNarrow(&FPictureText, FButton.PictureFilename, true); },
                       Value);
  }
  STDMETHODIMP Get_ButtonEnabled(VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(FButton.ButtonEnabled); }, Value);
  }
  STDMETHODIMP Get_UseLayoutManager(VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = VARIANT_TRUE; }, Value);
  }
  STDMETHODIMP Get_Checked(VARIANT_BOOL* Value) override {
    return this->Guard([&] { *Value = ToVariantBool(FButton.Checked); }, Value);
  }
  STDMETHODIMP Get_Hint(LPSTR* Value) override {
    return this->Guard([&] { *Value = HoldNarrow(&FHintText, FButton.Hint, true); }, Value);
  }
  STDMETHODIMP Get_LayoutActionName(LPSTR* Value) override {
    return this->Guard([&] { *Value = HoldNarrow(&FLayoutText, FButton.LayoutName, true); }, Value);
  }
  KL_PLUGIN_CAPABILITY_METHOD
  STDMETHODIMP HandleBOUIEvent(LONG ABOHandle, LPSTR AEventType, VARIANT AParameters,
                               VARIANT* AReturnValues, VARIANT_BOOL* AHandled,
                               VARIANT_BOOL* Value) override {
    return this->Guard(
        [&] {
          *Value = ToVariantBool(
              this->DoHandleBOUIEvent(ABOHandle, AEventType, AParameters, AReturnValues, AHandled));
        },
        Value);
  }
  STDMETHODIMP Get_BOUIEventsSupported(VARIANT* Value) override {
    // Detach gives the VARIANT's contents to the host, which then has to clear them; otherwise the
    // temporary Variant would still own them when it is destroyed.
    return this->Guard([&] { *Value = this->DoBOUIEventsSupported().Detach(); }, Value);
  }

 protected:
  virtual bool DoHandleBOUIEvent(int32_t bo_handle, LPCSTR event_type, const VARIANT& parameters,
                                 VARIANT* return_values, VARIANT_BOOL* handled) = 0;
  virtual Variant DoBOUIEventsSupported() = 0;

  TSideButtonInfo FButton;

 private:
  // Each text has its own holder: a pointer from HoldNarrow is valid until its holder is filled
  // again, so with a shared one, asking for the hint would invalidate a caption the host still
  // uses.
  std::string FCaptionText;
  std::string FPictureText;
  std::string FHintText;
  std::string FLayoutText;
};

}  // namespace kl
