/*
 * Shows a customer's punch cards in a drop-down window and turns its one action button into claim
 * or unclaim calls on the receipt manager. The constructor makes the controls by name, binds
 * references to them and wires the clicks. Each showing then runs FormShow, which reloads failures
 * and cards, and ShowCard fills the panel for one index. The card list is borrowed from the
 * receipt manager, while the row tables are copies kept in the same order as the grids, so a
 * selected row leads back to its reward ID. After a successful claim or unclaim the rewards are
 * redrawn and the hub is notified.
 */
#include "ui/fb_cards_flyout.h"

#include <algorithm>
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

constexpr int kWidth = 520;
constexpr int kCardTop = 60;  // the card panel's top: the punches are placed from it
constexpr int kCardLeft = 8;
constexpr int kPunchSize = 25;
// Twelve punches must fit the card panel: the last one starts at 8 + 12 + 11 * 40 = 460 and ends
// at 485, inside the panel's right edge at 8 + 504 = 512. A wider step or more punches needs this
// sum redone.
constexpr int kPunchStep = 40;
// The number or check mark sits inside its circle.
constexpr int kPunchLabelInset = 5;
// The Symbol typeface's check mark (character 0xD6 there).
constexpr const char* kCheckMark = "\xE2\x88\x9A";

const ui::Color kWhite{255, 255, 255};
const ui::Color kLime{0, 255, 0};
const ui::Color kBlack{0, 0, 0};
const ui::Color kGreyText{109, 109, 109};

// The circle carries its number or check mark as well: on screen the label over it may be drawn
// beneath the circle.
ui::Picture Circle(const ui::Color& fill, const std::string& text, const ui::Color& ink) {
  // The ellipse runs to 24 in a 25-wide picture, which leaves its outline inside the picture,
  // while the text gets the full square.
  return {
      "punch",
      {kPunchSize, kPunchSize},
      {{ui::ShapeKind::Ellipse, fill, kBlack, {{0, 0}, {kPunchSize - 1, kPunchSize - 1}}, "", 0},
       {ui::ShapeKind::Text, ink, ink, {{0, 0}, {kPunchSize, kPunchSize}}, text, 12}}};
}

ui::Picture Arrow(const char* name, bool right) {
  const ui::Color c{60, 60, 60};
  // Both tips lie at height 11, the middle of the 22-high picture: the right arrow points to x =
  // 17, the left one to x = 5.
  std::vector<ui::Point> points = right ? std::vector<ui::Point>{{7, 4}, {17, 11}, {7, 18}}
                                        : std::vector<ui::Point>{{15, 4}, {5, 11}, {15, 18}};
  return {name, {22, 22}, {{ui::ShapeKind::Polygon, c, c, points, "", 0}}};
}

}  // namespace

// Controls are made front to back: on screen a control made earlier lies above one made later,
// so what a panel or page holds is made before the panel or page itself.
void TfrmReceiptCards::BuildControls(ui::Window& w) {
  flyout::AddTopBarLabel(w, kWidth);
  // The labels get a loop of their own, ahead of the circles, so that every number lies above its
  // circle. The names run from punchLabel1 to punchLabel12, and the constructor looks them up by
  // the same pattern.
  for (int i = 0; i < kMaxPunches; ++i) {
    const int left = kCardLeft + 12 + i * kPunchStep;
    const std::string n = std::to_string(i + 1);
    Make(w, ControlKind::Label, ("punchLabel" + n).c_str(),
         {left + kPunchLabelInset, kCardTop + 94, kPunchSize - 2 * kPunchLabelInset, 16}, n)
        .SetAlignment(ui::Alignment::Center);
  }
  for (int i = 0; i < kMaxPunches; ++i) {
    const int left = kCardLeft + 12 + i * kPunchStep;
    Make(w, ControlKind::Image, ("punchCircle" + std::to_string(i + 1)).c_str(),
         {left, kCardTop + 92, kPunchSize, kPunchSize})
        .SetPicture(Circle(kWhite, std::to_string(i + 1), kGreyText));
  }
  Make(w, ControlKind::Label, "lblProgTitle", {16, 66, 420, 18}, "", {10, true, false});
  Make(w, ControlKind::Label, "lblCardID", {16, 86, 420, 16}, "Card ID: ");
  Make(w, ControlKind::Label, "lblProgDescription", {16, 104, 488, 44});
  Make(w, ControlKind::ToolButton, "btnPriorCard", {454, 64, 24, 24});
  Make(w, ControlKind::ToolButton, "btnNextCard", {482, 64, 24, 24});
  Make(w, ControlKind::Button, "btnClaim", {382, 340, 124, 28}, "Claim Reward");
  // The purchases and the rewards controls take up the same area on purpose: the constructor puts
  // them on different pages of pgcCardDetails, so just one set shows at a time.
  Make(w, ControlKind::Label, "lblPurchasesHdr", {16, 188, 490, 16}, "Purchases", {9, true, false});
  Make(w, ControlKind::Grid, "grdPurchases", {16, 206, 490, 128});
  Make(w, ControlKind::Label, "lblRewardsHdr", {16, 188, 490, 16}, "", {9, true, false});
  Make(w, ControlKind::Label, "lblNoRewards", {16, 208, 490, 16},
       "None of the reward items are available in this store.");
  Make(w, ControlKind::Grid, "grdRewardItems", {16, 206, 490, 128});
  Make(w, ControlKind::PageControl, "pgcCardDetails", {16, 186, 490, 150});
  Make(w, ControlKind::Panel, "pnlFreqBuyerCards", {kCardLeft, kCardTop, 504, 312});
  Make(w, ControlKind::Panel, "pnlNoCards", {kCardLeft, kCardTop, 504, 312},
       "There are no Frequent Buyer cards currently active.");
  Make(w, ControlKind::Grid, "grdFBFailures", {8, 60, 504, 312});
  Make(w, ControlKind::PageControl, "pgFreqBuyer", {4, 36, 512, 340});
  Make(w, ControlKind::Button, "bbnClose", {432, 382, 80, 28}, "Close");
  flyout::AddTopBarPanel(w, kWidth);
}

// Members are initialised in the order the class declares them, so the comma expression in FBuilt
// runs BuildControls before the first reference is bound. If FBuilt were declared after the
// references, flyout::Get would find no control and throw. A control added here needs a matching
// Make call with the same name.
TfrmReceiptCards::TfrmReceiptCards()
    : ui::Window("frmReceiptCards", ui::WindowStyle::DropDown),
      FBuilt((BuildControls(*this), true)),
      TopBar(flyout::FindTopBar(*this)),
      pgFreqBuyer(flyout::Get(*this, "pgFreqBuyer")),
      pnlFreqBuyerCards(flyout::Get(*this, "pnlFreqBuyerCards")),
      lblProgTitle(flyout::Get(*this, "lblProgTitle")),
      lblCardID(flyout::Get(*this, "lblCardID")),
      lblProgDescription(flyout::Get(*this, "lblProgDescription")),
      btnPriorCard(flyout::Get(*this, "btnPriorCard")),
      btnNextCard(flyout::Get(*this, "btnNextCard")),
      btnClaim(flyout::Get(*this, "btnClaim")),
      pnlNoCards(flyout::Get(*this, "pnlNoCards")),
      pgcCardDetails(flyout::Get(*this, "pgcCardDetails")),
      lblPurchasesHdr(flyout::Get(*this, "lblPurchasesHdr")),
      grdPurchases(flyout::Get(*this, "grdPurchases")),
      lblRewardsHdr(flyout::Get(*this, "lblRewardsHdr")),
      lblNoRewards(flyout::Get(*this, "lblNoRewards")),
      grdRewardItems(flyout::Get(*this, "grdRewardItems")),
      grdFBFailures(flyout::Get(*this, "grdFBFailures")),
      bbnClose(flyout::Get(*this, "bbnClose")) {
  SetCaption("Frequent Buyer Cards");
  SetClientSize({kWidth, 416});
  // The order of the pages fixes the indexes used below and in FormShow: 0 is Cards, 1 is
  // Messages.
  pgFreqBuyer.SetPages({{"tsCards", "Cards", true}, {"tsMessages", "Messages", true}});
  // Both panels share page 0 and the same bounds; LoadCards makes one of them visible and hides
  // the other.
  pnlFreqBuyerCards.SetContainer(&pgFreqBuyer, 0);
  pnlFreqBuyerCards.SetColor(kWhite);
  pnlNoCards.SetContainer(&pgFreqBuyer, 0);
  pnlNoCards.SetColor(kWhite);
  grdFBFailures.SetContainer(&pgFreqBuyer, 1);
  grdFBFailures.SetColumns(
      {{"UPC", 130}, {"Error Message", 300}, {"Qty", 50, ui::Alignment::Right}});
  for (ui::Control* c : {&lblProgTitle, &lblCardID, &lblProgDescription, &btnPriorCard,
                         &btnNextCard, &btnClaim, &pgcCardDetails}) {
    c->SetContainer(&pnlFreqBuyerCards);
  }
  lblProgDescription.SetWordWrap(true);
  // Control names count from 1 and the arrays from 0, so punchCircle[0] holds "punchCircle1".
  for (int i = 0; i < kMaxPunches; ++i) {
    const std::string n = std::to_string(i + 1);
    punchCircle[i] = &flyout::Get(*this, ("punchCircle" + n).c_str());
    punchLabel[i] = &flyout::Get(*this, ("punchLabel" + n).c_str());
    punchCircle[i]->SetContainer(&pnlFreqBuyerCards);
    punchLabel[i]->SetContainer(&pnlFreqBuyerCards);
  }
  // Neither tab is offered to the cashier: ShowPurchases and ShowRewards pick the page from code,
  // 0 for purchases and 1 for rewards.
  pgcCardDetails.SetPages(
      {{"shtCardPurchases", "Purchases", false}, {"shtCardRewards", "Rewards", false}});
  lblPurchasesHdr.SetContainer(&pgcCardDetails, 0);
  grdPurchases.SetContainer(&pgcCardDetails, 0);
  grdPurchases.SetColumns({{"Item Code", 120}, {"Description", 270}, {"Date", 90}});
  grdPurchases.SetRows({});
  for (ui::Control* c : {&lblRewardsHdr, &lblNoRewards, &grdRewardItems}) {
    c->SetContainer(&pgcCardDetails, 1);
  }
  grdRewardItems.SetColumns({{"UPC", 130}, {"Description", 350}});
  btnPriorCard.SetAction("actPriorCard");
  btnPriorCard.SetHint("Prior Card");
  btnPriorCard.SetPicture(Arrow("prior card", false));
  btnNextCard.SetAction("actNextCard");
  btnNextCard.SetHint("Next Card");
  btnNextCard.SetPicture(Arrow("next card", true));
  // Gives the button a defined action and caption before any reward has been shown.
  SetClaimAction(false);
  btnPriorCard.OnClick = [this](ui::Control&) { actPriorCardExecute(); };
  btnNextCard.OnClick = [this](ui::Control&) { actNextCardExecute(); };
  // The action is read at the moment of the click, so SetClaimAction can switch what the button
  // does without replacing this handler. Anything other than "actUnclaimReward" claims.
  btnClaim.OnClick = [this](ui::Control& b) {
    if (b.Action() == "actUnclaimReward") {
      actUnclaimRewardExecute();
    } else {
      actClaimRewardExecute();
    }
  };
  bbnClose.OnClick = [this](ui::Control&) {
    SetModalResult(ui::mrOk);
    Close();
  };
  pgFreqBuyer.OnChange = [this](ui::Control&) { flyout::RefreshContained(*this); };
  OnShow = [this](ui::Window&) { FormShow(); };
  Created();
}

TfrmReceiptCards::~TfrmReceiptCards() { Destroying(); }

// With no hub linked, nothing counts as suspended.
bool TfrmReceiptCards::Suspended() const {
  return FReceiptComm != nullptr && FReceiptComm->SuspendedPunchesAndClaims;
}

// The action string is what the click handler compares, so it must change together with the
// caption; otherwise the button would do something other than what it says.
void TfrmReceiptCards::SetClaimAction(bool Unclaim) {
  btnClaim.SetAction(Unclaim ? "actUnclaimReward" : "actClaimReward");
  btnClaim.SetCaption(Unclaim ? "Unclaim Reward" : "Claim Reward");
}

// ---- display ----

void TfrmReceiptCards::FormShow() {
  // Runs at each showing, so the failures are rebuilt from the receipt manager's current state;
  // without a manager the list stays empty.
  tblFBFailures.clear();
  if (FReceiptMngr != nullptr)
    tblFBFailures = flyout::FailureRows(FReceiptMngr->FreqBuyer().FailureAggregates);
  grdFBFailures.SetRows(flyout::FailureGridRows(tblFBFailures));
  for (int page = 0; page < 2; ++page) pgcCardDetails.SetTabVisible(page, false);
  LoadCards();
  flyout::ShowCustomer(TopBar, RProCustDetails, FReceiptMngr);
  const bool messages = !tblFBFailures.empty();
  // Without failures both tabs are hidden and the cards page fills the window. With one or more,
  // both tabs appear and Messages opens first, so the cashier meets the failures before the cards.
  pgFreqBuyer.SetTabVisible(0, messages);
  pgFreqBuyer.SetTabVisible(1, messages);
  pgFreqBuyer.SetActivePage(messages ? 1 : 0);
  flyout::RefreshContained(*this);
}

// Clears the tables, grids and index before looking at the manager, so nothing of a previous
// customer remains when no cards can be loaded. FCards ends up null or pointing at the manager's
// own list; it is not owned here and is fetched again at each showing.
void TfrmReceiptCards::LoadCards() {
  tblFreqBuyerRecentPurchases.clear();
  tblFreqBuyerRewardItems.clear();
  grdPurchases.SetRows({});
  grdRewardItems.SetRows({});
  lblCardID.SetCaption("Card ID: ");
  FCurrCard = 0;
  FCards = nullptr;
  if (FReceiptMngr != nullptr && FReceiptMngr->CustomerLoadedFromKelto()) {
    FCards = &FReceiptMngr->FreqBuyer().Cards;
    const bool any = FCards->Count() > 0;
    pnlFreqBuyerCards.SetVisible(any);
    pnlNoCards.SetVisible(!any);
    if (any) ShowCard(0);
  } else {
    // A customer not loaded from the service gets the same empty panel as one without cards.
    pnlFreqBuyerCards.SetVisible(false);
    pnlNoCards.SetVisible(true);
  }
  // Needed here as well as in ShowCard, which is not reached when there are no cards; both buttons
  // then go disabled.
  SetPriorNextEnabled();
}

// Displays the card without changing FCurrCard, so callers must set that first:
// SetPriorNextEnabled reads it at the end. An index with no card leaves the display as it was.
void TfrmReceiptCards::ShowCard(int Index) {
  const TKeltoReceiptFreqBuyerCard* card = FCards != nullptr ? FCards->GetByIndex(Index) : nullptr;
  if (card == nullptr) return;
  lblCardID.SetCaption("Card ID: " + card->ID + " ");
  lblProgTitle.SetCaption(card->ProgramTitle());
  lblProgDescription.SetCaption(card->ProgramLongDesc());
  ShowPunches(*card);
  // A card shows one or the other: as soon as it has a reward, its purchases are not listed.
  if (card->Rewards.Count() == 0) {
    ShowPurchases(*card);
  } else {
    ShowRewards(*card);
  }
  SetPriorNextEnabled();
  flyout::RefreshContained(*this);
}

// For a program that needs 10 purchases with 3 made, circles 1 to 3 turn lime with a check mark, 4
// to 10 stay white with their numbers, and 11 and 12 are hidden. A card without a program needs 0,
// which hides them all; a need above kMaxPunches shows twelve.
void TfrmReceiptCards::ShowPunches(const TKeltoReceiptFreqBuyerCard& Card) {
  const int required =
      Card.FreqBuyerProgram != nullptr ? Card.FreqBuyerProgram->PurchasesRequired : 0;
  const int punched = Card.PurchasesCount();
  for (int i = 1; i <= kMaxPunches; ++i) {
    ui::Control& circle = *punchCircle[i - 1];
    ui::Control& label = *punchLabel[i - 1];
    const bool shown = i <= required;
    circle.SetVisible(shown);
    label.SetVisible(shown);
    if (!shown) continue;
    const bool done = punched >= i;
    circle.SetPicture(done ? Circle(kLime, kCheckMark, kBlack)
                           : Circle(kWhite, std::to_string(i), kGreyText));
    label.SetFont({9, done, false});
    label.SetTextColor(done ? kBlack : kGreyText);
    ui::Rect bounds = label.Bounds();
    // The bounds count from the window's top, not the panel's, hence kCardTop: a check mark sits
    // at 60 + 96 = 156, a number at 154. The top is set in both cases because the same label
    // serves cards with different counts.
    bounds.top = kCardTop + (done ? 96 : 94);
    label.SetBounds(bounds);
    label.SetCaption(done ? kCheckMark : std::to_string(i));
  }
}

void TfrmReceiptCards::ShowPurchases(const TKeltoReceiptFreqBuyerCard& Card) {
  tblFreqBuyerRecentPurchases.clear();
  for (const TKeltoReceiptFreqBuyerPurchase* p : Card.Purchases) {
    if (p != nullptr) {
      tblFreqBuyerRecentPurchases.push_back({Card.ID, p->ItemCode, p->ItemDesc, p->PurchaseDate});
    }
  }
  // Newest first; purchases of one day keep their order.
  std::stable_sort(tblFreqBuyerRecentPurchases.begin(), tblFreqBuyerRecentPurchases.end(),
                   [](const TRecentPurchaseRow& a, const TRecentPurchaseRow& b) {
                     return a.PurchaseDate > b.PurchaseDate;
                   });
  std::vector<std::vector<std::string>> rows;
  for (const TRecentPurchaseRow& r : tblFreqBuyerRecentPurchases) {
    rows.push_back({r.ItemCode, r.ItemDescription, flyout::DateText(r.PurchaseDate)});
  }
  grdPurchases.SetRows(std::move(rows));
  grdPurchases.SetItemIndex(tblFreqBuyerRecentPurchases.empty() ? -1 : 0);
  // This page offers nothing to claim; ShowRewards brings the button back.
  btnClaim.SetVisible(false);
  pgcCardDetails.SetActivePage(0);
}

// Rebuilds the table and the grid from the rewards' current state, so it also serves as the redraw
// after a claim or unclaim. Card must be the one on display, because SelectedReward looks the
// row's reward up in the card at FCurrCard.
void TfrmReceiptCards::ShowRewards(const TKeltoReceiptFreqBuyerCard& Card) {
  tblFreqBuyerRewardItems.clear();
  std::string header_id;
  TKeltoLoyaltyStoreMngr* store = FReceiptMngr != nullptr ? FReceiptMngr->StoreMngr() : nullptr;
  for (const TKeltoReceiptFreqBuyerReward* reward : Card.Rewards) {
    if (reward == nullptr) continue;
    header_id = reward->RewardID;
    const std::string claimed_id =
        reward->ClaimedRewardItem != nullptr ? reward->ClaimedRewardItem->KeltoItemID : "";
    SetClaimAction(reward->ClaimedRewardItem != nullptr);
    for (const TKeltoReceiptFreqBuyerRewardItem* item : reward->RewardItems) {
      // The store manager supplies the UPC length and leading-zero settings for the lookup, so
      // without one no item can be checked and the list stays empty.
      if (item == nullptr || store == nullptr) continue;
      if (!TKeltoPluginUtils::UPCExists(
              FReceiptAdapter.get(), item->ItemUPC, store->RProItemUPCLength(),
              store->RProItemUPCPrependZeros(), store->RProItemUPCCutLeadZero())) {
        continue;
      }
      // Claimed marks the one item taken for the reward, and Available holds only while nothing is
      // taken. With items A and B and B claimed, A gets false and false, B gets true and false;
      // with none claimed, both get false and true.
      tblFreqBuyerRewardItems.push_back({reward->RewardID, item->KeltoItemID, item->ItemUPC,
                                         item->ItemDescription, claimed_id == item->KeltoItemID,
                                         claimed_id.empty()});
    }
  }
  lblRewardsHdr.SetCaption("Reward ID " + header_id + " - Eligible Items:");
  std::vector<std::vector<std::string>> rows;
  for (const TRewardItemRow& r : tblFreqBuyerRewardItems) rows.push_back({r.ItemUPC, r.ItemDesc});
  grdRewardItems.SetRows(std::move(rows));
  // Selects the first row so that the button has an item to work on at once; -1 means no
  // selection, which SelectedReward turns into null.
  grdRewardItems.SetItemIndex(tblFreqBuyerRewardItems.empty() ? -1 : 0);
  lblNoRewards.SetVisible(tblFreqBuyerRewardItems.empty());
  pgcCardDetails.SetActivePage(1);
  // Hiding the button is only for display; the claim and unclaim methods check the suspension
  // again.
  btnClaim.SetVisible(!Suspended());
}

// With three cards, index 0 enables only Next, index 1 both and index 2 only Prior.
void TfrmReceiptCards::SetPriorNextEnabled() {
  const int count = FCards != nullptr ? FCards->Count() : 0;
  btnPriorCard.SetEnabled(FCurrCard > 0);
  btnNextCard.SetEnabled(count > 0 && FCurrCard < count - 1);
}

// The index moves before ShowCard runs, because the buttons' enabled state is worked out from it
// there. The bounds are checked here too, since the method is public and can be called without the
// button.
void TfrmReceiptCards::actPriorCardExecute() {
  if (FCards == nullptr || FCurrCard <= 0) return;
  ShowCard(--FCurrCard);
}

void TfrmReceiptCards::actNextCardExecute() {
  if (FCards == nullptr || FCurrCard >= FCards->Count() - 1) return;
  ShowCard(++FCurrCard);
}

// ---- claims ----

bool TfrmReceiptCards::ItemReadyForClaim() {
  // Without a host adapter the claim stops with no message.
  if (FReceiptAdapter == nullptr) return false;
  const int32_t items = FReceiptAdapter->GetReferenceBOForAttribute(0, "Items");
  return PrepareItemForClaim(
      FReceiptAdapter.get(), items,
      "Please complete changes to current receipt item before claiming this reward.");
}

// The grid's row number is used directly as an index into tblFreqBuyerRewardItems, so the two must
// be filled in the same order. The range check covers both no selection (-1) and an empty table.
// The returned reward still belongs to the card.
TKeltoReceiptFreqBuyerReward* TfrmReceiptCards::SelectedReward() {
  TKeltoReceiptFreqBuyerCard* card = FCards != nullptr ? FCards->GetByIndex(FCurrCard) : nullptr;
  const int row = grdRewardItems.ItemIndex();
  if (card == nullptr || row < 0 || row >= static_cast<int>(tblFreqBuyerRewardItems.size())) {
    return nullptr;
  }
  return card->Rewards.GetByRewardID(tblFreqBuyerRewardItems[static_cast<size_t>(row)].RewardID);
}

// Starts from a fresh status so that nothing from an earlier notification is carried along.
void TfrmReceiptCards::NotifyCustomerInfoChange() {
  FKeltoStatus = TKeltoStatus();
  FKeltoStatus.IsOkay = true;
  if (FReceiptComm != nullptr) FReceiptComm->DoOnCustomerInfoChange(this, FKeltoStatus);
}

void TfrmReceiptCards::actClaimRewardExecute() {
  // ItemReadyForClaim comes last because it may put a message before the cashier, which would be
  // pointless when claims are suspended or no manager is linked.
  if (FReceiptMngr == nullptr || Suspended() || !ItemReadyForClaim()) return;
  TKeltoReceiptFreqBuyerReward* reward = SelectedReward();
  if (reward == nullptr) return;
  if (reward->ClaimedRewardItem != nullptr) {
    ShowInformationDialog("Cannot claim reward. Selected reward has already been claimed.",
                          mbCancel);
    return;
  }
  // Refers to a string inside the row table, which ShowRewards clears, so it must not be used
  // after the redraw below. The index needs no check here: SelectedReward has just returned a
  // reward for it.
  const std::string& upc =
      tblFreqBuyerRewardItems[static_cast<size_t>(grdRewardItems.ItemIndex())].ItemUPC;
  TKeltoReceiptFreqBuyerRewardItem* item = reward->RewardItems.GetByUPC(upc);
  if (item == nullptr) {
    ShowInformationDialog("Cannot claim reward. Cannot find selected reward item.", mbCancel);
    return;
  }
  std::string error;
  if (!FReceiptMngr->ClaimFreqBuyerReward(reward, item, error)) {
    ShowWarningDialog(error, mbCancel);
    return;
  }
  // The hub hears of the claim only after the manager has accepted it, so a refused claim puts no
  // item on the receipt.
  if (FReceiptComm != nullptr) FReceiptComm->DoOnClaimFreqBuyerRewardOnReceipt(reward);
  ShowRewards(*reward->Card);
  flyout::RefreshContained(*this);
  NotifyCustomerInfoChange();
}

// Unlike claiming, this calls the hub before the manager, and so the check that the reward is
// claimed has to come before both.
void TfrmReceiptCards::actUnclaimRewardExecute() {
  if (FReceiptMngr == nullptr || Suspended() || !ItemReadyForClaim()) return;
  TKeltoReceiptFreqBuyerReward* reward = SelectedReward();
  if (reward == nullptr) return;
  if (reward->ClaimedRewardItem == nullptr) {
    ShowWarningDialog("Cannot unclaim reward. Selected reward has not been claimed.", mbOK);
    return;
  }
  // The line leaves the receipt while the reward still names its item.
  if (FReceiptComm != nullptr) FReceiptComm->DoOnUnclaimFreqBuyerRewardOnReceipt(reward);
  std::string error;
  if (!FReceiptMngr->UnclaimFreqBuyerReward(reward, error)) {
    ShowErrorDialog(error, mbOK);
    return;
  }
  // Reads the reward's state after the manager's change, which also sets the button's action and
  // caption anew.
  ShowRewards(*reward->Card);
  flyout::RefreshContained(*this);
  NotifyCustomerInfoChange();
}

// ---- registration ----

void RegisterCardsFlyout() {
  RegisterReceiptFlyout(TReceiptFlyoutKind::FreqBuyer, ReceiptFlyoutFactory<TfrmReceiptCards>());
}

// Removal is done by passing an empty factory for the same kind.
void UnregisterCardsFlyout() { RegisterReceiptFlyout(TReceiptFlyoutKind::FreqBuyer, {}); }

}  // namespace kl
