/*
 * Shows the store's offers programs, the rewards claimed on the current receipt and the offers
 * failures on three pages, and lets the cashier unclaim a reward. FormShow reloads all three lists
 * from the receipt manager, then decides which tabs are visible and which page opens. Each list is
 * kept twice, as typed rows here and as text in its grid, and the selected grid index is used to
 * look up the typed row. An unclaim finds the live reward by its ID, releases it through the
 * manager, rebuilds the rewards list and reports the change to the hub.
 */
#include "ui/offers_flyout.h"

#include <utility>

#include "foundation/plugin_utils.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "receipt/store_manager.h"
#include "ui/kelto_dialog.h"
#include "ui/receipt_menu.h"

namespace kl {
namespace {

using ui::ControlKind;
using ui::Make;

// The fixed rectangles below are laid out for this width: the grids run from 8 to 472 and the
// Close button also ends at 472. Changing the number alone does not move them.
constexpr int kWidth = 480;

}  // namespace

// Controls are made front to back: what a page holds is made before the page control.
void TfrmReceiptOffers::BuildControls(ui::Window& w) {
  flyout::AddTopBarLabel(w, kWidth);
  Make(w, ControlKind::Grid, "grdAllOffers", {8, 60, 464, 120});
  Make(w, ControlKind::Memo, "mmoOfferDesc", {8, 184, 464, 130});
  // Covers exactly the area of the offers grid and its description, from 60 to 314, because
  // FormShow displays either those two or this panel.
  Make(w, ControlKind::Panel, "pnlNoOffers", {8, 60, 464, 254},
       "There are currently no Manufacturer Offers available.");
  Make(w, ControlKind::Grid, "dbgPendingRewards", {8, 60, 464, 254});
  Make(w, ControlKind::Grid, "dbgMessages", {8, 60, 464, 254});
  Make(w, ControlKind::PageControl, "pgcOffers", {4, 36, 472, 284});
  Make(w, ControlKind::Button, "btnUnclaim", {300, 326, 80, 28}, "Unclaim");
  Make(w, ControlKind::Button, "bbnClose", {392, 326, 80, 28}, "Close");
  flyout::AddTopBarPanel(w, kWidth);
}

// The comma expression for FBuilt runs BuildControls and yields true. FBuilt is declared ahead of
// the references, so the lookups by name that follow find their controls; moving its declaration
// down would break them.
TfrmReceiptOffers::TfrmReceiptOffers()
    : ui::Window("frmReceiptOffers", ui::WindowStyle::DropDown),
      FBuilt((BuildControls(*this), true)),
      TopBar(flyout::FindTopBar(*this)),
      pgcOffers(flyout::Get(*this, "pgcOffers")),
      grdAllOffers(flyout::Get(*this, "grdAllOffers")),
      mmoOfferDesc(flyout::Get(*this, "mmoOfferDesc")),
      pnlNoOffers(flyout::Get(*this, "pnlNoOffers")),
      dbgPendingRewards(flyout::Get(*this, "dbgPendingRewards")),
      dbgMessages(flyout::Get(*this, "dbgMessages")),
      btnUnclaim(flyout::Get(*this, "btnUnclaim")),
      bbnClose(flyout::Get(*this, "bbnClose")) {
  SetCaption("Manufacturer Offers");
  SetClientSize({kWidth, 360});
  // The pages are addressed by TPage values, so this list must keep the order of that enumeration.
  pgcOffers.SetPages({{"shtAllOffers", "Manufacturer Offers for this Store", true},
                      {"shtPendingOfferRewards", "Offers Redeeming on this Receipt", true},
                      {"shtOfferMessages", "Messages", true}});
  for (ui::Control* c : {&grdAllOffers, &mmoOfferDesc, &pnlNoOffers}) {
    c->SetContainer(&pgcOffers, shtAllOffers);
  }
  dbgPendingRewards.SetContainer(&pgcOffers, shtPendingOfferRewards);
  dbgMessages.SetContainer(&pgcOffers, shtOfferMessages);
  grdAllOffers.SetShowTitles(false);
  grdAllOffers.SetColumns({{"ProgramTitle", 440}});
  mmoOfferDesc.SetReadOnly(true);
  mmoOfferDesc.SetWordWrap(true);
  dbgPendingRewards.SetShowTitles(false);
  dbgPendingRewards.SetColumns({{"CardTitle", 320}, {"RewardValue", 120, ui::Alignment::Right}});
  dbgMessages.SetColumns({{"UPC", 120}, {"Error Message", 280}, {"Qty", 50, ui::Alignment::Right}});
  // Stays hidden until FormShow or PageChanged finds that unclaiming is possible.
  btnUnclaim.SetVisible(false);
  grdAllOffers.OnChange = [this](ui::Control&) { ShowOfferDesc(); };
  pgcOffers.OnChange = [this](ui::Control&) { PageChanged(); };
  btnUnclaim.OnClick = [this](ui::Control&) { btnUnclaimClick(); };
  bbnClose.OnClick = [this](ui::Control&) {
    SetModalResult(ui::mrOk);
    Close();
  };
  OnShow = [this](ui::Window&) { FormShow(); };
  Created();
}

// Called here rather than left to the base destructor, because the tables and references that
// handlers may use are already gone by then.
TfrmReceiptOffers::~TfrmReceiptOffers() { Destroying(); }

// Without a hub nothing counts as suspended.
bool TfrmReceiptOffers::Suspended() const {
  return FReceiptComm != nullptr && FReceiptComm->SuspendedPunchesAndClaims;
}

// ---- display ----

void TfrmReceiptOffers::FormShow() {
  LoadAllOffers();
  LoadPendingRewards();
  tblOfferFailures.clear();
  if (FReceiptMngr != nullptr) {
    tblOfferFailures = flyout::FailureRows(FReceiptMngr->Offers().FailureAggregates());
  }
  dbgMessages.SetRows(flyout::FailureGridRows(tblOfferFailures));
  flyout::ShowCustomer(TopBar, RProCustDetails, FReceiptMngr);

  // The page choices that follow run from weakest to strongest: offers, then pending rewards, then
  // messages. A receipt with both claimed rewards and failures therefore opens on the messages.
  pgcOffers.SetActivePage(shtAllOffers);
  const bool offers = !tblAllOffers.empty();
  grdAllOffers.SetVisible(offers);
  mmoOfferDesc.SetVisible(offers);
  pnlNoOffers.SetVisible(!offers);

  const bool pending = !tblOfferRewards.empty();
  pgcOffers.SetTabVisible(shtPendingOfferRewards, pending);
  // Provisional, as failures hide the button again below; PageChanged brings it back when the
  // cashier turns to the rewards page.
  btnUnclaim.SetVisible(pending && !Suspended());
  if (pending) pgcOffers.SetActivePage(shtPendingOfferRewards);

  const bool messages = !tblOfferFailures.empty();
  pgcOffers.SetTabVisible(shtOfferMessages, messages);
  if (messages) {
    pgcOffers.SetActivePage(shtOfferMessages);
    btnUnclaim.SetVisible(false);
  }
  flyout::RefreshContained(*this);
}

// Without a receipt manager or a store the list is simply empty, and FormShow then displays the
// panel instead of the grid.
void TfrmReceiptOffers::LoadAllOffers() {
  tblAllOffers.clear();
  TKeltoLoyaltyStoreMngr* store = FReceiptMngr != nullptr ? FReceiptMngr->StoreMngr() : nullptr;
  std::vector<std::vector<std::string>> rows;
  if (store != nullptr) {
    for (const TKeltoReceiptOffersProgram* p : store->ReceiptOffersPrograms()) {
      // A null program is skipped in both lists at once, which keeps grid row n and
      // tblAllOffers[n] the same offer.
      if (p == nullptr) continue;
      // The values are matched to TOfferRow by position, and most are strings, so a swapped pair
      // would still compile.
      tblAllOffers.push_back({p->ProgramID, p->ProgramTitle, p->MasterProgramID,
                              p->MasterProgramTitle, p->ProgramLongDesc, p->ProgramImage,
                              p->ProgramStartDate, p->ProgramEndDate, p->MfgID, p->MfgName});
      rows.push_back({p->ProgramTitle});
    }
  }
  grdAllOffers.SetRows(std::move(rows));
  grdAllOffers.SetItemIndex(tblAllOffers.empty() ? -1 : 0);
  // Called directly so the description matches the new rows, and is cleared when there are none,
  // whether or not setting the index raises the grid's change event.
  ShowOfferDesc();
}

void TfrmReceiptOffers::ShowOfferDesc() {
  const int row = grdAllOffers.ItemIndex();
  // The index is -1 for an empty grid, so it is checked for a negative value before the cast to
  // size_t, which would turn -1 into a huge number.
  mmoOfferDesc.SetCaption(row >= 0 && row < static_cast<int>(tblAllOffers.size())
                              ? tblAllOffers[static_cast<size_t>(row)].ProgramLongDesc
                              : "");
}

void TfrmReceiptOffers::LoadPendingRewards() {
  tblOfferRewards.clear();
  std::vector<std::vector<std::string>> rows;
  if (FReceiptMngr != nullptr) {
    for (const TKeltoReceiptOffersReward* reward : FReceiptMngr->Offers().Rewards()) {
      if (reward == nullptr || reward->Card == nullptr) continue;
      // The title doubles as a check: a reward that its own card no longer lists under this ID
      // gets an empty title and is dropped on the next line.
      const std::string title = reward->Card->Rewards.GetByRewardID(reward->RewardID) != nullptr
                                    ? reward->Card->ProgramTitle()
                                    : "";
      // A reward without a claimed item is not on the receipt, so there is nothing to show or
      // unclaim.
      if (title.empty() || reward->ClaimedRewardItem == nullptr) continue;
      const std::string value = reward->OffersRewardType == ort_FreeGood
                                    ? "Free!"
                                    : flyout::CurrencyText(reward->RebateAmount_Aggregate);
      // Added together with the grid row and after all the skips, since btnUnclaimClick uses the
      // grid's index on this table.
      tblOfferRewards.push_back({reward->RewardID, reward->OffersRewardType,
                                 reward->AddressRequired, reward->EmailRequired, reward->IsRedeemed,
                                 title, value});
      rows.push_back({title, value});
    }
  }
  dbgPendingRewards.SetRows(std::move(rows));
  dbgPendingRewards.SetItemIndex(tblOfferRewards.empty() ? -1 : 0);
}

// Applies the same suspension rule as FormShow, so changing pages can't bring the button back
// while punches and claims are suspended.
void TfrmReceiptOffers::PageChanged() {
  btnUnclaim.SetVisible(pgcOffers.ActivePage() == shtPendingOfferRewards && !Suspended());
  flyout::RefreshContained(*this);
}

// ---- unclaim ----

void TfrmReceiptOffers::btnUnclaimClick() {
  const int row = dbgPendingRewards.ItemIndex();
  // Checked again although the button is normally hidden in these cases, because this method is
  // public and can be called without a click.
  if (tblOfferRewards.empty() || FReceiptMngr == nullptr || Suspended()) return;
  if (row < 0 || row >= static_cast<int>(tblOfferRewards.size())) return;
  if (FReceiptAdapter == nullptr) return;
  const int32_t items = FReceiptAdapter->GetReferenceBOForAttribute(0, "Items");
  // Comes before any change to the reward, so a refusal leaves the claim as it was.
  if (!PrepareItemForClaim(
          FReceiptAdapter.get(), items,
          "Please complete changes to current receipt item before claiming this reward.")) {
    return;
  }
  // The row holds only a copy of the reward's details, so the live object is looked up by ID among
  // the cards. The first card that has it settles the matter: each path after the match returns.
  const std::string reward_id = tblOfferRewards[static_cast<size_t>(row)].RewardID;
  for (TKeltoReceiptOffersCard* card : FReceiptMngr->Offers().Cards()) {
    TKeltoReceiptOffersReward* reward =
        card != nullptr ? card->Rewards.GetByRewardID(reward_id) : nullptr;
    if (reward == nullptr) continue;
    if (reward->ClaimedRewardItem == nullptr) return;  // no longer claimed: nothing to do
    // The hub is told first, while the reward still has its claimed item.
    if (FReceiptComm != nullptr) FReceiptComm->DoOnUnclaimOffersRewardOnReceipt(reward);
    // Each call releases one claimed unit of a rebate.
    const int calls = reward->OffersRewardType == ort_Rebate ? reward->RebateQty_Claimed : 1;
    bool okay = true;
    std::string error;
    // Stops at the first failure, so error holds the text from the call that failed.
    for (int i = 0; i < calls && okay; ++i) {
      okay = FReceiptMngr->UnclaimOffersReward(reward, false, error);
    }
    if (!okay) {
      ShowErrorDialog(error, mbIgnore);
      return;
    }
    LoadPendingRewards();
    // Starts from a blank status so nothing from an earlier unclaim is passed on; the hub gets
    // this notice only after a success.
    FKeltoStatus = TKeltoStatus();
    FKeltoStatus.IsOkay = true;
    if (FReceiptComm != nullptr) FReceiptComm->DoOnCustomerInfoChange(this, FKeltoStatus);
    return;
  }
}

// ---- registration ----

void RegisterOffersFlyout() {
  RegisterReceiptFlyout(TReceiptFlyoutKind::Offers, ReceiptFlyoutFactory<TfrmReceiptOffers>());
}

// Replaces the factory for this kind with an empty one.
void UnregisterOffersFlyout() { RegisterReceiptFlyout(TReceiptFlyoutKind::Offers, {}); }

}  // namespace kl
