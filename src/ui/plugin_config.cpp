/*
 * Lets the administrator set up Kelto Loyalty store by store, and pick the item used for redeeming
 * points. Open fetches the store list, and choosing a row saves the store shown before, then loads
 * the new one into FKeltoSettings and from there into the controls; ControlsToSettings carries the
 * values back when SaveCurrStore runs. A store becomes enabled only after its credentials have
 * passed a connection test. FLoadingStoreGUI, set through LoadingGUI, keeps the click and change
 * handlers quiet while the window itself changes controls. The item lookup is a second window that
 * returns its choice as one text, which LookupPointsItem splits at the colon.
 */
#include "ui/plugin_config.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <exception>

#include "api/api_settings.h"
#include "api/connection.h"
#include "foundation/date_time.h"
#include "foundation/kelto_data_store.h"
#include "foundation/plugin_data_store.h"
#include "foundation/module_settings.h"
#include "foundation/outbox.h"
#include "foundation/plugin_logger.h"
#include "foundation/service_contact.h"
#include "foundation/support_file.h"
#include "foundation/text_values.h"
#include "platform/path.h"
#include "platform/shell.h"
#include "platform/system_info.h"
#include "platform/whole_file.h"
#include "platform/variant.h"
#include "platform/ui/system.h"
#include "ui/kelto_dialog.h"
#include "ui/outbox_view.h"
#include "ui/safe_handler.h"

namespace kl {
namespace {

// "2027-01-04 10:15", local time.
std::string LocalTimeText(std::int64_t unix_seconds) {
  // The seconds are left out and not rounded: 10:15:59 is shown as 10:15.
  const TDateTimeParts t = DecodeDateTime(UnixToLocalDateTime(unix_seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute);
  return text;
}

// The administrator picks one of the monthly logs; only a ".log" file is handed to the shell.
void ViewLogFiles() {
  const std::string chosen =
      ChooseFileToOpen({"Select a log file to view", PathJoin(GetPluginsFolder(), "Logs"),
                        "Log files", "*.log", "KeltoLoyalty*.log"});
  // The length is tested first. For a shorter name, such as an empty one, size() - 4 would wrap
  // around to a huge position and substr would throw.
  if (chosen.size() >= 4 && SameTextIgnoringCase(chosen.substr(chosen.size() - 4), ".log")) {
    ShellOpen(chosen);
  }
}

using ui::ControlKind;
using ui::Make;

// Row 0 of the store list is this heading, so the store at index i of FStoreList stands in row i +
// 1. BuildStoreList and StoreClicked both count on that shift.
constexpr const char* kHeaderItem = "Retail Pro Stores";
// How long a status message stays on show before tmrStatusTimeout clears it.
constexpr int kStatusTimeoutMs = 3000;
constexpr int kDebugLoggingDays = 7;
constexpr int kCredentialLength = 100;
// The longest description LookupPointsItem takes over into the settings, in bytes.
constexpr size_t kItemDescLength = 255;
constexpr const char* kEnabledUnchecked = "Press to Enable Store";
constexpr const char* kEnabledChecked = "Credentials Tested";
constexpr const char* kDefaultUnchecked = "Click to make this the Default Store";
constexpr const char* kConnectionFailed =
    "The connection to Kelto Loyalty was not successful--please check the credentials assigned "
    "to you by Kelto Loyalty.";
constexpr const char* kKeepActivityNote =
    "Punches, offers and points of a sale that Kelto Loyalty did not confirm wait on this "
    "workstation and are sent when it is back; unchecked, the customer does not receive them.";
constexpr const char* kPasswordUnreadable =
    "The password saved for this store cannot be read on this workstation. Enter it again, or "
    "copy the settings key from the workstation where it was saved.";
// The settings store the chosen text, not its position. If an entry were reworded, values saved
// before would no longer be found by IndexOfText and would show as the first entry.
const std::vector<std::string> kAddressLines = {"",          "Address 2", "Address 3",
                                                "Address 4", "Address 5", "Address 6"};
// ShowStoreOptions compares with the literal "Phone 2" and selects index 1 for it, so the order
// and wording here have to stay in step with that method.
const std::vector<std::string> kPhoneFields = {"Phone 1", "Phone 2"};

// The show-password button's picture: an eye.
ui::Picture EyePicture() {
  const ui::Color white{255, 255, 255};
  const ui::Color dark{40, 60, 90};
  const ui::Color iris{60, 120, 200};
  return {"eye",
          {24, 24},
          {{ui::ShapeKind::Ellipse, white, dark, {{1, 6}, {23, 18}}, "", 0},
           {ui::ShapeKind::Ellipse, iris, dark, {{7, 6}, {17, 18}}, "", 0},
           {ui::ShapeKind::Ellipse, dark, dark, {{10, 9}, {14, 15}}, "", 0}}};
}

// Puts a control on one page of the page control.
ui::Control& On(ui::Control& page_control, int page, ui::Control& c) {
  c.SetContainer(&page_control, page);
  return c;
}

std::string ItemText(const ui::Control& list) {
  const int i = list.ItemIndex();
  // Without a valid selection the result is an empty text, which is then what the caller stores.
  // Callers that must keep the old value have to test ItemIndex themselves, as ControlsToSettings
  // does for the discount type.
  return i >= 0 && i < static_cast<int>(list.Items().size()) ? list.Items()[i] : std::string();
}

// Gives the first match, ignoring case, or -1. ShowStoreOptions turns that -1 into a usable
// selection.
int IndexOfText(const std::vector<std::string>& items, const std::string& text) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (SameTextIgnoringCase(items[i], text)) return static_cast<int>(i);
  }
  return -1;
}

std::string DefaultCheckedCaption() {
  return std::string("This is the Default Store used for ") + "Kelto Loyalty" +
         " customer management";
}

TKeltoLoyaltyGlobalSettings& GlobalSettings(const std::shared_ptr<THostAdapter>& adapter) {
  // Loaded on first use and then shared through the global pointer, so DefaultClicked's change is
  // seen by later callers without another load.
  if (KeltoGlobalSettings == nullptr) {
    // Held by a unique_ptr until the load is done: if QuickLoad throws, the object is freed, the
    // global pointer stays null and the next call tries again.
    auto settings = std::make_unique<TKeltoLoyaltyGlobalSettings>();
    TKeltoDataStore::QuickLoad(*settings, adapter, "");
    KeltoGlobalSettings = settings.release();
  }
  return *KeltoGlobalSettings;
}

// The check box shows a state the window sets itself, without running its click handler.
class LoadingGUI {
 public:
  // Remembers the former value so that guards can be nested. DisableStore holds one while
  // BuildStoreList sets another; when the inner one ends, the flag returns to true and not to
  // false, and DisableStore stays protected.
  explicit LoadingGUI(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~LoadingGUI() { flag_ = was_; }
  LoadingGUI(const LoadingGUI&) = delete;
  LoadingGUI& operator=(const LoadingGUI&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

// Builds the window without any store data: that needs the host adapter, which arrives in Open.
// The handlers are attached after the initial values are set, so this setup does not run them.
TfrmKeltoLoyaltyPluginConfig::TfrmKeltoLoyaltyPluginConfig()
    : ui::Window("frmKeltoLoyaltyPluginConfig", ui::WindowStyle::Dialog),
      linkbarStores(Make(*this, ControlKind::Grid, "linkbarStores", {0, 0, 230, 328})),
      lblAccountGroup(Make(*this, ControlKind::Label, "lblAccountGroup", {250, 40, 650, 20}, "",
                           {10, true, false})),
      lblUsername(Make(*this, ControlKind::Label, "lblUsername", {270, 78, 100, 20}, "Username:")),
      edtUsername(Make(*this, ControlKind::Edit, "edtUsername", {380, 74, 300, 24})),
      lblPassword(Make(*this, ControlKind::Label, "lblPassword", {270, 112, 100, 20}, "Password:")),
      edtPassword(Make(*this, ControlKind::Edit, "edtPassword", {380, 108, 300, 24})),
      btnViewPassword(Make(*this, ControlKind::ToolButton, "btnViewPassword", {686, 108, 24, 24})),
      lblPasswordUnreadable(Make(*this, ControlKind::Label, "lblPasswordUnreadable",
                                 {380, 136, 500, 36}, kPasswordUnreadable)),
      chkKeltoStoreEnabled(Make(*this, ControlKind::CheckBox, "chkKeltoStoreEnabled",
                                {380, 184, 480, 24}, kEnabledUnchecked)),
      chkKeltoStoreDefault(Make(*this, ControlKind::CheckBox, "chkKeltoStoreDefault",
                                {380, 218, 480, 24}, kDefaultUnchecked)),
      lblHealthGroup(Make(*this, ControlKind::Label, "lblHealthGroup", {250, 254, 650, 20},
                          "At a glance", {10, true, false})),
      lblHealth(Make(*this, ControlKind::Label, "lblHealth", {270, 276, 630, 48})),
      lblProgramsGroup(Make(*this, ControlKind::Label, "lblProgramsGroup", {250, 40, 650, 20}, "",
                            {10, true, false})),
      chkFrequentBuyer(Make(*this, ControlKind::CheckBox, "chkFrequentBuyer", {270, 74, 300, 24},
                            "Enable Frequent Buyer")),
      chkOffers(
          Make(*this, ControlKind::CheckBox, "chkOffers", {270, 104, 300, 24}, "Enable Offers")),
      chkPoints(
          Make(*this, ControlKind::CheckBox, "chkPoints", {270, 134, 300, 24}, "Enable Points")),
      lblPointsItem(Make(*this, ControlKind::Label, "lblPointsItem", {290, 168, 140, 20},
                         "Item for Redeeming: ")),
      edtPointsItem(Make(*this, ControlKind::Edit, "edtPointsItem", {430, 164, 330, 24})),
      lblPointsItemSID(Make(*this, ControlKind::Label, "lblPointsItemSID", {430, 190, 200, 18})),
      btnLookupPointsItem(
          Make(*this, ControlKind::Button, "btnLookupPointsItem", {766, 162, 80, 28}, "Lookup")),
      btnPointsItemInfo(
          Make(*this, ControlKind::ToolButton, "btnPointsItemInfo", {852, 164, 24, 24}, "?")),
      chkKeepActivity(Make(*this, ControlKind::CheckBox, "chkKeepActivity", {270, 222, 560, 24},
                           "Keep loyalty activity while Kelto Loyalty is unreachable")),
      lblKeepActivity(Make(*this, ControlKind::Label, "lblKeepActivity", {290, 248, 600, 36},
                           kKeepActivityNote)),
      lblCustomerGroup(Make(*this, ControlKind::Label, "lblCustomerGroup", {250, 40, 650, 20},
                            "Customer Field Mapping", {10, true, false})),
      lblCity(Make(*this, ControlKind::Label, "lblCity", {270, 78, 100, 20}, "City:")),
      cboCity(Make(*this, ControlKind::ComboBox, "cboCity", {380, 74, 200, 24})),
      lblState(Make(*this, ControlKind::Label, "lblState", {270, 112, 100, 20}, "State:")),
      cboState(Make(*this, ControlKind::ComboBox, "cboState", {380, 108, 200, 24})),
      lblPhone(Make(*this, ControlKind::Label, "lblPhone", {270, 146, 100, 20}, "RPro Phone")),
      cboPhone(Make(*this, ControlKind::ComboBox, "cboPhone", {380, 142, 200, 24})),
      chkAutoReceiptMenu(Make(*this, ControlKind::CheckBox, "chkAutoReceiptMenu",
                              {250, 40, 180, 24}, "Auto Receipt Menu:")),
      lblAutoReceiptMenu(
          Make(*this, ControlKind::Label, "lblAutoReceiptMenu", {440, 42, 474, 20},
               "Automatically show the Kelto Loyalty menu for new receipts with customers.")),
      chkDebugLogging(Make(*this, ControlKind::CheckBox, "chkDebugLogging", {250, 90, 180, 24},
                           "Debug Logging:")),
      lblDebugLogging(Make(*this, ControlKind::Label, "lblDebugLogging", {440, 92, 330, 36},
                           "Add extra information in the log for troubleshooting; resets after " +
                               std::to_string(kDebugLoggingDays) + " days.")),
      btnViewLogFiles(Make(*this, ControlKind::Button, "btnViewLogFiles", {780, 88, 120, 28},
                           "View Log Files")),
      lblDiscountType(Make(*this, ControlKind::Label, "lblDiscountType", {250, 144, 180, 20},
                           "Item Discount Type:")),
      cboDiscountType(Make(*this, ControlKind::ComboBox, "cboDiscountType", {440, 140, 240, 24})),
      lblDiscountTypeNote(
          Make(*this, ControlKind::Label, "lblDiscountTypeNote", {440, 168, 460, 20},
               "Select the Retail Pro Discount Type to associate with claimed reward items.")),
      chkUPCLengthLimit(Make(*this, ControlKind::CheckBox, "chkUPCLengthLimit", {250, 210, 180, 24},
                             "UPC Length Limit")),
      lblUPCLengthLimit(
          Make(*this, ControlKind::Label, "lblUPCLengthLimit", {440, 212, 460, 20},
               "If a UPC is 13 digits and starts with a 0, cut off the first digit.")),
      pgcKeltoLoyaltySettings(
          Make(*this, ControlKind::PageControl, "pgcKeltoLoyaltySettings", {236, 4, 682, 324})),
      lblStatus(Make(*this, ControlKind::Label, "lblStatus", {240, 342, 326, 20})),
      btnDeleteAllConfigs(Make(*this, ControlKind::ToolButton, "btnDeleteAllConfigs",
                               {8, 340, 226, 24}, "Delete all configurations and close")),
      btnOutbox(Make(*this, ControlKind::Button, "btnOutbox", {722, 338, 96, 28}, "Outbox")),
      btnSupportFile(Make(*this, ControlKind::Button, "btnSupportFile", {572, 338, 142, 28},
                          "Save support file\u2026")),
      btnClose(Make(*this, ControlKind::Button, "btnClose", {826, 338, 88, 28}, "Close")),
      pnlBottom(Make(*this, ControlKind::Panel, "pnlBottom", {0, 332, 922, 40})),
      tmrStatusTimeout(AddTimer("tmrStatusTimeout", kStatusTimeoutMs)) {
  SetCaption("Kelto Loyalty Settings");
  SetClientSize({922, 372});
  SetPosition(ui::WindowPosition::ScreenCenter);

  linkbarStores.SetColumns({{"Store", 150}, {"", 76}});
  linkbarStores.SetShowTitles(false);
  // The order has to agree with pgAccount, pgPrograms, pgCustomer and pgOptions, which are passed
  // as page numbers throughout this class.
  pgcKeltoLoyaltySettings.SetPages({{"tabAccount", "Account"},
                                    {"tabPrograms", "Programs"},
                                    {"tabCustomer", "Customer"},
                                    {"tabOptions", "Options"}});
  // The coordinates of different pages overlap; lblAccountGroup, lblProgramsGroup and
  // lblCustomerGroup, for example, all start at 250, 40. A new control therefore has to be added
  // to the list of its page.
  for (ui::Control* c : {&lblAccountGroup, &lblUsername, &edtUsername, &lblPassword, &edtPassword,
                         &btnViewPassword, &lblPasswordUnreadable, &chkKeltoStoreEnabled,
                         &chkKeltoStoreDefault, &lblHealthGroup, &lblHealth}) {
    On(pgcKeltoLoyaltySettings, pgAccount, *c);
  }
  for (ui::Control* c : {&lblProgramsGroup, &chkFrequentBuyer, &chkOffers, &chkPoints,
                         &lblPointsItem, &edtPointsItem, &lblPointsItemSID, &btnLookupPointsItem,
                         &btnPointsItemInfo, &chkKeepActivity, &lblKeepActivity}) {
    On(pgcKeltoLoyaltySettings, pgPrograms, *c);
  }
  for (ui::Control* c :
       {&lblCustomerGroup, &lblCity, &cboCity, &lblState, &cboState, &lblPhone, &cboPhone}) {
    On(pgcKeltoLoyaltySettings, pgCustomer, *c);
  }
  for (ui::Control* c : {&chkAutoReceiptMenu, &lblAutoReceiptMenu, &chkDebugLogging,
                         &lblDebugLogging, &btnViewLogFiles, &lblDiscountType, &cboDiscountType,
                         &lblDiscountTypeNote, &chkUPCLengthLimit, &lblUPCLengthLimit}) {
    On(pgcKeltoLoyaltySettings, pgOptions, *c);
  }
  lblStatus.SetContainer(&pnlBottom);
  btnDeleteAllConfigs.SetContainer(&pnlBottom);
  btnOutbox.SetContainer(&pnlBottom);
  btnSupportFile.SetContainer(&pnlBottom);
  btnClose.SetContainer(&pnlBottom);

  edtUsername.SetMaxLength(kCredentialLength);
  edtPassword.SetMaxLength(kCredentialLength);
  edtPassword.SetPasswordChar('*');
  btnViewPassword.SetAction("actViewPassword");
  btnViewPassword.SetPicture(EyePicture());
  btnViewPassword.SetHint("Show or hide the password");
  lblPasswordUnreadable.SetWordWrap(true);
  lblPasswordUnreadable.SetTextColor({192, 0, 0});
  lblPasswordUnreadable.SetVisible(false);
  // This hidden label holds the SID of the points item between ShowStoreOptions, LookupPointsItem
  // and ControlsToSettings. It is working data, not decoration, and must stay in step with
  // edtPointsItem.
  lblPointsItemSID.SetVisible(false);
  // The description can't be typed, so it changes only together with the SID, through the lookup
  // or when a store is loaded.
  edtPointsItem.SetReadOnly(true);
  btnLookupPointsItem.SetAction("actLookupPointsItemId");
  btnPointsItemInfo.SetHint("About the item for redeeming points");
  lblDebugLogging.SetWordWrap(true);
  lblKeepActivity.SetWordWrap(true);
  lblHealth.SetWordWrap(true);
  btnOutbox.SetHint("Loyalty activity of this workstation waiting to be sent to Kelto Loyalty");
  btnSupportFile.SetHint(
      "One file for Kelto Loyalty support: versions, settings without passwords, the last " +
      std::to_string(kSupportLogDays) +
      " days of logs and the outbox, customers' contact data masked");
  btnDeleteAllConfigs.SetAction("actDeleteAlConfigs");
  btnDeleteAllConfigs.SetHint("Delete all configurations and close");
  cboCity.SetItems(kAddressLines);
  cboState.SetItems(kAddressLines);
  cboPhone.SetItems(kPhoneFields);
  // No store is chosen yet, so the pages stay out of reach until ShowStore has filled them.
  EnableStoreTabs(false);
  pgcKeltoLoyaltySettings.SetEnabled(false);

  linkbarStores.OnChange = Safely([this] { StoreClicked(); });
  // A null character as password character means the text is shown plainly. ShowStore and
  // ClearAccountPage put the asterisk back, so a password revealed for one store does not leave
  // the next one readable.
  btnViewPassword.OnClick = [this](ui::Control&) {
    edtPassword.SetPasswordChar(edtPassword.PasswordChar() == '\0' ? '*' : '\0');
  };
  chkKeltoStoreEnabled.OnClick = Safely([this] { StoreEnabledClicked(); });
  chkKeltoStoreDefault.OnClick = Safely([this] { DefaultClicked(); });
  chkPoints.OnClick = Safely([this] { PointsClicked(); });
  btnPointsItemInfo.OnClick = Safely([] {
    ShowInformationDialog(
        "Redeeming Points for rebates and discounts utilize a non-inventory item placed on the "
        "receipt. \r\n\r\nUse the Lookup button to select the item to use.",
        mbOK);
  });
  btnLookupPointsItem.OnClick = Safely([this] { LookupPointsItem(); });
  btnViewLogFiles.OnClick = Safely([] { ViewLogFiles(); });
  btnDeleteAllConfigs.OnClick = Safely([this] { DeleteAllConfigs(); });
  btnOutbox.OnClick = Safely([] { TfrmKeltoOutbox::Execute(); });
  btnSupportFile.OnClick = Safely([this] { SaveSupportFileClicked(); });
  btnClose.OnClick = Safely([this] { CloseClicked(); });
  // The timer switches itself off, so it fires once for each message; ShowStatus starts it again.
  tmrStatusTimeout.OnTimer = [this](ui::Timer& timer) {
    timer.SetEnabled(false);
    lblStatus.SetCaption("");
  };
  OnShow = [this](ui::Window&) { FormShow(); };
  Created();
}

TfrmKeltoLoyaltyPluginConfig::~TfrmKeltoLoyaltyPluginConfig() { Destroying(); }

// False means the window could not be opened. How the administrator closed it is not reported:
// after ShowModal the result is true in either case.
bool TfrmKeltoLoyaltyPluginConfig::Execute(std::shared_ptr<THostAdapter> Adapter) {
  auto form = std::make_unique<TfrmKeltoLoyaltyPluginConfig>();
  if (!form->Open(std::move(Adapter))) return false;
  form->ShowModal();
  return true;
}

// Has to succeed before the window is shown, since the handlers work with the adapter and the
// store list set here.
bool TfrmKeltoLoyaltyPluginConfig::Open(std::shared_ptr<THostAdapter> Adapter) {
  FPluginAdapter = std::move(Adapter);
  const int32_t code = GetStoreList(FPluginAdapter.get(), &FStoreList);
  if (code != kHostSuccess) {
    // The adapter may be null at this point, so it is tested before its error message is asked
    // for.
    const std::string reason =
        FPluginAdapter != nullptr ? FPluginAdapter->Get_LastErrorMessage() : std::string();
    ShowErrorDialog("Could not get the list of Retail Pro stores: " + reason, mbOK);
    return false;
  }
  // Called for its effect: the global settings are loaded now, before the list needs the default
  // store's code.
  GlobalSettings(FPluginAdapter);
  BuildStoreList();
  return true;
}

void TfrmKeltoLoyaltyPluginConfig::FormShow() { SetCaption("Kelto Loyalty Configuration"); }

// ---- the store list ----

void TfrmKeltoLoyaltyPluginConfig::BuildStoreList() {
  LoadingGUI loading(FLoadingStoreGUI);
  // Counted again from the stored settings on each rebuild, because CloseClicked uses the number
  // to decide whether a missing default store matters.
  FEnabledStoreCount = 0;
  const std::string& default_store = GlobalSettings(FPluginAdapter).DefaultStoreCode;
  std::vector<std::vector<std::string>> rows = {{kHeaderItem, ""}};
  int current_row = 0;
  for (const TStore& store : FStoreList) {
    TKeltoLoyaltySettings settings;
    // Reads what is stored, not what the controls show. A change must be saved before this method
    // runs, or the list shows the old state.
    LoadSettings(store.StoreCode, settings);
    std::string state;
    if (settings.StoreEnabled) {
      ++FEnabledStoreCount;
      // The default store is marked as such only while it is enabled; a disabled store has an
      // empty state column.
      state = store.StoreCode == default_store ? "Default" : "Enabled";
    }
    // rows.size() is taken before the push below, so it is the number of the row about to be
    // added: 1 for the first store, as the heading already stands in row 0.
    if (!FCurrStoreCode.empty() && store.StoreCode == FCurrStoreCode)
      current_row = static_cast<int>(rows.size());
    rows.push_back({store.StoreCode + " - " + store.StoreName, state});
  }
  linkbarStores.SetRows(std::move(rows));
  // With no current store this selects the heading. The guard keeps the selection from running
  // StoreClicked, which would save and reload in the middle of the rebuild.
  linkbarStores.SetItemIndex(current_row);
}

const TStore* TfrmKeltoLoyaltyPluginConfig::CurrStore() const {
  for (const TStore& store : FStoreList) {
    if (store.StoreCode == FCurrStoreCode) return &store;
  }
  return nullptr;
}

void TfrmKeltoLoyaltyPluginConfig::StoreClicked() {
  // Selections made by BuildStoreList or by the recovery below are not choices of the
  // administrator.
  if (FLoadingStoreGUI) return;
  // Taken before saving, while the list still shows the new choice. The store to be saved is known
  // from FCurrStoreCode, not from the list.
  const int row = linkbarStores.ItemIndex();
  try {
    SaveCurrStore();
  } catch (...) {
    // The store shown stays the chosen one until its values could be saved.
    LoadingGUI loading(FLoadingStoreGUI);
    // Finds the row of the store still being edited: index 2 in FStoreList is row 3. If there is
    // none, the heading at row 0 is selected.
    int current = 0;
    for (size_t i = 0; i < FStoreList.size(); ++i) {
      if (FStoreList[i].StoreCode == FCurrStoreCode) current = static_cast<int>(i) + 1;
    }
    linkbarStores.SetItemIndex(current);
    // Passed on so that the code below does not load the new store over values that are not saved
    // yet.
    throw;
  }
  // Row 0 is the heading and -1 stands for no selection. Both end the editing of a store; clearing
  // FCurrStoreCode also makes SaveCurrStore do nothing until another store is chosen.
  if (row <= 0 || row > static_cast<int>(FStoreList.size())) {
    FCurrStoreCode.clear();
    FCurrStoreSBSNum = 0;
    ClearAccountPage();
    EnableStoreTabs(false);
    pgcKeltoLoyaltySettings.SetEnabled(false);
    return;
  }
  // Takes back the shift caused by the heading.
  ShowStore(FStoreList[static_cast<size_t>(row - 1)]);
}

void TfrmKeltoLoyaltyPluginConfig::ShowStore(const TStore& Store) {
  // Guards the whole method. Otherwise setting the boxes could reach StoreEnabledClicked or
  // DefaultClicked, which would disable or test the store, or make it the default.
  LoadingGUI loading(FLoadingStoreGUI);
  FCurrStoreCode = Store.StoreCode;
  // Set before ShowStoreOptions, which asks for the discount types of this subsidiary. The item
  // lookup uses the number as well.
  FCurrStoreSBSNum = Store.Subsidiary.SbsNum;
  // Emptied first, so that nothing of the previous store remains in a field the load leaves alone.
  FKeltoSettings.Clear();
  LoadSettings(FCurrStoreCode, FKeltoSettings);

  pgcKeltoLoyaltySettings.SetEnabled(true);
  pgcKeltoLoyaltySettings.SetTabVisible(pgAccount, true);
  pgcKeltoLoyaltySettings.SetActivePage(pgAccount);
  lblAccountGroup.SetCaption("Kelto Loyalty Account Credentials for " + FCurrStoreCode);
  lblProgramsGroup.SetCaption("Kelto Loyalty Programs Enabled for " + FCurrStoreCode);
  edtUsername.SetCaption(FKeltoSettings.Username);
  edtPassword.SetCaption(FKeltoSettings.Password());
  // Hidden again for each store, whatever the show button was set to before.
  edtPassword.SetPasswordChar('*');
  // A password this workstation cannot read is never shown as an empty one that would do.
  lblPasswordUnreadable.SetVisible(FKeltoSettings.PasswordUnreadable());
  chkKeltoStoreEnabled.SetChecked(FKeltoSettings.StoreEnabled);
  SetEnabledCaption();
  chkKeltoStoreDefault.SetChecked(FCurrStoreCode ==
                                  GlobalSettings(FPluginAdapter).DefaultStoreCode);
  // Only an enabled store can be made the default.
  chkKeltoStoreDefault.SetEnabled(FKeltoSettings.StoreEnabled);
  SetDefaultCaption();
  // Every page shows this store's values, also while it is disabled, so that saving the store
  // never writes another store's values into it.
  ShowStoreOptions();
  ShowHealth();
  // Comes after the pages are filled, so the tabs are not offered before their values belong to
  // this store.
  EnableStoreTabs(FKeltoSettings.StoreEnabled);
}

// With no store chosen, nothing of the store chosen before stays on show.
void TfrmKeltoLoyaltyPluginConfig::ClearAccountPage() {
  LoadingGUI loading(FLoadingStoreGUI);
  // The other three pages need no clearing: StoreClicked hides them right after this call, and
  // ShowStore fills them again before they return.
  lblAccountGroup.SetCaption("");
  edtUsername.SetCaption("");
  edtPassword.SetCaption("");
  edtPassword.SetPasswordChar('*');
  lblPasswordUnreadable.SetVisible(false);
  chkKeltoStoreEnabled.SetChecked(false);
  SetEnabledCaption();
  chkKeltoStoreDefault.SetChecked(false);
  SetDefaultCaption();
  lblHealth.SetCaption("");
}

void TfrmKeltoLoyaltyPluginConfig::ShowStoreOptions() {
  const TKeltoLoyaltySettings& s = FKeltoSettings;
  chkFrequentBuyer.SetChecked(s.FrequentBuyerEnabled);
  chkOffers.SetChecked(s.OffersEnabled);
  chkPoints.SetChecked(s.PointsEnabled);
  chkKeepActivity.SetChecked(s.KeepActivityWhileUnreachable);
  edtPointsItem.SetCaption(s.PointsItemDesc);
  lblPointsItemSID.SetCaption(s.PointsItemSID);
  // Called directly, so that the item controls follow the points box even when setting it changed
  // nothing. PointsClicked does not look at the loading guard for that reason.
  PointsClicked();
  // A stored "Address 3" gives index 2. A text that is not in the list gives -1, which max turns
  // into 0, the first entry.
  cboCity.SetItemIndex(std::max(0, IndexOfText(kAddressLines, s.RProCustCityFieldName)));
  cboState.SetItemIndex(std::max(0, IndexOfText(kAddressLines, s.RProCustStateFieldName)));
  cboPhone.SetItemIndex(SameTextIgnoringCase(s.RProCustPhoneFieldName, "Phone 2") ? 1 : 0);
  std::vector<std::string> reasons;
  // The names belong to the subsidiary, so the list is fetched again for each store shown. The
  // result code is not used; a list without names is handled below.
  GetDiscountReasonNames(FPluginAdapter.get(), FCurrStoreSBSNum, &reasons);
  const int reason = IndexOfText(reasons, s.RProRewardItemDiscountType);
  // Has to be worked out before the next line moves the list away.
  const bool any = !reasons.empty();
  cboDiscountType.SetItems(std::move(reasons));
  // Selects the stored type if it is still offered, otherwise the first one, and -1 when the list
  // is empty. With four names and a stored type found third, the index is 2. ControlsToSettings
  // recognises the -1.
  cboDiscountType.SetItemIndex(reason >= 0 ? reason : any ? 0 : -1);
  chkAutoReceiptMenu.SetChecked(s.AutoReceiptMenu);
  chkDebugLogging.SetChecked(s.DebugLogging());
  chkUPCLengthLimit.SetChecked(s.RProItemUPCCutLeadingZero);
}

void TfrmKeltoLoyaltyPluginConfig::EnableStoreTabs(bool Enabled) {
  // A tab that cannot be used is not offered at all.
  for (int page : {pgPrograms, pgCustomer, pgOptions}) {
    pgcKeltoLoyaltySettings.SetTabVisible(page, Enabled);
  }
  // The page on show may be one of those just hidden, so the account page is brought forward.
  if (!Enabled) pgcKeltoLoyaltySettings.SetActivePage(pgAccount);
}

void TfrmKeltoLoyaltyPluginConfig::SetEnabledCaption() {
  chkKeltoStoreEnabled.SetCaption(chkKeltoStoreEnabled.Checked() ? kEnabledChecked
                                                                 : kEnabledUnchecked);
}

void TfrmKeltoLoyaltyPluginConfig::SetDefaultCaption() {
  chkKeltoStoreDefault.SetCaption(chkKeltoStoreDefault.Checked() ? DefaultCheckedCaption()
                                                                 : kDefaultUnchecked);
}

// ---- saving ----

void TfrmKeltoLoyaltyPluginConfig::LoadSettings(const std::string& StoreCode,
                                                TKeltoLoyaltySettings& Settings) {
  TKeltoDataStore::QuickLoad(Settings, FPluginAdapter, StoreCode);
}

void TfrmKeltoLoyaltyPluginConfig::SaveSettings(const std::string& StoreCode,
                                                const TKeltoLoyaltySettings& Settings) {
  TKeltoDataStore(FPluginAdapter, StoreCode).Save(Settings);
}

void TfrmKeltoLoyaltyPluginConfig::ControlsToSettings() {
  // The opposite of ShowStoreOptions and of the credential part of ShowStore; a setting added to
  // one side needs its counterpart on the other. StoreEnabled is not taken from its check box:
  // TestConnection and DisableStore set it.
  TKeltoLoyaltySettings& s = FKeltoSettings;
  s.Username = edtUsername.Caption();
  // An empty edit keeps a stored password this workstation cannot read.
  s.SetPassword(edtPassword.Caption());
  // A box that is not visible counts as off, whatever its tick says; the same holds for offers and
  // points.
  s.FrequentBuyerEnabled = chkFrequentBuyer.Visible() && chkFrequentBuyer.Checked();
  s.OffersEnabled = chkOffers.Visible() && chkOffers.Checked();
  s.PointsEnabled = chkPoints.Visible() && chkPoints.Checked();
  s.KeepActivityWhileUnreachable = chkKeepActivity.Checked();
  // Description and SID are taken over as a pair, the SID from its hidden label.
  s.PointsItemDesc = edtPointsItem.Caption();
  s.PointsItemSID = lblPointsItemSID.Caption();
  s.RProCustCityFieldName = ItemText(cboCity);
  s.RProCustStateFieldName = ItemText(cboState);
  s.RProCustPhoneFieldName = ItemText(cboPhone);
  // When the host offered no discount types there is no selection, and the stored type is kept
  // instead of being overwritten with an empty text.
  if (cboDiscountType.ItemIndex() >= 0) s.RProRewardItemDiscountType = ItemText(cboDiscountType);
  s.AutoReceiptMenu = chkAutoReceiptMenu.Checked();
  s.RProItemUPCCutLeadingZero = chkUPCLengthLimit.Checked();
  // Saving again must not restart the debug period.
  if (!chkDebugLogging.Checked()) {
    // Switching off applies at once. Switching on happens only when logging is not already
    // running, so the number of days counts from the first time it was saved.
    s.SetDebugLogging(false);
  } else if (!s.DebugLogging()) {
    s.SetDebugLogging(true);
  }
}

void TfrmKeltoLoyaltyPluginConfig::SaveCurrStore() {
  // No store chosen means nothing to save. DeleteAllConfigs depends on this when it clears
  // FCurrStoreCode.
  if (FCurrStoreCode.empty()) return;
  ControlsToSettings();
  SaveSettings(FCurrStoreCode, FKeltoSettings);
  // Asked again after the save, because a newly entered password may have taken the place of the
  // unreadable one.
  lblPasswordUnreadable.SetVisible(FKeltoSettings.PasswordUnreadable());
  ShowStatus("Settings saved for " + FCurrStoreCode);
}

void TfrmKeltoLoyaltyPluginConfig::ShowHealth() {
  // Holds no value when no answer was ever recorded for this store; the text then says so instead
  // of showing a time.
  const std::optional<std::int64_t> contact = LastServiceContact(FCurrStoreCode);
  std::string text = "Last answer from Kelto Loyalty: " +
                     (contact ? LocalTimeText(*contact) : std::string("none recorded")) + ".\r\n";
  int waiting = 0;
  std::string oldest;
  // The outbox belongs to the whole workstation, so the loop below picks out this store's entries.
  const TOutboxContents outbox = WorkstationOutbox().Read();
  for (const TOutboxEntry& e : outbox.Waiting) {
    if (e.Store != FCurrStoreCode) continue;
    // The first match is taken as the oldest, which relies on the waiting entries being in the
    // order they were saved. The increment after the test makes this happen once.
    if (waiting++ == 0) oldest = e.SavedAt;
  }
  // Tested before the count: after a failed read, a count of 0 would wrongly look like an empty
  // outbox.
  if (!outbox.ReadError.empty()) {
    text += "Outbox: cannot be read (" + outbox.ReadError + ").";
  } else if (waiting == 0) {
    text += "Outbox: nothing waiting.";
  } else {
    text += "Outbox: " + std::to_string(waiting) + " waiting, the oldest saved " + oldest + ".";
  }
  // The version is joined to its neighbours by the compiler, so KL_MODULE_VERSION has to be a
  // string literal macro.
  text += "\r\nKelto Loyalty module version " KL_MODULE_VERSION ".";
  lblHealth.SetCaption(text);
}

void TfrmKeltoLoyaltyPluginConfig::SaveSupportFileClicked() {
  TSupportFileContents contents;
  // The time is taken once, before the file dialog, so that the suggested name and the contents
  // carry the same moment however long the dialog stays open.
  contents.Now = LocalCalendarTime(UnixNow());
  const std::string path = ChooseFileToSave({"Save a support file for Kelto Loyalty",
                                             PathJoin(GetPluginsFolder(), "Logs"), "Zip files",
                                             "*.zip", SupportFileName(contents.Now)});
  // No path means the dialog was cancelled, and nothing has been gathered by then.
  if (path.empty()) return;
  contents.ModuleVersion = KL_MODULE_VERSION;
  contents.HostVersion = HostProgramVersion();
  contents.WindowsVersion = OperatingSystemVersion();
  // Covers every store in the list, disabled ones too, with the settings as stored. Edits on show
  // that are not saved yet are not part of it.
  for (const TStore& store : FStoreList) {
    TSupportStore entry{store.StoreCode, {}};
    LoadSettings(store.StoreCode, entry.Settings);
    contents.Stores.push_back(std::move(entry));
  }
  contents.LogFolder = PathJoin(GetPluginsFolder(), "Logs");
  contents.Outbox = WorkstationOutbox().Read();
  ReadWholeFile(ModuleSettingsFile(), contents.ModuleSettingsJson);
  std::string error;
  // On failure the reason is shown and the method ends before the log line and the status message
  // that announce success.
  if (!SaveSupportFile(path, contents, &error)) {
    ShowErrorDialog("The support file could not be saved. " + error, mbOK);
    return;
  }
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add("Support file saved: " + path, logNORMAL);
  ShowStatus("Support file saved");
}

void TfrmKeltoLoyaltyPluginConfig::ShowStatus(const std::string& Msg) {
  lblStatus.SetCaption(Msg);
  // Switched off and on again so that the interval starts anew. Otherwise a message set two
  // seconds after another would be cleared after one second instead of three. An empty message
  // leaves the timer off.
  tmrStatusTimeout.SetEnabled(false);
  if (!Msg.empty()) tmrStatusTimeout.SetEnabled(true);
}

// ---- enabling and disabling a store ----

void TfrmKeltoLoyaltyPluginConfig::StoreEnabledClicked() {
  // Ignores changes made by the window itself, and clicks while no store is chosen.
  if (FLoadingStoreGUI || FCurrStoreCode.empty()) return;
  // Decided by the settings, not by the check box, because the click has already changed the box.
  if (FKeltoSettings.StoreEnabled) {
    DisableStore();
  } else {
    EnableStore();
  }
  LoadingGUI loading(FLoadingStoreGUI);
  // The box is brought back in line with what really happened: after a failed test or a declined
  // question it returns to its former state.
  chkKeltoStoreEnabled.SetChecked(FKeltoSettings.StoreEnabled);
  SetEnabledCaption();
}

bool TfrmKeltoLoyaltyPluginConfig::EnableStore() {
  bool enabled = false;
  {
    ui::ScopedHourglass hourglass;
    ShowStatus("");
    // Nothing has been changed when this or the next check returns early, so the list needs no
    // rebuild. StoreEnabledClicked takes the tick off again.
    if (edtUsername.Caption().empty() || edtPassword.Caption().empty()) {
      ShowWarningDialog(
          "Please enter the Username/Password given by Kelto Loyalty for this store in order to "
          "test the API connection",
          mbClose);
      return false;
    }
    // Checked before the connection test, so that credentials already in use do not cause a call
    // to the service.
    const std::string duplicate = DuplicateCredentialsStore();
    if (!duplicate.empty()) {
      ShowWarningDialog(
          "Every store's Kelto Loyalty Login Credentials must be unique. A duplicate for these "
          "credentials were found for store " +
              duplicate,
          mbClose);
      return false;
    }
    // On success TestConnection has already set StoreEnabled in FKeltoSettings, and the save below
    // stores it along with the credentials.
    enabled = TestConnection();
    if (enabled) {
      LoadingGUI loading(FLoadingStoreGUI);
      chkKeltoStoreEnabled.SetChecked(true);
      SaveCurrStore();
      // Comes after SaveCurrStore, whose own status message it replaces.
      ShowStatus("API successfully connected.");
      chkKeltoStoreDefault.SetEnabled(true);
      EnableStoreTabs(true);
    }
  }
  // Stands outside the block so that the hourglass is gone before the dialog waits for an answer.
  if (!enabled) ShowErrorDialog(kConnectionFailed, mbRetry);
  // Brings the state column and the count of enabled stores up to date; it must follow the save,
  // as it reads the stored settings.
  BuildStoreList();
  return enabled;
}

std::string TfrmKeltoLoyaltyPluginConfig::DuplicateCredentialsStore() const {
  // The credentials as typed are put into a settings object of their own, so that they can be
  // compared before anything is saved.
  TKeltoLoyaltySettings entered;
  entered.Username = edtUsername.Caption();
  entered.SetPassword(edtPassword.Caption());
  for (const TStore& store : FStoreList) {
    if (store.StoreCode == FCurrStoreCode) continue;
    TKeltoLoyaltySettings other;
    TKeltoDataStore::QuickLoad(other, FPluginAdapter, store.StoreCode);
    // Credentials left at a disabled store do not count. The first match is enough, as the message
    // names one store.
    if (other.StoreEnabled && other.IsSameConnection(entered)) return store.StoreCode;
  }
  return {};
}

bool TfrmKeltoLoyaltyPluginConfig::TestConnection() {
  // The test works on a separate object with the typed credentials, so a failed attempt leaves
  // FKeltoSettings as it was.
  TKeltoLoyaltySettings trial;
  trial.Username = edtUsername.Caption();
  trial.SetPassword(edtPassword.Caption());
  // Declared before the connection, which is given its address, and therefore destroyed after it.
  const TKeltoAPISettings api = APISettingsFrom(trial);
  TKeltoLoyaltyAPI connection;
  std::string error;
  try {
    connection.InitSettings(&api);
    connection.InitConnect();
    error = connection.LastError;
  } catch (const std::exception& e) {
    // An exception is treated like a reported error, and the check for an access token below
    // decides in both cases.
    error = e.what();
  }
  // Success is judged by the access token alone, not by the error text. No token and no error text
  // is reported as a timeout.
  if (connection.APIAccessToken().empty()) {
    ShowStatus(error.empty() ? "API Timed out" : "ERROR: " + error);
    return false;
  }
  FKeltoSettings.StoreEnabled = true;
  // Recorded before ShowHealth, so that the line with the last answer already shows this test.
  RecordServiceContact(FCurrStoreCode, UnixNow());
  ShowHealth();
  return true;
}

void TfrmKeltoLoyaltyPluginConfig::DisableStore() {
  if (ShowConfirmationDialog(
          "This store is currently enabled. Are you SURE you want to disable it?", mbNo) !=
      ui::mrYes) {
    // Nothing has been touched yet; StoreEnabledClicked sets the tick again from the settings.
    return;
  }
  ui::ScopedHourglass hourglass;
  LoadingGUI loading(FLoadingStoreGUI);
  // The edits must be emptied and not just the settings, because SaveCurrStore copies the edits
  // into the settings before it writes them.
  edtUsername.SetCaption("");
  edtPassword.SetCaption("");
  // The stored password goes too, also one this workstation could not read.
  FKeltoSettings.SetStoredPassword("");
  // Cleared in the controls for the same reason: ControlsToSettings reads these boxes back.
  for (ui::Control* c : {&chkFrequentBuyer, &chkOffers, &chkPoints}) c->SetChecked(false);
  // ControlsToSettings does not write this setting, so it is cleared directly.
  FKeltoSettings.CouponEnabled = false;
  chkKeltoStoreEnabled.SetChecked(false);
  // Set before the save, otherwise the store would be written as still enabled.
  FKeltoSettings.StoreEnabled = false;
  SaveCurrStore();
  // Needs the saved state, since it loads each store again. The guard taken above is still in
  // force when it returns.
  BuildStoreList();
  chkKeltoStoreDefault.SetEnabled(false);
  EnableStoreTabs(false);
}

// ---- default store, points item ----

void TfrmKeltoLoyaltyPluginConfig::DefaultClicked() {
  if (FLoadingStoreGUI || FCurrStoreCode.empty()) return;
  TKeltoLoyaltyGlobalSettings& global = GlobalSettings(FPluginAdapter);
  // Clicking the box of the store that already is the default saves nothing; it only gets its tick
  // back below.
  if (global.DefaultStoreCode != FCurrStoreCode) {
    global.DefaultStoreCode = FCurrStoreCode;
    // Saved at once, unlike the store's own settings, which wait for SaveCurrStore. The list is
    // then rebuilt to move the "Default" mark.
    TKeltoDataStore(FPluginAdapter, "").Save(global);
    BuildStoreList();
  }
  // Another store becomes the default by being chosen; unchecking changes nothing.
  LoadingGUI loading(FLoadingStoreGUI);
  chkKeltoStoreDefault.SetChecked(true);
  SetDefaultCaption();
}

void TfrmKeltoLoyaltyPluginConfig::PointsClicked() {
  // Depends on nothing but the check box, so ShowStoreOptions can call it while a store is being
  // loaded.
  const bool on = chkPoints.Checked();
  for (ui::Control* c : {&edtPointsItem, &btnLookupPointsItem, &btnPointsItemInfo}) {
    c->SetEnabled(on);
  }
}

void TfrmKeltoLoyaltyPluginConfig::LookupPointsItem() {
  const std::string item = TfrmItemLookup::SelectItemDlg(FPluginAdapter, FCurrStoreSBSNum);
  const size_t colon = item.find(':');
  // A cancelled lookup, or one without a selected row, returns an empty text. There is no colon in
  // it, and the item chosen before stays.
  if (colon == std::string::npos) return;
  // For "42: Points Rebate" the SID is 42 and the description comes from what follows the colon.
  // The first colon counts, so a description may contain others. Both controls change together;
  // the settings follow at the next save.
  lblPointsItemSID.SetCaption(item.substr(0, colon));
  edtPointsItem.SetCaption(item.substr(colon + 1, kItemDescLength));
}

// ---- delete all, close ----

void TfrmKeltoLoyaltyPluginConfig::DeleteAllConfigs() {
  if (ShowConfirmationDialog(
          "This will DELETE all Kelto Loyalty account information and configuration settings for "
          "all stores defined in this Retail Pro 9 installation. \r\nThe information in the Kelto "
          "Loyalty's cloud will NOT be affected. Are you ready to clear the local configuration "
          "settings?",
          mbNo) != ui::mrYes) {
    return;
  }
  {
    ui::ScopedHourglass hourglass;
    // The stores go first and the settings shared by them last, outside the loop. Each step is
    // reported in the status line.
    for (const TStore& store : FStoreList) {
      TKeltoDataStore(FPluginAdapter, store.StoreCode).DeleteAllConfigs();
      ShowStatus("Deleted store " + store.StoreCode);
    }
    TKeltoDataStore(FPluginAdapter, "").DeleteAllConfigs();
    ShowStatus("Deleted global settings");
  }
  // The copy behind KeltoGlobalSettings is not released here and goes on holding the old values,
  // which is why a restart is asked for.
  ShowInformationDialog(
      "You need to close down and restart Retail Pro in order to truly clear all configurations "
      "from memory.",
      mbOK);
  FEnabledStoreCount = 0;
  // Closing saves the current store; after a delete that would bring its settings back.
  FCurrStoreCode.clear();
  SetModalResult(ui::mrCancel);
  Close();
}

void TfrmKeltoLoyaltyPluginConfig::CloseClicked() {
  // The question appears only when at least one store is enabled and no default is set; the order
  // of the conditions keeps the dialog from showing otherwise. Anything but yes leaves the window
  // open.
  if (FEnabledStoreCount > 0 && GlobalSettings(FPluginAdapter).DefaultStoreCode.empty() &&
      ShowConfirmationDialog("There is no Default Store defined. Are you ready to close anyway?",
                             mbNo) != ui::mrYes) {
    return;
  }
  // Comes before the window is closed: if saving throws, the lines below do not run and the window
  // stays open with the values in it.
  SaveCurrStore();
  SetModalResult(ui::mrOk);
  Close();
}

// ---- item lookup ----

TfrmItemLookup::TfrmItemLookup(std::shared_ptr<THostAdapter> Adapter, int32_t SbsNo)
    : ui::Window("frmItemLookup", ui::WindowStyle::Dialog),
      lblInfo(Make(*this, ControlKind::Label, "lblInfo", {8, 8, 680, 20},
                   " Select a non-inventory item to use for recording Points Rebates and "
                   "Discounts:")),
      lblVendor(
          Make(*this, ControlKind::Label, "lblVendor", {8, 40, 150, 20}, "Filter to Vendor Code:")),
      edtVendor(Make(*this, ControlKind::Edit, "edtVendor", {160, 36, 120, 24})),
      lblDCS(Make(*this, ControlKind::Label, "lblDCS", {300, 40, 140, 20}, "Filter to DCS Code:")),
      edtDCS(Make(*this, ControlKind::Edit, "edtDCS", {440, 36, 120, 24})),
      grdItems(Make(*this, ControlKind::Grid, "grdItems", {8, 70, 680, 280})),
      btnSelect(Make(*this, ControlKind::Button, "btnSelect", {496, 360, 92, 30}, "Select")),
      btnCancel(Make(*this, ControlKind::Button, "btnCancel", {596, 360, 92, 30}, "Cancel")),
      FAdapter(std::move(Adapter)),
      FSbsNo(SbsNo) {
  SetCaption("Kelto Loyalty Points Redemption");
  SetClientSize({696, 400});
  SetPosition(ui::WindowPosition::ScreenCenter);
  // Five columns for the six selected fields. The item's SID is left out of the grid and kept in
  // FItems.
  grdItems.SetColumns(
      {{"ALU", 110}, {"DCS", 90}, {"Vendor", 90}, {"Description 1", 190}, {"Description 2", 190}});
  btnSelect.SetModalResult(ui::mrOk);
  btnSelect.SetDefault(true);
  btnCancel.SetModalResult(ui::mrCancel);
  btnCancel.SetCancel(true);
  // The edits themselves turn what is typed into capitals, so the caret stays where typing goes.
  for (ui::Control* filter : {&edtVendor, &edtDCS}) {
    filter->SetUpperCase(true);
    // Each change of a filter runs the query again, so there is no separate search button.
    filter->OnChange = Safely([this] { Query(); });
  }
  // The first query waits until the window is shown, so the list starts with the non-inventory
  // items of the subsidiary, unfiltered.
  OnShow = [this](ui::Window&) { Query(); };
  Created();
}

std::string TfrmItemLookup::SelectItemDlg(std::shared_ptr<THostAdapter> Adapter, int32_t SbsNo) {
  auto form = std::make_unique<TfrmItemLookup>(std::move(Adapter), SbsNo);
  // The caller can't tell a cancelled window from one closed without a selected row: both give an
  // empty text.
  if (form->ShowModal() != ui::mrOk) return {};
  return form->SelectedItem();
}

void TfrmItemLookup::Query() {
  // The filters are the administrator's text: quoted, never part of the statement itself.
  std::string sql =
      "SELECT ITEM_SID, ALU, DCS_CODE, VEND_CODE, DESCRIPTION1, DESCRIPTION2 FROM INVN_SBS_V "
      "WHERE SBS_NO = " +
      std::to_string(FSbsNo) + " AND NONINVENTORY <> 0 ";
  // Filters by the beginning of the code: AB becomes the pattern AB%, which finds ABC but not CAB.
  // An empty filter adds no condition, since one is not needed to match everything.
  if (!edtVendor.Caption().empty()) {
    sql += "AND VEND_CODE LIKE " + QuotedSQL(edtVendor.Caption() + "%") + " ";
  }
  if (!edtDCS.Caption().empty()) sql += "AND DCS_CODE LIKE " + QuotedSQL(edtDCS.Caption() + "%");
  // FItems and rows are filled side by side, so that row i of the grid is FItems[i].
  FItems.clear();
  std::vector<std::vector<std::string>> rows;
  ui::ScopedHourglass hourglass;
  try {
    if (EnsureHostDBConnection(FAdapter.get()) == kHostSuccess) {
      for (const auto& row : QueryRows(FAdapter.get(), sql)) {
        // The code below reads cells 0 to 5, so a shorter row is skipped in both lists alike.
        if (row.size() < 6) continue;
        std::vector<std::string> cells;
        cells.reserve(row.size());
        for (const auto& value : row) cells.push_back(VariantToText(value.Get()));
        // The indexes follow the order of the SELECT: 0 is the SID, 1 to 3 are ALU, DCS and
        // vendor, 4 and 5 the descriptions. A change to the field list has to be carried over to
        // both lines.
        FItems.push_back({cells[0], cells[4], cells[5]});
        rows.push_back({cells[1], cells[2], cells[3], cells[4], cells[5]});
      }
    }
  } catch (const std::exception& e) {
    // The list stays empty; the administrator can cancel or try other filters.
    FItems.clear();
    // Rows read before the error are dropped too, so grid and FItems are empty together and not
    // half filled.
    rows.clear();
    if (KeltoLoyaltyLog != nullptr) {
      KeltoLoyaltyLog->Add(std::string("Item lookup failed: ") + e.what(), logNORMAL);
    }
  }
  grdItems.SetRows(std::move(rows));
  // The first item is preselected, so Select works at once; an empty list has no selection.
  grdItems.SetItemIndex(FItems.empty() ? -1 : 0);
}

std::string TfrmItemLookup::SelectedItem() const {
  const int row = grdItems.ItemIndex();
  // An empty list or no selection gives an empty text, which LookupPointsItem takes as no choice.
  if (row < 0 || row >= static_cast<int>(FItems.size())) return {};
  const TItem& item = FItems[static_cast<size_t>(row)];
  // The colon after the SID is what LookupPointsItem splits at, so this format and that method
  // must change together. SID 42 with "Points" and "Rebate" gives "42: Points Rebate".
  return item.SID + ": " + item.Description1 + " " + item.Description2;
}

}  // namespace kl
