/*
 * Runs a stay-on-top tool window whose buttons show a customer's loyalty state and drop down a
 * fly-out for each enabled program. Hub events and the menu's own actions lead to RefreshDisplay,
 * which reads the receipt manager, rewrites the captions and ends with the service state, which
 * may resize the window. SetReceiptAdapter starts a session: it clears the old state, loads the
 * store's settings and creates the fly-outs from registered factories. FInitialized is set only
 * after that and gates showing, claims checks and service polling. Fly-outs receive the hub
 * pointer when they are created, so SetReceiptComm belongs before SetReceiptAdapter.
 */
#include "ui/receipt_menu.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "api/service_reachability.h"
#include "foundation/kelto_data_store.h"
#include "foundation/outbox.h"
#include "foundation/plugin_logger.h"
#include "foundation/plugin_utils.h"
#include "foundation/retail_pro_customer.h"
#include "foundation/retail_pro_lookups.h"
#include "platform/exception.h"
#include "platform/ui/system.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "receipt/store_manager.h"
#include "receipt/reward_slots.h"
#include "ui/kelto_dialog.h"
#include "ui/receipt_notices.h"

namespace kl {
namespace {

using ui::ControlKind;

constexpr const char* kCaption = "Kelto Loyalty";
constexpr const char* kSuspendedCaption = "SUSPENDED!";
constexpr const char* kProductVersion = "1.8.2";
constexpr int kButtonWidth = 136;
constexpr int kButtonHeight = 64;
constexpr int kVerticalWidth = 150;
constexpr int kHorizontalHeight = 100;
// Window sizes with all four fly-out buttons showing. CreateFlyouts takes one button off for each
// disabled program, so these two and the button size have to change together.
constexpr int kFullVerticalHeight = 339;
constexpr int kFullHorizontalWidth = 700;
constexpr int kLeftMargin = 4;
constexpr int kToolSize = 30;
constexpr int kMoreWidth = 18;
// Timer ticks per flash, 300 ms apart, so about 1.8 seconds. StartButtonFlash presses the button
// and each tick toggles it, so an even count ends on the pressed look.
constexpr int kFlashSteps = 6;
// The service state: two lines for "not reachable", one for the count, below the tool buttons
// standing upright and beside them lying flat.
constexpr int kStateGap = 4;
constexpr int kReachabilityHeight = 32;
constexpr int kWaitingHeight = 16;
constexpr int kServiceStateMs = 5000;
constexpr const char* kNotReachable = "Kelto Loyalty is not reachable";
const ui::Color kNotReachableColor{192, 0, 0};

// Ties an action name to its index in ReceiptMenuImages. The name is also what ExecuteAction
// compares, so a renamed action has to change in both places.
struct ActionInfo {
  const char* name;
  int image;
};
constexpr ActionInfo kActions[] = {
    {"actHorizontal", 11}, {"actVertical", 10},      {"actRefresh", 12},
    {"actInfo", 13},       {"actDisableNotice", 14}, {"actRefreshReceipt", 15},
};

int ActionImage(const std::string& action) {
  for (const ActionInfo& a : kActions) {
    if (action == a.name) return a.image;
  }
  // An unknown action has no picture; SetToolAction passes the -1 on to the button as it is.
  return -1;
}

std::map<TReceiptFlyoutKind, TReceiptFlyoutFactory>& FlyoutFactories() {
  // Built on first use, so a registration made during another unit's static initialisation finds
  // the map ready whatever the order of initialisation.
  static std::map<TReceiptFlyoutKind, TReceiptFlyoutFactory> factories;
  return factories;
}

ui::Control& FlyoutButton(ui::Window& w, const char* name, const char* title, int image) {
  ui::Control& button = w.Add(ControlKind::DropDownButton, name);
  button.SetTitle(title);
  button.SetImageIndex(image);
  button.SetFont({9, false, false});
  return button;
}

ui::Control& ToolButton(ui::Window& w, const char* name, const char* hint) {
  ui::Control& button = w.Add(ControlKind::ToolButton, name);
  button.SetHint(hint);
  return button;
}

ui::Control& Panel(ui::Window& w, const char* name) { return w.Add(ControlKind::Panel, name); }

ui::Control& StateLabel(ui::Window& w, const char* name) {
  ui::Control& label = w.Add(ControlKind::Label, name);
  label.SetWordWrap(true);
  // Starts hidden, so ServiceStateHeight counts nothing for it until RefreshServiceState has
  // something to report.
  label.SetVisible(false);
  return label;
}

// Entries waiting in this workstation's outbox. A reader of its own: the background sender's
// outbox keeps its own last error.
int OutboxWaitingCount() {
  return static_cast<int>(TOutbox(WorkstationOutbox().Folder()).Read().Waiting.size());
}

void Log(const std::string& line) {
  if (KeltoLoyaltyLog != nullptr) KeltoLoyaltyLog->Add(line, logNORMAL);
}

void LogNotInitialized(const std::string& operation) {
  Log("Receipt Menu not initialized: " + operation);
}

// Clears a flag when the scope is left, also by an error.
class TFlagScope {
 public:
  // The flag is a plain bool, not a counter: with two scopes on the same flag, the end of the
  // inner one already clears it.
  explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~TFlagScope() { flag_ = false; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
};

// Rounding comes before printing because "%.0f" alone usually rounds halves to even: 2.5 would
// print as "2", here it gives "3". A value of -0.4 rounds to negative zero, which compares equal
// to 0 and is replaced by plain zero, giving "0".
std::string FixedNoDecimals(double value) {
  // Halves round away from zero, as the fixed notation of the form library does.
  double rounded = std::round(value);
  if (rounded == 0) rounded = 0;  // no "-0"
  char text[64];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return text;
}

// A picture for the image list: a coloured disc with a short glyph, 32 by 32.
ui::Picture Glyph(const char* name, ui::Color color, const char* text) {
  const ui::Color white{255, 255, 255};
  return {name,
          {32, 32},
          {{ui::ShapeKind::Ellipse, color, color, {{1, 1}, {31, 31}}, "", 0},
           {ui::ShapeKind::Text, white, white, {{0, 0}, {32, 32}}, text, 16}}};
}

}  // namespace

// The positions are the image indices used by kActions and by the buttons' constructors, so an
// entry can't move without changing those numbers too. The list is built once and shared by both
// windows, which keep a pointer to it.
const ui::ImageList& ReceiptMenuImages() {
  static const ui::ImageList images = [] {
    // Positions not filled below keep an empty 32 by 32 picture, so each index from 0 to 15 stays
    // valid.
    ui::ImageList list(16, ui::Picture{"", {32, 32}, {}});
    list[0] = Glyph("customer", {40, 110, 200}, "C");
    list[3] = Glyph("frequent buyer", {220, 120, 30}, "FB");
    list[4] = Glyph("offers", {150, 60, 170}, "%");
    list[6] = Glyph("points", {40, 150, 80}, "P");
    list[10] = Glyph("vertical", {90, 90, 90}, "|");
    list[11] = Glyph("horizontal", {90, 90, 90}, "-");
    list[12] = Glyph("refresh programs", {30, 130, 160}, "R");
    list[13] = Glyph("information", {30, 110, 210}, "i");
    list[14] = Glyph("return receipt notice", {210, 40, 40}, "!");
    list[15] = Glyph("refresh receipt", {30, 130, 160}, "RR");
    return list;
  }();
  return images;
}

// A second registration for the same kind replaces the first. Creation uses the factory found at
// the next CreateFlyouts, while FlyoutDropDown looks it up again at each press, so fly-outs that
// already exist get the new SetCustDetails.
void RegisterReceiptFlyout(TReceiptFlyoutKind Kind, TReceiptFlyoutFactory Factory) {
  FlyoutFactories()[Kind] = std::move(Factory);
}

// ---- the More fly-out ------------------------------------------------------------------------

TfrmReceiptMoreMenu::TfrmReceiptMoreMenu()
    : ui::Window("frmReceiptMoreMenu", ui::WindowStyle::DropDown),
      btnInformation(Add(ControlKind::DropDownButton, "btnInformation")) {
  SetCaption("More Kelto Menu Options");
  SetImages(&ReceiptMenuImages());
  SetClientSize({kButtonWidth + 8, kButtonHeight + 8});
  btnInformation.SetBounds({4, 4, kButtonWidth, kButtonHeight});
  btnInformation.SetTitle("Information");
  btnInformation.SetImageIndex(13);
  // The window object is reused. Without this reset, closing it with no choice made would repeat
  // the Information choice of an earlier time.
  OnShow = [this](ui::Window&) { MoreMenuResult = mmr_None; };
  btnInformation.OnClick = [this](ui::Control&) {
    // Set before Close, because the menu reads the result in MoreFlyoutCloseUp, which the closing
    // triggers.
    MoreMenuResult = mmr_Info;
    Close();
  };
  Created();
}

// ---- the receipt menu ------------------------------------------------------------------------

TfrmKeltoReceiptMenu::TfrmKeltoReceiptMenu()
    : ui::Window("frmKeltoReceiptMenu", ui::WindowStyle::ToolWindow),
      pnlFlowBtns(Panel(*this, "pnlFlowBtns")),
      btnCustomerFlyout(FlyoutButton(*this, "btnCustomerFlyout", "Customer", 0)),
      btnFreqBuyerFlyout(FlyoutButton(*this, "btnFreqBuyerFlyout", "Frequent Buyer", 3)),
      btnOfferRewardsFlyout(FlyoutButton(*this, "btnOfferRewardsFlyout", "Mfg Offers", 4)),
      btnPointsFlyout(FlyoutButton(*this, "btnPointsFlyout", "Points", 6)),
      pnlBtns(Panel(*this, "pnlBtns")),
      btnResize(ToolButton(*this, "btnResize", "Orient Window")),
      btnRefresh(ToolButton(*this, "btnRefresh", "Refresh Loyalty Programs")),
      btnRefreshReceipt(ToolButton(*this, "btnRefreshReceipt", "Refresh Receipt")),
      btnMoreFlyout(Add(ControlKind::DropDownButton, "btnMoreFlyout")),
      lblServiceState(StateLabel(*this, "lblServiceState")),
      lblOutboxWaiting(StateLabel(*this, "lblOutboxWaiting")),
      tmrBtnFlash(AddTimer("tmrBtnFlash", 300)),
      tmrServiceState(AddTimer("tmrServiceState", kServiceStateMs)),
      FfrmReceiptMoreMenu(std::make_unique<TfrmReceiptMoreMenu>()) {
  SetCaption(kCaption);
  SetImages(&ReceiptMenuImages());
  SetStayOnTop(true);
  // Taller than wide, so FormShow takes the upright orientation unless other bounds have been set
  // by then.
  SetBounds({0, 0, kVerticalWidth, kFullVerticalHeight});
  btnMoreFlyout.SetHint("More");
  lblServiceState.SetTextColor(kNotReachableColor);
  for (ui::Control* c :
       {&btnCustomerFlyout, &btnFreqBuyerFlyout, &btnOfferRewardsFlyout, &btnPointsFlyout}) {
    c->SetContainer(&pnlFlowBtns);
  }
  pnlBtns.SetContainer(&pnlFlowBtns);
  for (ui::Control* c : {&btnResize, &btnRefresh, &btnRefreshReceipt, &btnMoreFlyout}) {
    c->SetContainer(&pnlBtns);
  }
  // The resize button carries the orientation it would switch to, not the current one; the menu
  // starts upright and so offers the horizontal one.
  SetToolAction(btnResize, "actHorizontal");
  SetToolAction(btnRefresh, "actRefresh");
  SetToolAction(btnRefreshReceipt, "actRefreshReceipt");
  for (ui::Control* c : {&btnResize, &btnRefresh, &btnRefreshReceipt}) {
    // The action is read from the button at click time. That lets btnRefresh change its meaning
    // when OnSuspendedChange gives it another action, with no new handler.
    c->OnClick = [this](ui::Control& sender) { ExecuteAction(sender.Action()); };
  }

  btnCustomerFlyout.OnClick = [this](ui::Control& b) {
    FlyoutDropDown(TReceiptFlyoutKind::Customer, b, true,
                   "TfrmKeltoReceiptMenu.btnCustomerFlyoutDropDown");
  };
  btnFreqBuyerFlyout.OnClick = [this](ui::Control& b) {
    FlyoutDropDown(TReceiptFlyoutKind::FreqBuyer, b, FKeltoSettings.FrequentBuyerEnabled,
                   "TfrmKeltoReceiptMenu.btnFreqBuyerFlyoutCloseUp");
  };
  btnOfferRewardsFlyout.OnClick = [this](ui::Control& b) {
    FlyoutDropDown(TReceiptFlyoutKind::Offers, b, FKeltoSettings.OffersEnabled,
                   "TfrmKeltoReceiptMenu.btnOffersFlyoutDropDown");
  };
  btnPointsFlyout.OnClick = [this](ui::Control& b) {
    FlyoutDropDown(TReceiptFlyoutKind::Points, b, FKeltoSettings.PointsEnabled,
                   "TfrmKeltoReceiptMenu.btnPointsFlyoutDropDown");
  };
  for (ui::Control* c :
       {&btnCustomerFlyout, &btnFreqBuyerFlyout, &btnOfferRewardsFlyout, &btnPointsFlyout}) {
    // Claims that Retail Pro has removed are dealt with when one of these buttons is entered, so
    // the captions and fly-outs don't go on from outdated claims.
    c->OnEnter = [this](ui::Control&) { HandleClaimsRemovedByRetailPro(); };
  }
  btnMoreFlyout.OnClick = [this](ui::Control&) { MoreFlyoutDropDown(); };
  FfrmReceiptMoreMenu->OnCloseUp = [this](ui::Window&) { MoreFlyoutCloseUp(); };
  tmrBtnFlash.OnTimer = [this](ui::Timer&) { FlashTick(); };
  // A hidden menu has no one to tell; the outbox is read only for a menu on show.
  tmrServiceState.OnTimer = [this](ui::Timer&) {
    if (Visible()) RefreshServiceState();
  };
  OnShow = [this](ui::Window&) { FormShow(); };

  LayOut(true);
  qvRegistryLayoutSaver = std::make_unique<TqvRegistryLayoutSaver>(this);
  qvRegistryLayoutSaver->SetUseDefaultNames(false);
  qvRegistryLayoutSaver->Location = "Software\\KeltoLoyaltyPlugin\\KeltoLoyaltyReceiptPopup";
  qvRegistryLayoutSaver->Section = "frmKeltoReceiptMenu";
  Created();
}

// The timers stop and the hub subscriptions go before the fly-outs are freed, so neither a tick
// nor an event reaches a half-dismantled menu. Unsubscribe still calls the hub, which therefore
// has to be alive here or detached earlier with SetReceiptComm(nullptr).
TfrmKeltoReceiptMenu::~TfrmKeltoReceiptMenu() {
  Destroying();  // the layout saver keeps the window's place first
  StopFlash();
  tmrServiceState.SetEnabled(false);
  Unsubscribe();
  FfrmReceiptMoreMenu.reset();
  FreeFlyouts();
  FReceiptAdapter.reset();
}

// Null before CreateFlyouts has run, for a disabled program, and for a kind with no factory. The
// kind's numeric value is the index into FFlyouts.
ui::Window* TfrmKeltoReceiptMenu::Flyout(TReceiptFlyoutKind Kind) const {
  return FFlyouts[static_cast<int>(Kind)].get();
}

// ---- hub -------------------------------------------------------------------------------------

void TfrmKeltoReceiptMenu::SetReceiptComm(TKeltoLoyaltyReceiptComm* Value) {
  // Setting the same hub again must not register the handlers a second time.
  if (Value == lgReceiptComm) return;
  // Has to run before the assignment: it works on the current lgReceiptComm and sets it to null.
  // Passing null as the new hub just detaches the menu, as Subscribe then returns at once.
  Unsubscribe();
  lgReceiptComm = Value;
  Subscribe();
}

void TfrmKeltoReceiptMenu::Subscribe() {
  if (lgReceiptComm == nullptr) return;
  // The menu's own address is the key under which Unsubscribe removes these handlers. Each one
  // captures this, so a handler added here needs its counterpart there.
  lgReceiptComm->NotifyOnAddPurchase(this, [this] { OnAddPurchase(); });
  lgReceiptComm->NotifyOnCustomerChange(this, [this](TKeltoStatus&) { OnCustomerChange(); });
  lgReceiptComm->NotifyOnCustomerInfoChange(this, [this](TKeltoStatus&) { RefreshDisplay(); });
  lgReceiptComm->NotifyOnReceiptClear(this, [this] { OnReceiptClear(); });
  lgReceiptComm->NotifyOnSuspendedPunchesAndClaimsChange(this, [this] { OnSuspendedChange(); });
  // This registration takes no owner key, and so it is removed without one as well.
  lgReceiptComm->NotifyOnPromptUserToClaimOrRejectRewards(
      [this](TKeltoReceiptRewardSlots* slots) { OnPromptUserToClaimOrRejectRewards(slots); });
}

void TfrmKeltoReceiptMenu::Unsubscribe() {
  if (lgReceiptComm == nullptr) return;
  lgReceiptComm->UnnotifyOnAddPurchase(this);
  lgReceiptComm->UnnotifyOnCustomerChange(this);
  lgReceiptComm->UnnotifyOnCustomerInfoChange(this);
  lgReceiptComm->UnnotifyOnReceiptClear(this);
  lgReceiptComm->UnnotifyOnSuspendedPunchesAndClaimsChange(this);
  lgReceiptComm->UnnotifyOnPromptUserToClaimOrRejectRewards();
  // Makes a second call harmless, as when the destructor runs after the hub was already detached.
  lgReceiptComm = nullptr;
}

void TfrmKeltoReceiptMenu::OnCustomerChange() {
  // Asks the next SetFreqBuyerCaption to flash even if the count has not risen. If the new
  // customer is not opted in, that method is not reached and RefreshDisplay drops the request at
  // its end.
  FNotifyNewFreqBuyReward = true;
  FPriorFreqBuyRewardCount =
      lgReceiptMngr != nullptr ? lgReceiptMngr->FreqBuyer().Rewards.Count() : 0;
  RefreshDisplay();
}

void TfrmKeltoReceiptMenu::OnReceiptClear() {
  ClearAllCaptions();
  FNotifyNewFreqBuyReward = false;
  // With the count back at 0, the first reward on the next receipt counts as new.
  FPriorFreqBuyRewardCount = 0;
}

void TfrmKeltoReceiptMenu::OnAddPurchase() {
  // Purchases reported during the menu's own claims check refresh at once, so the captions are
  // current when the check returns to its caller; the others go through the posted message below.
  if (FDoingHandleClaimsRemovedByRetailPro) {
    RefreshDisplay();
    return;
  }
  // A burst of purchases refreshes once the engine's call has returned. The menu may be gone by
  // the time the message is delivered.
  std::weak_ptr<bool> alive = FAlive;
  Post([this, alive] {
    if (!alive.expired()) RefreshDisplay();
  });
}

void TfrmKeltoReceiptMenu::OnPromptUserToClaimOrRejectRewards(
    TKeltoReceiptRewardSlots* RewardSlots) {
  if (RewardSlots == nullptr || lgReceiptMngr == nullptr) return;
  RewardSlots->AssignInformPrompt(true, TKeltoReceiptRewardSlot::corUnknown,
                                  lgReceiptMngr->RPCustomer(), lgReceiptMngr->Customer());
}

void TfrmKeltoReceiptMenu::OnSuspendedChange() {
  if (lgReceiptComm != nullptr && lgReceiptComm->SuspendedPunchesAndClaims) {
    SetCaption(kSuspendedCaption);
    btnFreqBuyerFlyout.SetCaption("");
    btnOfferRewardsFlyout.SetCaption("");
    // The action doubles as the record of the suspended state: DisableNoticeShown reads it, and
    // RefreshDisplay then keeps both captions blank and closes the fly-outs.
    SetToolAction(btnRefresh, "actDisableNotice");
  } else {
    SetCaption(kCaption);
    SetToolAction(btnRefresh, "actRefresh");
  }
}

// ---- adapter and settings --------------------------------------------------------------------

void TfrmKeltoReceiptMenu::SetReceiptAdapter(std::shared_ptr<THostAdapter> Value) {
  // All state of the earlier adapter goes first, so a failed load leaves an empty menu and not a
  // mix of two stores.
  FReceiptAdapter.reset();
  FInitialized = false;
  StopFlash();
  tmrServiceState.SetEnabled(false);
  FreeFlyouts();
  FKeltoSettings.Clear();
  FNotifyNewFreqBuyReward = false;
  FPriorFreqBuyRewardCount = 0;
  // FInitialized is already false here, so this refresh also hides the service state labels.
  RefreshCaption();
  // A null adapter or an empty store code leaves the menu uninitialised: ToggleVisibile will not
  // show it and the service timer stays off.
  if (Value && LoadStoreSettings(*Value)) {
    // Must be stored before CreateFlyouts, which copies FReceiptAdapter into the context given to
    // the fly-outs.
    FReceiptAdapter = std::move(Value);
    CreateFlyouts();
    FInitialized = true;
    tmrServiceState.SetEnabled(true);
  }
}

bool TfrmKeltoReceiptMenu::LoadStoreSettings(THostAdapter& Adapter) {
  const std::string store = ReadAttrText(&Adapter, 0, "Store Code");
  if (store.empty()) {
    Log("ERROR - Receipt Menu could not get the store from the adapter.");
  }
  // A shared view that does not own the adapter: the data store lives only for this load.
  std::shared_ptr<THostAdapter> view(&Adapter, [](THostAdapter*) {});
  // Also runs with an empty store code, so the log level below is set from the freshly loaded
  // settings in both cases; only the return value tells the caller that the store is missing.
  TKeltoDataStore::QuickLoad(FKeltoSettings, view, store);
  if (KeltoLoyaltyLog != nullptr) {
    KeltoLoyaltyLog->LogLevel = FKeltoSettings.DebugLogging() ? logDEBUG : logNORMAL;
    KeltoLoyaltyLog->SetInitStatus("TfrmKeltoReceiptMenu");
  }
  return !store.empty();
}

void TfrmKeltoReceiptMenu::CreateFlyouts() {
  // The manager and hub pointers are taken as they are now; this class does not pass a later
  // change on to fly-outs that exist. The settings go in by address, so they have to stay the same
  // object and be refilled in place.
  TReceiptFlyoutContext context{FReceiptAdapter, lgReceiptMngr, lgReceiptComm, &FKeltoSettings,
                                nullptr};
  auto make = [&](TReceiptFlyoutKind kind) {
    const auto found = FlyoutFactories().find(kind);
    // With no factory the button still shows, but FlyoutDropDown finds no fly-out and only moves
    // the focus.
    if (found == FlyoutFactories().end() || !found->second.Create) return;
    std::unique_ptr<ui::Window> flyout = found->second.Create(context);
    // Replaces any close-up handler the factory has set, as the menu needs this event to release
    // its buttons.
    if (flyout) flyout->OnCloseUp = [this](ui::Window&) { FlyoutCloseUp(); };
    FFlyouts[static_cast<int>(kind)] = std::move(flyout);
  };
  make(TReceiptFlyoutKind::Customer);
  // Both sizes start from the full menu and shrink per disabled program. With Offers and Points
  // off, the height is 339 - 2 * 64 = 211 and the width 700 - 2 * 136 = 428.
  FVerticalHeight = kFullVerticalHeight;
  FHorizontalWidth = kFullHorizontalWidth;
  const struct {
    TReceiptFlyoutKind kind;
    ui::Control* button;
    bool enabled;
  } programs[] = {
      {TReceiptFlyoutKind::FreqBuyer, &btnFreqBuyerFlyout, FKeltoSettings.FrequentBuyerEnabled},
      {TReceiptFlyoutKind::Offers, &btnOfferRewardsFlyout, FKeltoSettings.OffersEnabled},
      {TReceiptFlyoutKind::Points, &btnPointsFlyout, FKeltoSettings.PointsEnabled},
  };
  for (const auto& program : programs) {
    program.button->SetVisible(program.enabled);
    if (program.enabled) {
      if (program.kind == TReceiptFlyoutKind::Points) {
        // Points comes last in the table, so the other fly-outs are created while this callback is
        // still empty. Reordering the table would hand it to them too.
        context.UpdatePointsCaption = [this] { SetPointsCaption(); };
      }
      make(program.kind);
    } else {
      FVerticalHeight -= kButtonHeight;
      FHorizontalWidth -= kButtonWidth;
    }
  }
  ClearAllCaptions();
  // A hidden menu needs no layout now: FormShow sizes and lays it out when it next appears.
  if (Visible()) LayOut(FVertical);
}

void TfrmKeltoReceiptMenu::FreeFlyouts() {
  for (auto& flyout : FFlyouts) {
    // Closing a shown fly-out would call back into the menu while it is being torn down.
    if (flyout) flyout->OnCloseUp = nullptr;
    flyout.reset();
  }
}

void TfrmKeltoReceiptMenu::ToggleVisibile() {
  if (Visible()) {
    // Hiding works in any state; showing needs an initialised menu, and without one the call does
    // nothing.
    Hide();
  } else if (FInitialized) {
    Show();
  }
}

void TfrmKeltoReceiptMenu::CheckAutoShow() {
  if (!FInitialized) {
    LogNotInitialized("TfrmKeltoReceiptMenu.CheckAutoShow");
    return;
  }
  // The visibility test matters because ToggleVisibile would hide a menu that is already open.
  if (FKeltoSettings.AutoReceiptMenu && !Visible()) ToggleVisibile();
}

// ---- flashing --------------------------------------------------------------------------------

void TfrmKeltoReceiptMenu::StopFlash() {
  FFreqBuyRewardNotifyCount = 0;
  tmrBtnFlash.SetEnabled(false);
}

void TfrmKeltoReceiptMenu::StartButtonFlash(ui::Control& Button) {
  // The counter and the button pointer are shared, so one button flashes at a time. A new call
  // during a flash starts again at the full count.
  FFreqBuyRewardNotifyCount = kFlashSteps;
  FRewardButton = &Button;
  Button.SetPressed(true);
  tmrBtnFlash.SetEnabled(true);
}

// The count goes from 6 to 5 on the first tick, which releases the button. The sixth brings it to
// 0, stops the timer and still toggles, leaving the button pressed until something releases it,
// such as ClearAllCaptions.
void TfrmKeltoReceiptMenu::FlashTick() {
  --FFreqBuyRewardNotifyCount;
  if (FFreqBuyRewardNotifyCount <= 0) tmrBtnFlash.SetEnabled(false);
  if (FRewardButton != nullptr) FRewardButton->SetPressed(!FRewardButton->Pressed());
}

// ---- orientation -----------------------------------------------------------------------------

void TfrmKeltoReceiptMenu::FormShow() {
  // The orientation is not stored apart from the window's shape: 150 by 339 opens upright, 700 by
  // 100 lying flat. Equal sides count as horizontal.
  if (Bounds().width < Bounds().height) {
    actVerticalExecute();
  } else {
    actHorizontalExecute();
  }
  RefreshCaption();
}

// The flow panel puts the showing buttons in a column (vertical) or a row (horizontal); the tool
// buttons follow below the column or to the right of the row.
void TfrmKeltoReceiptMenu::LayOut(bool Vertical) {
  FVertical = Vertical;
  // The panels hold their buttons only logically: a native panel under its buttons would
  // paint over them.
  int x = kLeftMargin;
  // Upright with two buttons showing, they sit at y 0 and 64, y ends at 128 and the tool row
  // starts at 132. The tools stand at x 4, 36 and 68, and the More button at 4 + 136 - 18 = 122,
  // flush with the right edge of the fly-out buttons.
  int y = 0;
  for (ui::Control* b :
       {&btnCustomerFlyout, &btnFreqBuyerFlyout, &btnOfferRewardsFlyout, &btnPointsFlyout}) {
    // A disabled program's button leaves no gap, which matches the smaller window size from
    // CreateFlyouts.
    if (!b->Visible()) continue;
    b->SetBounds({x, y, kButtonWidth, kButtonHeight});
    if (Vertical) {
      y += kButtonHeight;
    } else {
      x += kButtonWidth;
    }
  }
  ui::Rect panel = Vertical ? ui::Rect{kLeftMargin, y + 4, kButtonWidth, kToolSize}
                            : ui::Rect{x + 4, 4, kButtonWidth, kToolSize};
  int tool_x = panel.left;
  for (ui::Control* b : {&btnResize, &btnRefresh, &btnRefreshReceipt}) {
    b->SetBounds({tool_x, panel.top, kToolSize, kToolSize});
    tool_x += kToolSize + 2;
  }
  btnMoreFlyout.SetBounds({panel.Right() - kMoreWidth, panel.top, kMoreWidth, kToolSize});
  if (Vertical) {
    LayOutServiceState(panel.left, panel.Bottom() + kStateGap);
  } else {
    LayOutServiceState(panel.Right() + kStateGap, panel.top);
  }
}

void TfrmKeltoReceiptMenu::LayOutServiceState(int Left, int Top) {
  // Depends on label visibility, so callers change that first. With Top at 166, the waiting count
  // lands at 198 below a visible reachability text, or at 166 without it.
  lblServiceState.SetBounds({Left, Top, kButtonWidth, kReachabilityHeight});
  if (lblServiceState.Visible()) Top += kReachabilityHeight;
  lblOutboxWaiting.SetBounds({Left, Top, kButtonWidth, kWaitingHeight});
}

// Nothing to show takes no room: the menu keeps the size it has always had.
int TfrmKeltoReceiptMenu::ServiceStateHeight() const {
  // The four combinations give four different results: 0, 20 for the count alone, 36 for the
  // reachability text alone and 52 for both. RefreshServiceState relies on this to notice a change
  // by comparing heights.
  int height = 0;
  if (lblServiceState.Visible()) height += kReachabilityHeight;
  if (lblOutboxWaiting.Visible()) height += kWaitingHeight;
  return height > 0 ? height + kStateGap : 0;
}

// Keeps the window's position and changes its size only. Upright, the state adds to the height:
// 339 + 52 = 391 with both labels and all programs. Lying flat, it takes a column at the right
// instead, 700 + 136 + 4 = 840 wide, and the height stays 100.
void TfrmKeltoReceiptMenu::ApplyOrientation(bool Vertical) {
  ui::Rect bounds = Bounds();
  const int state = ServiceStateHeight();
  if (Vertical) {
    bounds.height = FVerticalHeight + state;
    bounds.width = kVerticalWidth;
  } else {
    bounds.height = kHorizontalHeight;
    bounds.width = FHorizontalWidth + (state > 0 ? kButtonWidth + kStateGap : 0);
  }
  SetBounds(bounds);
  LayOut(Vertical);
}

// Action and picture are changed together here so that a button can't show one thing and do
// another.
void TfrmKeltoReceiptMenu::SetToolAction(ui::Control& Button, const char* Action) {
  Button.SetAction(Action);
  Button.SetImageIndex(ActionImage(Action));
}

void TfrmKeltoReceiptMenu::actVerticalExecute() {
  SetToolAction(btnResize, "actHorizontal");
  ApplyOrientation(true);
}

void TfrmKeltoReceiptMenu::actHorizontalExecute() {
  HandleClaimsRemovedByRetailPro();
  SetToolAction(btnResize, "actVertical");
  ApplyOrientation(false);
}

// Dispatches by name; a name that is not listed, also an empty one, does nothing.
void TfrmKeltoReceiptMenu::ExecuteAction(const std::string& Action) {
  if (Action == "actVertical") {
    actVerticalExecute();
  } else if (Action == "actHorizontal") {
    actHorizontalExecute();
  } else if (Action == "actRefresh") {
    actRefreshExecute();
  } else if (Action == "actRefreshReceipt") {
    actRefreshReceiptExecute();
  } else if (Action == "actInfo") {
    actInfoExecute();
  } else if (Action == "actDisableNotice") {
    actDisableNoticeExecute();
  }
}

// ---- captions --------------------------------------------------------------------------------

void TfrmKeltoReceiptMenu::RefreshCaption() {
  const bool suspended = lgReceiptComm != nullptr && lgReceiptComm->SuspendedPunchesAndClaims;
  SetCaption(suspended ? kSuspendedCaption : kCaption);
  RefreshDisplay();
}

// Buttons are released before the fly-outs close. Closing a visible one leads to FlyoutCloseUp,
// which moves the focus to the tool panel, so this is not suited to a refresh that should leave
// the cashier's fly-out open.
void TfrmKeltoReceiptMenu::CloseFlyouts() {
  for (ui::Control* b :
       {&btnCustomerFlyout, &btnFreqBuyerFlyout, &btnOfferRewardsFlyout, &btnPointsFlyout}) {
    b->SetPressed(false);
  }
  for (auto& flyout : FFlyouts) {
    if (flyout && flyout->Visible()) flyout->Close();
  }
}

void TfrmKeltoReceiptMenu::ClearAllCaptions(bool CloseUp) {
  btnCustomerFlyout.SetCaption("");
  btnFreqBuyerFlyout.SetCaption("");
  btnOfferRewardsFlyout.SetCaption("");
  btnPointsFlyout.SetCaption("");
  // Takes away the pressed look that a flash leaves behind. In RefreshDisplay this comes before
  // SetFreqBuyerCaption, which may press the button again for a new flash.
  btnFreqBuyerFlyout.SetPressed(false);
  if (CloseUp) CloseFlyouts();
}

bool TfrmKeltoReceiptMenu::DisableNoticeShown() const {
  return btnRefresh.Action() == "actDisableNotice";
}

void TfrmKeltoReceiptMenu::RefreshDisplay() {
  // A dropped-down fly-out holds the focus, so the menu is not the active window and the
  // fly-out stays open: a refresh its own claim caused must not close it under the cashier.
  ClearAllCaptions(/*CloseUp=*/false);
  // The program buttons are off until the opted-in branch has filled its captions. No customer, an
  // opt-out or an error from FillCustRec therefore leaves them disabled.
  for (ui::Control* b : {&btnFreqBuyerFlyout, &btnOfferRewardsFlyout, &btnPointsFlyout}) {
    b->SetEnabled(false);
  }
  if (lgReceiptMngr != nullptr && lgReceiptMngr->RPCustomerInitialized()) {
    switch (lgReceiptMngr->RPCustomer().OptStatus) {
      case osOptIn: {
        FillCustRec(FCustDetails);
        const TKeltoReceiptCustomer& customer = lgReceiptMngr->Customer();
        btnCustomerFlyout.SetCaption(customer.FirstName + " " + customer.LastName);
        SetFreqBuyerCaption();
        SetOffersCaption();
        SetPointsCaption();
        btnFreqBuyerFlyout.SetEnabled(FKeltoSettings.FrequentBuyerEnabled);
        btnOfferRewardsFlyout.SetEnabled(FKeltoSettings.OffersEnabled);
        btnPointsFlyout.SetEnabled(FKeltoSettings.PointsEnabled);
        break;
      }
      case osOptOut:
        btnCustomerFlyout.SetCaption("<opted out>");
        // Forgets the count, so that rewards seen after a later opt-in are new again: 2 is more
        // than 0 and flashes.
        FPriorFreqBuyRewardCount = 0;
        break;
      default:
        btnCustomerFlyout.SetCaption("<not assigned>");
        FPriorFreqBuyRewardCount = 0;
        break;
    }
  }
  // Comes after the switch to override the captions it has just set. The customer and points
  // captions stay.
  if (DisableNoticeShown()) {
    btnFreqBuyerFlyout.SetCaption("");
    btnOfferRewardsFlyout.SetCaption("");
    CloseFlyouts();
  }
  // Drops a flash request that the branches above did not use, so it can't fire later for another
  // customer.
  FNotifyNewFreqBuyReward = false;
  RefreshServiceState();
}

void TfrmKeltoReceiptMenu::RefreshServiceState() {
  // The FInitialized test comes first, so a menu without loaded settings asks for no service
  // address and reads no outbox.
  const bool unreachable =
      FInitialized && TServiceReachability::Instance().IsUnreachable(FKeltoSettings.APIBaseURL());
  const int waiting = FInitialized ? OutboxWaitingCount() : 0;
  // Taken before the labels change, as the height is derived from their visibility. A visible
  // window is resized only when the height differs, so the regular tick does not keep resetting
  // its size.
  const int before = ServiceStateHeight();
  lblServiceState.SetCaption(unreachable ? kNotReachable : "");
  lblServiceState.SetVisible(unreachable);
  lblOutboxWaiting.SetCaption(waiting > 0 ? std::to_string(waiting) + " waiting to be sent" : "");
  lblOutboxWaiting.SetVisible(waiting > 0);
  // A hidden menu takes its size when it shows, from the orientation it was left in.
  if (Visible() && ServiceStateHeight() != before) {
    ApplyOrientation(FVertical);
  } else {
    LayOut(FVertical);
  }
}

// Relies on RefreshDisplay having checked lgReceiptMngr. SetOffersCaption and SetPointsCaption
// test it themselves, since they are also called from elsewhere.
void TfrmKeltoReceiptMenu::SetFreqBuyerCaption() {
  TKeltoReceiptFreqBuyer& fb = lgReceiptMngr->FreqBuyer();
  const int rewards = fb.Rewards.Count();
  std::string caption = "Cards: " + std::to_string(fb.Cards.Count());
  if (rewards > 0) {
    // Shows what is left to claim: three cards and two rewards with one claimed give "Cards: 3
    // Rewards: 1". With all claimed it still says "Rewards: 0"; the part is missing only when
    // there are no rewards.
    caption += " Rewards: " + std::to_string(rewards - fb.ClaimedRewardCount());
  }
  btnFreqBuyerFlyout.SetCaption(caption);
  // The prior count moves up only with a flash. After 3 rewards have flashed, a fall to 2 and a
  // return to 3 does not flash again, but a fourth does. Claimed rewards stay in this count.
  if (FNotifyNewFreqBuyReward || rewards > FPriorFreqBuyRewardCount) {
    FNotifyNewFreqBuyReward = false;
    FPriorFreqBuyRewardCount = rewards;
    StartButtonFlash(btnFreqBuyerFlyout);
  }
}

void TfrmKeltoReceiptMenu::SetOffersCaption() {
  if (lgReceiptMngr == nullptr) return;
  const int claimed = lgReceiptMngr->Offers().ClaimedRewardCount();
  // Claimed rewards take precedence over the number of offers; one claim is enough to replace the
  // "Available Offers" text.
  if (claimed > 0) {
    btnOfferRewardsFlyout.SetCaption("Claimed Rewards: " + std::to_string(claimed));
    return;
  }
  TKeltoLoyaltyStoreMngr* store = lgReceiptMngr->StoreMngr();
  const int programs = store != nullptr ? store->ReceiptOffersPrograms().Count() : 0;
  btnOfferRewardsFlyout.SetCaption("Available Offers: " + std::to_string(programs));
}

void TfrmKeltoReceiptMenu::SetPointsCaption() {
  if (lgReceiptMngr == nullptr) return;
  const TKeltoReceiptPoints& points = lgReceiptMngr->Points();
  // Claimed points are taken off before rounding: a balance of 120.5 with 20 claimed gives 100.5
  // and shows as "Balance: 101".
  btnPointsFlyout.SetCaption("Balance: " +
                             FixedNoDecimals(points.PointsBalance - points.ClaimedRewardPoints()));
}

// ---- the removed-claims check ----------------------------------------------------------------

bool TfrmKeltoReceiptMenu::AnyProgramEnabled() const {
  return FKeltoSettings.FrequentBuyerEnabled || FKeltoSettings.OffersEnabled ||
         FKeltoSettings.PointsEnabled;
}

bool TfrmKeltoReceiptMenu::CustomerLoaded() const {
  // The order matters: the manager is tested for null before it is asked anything. Both the Retail
  // Pro customer and the record loaded from Kelto are required.
  return lgReceiptMngr != nullptr && lgReceiptMngr->RPCustomerInitialized() &&
         lgReceiptMngr->CustomerLoadedFromKelto();
}

void TfrmKeltoReceiptMenu::HandleClaimsRemovedByRetailPro() {
  if (!FInitialized || !AnyProgramEnabled() || !CustomerLoaded() || lgReceiptComm == nullptr) {
    return;
  }
  // Set for the length of the hub call, so that OnAddPurchase can tell purchases reported from
  // within it; cleared even if the call throws.
  TFlagScope doing(FDoingHandleClaimsRemovedByRetailPro);
  lgReceiptComm->DoOnHandleClaimsRemovedByRetailPro();
}

// ---- fly-outs --------------------------------------------------------------------------------

void TfrmKeltoReceiptMenu::FillCustRec(TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& Rec) {
  // Emptied first, so an uninitialised menu, a customer not found or an error leaves no details of
  // the previous customer in the record.
  Rec = {};
  if (!FInitialized) {
    LogNotInitialized("FillCustRec");
    return;
  }
  // Grows by one mark per step and is logged only on an error, where the last mark shows how far
  // the load got.
  std::string trace = "[TfrmKeltoReceiptMenu.FillCustRec]";
  try {
    const int32_t sbs = ReadAttrInteger(FReceiptAdapter.get(), 0, "Subsidiary Number");
    trace += "[set SBSNo]";
    const std::string sid = ReadAttrText(FReceiptAdapter.get(), 0, "Bill To Cust SID");
    trace += "[set CustSID]";
    TKeltoLoyaltyRetailProCustomerLoad customer;
    trace += "[RPCustomerLoad := TKeltoLoyaltyRetailProCustomerLoad.Create]";
    trace += "[if RPCustomerLoad.GetRProCustDetails]";
    if (customer.GetRProCustDetails(FReceiptAdapter.get(), FKeltoSettings.RProCustCityFieldName,
                                    FKeltoSettings.RProCustStateFieldName,
                                    FKeltoSettings.RProCustPhoneFieldName, sid, sbs)) {
      Rec.ID = customer.ID;
      Rec.FirstName = customer.FirstName;
      Rec.LastName = customer.LastName;
      Rec.EmailAddr = customer.EmailAddr;
      Rec.Address = customer.Address;
      Rec.City = customer.City;
      Rec.State = customer.State;
      Rec.Zip = customer.Zip;
      Rec.Phone = customer.Phone;
    }
    trace += "[RPCustomerLoad.Free]";
  } catch (const std::exception& e) {
    Log("TRACE EXCEPTION: " + trace + " ERROR [" + e.what() + "]");
    // The error is logged here but not handled; the callers decide, and RefreshDisplay lets it
    // pass through.
    throw;
  }
}

void TfrmKeltoReceiptMenu::FlyoutDropDown(TReceiptFlyoutKind Kind, ui::Control& Button,
                                          bool Enabled, const char* Operation) {
  if (!FInitialized) LogNotInitialized(Operation);
  const bool customer = Kind == TReceiptFlyoutKind::Customer;
  // The Customer fly-out opens as soon as Retail Pro's customer is known. The program fly-outs
  // also need the customer loaded from Kelto, as well as their program enabled.
  const bool ready = FInitialized && Enabled && lgReceiptMngr != nullptr &&
                     lgReceiptMngr->RPCustomerInitialized() &&
                     (customer || lgReceiptMngr->CustomerLoadedFromKelto());
  ui::Window* flyout = Flyout(Kind);
  if (!ready || flyout == nullptr) {
    SetFocus(&pnlBtns);
    return;
  }
  // Pressing the button of an open fly-out on screen closes the fly-out; the release stays away.
  if (flyout->ClosedUpByPressOn(Button)) return;
  std::string trace = "[TfrmKeltoReceiptMenu.btnCustomerFlyoutDropDown]";
  try {
    // Read again at each press, so the fly-out gets the customer details as they are on the
    // receipt now, not those of the last refresh.
    FillCustRec(FCustDetails);
    trace += "[FillCustRec]";
    // The lookup adds no empty entry here: a fly-out exists only if a factory was registered for
    // its kind, and map references stay valid while other kinds are added.
    const TReceiptFlyoutFactory& factory = FlyoutFactories()[Kind];
    if (factory.SetCustDetails) factory.SetCustDetails(*flyout, FCustDetails);
    trace += "[RProCustDetails]";
    Button.SetPressed(true);
    flyout->DropDownBeside(Button);
  } catch (const std::exception& e) {
    // Only the Customer fly-out logs a trace at this level. An error from FillCustRec has been
    // logged there already, so for this kind it appears twice, with the inner and the outer steps.
    if (customer) {
      Log("TRACE EXCEPTION: " + trace + " ERROR [" + e.what() + "]");
    }
    throw;
  }
}

void TfrmKeltoReceiptMenu::FlyoutCloseUp() {
  // The handler is shared and is not told which fly-out closed, so it releases all four buttons.
  for (ui::Control* b :
       {&btnCustomerFlyout, &btnFreqBuyerFlyout, &btnOfferRewardsFlyout, &btnPointsFlyout}) {
    b->SetPressed(false);
  }
  SetFocus(&pnlBtns);
}

void TfrmKeltoReceiptMenu::MoreFlyoutDropDown() {
  // Unlike the program fly-outs, this one does not need an initialised menu. The test keeps a
  // press that has just closed the window from opening it again.
  if (FfrmReceiptMoreMenu->ClosedUpByPressOn(btnMoreFlyout)) return;
  btnMoreFlyout.SetPressed(true);
  FfrmReceiptMoreMenu->DropDownBeside(btnMoreFlyout);
}

void TfrmKeltoReceiptMenu::MoreFlyoutCloseUp() {
  btnMoreFlyout.SetPressed(false);
  // The choice is carried out here, after the fly-out has closed, so the information dialog does
  // not open on top of it.
  if (FfrmReceiptMoreMenu->MoreMenuResult == mmr_Info) actInfoExecute();
  SetFocus(&pnlBtns);
}

// ---- actions ---------------------------------------------------------------------------------

void TfrmKeltoReceiptMenu::actRefreshExecute() {
  HandleClaimsRemovedByRetailPro();
  if (!FInitialized) {
    LogNotInitialized("TfrmKeltoReceiptMenu.actRefreshExecute");
    return;
  }
  if (lgReceiptMngr == nullptr || !lgReceiptMngr->ReceiptInitialized()) return;
  // Points alone is not enough to go on: the refresh and its message concern the Frequent Buyer
  // and Offers programs.
  if (!FKeltoSettings.FrequentBuyerEnabled && !FKeltoSettings.OffersEnabled) return;
  // Read before the refresh, so nothing RefreshStoreInfo does to the customer state can change
  // which message is shown.
  const bool customer_loaded = lgReceiptMngr->CustomerLoadedFromKelto();
  std::string error;
  bool refreshed = false;
  {
    // The inner scope ends the hourglass before either dialog waits for the cashier.
    ui::ScopedHourglass hourglass;
    refreshed = lgReceiptMngr->RefreshStoreInfo(error);
  }
  if (refreshed) {
    SetOffersCaption();
    std::string msg =
        "The Kelto Loyalty Frequent Buyer and Offers programs for which this store is currently "
        "participating have been refreshed.";
    if (customer_loaded) {
      msg +=
          "\r\n\r\nYou should remove and re-add any items currenly on the receipt in case they "
          "were affected by the updated loyalty programs.";
    }
    ShowInformationDialog(msg, mbOK);
  } else {
    ShowWarningDialog(
        "While attempting to refresh the current Frequent Buyer and Offers programs for this "
        "store, the following error was returned: " +
            error,
        mbOK);
  }
}

void TfrmKeltoReceiptMenu::actRefreshReceiptExecute() {
  ui::ScopedHourglass hourglass;
  HandleClaimsRemovedByRetailPro();
  if (!FInitialized || lgReceiptMngr == nullptr || lgReceiptComm == nullptr) return;
  if (!lgReceiptMngr->ReceiptInitialized() || !AnyProgramEnabled()) return;
  if (lgReceiptComm->SuspendedPunchesAndClaims || !lgReceiptMngr->CustomerLoadedFromKelto()) {
    return;
  }
  const int32_t items = FReceiptAdapter->GetReferenceBOForAttribute(0, "Items");
  // An unfinished item edit stops the refresh here, before RevertActivity has taken anything back.
  if (!PrepareItemForClaim(
          FReceiptAdapter.get(), items,
          "Please complete changes to current receipt item before refreshing the receipt.")) {
    return;
  }
  // Posted again only when nothing of the earlier activity stays in the service: the outcome
  // says so, not a text, which a refusal may leave empty.
  const bool reverted = lgReceiptMngr->RevertActivity();
  lgReceiptComm->DoOnProcessOrClearReceiptLines(reverted);
  TKeltoStatus status;
  lgReceiptComm->DoOnCustomerInfoChange(this, status);
}

void TfrmKeltoReceiptMenu::actInfoExecute() {
  HandleClaimsRemovedByRetailPro();
  char first[64];
  // The result, "Kelto Loyalty vr. 1.8.2", is 23 characters; a longer caption or version would be
  // cut at 63.
  std::snprintf(first, sizeof first, "%s vr. %s", kCaption, kProductVersion);
  ShowInformationDialog(
      std::string(first) + "\r\nReal-time integration with Kelto Loyalty in Retail Pro 9\r\n",
      mbOK);
}

void TfrmKeltoReceiptMenu::actDisableNoticeExecute() {
  // Reached through btnRefresh while it carries the notice action, that is after OnSuspendedChange
  // has found punches and claims suspended.
  if (lgReceiptMngr != nullptr) ShowReturnReceiptNotice(*lgReceiptMngr, false);
}

}  // namespace kl
