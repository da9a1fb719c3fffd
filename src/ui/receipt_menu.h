// The receipt menu: the small always-on-top tool window beside an open receipt. Four large
// buttons summarise the receipt's customer, frequent-buyer cards, manufacturer offers and points,
// each dropping down its fly-out; a row of tool buttons turns the window, refreshes the store's
// programs or the receipt, and opens the "More" fly-out. Below them the cashier reads, in plain
// words, when the store's Kelto Loyalty cannot be reached and how much of this workstation's
// loyalty activity waits to be sent. The per-receipt registry creates it hidden, without an
// owner window, and hands it the receipt's manager and hub.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "api/customer_api.h"
#include "foundation/settings.h"
#include "platform/host_adapter.h"
#include "platform/ui/window.h"
#include "ui/layout_saver.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TKeltoLoyaltyReceiptComm;
class TKeltoReceiptRewardSlots;

enum TMoreMenuResult { mmr_None, mmr_Info };

// The "More" fly-out: further menu entries that do not earn a button of their own.
class TfrmReceiptMoreMenu : public ui::Window {
 public:
  TfrmReceiptMoreMenu();
  TMoreMenuResult MoreMenuResult = mmr_None;
  ui::Control& btnInformation;
};

// The fly-outs the menu's four large buttons drop down. They live in their own units; each is
// made through the factory registered for its kind, so the menu does not depend on them.
enum class TReceiptFlyoutKind { Customer, FreqBuyer, Offers, Points };

struct TReceiptFlyoutContext {
  std::shared_ptr<THostAdapter> Adapter;
  TKeltoLoyaltyReceiptMngr* ReceiptMngr = nullptr;
  TKeltoLoyaltyReceiptComm* ReceiptComm = nullptr;
  // The menu's settings (the points fly-out reads them).
  const TKeltoLoyaltySettings* Settings = nullptr;
  // Re-writes the points button's caption (the points fly-out calls it after a change).
  std::function<void()> UpdatePointsCaption;
};

struct TReceiptFlyoutFactory {
  std::function<std::unique_ptr<ui::Window>(const TReceiptFlyoutContext&)> Create;
  // Hands the fly-out the host customer's details just before it drops down; may be empty.
  std::function<void(ui::Window&, const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec&)>
      SetCustDetails;
};

// Registered when the module loads; an empty factory leaves that button without a fly-out.
void RegisterReceiptFlyout(TReceiptFlyoutKind Kind, TReceiptFlyoutFactory Factory);

class TfrmKeltoReceiptMenu : public ui::Window {
 public:
  TfrmKeltoReceiptMenu();
  ~TfrmKeltoReceiptMenu() override;

  // The receipt's adapter; setting it re-initialises the menu for that receipt's store, setting
  // none leaves the menu uninitialised.
  THostAdapter* ReceiptAdapter() const { return FReceiptAdapter.get(); }
  void SetReceiptAdapter(std::shared_ptr<THostAdapter> Value);
  bool Initialized() const { return FInitialized; }
  void SetInitialized(bool Value) { FInitialized = Value; }

  TKeltoLoyaltyReceiptMngr* ReceiptMngr() const { return lgReceiptMngr; }
  void SetReceiptMngr(TKeltoLoyaltyReceiptMngr* Value) { lgReceiptMngr = Value; }
  TKeltoLoyaltyReceiptComm* ReceiptComm() const { return lgReceiptComm; }
  // Leaves the previous hub and subscribes to the new one; nil only leaves.
  void SetReceiptComm(TKeltoLoyaltyReceiptComm* Value);

  void ToggleVisibile();
  void CheckAutoShow();

  const TKeltoLoyaltySettings& KeltoSettings() const { return FKeltoSettings; }
  int VerticalHeight() const { return FVerticalHeight; }
  int HorizontalWidth() const { return FHorizontalWidth; }
  TfrmReceiptMoreMenu& MoreMenu() { return *FfrmReceiptMoreMenu; }
  ui::Window* Flyout(TReceiptFlyoutKind Kind) const;

  // Executes one of the menu's actions by name ("actRefresh", "actInfo", ...).
  void ExecuteAction(const std::string& Action);

  ui::Control& pnlFlowBtns;
  ui::Control& btnCustomerFlyout;
  ui::Control& btnFreqBuyerFlyout;
  ui::Control& btnOfferRewardsFlyout;
  ui::Control& btnPointsFlyout;
  ui::Control& pnlBtns;
  ui::Control& btnResize;
  ui::Control& btnRefresh;
  ui::Control& btnRefreshReceipt;
  ui::Control& btnMoreFlyout;
  ui::Control& lblServiceState;   // "Kelto Loyalty is not reachable", else hidden
  ui::Control& lblOutboxWaiting;  // "3 waiting to be sent", else hidden
  ui::Timer& tmrBtnFlash;
  // Reachability and the outbox change in the background: the menu looks again now and then.
  ui::Timer& tmrServiceState;

 protected:
  // Loads the receipt's store settings into the menu's settings; true when the receipt names
  // its store. Test programs without a host's data store put settings in directly.
  virtual bool LoadStoreSettings(THostAdapter& Adapter);
  TKeltoLoyaltySettings& Settings() { return FKeltoSettings; }

 private:
  void Subscribe();
  void Unsubscribe();
  void CreateFlyouts();
  void FreeFlyouts();
  void StopFlash();
  void StartButtonFlash(ui::Control& Button);
  void FlashTick();

  void FormShow();
  // The window's size for its orientation, with room for the service state when it shows.
  void ApplyOrientation(bool Vertical);
  void LayOut(bool Vertical);
  void LayOutServiceState(int Left, int Top);
  int ServiceStateHeight() const;
  void actVerticalExecute();
  void actHorizontalExecute();
  void actRefreshExecute();
  void actRefreshReceiptExecute();
  void actInfoExecute();
  void actDisableNoticeExecute();
  void SetToolAction(ui::Control& Button, const char* Action);

  void RefreshCaption();
  void RefreshDisplay();
  // Reads the store's reachability and the outbox, and shows what the cashier should know.
  void RefreshServiceState();
  // CloseUp also closes the fly-outs that are dropped down.
  void ClearAllCaptions(bool CloseUp = true);
  void CloseFlyouts();
  void SetFreqBuyerCaption();
  void SetOffersCaption();
  void SetPointsCaption();
  bool DisableNoticeShown() const;

  void OnCustomerChange();
  void OnReceiptClear();
  void OnAddPurchase();
  void OnPromptUserToClaimOrRejectRewards(TKeltoReceiptRewardSlots* RewardSlots);
  void OnSuspendedChange();

  void HandleClaimsRemovedByRetailPro();
  bool AnyProgramEnabled() const;
  bool CustomerLoaded() const;
  void FillCustRec(TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& Rec);
  void FlyoutDropDown(TReceiptFlyoutKind Kind, ui::Control& Button, bool Enabled,
                      const char* Operation);
  void FlyoutCloseUp();
  void MoreFlyoutDropDown();
  void MoreFlyoutCloseUp();

  std::shared_ptr<THostAdapter> FReceiptAdapter;
  TKeltoLoyaltySettings FKeltoSettings;
  std::unique_ptr<ui::Window> FFlyouts[4];
  std::unique_ptr<TfrmReceiptMoreMenu> FfrmReceiptMoreMenu;
  TKeltoLoyaltyAPICustomer::TCustomerDetailsRec FCustDetails;
  int FVerticalHeight = 339;
  int FHorizontalWidth = 700;
  bool FNotifyNewFreqBuyReward = false;
  int FPriorFreqBuyRewardCount = 0;
  int FFreqBuyRewardNotifyCount = 0;
  ui::Control* FRewardButton = nullptr;
  bool FInitialized = false;
  bool FDoingHandleClaimsRemovedByRetailPro = false;
  bool FVertical = true;
  TKeltoLoyaltyReceiptMngr* lgReceiptMngr = nullptr;
  TKeltoLoyaltyReceiptComm* lgReceiptComm = nullptr;
  std::unique_ptr<TqvRegistryLayoutSaver> qvRegistryLayoutSaver;
  // Posted refreshes find the menu gone once this has expired.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The module-wide 32 by 32 images of the receipt menu, by index.
const ui::ImageList& ReceiptMenuImages();

}  // namespace kl
