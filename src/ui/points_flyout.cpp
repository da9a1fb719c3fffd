/*
 * Shows a loyalty customer's points in a drop-down window with three pages: rewards to claim or
 * unclaim, past activity, and manual adjustment of the balance. The points model reached through
 * FReceiptMngr is the source; showing the window copies its purchases and rewards into row tables,
 * and the grids are filled from those. Claims and unclaims change the model first and are then
 * announced through FReceiptComm. An adjustment changes the balance, refreshes the rewards and
 * redraws both. RegisterPointsFlyout supplies the factory that creates the window and hands it the
 * settings and the caption callback.
 */
#include "ui/points_flyout.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "foundation/plugin_utils.h"
#include "foundation/text_values.h"
#include "platform/ui/system.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "ui/kelto_dialog.h"
#include "ui/receipt_menu.h"

namespace kl {
namespace {

using ui::ControlKind;
using ui::Make;

constexpr int kWidth = 500;
// Limits one adjustment in both places that need it: the spin edit's range and the clamp in
// AdjustPoints.
constexpr int kMaxAdjustment = 10000;
// These are the RewardType values the window tells apart, compared without regard to case. Another
// type is still listed, but gets no claim picture and no Unclaim.
constexpr const char* kFreeGood = "free_good";
constexpr const char* kRebate = "rebate";
constexpr const char* kDiscount = "percentage_discount";

// The claim button's pictures, 24 pixels.
ui::Picture ClaimPicture(const char* name, ui::Color color, const char* glyph) {
  // The disc comes before the glyph in the shape list, so the white glyph lies on top of it.
  const ui::Color white{255, 255, 255};
  return {name,
          {24, 24},
          {{ui::ShapeKind::Ellipse, color, color, {{1, 1}, {23, 23}}, "", 0},
           {ui::ShapeKind::Text, white, white, {{0, 0}, {24, 24}}, glyph, 12}}};
}
ui::Picture NoPicture() { return {"", {24, 24}, {}}; }

// The tolerance is half of the second decimal, so a value that differs from a whole number by less
// than two decimals can show is printed whole: 120.004 gives "120", while 12.5 is 0.5 away from
// any whole number and gives "12.50".
std::string PointsText(double points) {
  // Whole points show as such; a fraction keeps two decimals.
  const std::string whole = flyout::FixedText(points, 0);
  return std::abs(points - std::atof(whole.c_str())) < 0.005 ? whole : flyout::FixedText(points, 2);
}

}  // namespace

// An unknown type is returned unchanged, so the grid's Type column still shows something for it.
std::string PointsRewardTypeDesc(const std::string& RewardType) {
  if (SameTextIgnoringCase(RewardType, kFreeGood)) return "Free Item";
  if (SameTextIgnoringCase(RewardType, kRebate)) return "Rebate";
  if (SameTextIgnoringCase(RewardType, kDiscount)) return "Discount";
  return RewardType;
}

// Controls are made front to back: what a panel or page holds is made before it.
void TfrmReceiptPoints::BuildControls(ui::Window& w) {
  flyout::AddTopBarLabel(w, kWidth);
  Make(w, ControlKind::Grid, "grdPointsRewards", {8, 60, 484, 220});
  Make(w, ControlKind::Button, "btnClaim", {12, 290, 150, 36}, "Claim");
  Make(w, ControlKind::Button, "btnUnclaim", {172, 290, 190, 36});
  Make(w, ControlKind::Panel, "pnlClaimUnclaim", {8, 284, 484, 48});
  Make(w, ControlKind::Grid, "grdPointsTransactions", {8, 60, 484, 272});
  Make(w, ControlKind::Label, "lblCurrPtsBalance", {20, 72, 460, 20}, "", {11, true, false});
  Make(w, ControlKind::Label, "lblPointsAdjust", {20, 112, 130, 20}, "Adjustment Amount:");
  Make(w, ControlKind::SpinEdit, "edtPointsAdjust", {156, 108, 100, 24}, "0");
  Make(w, ControlKind::Button, "btnAddPoints", {156, 146, 90, 30}, "Add");
  Make(w, ControlKind::Button, "btnRemovePoints", {256, 146, 90, 30}, "Subtract");
  Make(w, ControlKind::Panel, "StatusBarPoints", {8, 308, 484, 24});
  Make(w, ControlKind::PageControl, "pgcPointsMgr", {4, 36, 492, 300});
  Make(w, ControlKind::Button, "bbnClose", {412, 342, 80, 28}, "Close");
  flyout::AddTopBarPanel(w, kWidth);
}

// The reference members are bound by looking controls up by name, so the controls must exist
// first. The comma expression for FBuilt runs BuildControls for that purpose. Members are
// initialized in the order the class declares them, not in the order written here, so FBuilt has
// to be declared ahead of the references.
TfrmReceiptPoints::TfrmReceiptPoints()
    : ui::Window("frmReceiptPoints", ui::WindowStyle::DropDown),
      FBuilt((BuildControls(*this), true)),
      TopBar(flyout::FindTopBar(*this)),
      pgcPointsMgr(flyout::Get(*this, "pgcPointsMgr")),
      grdPointsRewards(flyout::Get(*this, "grdPointsRewards")),
      pnlClaimUnclaim(flyout::Get(*this, "pnlClaimUnclaim")),
      btnClaim(flyout::Get(*this, "btnClaim")),
      btnUnclaim(flyout::Get(*this, "btnUnclaim")),
      grdPointsTransactions(flyout::Get(*this, "grdPointsTransactions")),
      lblCurrPtsBalance(flyout::Get(*this, "lblCurrPtsBalance")),
      lblPointsAdjust(flyout::Get(*this, "lblPointsAdjust")),
      edtPointsAdjust(flyout::Get(*this, "edtPointsAdjust")),
      btnAddPoints(flyout::Get(*this, "btnAddPoints")),
      btnRemovePoints(flyout::Get(*this, "btnRemovePoints")),
      StatusBarPoints(flyout::Get(*this, "StatusBarPoints")),
      bbnClose(flyout::Get(*this, "bbnClose")) {
  SetCaption("Customer Loyalty Points");
  SetClientSize({kWidth, 376});
  pgcPointsMgr.SetPages({{"tsRewardOptions", "Reward Options", true},
                         {"tsLoyaltyActivity", "Loyalty Activity", true},
                         {"tsAdjustPoints", "Adjust Points", true}});
  grdPointsRewards.SetContainer(&pgcPointsMgr, tsRewardOptions);
  pnlClaimUnclaim.SetContainer(&pgcPointsMgr, tsRewardOptions);
  // Both buttons hang on the panel because FormShow sets the visibility of the panel alone.
  btnClaim.SetContainer(&pnlClaimUnclaim);
  btnUnclaim.SetContainer(&pnlClaimUnclaim);
  grdPointsRewards.SetColumns(
      {{"Type", 90}, {"Title", 290}, {"Points Req'd", 90, ui::Alignment::Right}});
  grdPointsTransactions.SetContainer(&pgcPointsMgr, tsLoyaltyActivity);
  grdPointsTransactions.SetColumns({{"Description", 190},
                                    {"Purchase Date", 100, ui::Alignment::Center},
                                    {"Amount", 80, ui::Alignment::Right},
                                    {"Points", 90, ui::Alignment::Right}});
  for (ui::Control* c : {&lblCurrPtsBalance, &lblPointsAdjust, &edtPointsAdjust, &btnAddPoints,
                         &btnRemovePoints, &StatusBarPoints}) {
    c->SetContainer(&pgcPointsMgr, tsAdjustPoints);
  }
  edtPointsAdjust.SetRange(0, kMaxAdjustment);
  btnClaim.SetAction("actClaimPointsReward");
  btnClaim.SetPicture(NoPicture());
  btnUnclaim.SetAction("actUnclaimPointsReward");
  btnAddPoints.SetAction("actAdjustLoyaltyPointsUp");
  btnRemovePoints.SetAction("actAdjustLoyaltyPointsDown");
  // Change and click lead to the same method, which works out the buttons afresh from the current
  // row, so running it twice for one selection does no harm.
  grdPointsRewards.OnChange = [this](ui::Control&) { SetButtonState(); };
  grdPointsRewards.OnClick = [this](ui::Control&) { SetButtonState(); };
  btnClaim.OnClick = [this](ui::Control&) { actClaimPointsRewardExecute(); };
  btnUnclaim.OnClick = [this](ui::Control&) { actUnclaimPointsRewardExecute(); };
  btnAddPoints.OnClick = [this](ui::Control&) { actAdjustLoyaltyPointsUpExecute(); };
  btnRemovePoints.OnClick = [this](ui::Control&) { actAdjustLoyaltyPointsDownExecute(); };
  bbnClose.OnClick = [this](ui::Control&) {
    SetModalResult(ui::mrOk);
    Close();
  };
  // Another page means other contained controls to show, so they are refreshed after each page
  // change, as FormShow does after choosing the first page.
  pgcPointsMgr.OnChange = [this](ui::Control&) { flyout::RefreshContained(*this); };
  OnShow = [this](ui::Window&) { FormShow(); };
  Created();
}

TfrmReceiptPoints::~TfrmReceiptPoints() { Destroying(); }

// Without a receipt communicator nothing counts as suspended.
bool TfrmReceiptPoints::Suspended() const {
  return FReceiptComm != nullptr && FReceiptComm->SuspendedPunchesAndClaims;
}

// ---- display ----

void TfrmReceiptPoints::FormShow() {
  ShowBalance();
  // This test also covers the null check for LoadActivity and LoadRewards, which use FReceiptMngr
  // without testing it.
  const bool loaded = FReceiptMngr != nullptr && FReceiptMngr->CustomerLoadedFromKelto();
  if (loaded) {
    LoadActivity();
    LoadRewards();
  }
  flyout::ShowCustomer(TopBar, RProCustDetails, FReceiptMngr);
  // Hidden while processing is suspended. The claim and unclaim actions test the suspension again,
  // since it can begin after the window is shown.
  pnlClaimUnclaim.SetVisible(!Suspended());
  pgcPointsMgr.SetActivePage(tsRewardOptions);
  flyout::RefreshContained(*this);
}

// Shows the balance as the model holds it, without subtracting points of claimed rewards, and 0
// when there is no receipt manager. It also runs OnPointsUpdate, so the caption outside this
// window is brought up to date on every show and after an adjustment.
void TfrmReceiptPoints::ShowBalance() {
  const double balance = FReceiptMngr != nullptr ? FReceiptMngr->Points().PointsBalance : 0;
  lblCurrPtsBalance.SetCaption("Current Kelto Points Balance: " + flyout::FixedText(balance, 0));
  if (OnPointsUpdate) OnPointsUpdate();
}

void TfrmReceiptPoints::LoadActivity() {
  tblPointsTrans.clear();
  for (const TKeltoReceiptPointsPurchase* p : FReceiptMngr->Points().Purchases) {
    if (p == nullptr) continue;
    tblPointsTrans.push_back({p->KeltoPointsTransactionID, p->PointsDescription, p->PointsDate,
                              p->PointsQty, p->TotalPoints});
  }
  // Newest first; the stable sort keeps the model's order among purchases of the same date. It
  // must come before the grid rows are built, so that grid and table stay in the same order.
  std::stable_sort(
      tblPointsTrans.begin(), tblPointsTrans.end(),
      [](const TPointsTransRow& a, const TPointsTransRow& b) { return a.TransDate > b.TransDate; });
  std::vector<std::vector<std::string>> rows;
  for (const TPointsTransRow& r : tblPointsTrans) {
    rows.push_back({r.Description, flyout::DateText(r.TransDate), flyout::FixedText(r.Qty, 0),
                    flyout::FixedText(r.Total, 2)});
  }
  grdPointsTransactions.SetRows(std::move(rows));
  grdPointsTransactions.SetItemIndex(tblPointsTrans.empty() ? -1 : 0);
}

// Needs a non-null FReceiptMngr, which both callers have checked. Grid rows are built in table
// order, one per entry, because CurrentRow uses the grid's index directly as the table's index.
void TfrmReceiptPoints::LoadRewards() {
  tblPointsRewards.clear();
  for (const TKeltoReceiptPointsReward* r : FReceiptMngr->Points().Rewards) {
    if (r == nullptr) continue;
    tblPointsRewards.push_back({r->KeltoPointsRewardID, r->RewardTitle, r->RewardType,
                                r->PointsRequired, r->RewardValue, r->Claimed,
                                PointsRewardTypeDesc(r->RewardType)});
  }
  std::vector<std::vector<std::string>> rows;
  for (const TPointsRewardRow& r : tblPointsRewards) {
    rows.push_back({r.TypeDesc, r.Title, PointsText(r.PointsRequired)});
  }
  grdPointsRewards.SetRows(std::move(rows));
  grdPointsRewards.SetItemIndex(tblPointsRewards.empty() ? -1 : 0);
  // Called even for an empty list, where it clears the picture and the Unclaim caption left by an
  // earlier selection.
  SetButtonState();
}

// Null when nothing is selected or the index lies outside the table. The pointer leads into
// tblPointsRewards and is invalid once LoadRewards refills it.
const TfrmReceiptPoints::TPointsRewardRow* TfrmReceiptPoints::CurrentRow() const {
  const int row = grdPointsRewards.ItemIndex();
  if (row < 0 || row >= static_cast<int>(tblPointsRewards.size())) return nullptr;
  return &tblPointsRewards[static_cast<size_t>(row)];
}

// Adapts the buttons to the type of the selected reward. Claim changes only its picture; whether a
// claim is possible is decided in actClaimPointsRewardExecute. Claimed state is read from the
// model because the rows are copies made at load time and do not follow later claims.
void TfrmReceiptPoints::SetButtonState() {
  const TPointsRewardRow* row = CurrentRow();
  const std::string type = row != nullptr ? row->RewardType : "";
  // Whether some claimed reward of the model has the type.
  auto claimed_of = [this](const char* wanted) {
    if (FReceiptMngr == nullptr) return false;
    for (const TKeltoReceiptPointsReward* r : FReceiptMngr->Points().Rewards) {
      if (r != nullptr && r->Claimed && SameTextIgnoringCase(r->RewardType, wanted)) return true;
    }
    return false;
  };
  if (SameTextIgnoringCase(type, kFreeGood)) {
    btnClaim.SetPicture(ClaimPicture("Gift", {200, 60, 60}, "G"));
    btnUnclaim.SetCaption("Unclaim Free Item");
    btnUnclaim.SetEnabled(claimed_of(kFreeGood));
  } else if (SameTextIgnoringCase(type, kRebate)) {
    btnClaim.SetPicture(ClaimPicture("Money", {40, 140, 60}, "$"));
    btnUnclaim.SetCaption("Unclaim Rebate/Discount");
    btnUnclaim.SetEnabled(claimed_of(kRebate));
  } else if (SameTextIgnoringCase(type, kDiscount)) {
    btnClaim.SetPicture(ClaimPicture("Discount", {40, 90, 190}, "%"));
    btnUnclaim.SetCaption("Unclaim Rebate/Discount");
    btnUnclaim.SetEnabled(claimed_of(kDiscount));
  } else {
    btnClaim.SetPicture(NoPicture());
    btnUnclaim.SetCaption("");
    btnUnclaim.SetEnabled(false);
  }
}

// ---- claims ----

bool TfrmReceiptPoints::ItemReadyForClaim() {
  // False stops the caller before it touches the points model, so nothing is claimed or unclaimed
  // until the receipt's item is ready.
  if (FReceiptAdapter == nullptr) return false;
  const int32_t items = FReceiptAdapter->GetReferenceBOForAttribute(0, "Items");
  return PrepareItemForClaim(
      FReceiptAdapter.get(), items,
      "Please complete changes to current receipt item before claiming this reward.");
}

// Starts from a fresh status so that nothing from an earlier one is passed along.
void TfrmReceiptPoints::NotifyCustomerInfoChange() {
  FKeltoStatus = TKeltoStatus();
  FKeltoStatus.IsOkay = true;
  if (FReceiptComm != nullptr) FReceiptComm->DoOnCustomerInfoChange(this, FKeltoStatus);
}

void TfrmReceiptPoints::actClaimPointsRewardExecute() {
  const TPointsRewardRow* row = CurrentRow();
  if (row == nullptr || FReceiptMngr == nullptr) return;
  TKeltoReceiptPoints& points = FReceiptMngr->Points();
  // Points tied up in claimed rewards count as spent. With a balance of 500 and 300 claimed, 200
  // are left: a reward for 200 passes, one for 250 is refused.
  if (row->PointsRequired > points.PointsBalance - points.ClaimedRewardPoints()) {
    ShowWarningDialog("There are not enough points left to claim this reward.", mbCancel);
    return;
  }
  if (Suspended()) {
    ShowInformationDialog(
        "You cannot claim rewards while punches and claims processing is suspended.", mbCancel);
    return;
  }
  // Copied because row points into the reward table; the ID and type remain usable below even if
  // the table is refilled while the item is prepared.
  const TPointsRewardRow claimed_row = *row;
  if (!ItemReadyForClaim()) return;
  TKeltoReceiptPointsReward* reward = points.ClaimReward(claimed_row.TransID);
  if (reward != nullptr) {
    // The model already holds the claim here; the receipt is told next, and the customer
    // information last, so that listeners find the claim in place.
    if (FReceiptComm != nullptr) FReceiptComm->DoOnClaimPointsRewardOnReceipt(reward);
    SetButtonState();  // the claim may have made Unclaim possible
    NotifyCustomerInfoChange();
  } else if (SameTextIgnoringCase(claimed_row.RewardType, kFreeGood)) {
    ShowWarningDialog("The reward could not be found.", mbCancel);
  }
}

void TfrmReceiptPoints::actUnclaimPointsRewardExecute() {
  const TPointsRewardRow* row = CurrentRow();
  // Suspension ends this quietly, without the message a claim gives.
  if (row == nullptr || FReceiptMngr == nullptr || Suspended()) return;
  const std::string reward_id = row->TransID;
  if (!ItemReadyForClaim()) return;
  TKeltoReceiptPointsReward* reward = FReceiptMngr->Points().UnclaimReward(reward_id);
  if (reward == nullptr) return;
  if (FReceiptComm != nullptr) FReceiptComm->DoOnUnclaimPointsRewardOnReceipt(reward);
  SetButtonState();
  NotifyCustomerInfoChange();
}

// ---- adjustments ----

void TfrmReceiptPoints::AdjustPoints(int Sign) {
  if (FReceiptMngr == nullptr || KeltoSettings == nullptr) return;
  // Typed text is clamped again here, whatever the control's own range allowed: "250" with Sign -1
  // sends -250, "12000" is cut to 10000, and text without a leading number counts as 0.
  const int amount = std::clamp(std::atoi(edtPointsAdjust.Caption().c_str()), 0, kMaxAdjustment);
  TKeltoReceiptPoints& points = FReceiptMngr->Points();
  std::string error;
  bool adjusted = false;
  {
    // The inner block ends the hourglass before an error is shown.
    ui::ScopedHourglass hourglass;
    adjusted = points.AdjustPointsBalance(*KeltoSettings, Sign * amount, error);
  }
  if (!adjusted) {
    StatusBarPoints.SetCaption(error);
    return;
  }
  StatusBarPoints.SetCaption("");
  bool refreshed = false;
  {
    ui::ScopedHourglass hourglass;
    // The adjustment has already succeeded at this point, and a failed refresh does not undo it.
    // That is why this failure gets its own message instead of the status bar text used above.
    refreshed = points.RefreshPointsRewards(*KeltoSettings, error);
  }
  if (!refreshed) {
    ShowInformationDialog("Could not refresh points rewards: " + error, mbOK);
    return;
  }
  ShowBalance();
  LoadRewards();
}

// ---- registration ----

void RegisterPointsFlyout() {
  RegisterReceiptFlyout(TReceiptFlyoutKind::Points,
                        ReceiptFlyoutFactory<TfrmReceiptPoints>(
                            [](TfrmReceiptPoints& flyout, const TReceiptFlyoutContext& context) {
                              // AdjustPoints does nothing without these settings, and ShowBalance
                              // calls the callback set below them.
                              flyout.KeltoSettings = context.Settings;
                              flyout.OnPointsUpdate = context.UpdatePointsCaption;
                            }));
}

void UnregisterPointsFlyout() { RegisterReceiptFlyout(TReceiptFlyoutKind::Points, {}); }

}  // namespace kl
