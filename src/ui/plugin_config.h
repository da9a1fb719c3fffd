// The configuration window: an administrator picks one of the host's stores, enters its service
// credentials, enables it after a successful connection test, chooses its programs, customer
// field mapping and options, and marks the workstation's default store. The workstation's outbox
// of loyalty activity not yet sent opens from here too. Each store's values are
// its settings record in the host's plug-in data store; the default store is the global record.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/retail_pro_lookups.h"
#include "foundation/settings.h"
#include "platform/host_adapter.h"
#include "platform/ui/window.h"

namespace kl {

class TfrmKeltoLoyaltyPluginConfig : public ui::Window {
 public:
  TfrmKeltoLoyaltyPluginConfig();
  ~TfrmKeltoLoyaltyPluginConfig() override;

  // Reads the host's stores and shows the window modally. False when the stores could not be
  // read: the error was shown and the window never opened.
  static bool Execute(std::shared_ptr<THostAdapter> Adapter);

  // Keeps the adapter and reads the host's stores; false (with the error shown) when that fails.
  bool Open(std::shared_ptr<THostAdapter> Adapter);

  const std::string& CurrStoreCode() const { return FCurrStoreCode; }
  int EnabledStoreCount() const { return FEnabledStoreCount; }

  // Page indexes of pgcKeltoLoyaltySettings.
  enum TPage { pgAccount, pgPrograms, pgCustomer, pgOptions };

  ui::Control& linkbarStores;  // header row, then one row per host store
  // Account page
  ui::Control& lblAccountGroup;
  ui::Control& lblUsername;
  ui::Control& edtUsername;
  ui::Control& lblPassword;
  ui::Control& edtPassword;
  ui::Control& btnViewPassword;
  ui::Control& lblPasswordUnreadable;
  ui::Control& chkKeltoStoreEnabled;
  ui::Control& chkKeltoStoreDefault;
  // The store's health at a glance: its last answer from the service, what waits in the outbox
  // for it, and the module's version.
  ui::Control& lblHealthGroup;
  ui::Control& lblHealth;
  // Programs page
  ui::Control& lblProgramsGroup;
  ui::Control& chkFrequentBuyer;
  ui::Control& chkOffers;
  ui::Control& chkPoints;
  ui::Control& lblPointsItem;
  ui::Control& edtPointsItem;
  ui::Control& lblPointsItemSID;
  ui::Control& btnLookupPointsItem;
  ui::Control& btnPointsItemInfo;
  ui::Control& chkKeepActivity;
  ui::Control& lblKeepActivity;
  // Customer page
  ui::Control& lblCustomerGroup;
  ui::Control& lblCity;
  ui::Control& cboCity;
  ui::Control& lblState;
  ui::Control& cboState;
  ui::Control& lblPhone;
  ui::Control& cboPhone;
  // Options page
  ui::Control& chkAutoReceiptMenu;
  ui::Control& lblAutoReceiptMenu;
  ui::Control& chkDebugLogging;
  ui::Control& lblDebugLogging;
  ui::Control& btnViewLogFiles;
  ui::Control& lblDiscountType;
  ui::Control& cboDiscountType;
  ui::Control& lblDiscountTypeNote;
  ui::Control& chkUPCLengthLimit;
  ui::Control& lblUPCLengthLimit;
  ui::Control& pgcKeltoLoyaltySettings;
  // Bottom panel
  ui::Control& lblStatus;
  ui::Control& btnDeleteAllConfigs;  // the store list's context-menu command
  ui::Control& btnOutbox;            // the workstation's outbox, whichever store is chosen
  ui::Control& btnSupportFile;       // one zip file of what support asks for
  ui::Control& btnClose;
  ui::Control& pnlBottom;
  ui::Timer& tmrStatusTimeout;

 private:
  void FormShow();
  void BuildStoreList();
  void StoreClicked();
  void ShowStore(const TStore& Store);
  void ClearAccountPage();
  void ShowStoreOptions();
  void EnableStoreTabs(bool Enabled);
  void SaveCurrStore();
  void ControlsToSettings();
  void SaveSettings(const std::string& StoreCode, const TKeltoLoyaltySettings& Settings);
  void LoadSettings(const std::string& StoreCode, TKeltoLoyaltySettings& Settings);
  void ShowStatus(const std::string& Msg);
  void SetEnabledCaption();
  void SetDefaultCaption();

  void StoreEnabledClicked();
  bool EnableStore();
  void DisableStore();
  // The enabled store whose saved credentials are the entered ones; empty when none.
  std::string DuplicateCredentialsStore() const;
  bool TestConnection();
  void DefaultClicked();
  void PointsClicked();
  void LookupPointsItem();
  void DeleteAllConfigs();
  void CloseClicked();
  void SaveSupportFileClicked();
  void ShowHealth();
  const TStore* CurrStore() const;

  std::shared_ptr<THostAdapter> FPluginAdapter;
  std::vector<TStore> FStoreList;
  TKeltoLoyaltySettings FKeltoSettings;
  std::string FCurrStoreCode;
  int32_t FCurrStoreSBSNum = 0;
  int FEnabledStoreCount = 0;
  bool FLoadingStoreGUI = false;
};

// The host's non-inventory items of one subsidiary, for the item that records points rebates and
// discounts.
class TfrmItemLookup : public ui::Window {
 public:
  TfrmItemLookup(std::shared_ptr<THostAdapter> Adapter, int32_t SbsNo);

  // "SID: description1 description2" of the chosen item, or empty text.
  static std::string SelectItemDlg(std::shared_ptr<THostAdapter> Adapter, int32_t SbsNo);

  void Query();
  std::string SelectedItem() const;

  ui::Control& lblInfo;
  ui::Control& lblVendor;
  ui::Control& edtVendor;
  ui::Control& lblDCS;
  ui::Control& edtDCS;
  ui::Control& grdItems;
  ui::Control& btnSelect;
  ui::Control& btnCancel;

 private:
  struct TItem {
    std::string SID, Description1, Description2;
  };

  std::shared_ptr<THostAdapter> FAdapter;
  int32_t FSbsNo;
  std::vector<TItem> FItems;
};

}  // namespace kl
