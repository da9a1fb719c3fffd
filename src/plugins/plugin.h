// What every plug-in object is and does, apart from the COM plumbing of its interfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/host_adapter.h"
#include "plugins/plugin_interfaces.h"
#include "plugins/receipt_registry.h"

namespace kl {

// The fixed values of one plug-in class.
struct TPluginInfo {
  const char* ClassName;
  const CLSID& PluginGUID;
  std::string Description;
  int32_t BOType = 0;  // 0 for a plug-in without a business object
};

class TKeltoLoyaltyReceiptMngr;

// Shows the receipt's pending cashier notice, if any, once.
void ShowCashierNotice(TKeltoLoyaltyReceiptMngr* ReceiptMngr);

class TPlugin {
 public:
  explicit TPlugin(const TPluginInfo& info);
  virtual ~TPlugin() = default;
  TPlugin(const TPlugin&) = delete;
  TPlugin& operator=(const TPlugin&) = delete;

  const char* ClassName() const { return FClassName; }
  const std::string& Description() const { return FDescription; }
  // The description as narrow text held by this object until the next call; null when empty.
  LPSTR DescriptionText();
  const GUID& PluginGUID() const { return FPluginGUID; }

  IPluginAdapter* GetAdapter() const { return FAdapter.Get(); }
  void SetAdapter(IPluginAdapter* adapter);
  PluginPriority Priority() const { return FPluginPriority; }
  VARIANT_BOOL Enabled() const { return FEnabled; }
  void SetEnabled(VARIANT_BOOL value) { FEnabled = value; }

  // The behaviour behind the host's HandleEvent, Prepare, CleanUp and PluginCapability.
  virtual bool DoHandleEvent() { return true; }
  bool DoPrepare();
  void DoCleanUp();
  virtual bool DoPluginCapability(int32_t /*capability*/) const { return false; }
  // Runs after each call of the host, once its work is done.
  virtual void AfterHostCall() {}

 protected:
  // The adapter's typed view; raises when the host has not given an adapter.
  THostAdapter& Adapter();
  // A receipt menu that works through this plug-in's adapter must not keep it once the host
  // takes the adapter back: the menu hides and forgets it.
  void GiveBackReceiptMenu(TfrmKeltoReceiptMenu* Menu);
  // The same view, for windows that keep the receipt's adapter while the plug-in holds it.
  std::shared_ptr<THostAdapter> SharedAdapter();
  // Whether Prepare and CleanUp write their log lines.
  virtual bool LogsLifecycle() const { return true; }
  // Receipt plug-ins find the receipt they serve and let go of it again.
  virtual void JoinReceipt() {}
  virtual void LeaveReceipt() {}
  // Class-specific preparation and clean-up.
  virtual void PrepareClass() {}
  virtual void CleanUpClass() {}

  const char* FClassName;
  std::string FDescription;
  GUID FPluginGUID;
  ComPtr<IPluginAdapter> FAdapter;
  PluginPriority FPluginPriority = ppNormal;
  VARIANT_BOOL FEnabled = VARIANT_TRUE;

 private:
  std::shared_ptr<THostAdapter> FHostAdapter;
  std::string FDescriptionText;
};

class TBOPlugin : public TPlugin {
 public:
  explicit TBOPlugin(const TPluginInfo& info) : TPlugin(info), FBOType(info.BOType) {}
  int32_t BusinessObjectType() const { return FBOType; }

 protected:
  int32_t FBOType;
};

class TAttributePlugin : public TBOPlugin {
 public:
  TAttributePlugin(const TPluginInfo& info, const std::string& attribute_name)
      : TBOPlugin(info), FAttributeName(attribute_name) {}
  LPSTR AttributeNameText();
  void SetAttributeName(LPCSTR value);
  int32_t AttrPermissionEnabled(int32_t /*permission*/, int32_t /*perm_type*/) const {
    return FAttrPermission;
  }

 protected:
  std::string FAttributeName;
  int32_t FAttrPermission = 2;

 private:
  std::string FAttributeNameText;
};

// A plug-in of a sales receipt (or of its items): at Prepare it finds the receipt it serves and
// takes the receipt's shared entry from the registry; CleanUp lets go of it again.
template <class Base>
class TReceiptPlugin : public Base {
 public:
  using Base::Base;
  // The receipt's unique business-object id, found at Prepare; 0 before and after.
  int32_t ReceiptBOID() const { return FReceiptBOID; }
  // The receipt's shared entry and what it owns; nil outside Prepare ... CleanUp.
  TReceiptAndCommMngr* ReceiptAndCommMngr() const { return lgReceiptAndCommMngr; }
  TKeltoLoyaltyReceiptMngr* ReceiptMngr() const { return lgReceiptMngr; }
  TKeltoLoyaltyReceiptComm* ReceiptComm() const { return lgReceiptComm; }
  TfrmKeltoReceiptMenu* ReceiptMenuForm() const { return lgReceiptMenuForm; }
  // Whatever the receipt's loyalty could not do during the host's call is told to the cashier
  // once, when the call's work is done.
  void AfterHostCall() override { ShowCashierNotice(lgReceiptMngr); }

 protected:
  void JoinReceipt() override;
  void LeaveReceipt() override;
  // For plug-ins that must set up host attributes before the receipt is looked up.
  virtual void BeforeFindReceipt() {}

 private:
  int32_t FReceiptBOID = 0;
  TReceiptAndCommMngr* lgReceiptAndCommMngr = nullptr;
  TKeltoLoyaltyReceiptMngr* lgReceiptMngr = nullptr;
  TKeltoLoyaltyReceiptComm* lgReceiptComm = nullptr;
  TfrmKeltoReceiptMenu* lgReceiptMenuForm = nullptr;
};

// Receipt plug-ins of the receipt (type 8) ask for their own business object's id; the
// receipt-item plug-in (type 32) goes to the item's root business object first.
int32_t FindReceiptBOID(THostAdapter& adapter, int32_t bo_type);

template <class Base>
void TReceiptPlugin<Base>::JoinReceipt() {
  BeforeFindReceipt();
  const int32_t boid = FindReceiptBOID(this->Adapter(), this->FBOType);
  if (ReceiptAndCommMngrList == nullptr) {
    throw EProgrammerNotFound("The receipt registry does not exist.");
  }
  lgReceiptAndCommMngr = ReceiptAndCommMngrList->CreateOrGetReceiptMngrAndComm(boid);
  FReceiptBOID = boid;
  lgReceiptMngr = lgReceiptAndCommMngr->ReceiptMngr();
  lgReceiptComm = lgReceiptAndCommMngr->ReceiptComm();
  lgReceiptMenuForm = lgReceiptAndCommMngr->ReceiptMenuForm();
}

template <class Base>
void TReceiptPlugin<Base>::LeaveReceipt() {
  lgReceiptMngr = nullptr;
  lgReceiptComm = nullptr;
  lgReceiptMenuForm = nullptr;
  FReceiptBOID = 0;
  TReceiptAndCommMngr* entry = lgReceiptAndCommMngr;
  lgReceiptAndCommMngr = nullptr;
  // A plug-in whose Prepare failed before the registry holds nothing to let go of.
  if (entry != nullptr && ReceiptAndCommMngrList != nullptr) {
    ReceiptAndCommMngrList->DestroyOrReleaseReceiptMngrAndComm(entry);
  }
}

// Narrow text in the system code page held for the caller; the pointer stays valid until the
// holder is filled again.
LPSTR HoldNarrow(std::string* holder, const std::string& utf8, bool null_when_empty);

}  // namespace kl
