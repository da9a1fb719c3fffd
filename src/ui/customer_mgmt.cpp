/*
 * Drives a modal window that sets one host customer beside the Kelto customer it is tied to, and
 * lets the user link, add, update, opt out or step to a neighbour. Execute builds the service
 * connection and shows the host fields, then RefreshByOptStatus either loads the service record or
 * clears its fields. That choice follows CustOptStatus, which this code reads but does not set, so
 * the add, opt-out and step actions call the host's handlers before they refresh. FKeltoCustomer
 * exists only while Execute runs, which is why the actions that use it test for null.
 */
#include "ui/customer_mgmt.h"

#include <algorithm>
#include <cstdio>

#include "foundation/date_time.h"
#include "foundation/plugin_logger.h"
#include "foundation/text_values.h"
#include "platform/ui/system.h"
#include "ui/customer_link_select.h"
#include "ui/kelto_dialog.h"
#include "ui/safe_handler.h"

namespace kl {
namespace {

using ui::ControlKind;
using ui::Make;

constexpr const char* kNotAssigned = "<not assigned>";
// A link call refused with this status still counts as linked in actAddLinkCustExecute.
constexpr int kStatusAlreadyLinked = 320;
constexpr int kTempMessageMs = 5000;
constexpr int kClientWidth = 600;
constexpr int kClientHeight = 560;
// Must not exceed the 12 elements of the array CardPunches fills, since its loop runs up to this
// number and would write past the end.
constexpr int kMaxPunches = 12;
const ui::Color kTopBarColor{0, 94, 140};

// The contact page's two columns.
constexpr TContactColumnsLayout kContactLayout{.RProLeft = 40,
                                               .KeltoLeft = 330,
                                               .BannerTop = 96,
                                               .BannerIndent = 30,
                                               .BannerWidth = 270,
                                               .Top = 124,
                                               .Row = 20,
                                               .Gap = 10,
                                               .HeadingWidth = 240,
                                               .ValueWidth = 250};

// Gives two-digit month and day and a four-digit year, so 4 July 2023 becomes "07/04/2023". A zero
// moment means no date and gives an empty string, which leaves the grid cell blank instead of
// showing a decoded zero.
std::string MonthDayYear(TDateTime moment) {
  if (moment == 0) return {};
  const TDateTimeParts d = DecodeDateTime(moment);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.month, d.day, d.year);
  return text;
}

// Pads and rounds to two places: 12.5 becomes "12.50" and 3 becomes "3.00". Quantities go through
// here as well as points.
std::string TwoDecimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%0.2f", value);
  return text;
}

// The in-memory tables' string fields keep at most their declared length.
std::string Field(const std::string& value, size_t length) { return value.substr(0, length); }

}  // namespace

// Circle n sits at index n - 1. With 5 required and 2 made, indexes 0 and 1 are Checked, 2 to 4
// Numbered, and the other seven stay Hidden. A RequiredCount above 12 is capped at 12, a zero or
// negative one leaves all circles hidden, and purchases beyond the required count add no circles.
std::array<TPunch, 12> CardPunches(int32_t RequiredCount, int32_t PurchaseCount) {
  std::array<TPunch, 12> punches;
  punches.fill(TPunch::Hidden);
  for (int32_t n = 1; n <= std::min(RequiredCount, kMaxPunches); ++n) {
    punches[static_cast<size_t>(n - 1)] = PurchaseCount >= n ? TPunch::Checked : TPunch::Numbered;
  }
  return punches;
}

// A card with 5 required and 2 made reads "(x) (x) (3) (4) (5)". Hidden circles are skipped
// without leaving a space, so a card with none gives an empty string.
std::string PunchesText(const std::array<TPunch, 12>& Punches) {
  std::string text;
  for (size_t i = 0; i < Punches.size(); ++i) {
    if (Punches[i] == TPunch::Hidden) continue;
    if (!text.empty()) text += ' ';
    text += '(';
    text += Punches[i] == TPunch::Checked ? std::string("x") : std::to_string(i + 1);
    text += ')';
  }
  return text;
}

// Makes the controls in window coordinates, then places them in their containers, sets up the
// columns and connects the events. The containers are assigned in the body because panels such as
// pnlTop are made after the labels they hold. No customer data is touched here; that waits for
// Execute.
TfrmKeltoLoyaltyCustMgr::TfrmKeltoLoyaltyCustMgr()
    : ui::Window("frmKeltoLoyaltyCustMgr", ui::WindowStyle::ToolWindow),
      TContactColumns(*this, kContactLayout),
      lblCustName(Make(*this, ControlKind::LinkLabel, "lblCustName", {10, 6, 360, 22}, "",
                       {12, true, false})),
      lblKeltoID(Make(*this, ControlKind::Label, "lblKeltoID", {380, 6, 70, 20}, "KeltoID:")),
      lblKeltoIDValue(
          Make(*this, ControlKind::Label, "lblKeltoIDValue", {450, 6, 140, 20}, kNotAssigned)),
      lblPoints(
          Make(*this, ControlKind::Label, "lblPoints", {380, 30, 100, 20}, "Loyalty Points:")),
      lblPointsValue(Make(*this, ControlKind::Label, "lblPointsValue", {480, 30, 110, 20})),
      pnlTop(Make(*this, ControlKind::Panel, "pnlTop", {0, 0, kClientWidth, 56})),
      btnUpdateCust(Make(*this, ControlKind::Button, "btnUpdateCust", {330, 340, 200, 32},
                         "Update Kelto Information")),
      btnResendWelcomeEmail(Make(*this, ControlKind::Button, "btnResendWelcomeEmail",
                                 {330, 380, 200, 32}, "Resend Welcome Email")),
      ctrlsFreqBuyerCards(Make(*this, ControlKind::Grid, "ctrlsFreqBuyerCards", {8, 92, 584, 240})),
      btnFreqBuyerDetails(Make(*this, ControlKind::Button, "btnFreqBuyerDetails", {8, 338, 120, 26},
                               "Expand Details")),
      grdFreqBuyerPurchases(
          Make(*this, ControlKind::Grid, "grdFreqBuyerPurchases", {8, 370, 584, 116})),
      pnlNoFreqBuyer(Make(*this, ControlKind::Label, "pnlNoFreqBuyer", {8, 92, 584, 394},
                          "There are no Frequent Buyer transactions recorded for this customer.")),
      grdPointsPurchases(Make(*this, ControlKind::Grid, "grdPointsPurchases", {8, 92, 584, 394})),
      pnlNoPoints(Make(*this, ControlKind::Label, "pnlNoPoints", {8, 92, 584, 394},
                       "There are no points transactions recorded for this customer.")),
      pgcKeltoCustMgmt(
          Make(*this, ControlKind::PageControl, "pgcKeltoCustMgmt", {0, 60, kClientWidth, 430})),
      btnOK(Make(*this, ControlKind::Button, "btnOK", {504, 500, 88, 30}, "O&K")),
      btnPrev(Make(*this, ControlKind::Button, "btnPrev", {8, 500, 80, 30}, "Prev")),
      btnNext(Make(*this, ControlKind::Button, "btnNext", {96, 500, 80, 30}, "Next")),
      btnLink(Make(*this, ControlKind::Button, "btnLink", {300, 500, 120, 30}, "Add / Link")),
      pnlBottom(Make(*this, ControlKind::Panel, "pnlBottom", {0, 494, kClientWidth, 42})),
      StatusBar(Make(*this, ControlKind::Panel, "StatusBar", {0, 538, kClientWidth, 22})),
      tmrTempMessage(AddTimer("tmrTempMessage", kTempMessageMs)) {
  SetCaption("Kelto Loyalty Customer Management");
  SetClientSize({kClientWidth, kClientHeight});
  SetPosition(ui::WindowPosition::ScreenCenter);
  SetStayOnTop(true);
  SetBorderIcons(false);  // only O&K closes it, so the host hears of every change
  pnlTop.SetColor(kTopBarColor);
  // The bounds given above are measured from the window and not from the container: btnOK has its
  // top at 500 and lies inside pnlBottom, which spans 494 to 536.
  for (ui::Control* c :
       {&lblCustName, &lblKeltoID, &lblKeltoIDValue, &lblPoints, &lblPointsValue}) {
    c->SetContainer(&pnlTop);
  }
  pgcKeltoCustMgmt.SetPages({{"tabContact", "Contact && Address Info"},
                             {"tabFreqBuyer", "Frequent Buyer"},
                             {"tabPoints", "Points"}});
  for (ui::Control* c :
       {&lblRProBanner,  &lblRProAddressHdr,    &lblRProAddress,  &lblRProCity,      &lblRProState,
        &lblRProZip,     &lblRProPhoneHdr,      &lblRProPhone,    &lblRProEmailHdr,  &lblRProEmail,
        &lblKeltoBanner, &lblKeltoAddressHdr,   &lblKeltoAddress, &lblKeltoCity,     &lblKeltoState,
        &lblKeltoZip,    &lblKeltoPhoneHdr,     &lblKeltoPhone,   &lblKeltoEmailHdr, &lblKeltoEmail,
        &btnUpdateCust,  &btnResendWelcomeEmail}) {
    c->SetContainer(&pgcKeltoCustMgmt, pgContact);
  }
  for (ui::Control* c :
       {&ctrlsFreqBuyerCards, &btnFreqBuyerDetails, &grdFreqBuyerPurchases, &pnlNoFreqBuyer}) {
    c->SetContainer(&pgcKeltoCustMgmt, pgFreqBuyer);
  }
  grdPointsPurchases.SetContainer(&pgcKeltoCustMgmt, pgPoints);
  pnlNoPoints.SetContainer(&pgcKeltoCustMgmt, pgPoints);
  for (ui::Control* c : {&btnOK, &btnPrev, &btnNext, &btnLink}) c->SetContainer(&pnlBottom);

  // The widths add up to 580, just inside the 584 of the grid. FillCards must supply its cells in
  // this same order.
  ctrlsFreqBuyerCards.SetColumns(
      {{"Program", 120}, {"Description", 90}, {"Card ID", 140}, {"Punches", 230}});
  grdFreqBuyerPurchases.SetColumns(
      {{"ItemCode", 120}, {"ItemDescription", 340}, {"Date", 110, ui::Alignment::Center}});
  // Starts hidden to agree with the button's first caption, "Expand Details".
  grdFreqBuyerPurchases.SetVisible(false);
  pnlNoFreqBuyer.SetVisible(false);
  pnlNoFreqBuyer.SetWordWrap(true);
  pnlNoFreqBuyer.SetAlignment(ui::Alignment::Center);
  // The description column gets 600 - 360 = 240, which with 110, 100 and 130 makes 580 of the
  // grid's 584.
  grdPointsPurchases.SetColumns({{"Description", kClientWidth - 360},
                                 {"Purchase Date", 110},
                                 {"Qty", 100, ui::Alignment::Right},
                                 {"Points", 130, ui::Alignment::Right}});
  pnlNoPoints.SetVisible(false);
  pnlNoPoints.SetWordWrap(true);
  pnlNoPoints.SetAlignment(ui::Alignment::Center);
  // Action names are more than labels: LinkClicked and DetailsClicked read them back to decide
  // what a click does, so a renamed action must be changed there too.
  btnUpdateCust.SetAction("actUpdateCust");
  btnResendWelcomeEmail.SetAction("actResendWelcomeEmail");
  btnFreqBuyerDetails.SetAction("actExpandFreqBuyerDetails");
  btnPrev.SetAction("actPrevCust");
  btnNext.SetAction("actNextCust");
  btnLink.SetAction("actAddLinkCust");
  btnOK.SetModalResult(ui::mrOk);

  // User events are wrapped by Safely, while the timer and OnShow handlers below are assigned
  // directly.
  btnUpdateCust.OnClick = Safely([this] { actUpdateCustExecute(); });
  btnResendWelcomeEmail.OnClick = Safely([this] { actResendWelcomeEmailExecute(); });
  btnFreqBuyerDetails.OnClick = Safely([this] { DetailsClicked(); });
  ctrlsFreqBuyerCards.OnChange = Safely([this] { CardClicked(); });
  pgcKeltoCustMgmt.OnChange = Safely([this] { PageChanged(); });
  btnPrev.OnClick = Safely([this] { actPrevCustExecute(); });
  btnNext.OnClick = Safely([this] { actNextCustExecute(); });
  btnLink.OnClick = Safely([this] { LinkClicked(); });
  // Works as a one-shot: it switches itself off on the first tick, so the status bar is cleared
  // once per message.
  tmrTempMessage.OnTimer = [this](ui::Timer& timer) {
    timer.SetEnabled(false);
    StatusBar.SetCaption("");
  };
  OnShow = [this](ui::Window&) { FormShow(); };
  Created();
}

// The call runs in the destructor body, while the controls' references and the other members still
// exist.
TfrmKeltoLoyaltyCustMgr::~TfrmKeltoLoyaltyCustMgr() { Destroying(); }

// Sets everything up before ShowModal, so the window opens already filled in, and takes the
// connection down afterwards. RProCustDetails and CustOptStatus must be set by the caller
// beforehand, because both are read here before the window appears.
ui::ModalResult TfrmKeltoLoyaltyCustMgr::Execute(const TKeltoLoyaltySettings& Settings) {
  FKeltoLoyaltyAPI = std::make_unique<TKeltoLoyaltyAPI>();
  ShowHostFields();
  FKeltoLoyaltySettings = &Settings;
  FCustSearch.Initialize(FKeltoLoyaltySettings);
  // Kept in a member because InitSettings receives its address, and a local would be gone while
  // the connection could still use it.
  FAPISettings = APISettingsFrom(Settings);
  FKeltoLoyaltyAPI->InitSettings(&FAPISettings);
  FKeltoCustomer = std::make_unique<TKeltoLoyaltyAPICustomer>(FKeltoLoyaltyAPI.get());
  // Needs FKeltoCustomer to exist already, as an opted-in customer's status is fetched from the
  // service at this point.
  RefreshByOptStatus();
  const ui::ModalResult result = ShowModal();
  // The customer object was built on the raw pointer to the API object, so it goes first. Both
  // pointers are then null, and the service actions return at once until the next Execute.
  FKeltoCustomer.reset();
  FKeltoLoyaltyAPI.reset();
  return result;
}

// Opens on the contact page every time. PageChanged is called directly so that the Update button
// is right whether or not setting the page raises OnChange.
void TfrmKeltoLoyaltyCustMgr::FormShow() {
  SetCaption("Kelto Loyalty Customer Management");
  pgcKeltoCustMgmt.SetActivePage(pgContact);
  PageChanged();
}

// ---- display ----

void TfrmKeltoLoyaltyCustMgr::ShowHostFields() {
  lblCustName.SetCaption(RProCustDetails.FirstName + " " + RProCustDetails.LastName);
  // Drops the previous customer's link; LoadKeltoStatus sets a new one only once the service has
  // answered.
  lblCustName.SetUrl("");
  ShowRProContact(RProCustDetails);
}

// Brings the whole window in line with CustOptStatus: the link button's role, the visible tabs and
// the service fields. It is called after anything that may have changed the customer or the
// status, and for an opted-in customer it costs a service call.
void TfrmKeltoLoyaltyCustMgr::RefreshByOptStatus() {
  ui::ScopedHourglass hourglass;
  const bool opted_in = CustOptStatus == osOptIn;
  switch (CustOptStatus) {
    case osOptIn:
      btnLink.SetAction("actOptOutCust");
      btnLink.SetCaption("Opt Out");
      break;
    case osOptOut:
      btnLink.SetAction("actOptInCust");
      btnLink.SetCaption("Opt In");
      break;
    // A status that is neither opted in nor opted out is offered the add or link route.
    default:
      btnLink.SetAction("actAddLinkCust");
      btnLink.SetCaption("Add / Link");
      break;
  }
  btnUpdateCust.SetVisible(opted_in);
  btnResendWelcomeEmail.SetVisible(opted_in);
  if (opted_in) {
    // Opting in is not enough to show a tab: the store settings must also enable it.
    SetTabs(FKeltoLoyaltySettings != nullptr && FKeltoLoyaltySettings->FrequentBuyerEnabled,
            FKeltoLoyaltySettings != nullptr && FKeltoLoyaltySettings->PointsEnabled);
    LoadKeltoStatus();
  } else {
    ClearKeltoFields();
    SetTabs(false, false);
  }
  // The open page may just have been hidden. If Points was showing and the next customer is not
  // opted in, the view falls back to the contact page. The test for a negative page comes first
  // because the index is cast to an unsigned type.
  const int page = pgcKeltoCustMgmt.ActivePage();
  if (page < 0 || !pgcKeltoCustMgmt.Pages()[static_cast<size_t>(page)].tab_visible) {
    pgcKeltoCustMgmt.SetActivePage(pgContact);
  }
  // Has the last word on the Update button, which was set above by opt status alone, without
  // regard to the open page.
  PageChanged();
}

void TfrmKeltoLoyaltyCustMgr::SetTabs(bool FreqBuyer, bool Points) {
  pgcKeltoCustMgmt.SetTabVisible(pgFreqBuyer, FreqBuyer);
  pgcKeltoCustMgmt.SetTabVisible(pgPoints, Points);
}

// Returns the name label and the purchase details to their plain, collapsed state first, so
// nothing carries over from the customer shown before, then fills the service side from one status
// call. If that call fails, the service fields are cleared and the welcome email button is hidden.
void TfrmKeltoLoyaltyCustMgr::LoadKeltoStatus() {
  // The font is copied, changed and set back; the same copy is used again below to add the
  // underline if there is a link.
  ui::Font font = lblCustName.GetFont();
  font.underline = false;
  lblCustName.SetFont(font);
  grdFreqBuyerPurchases.SetVisible(false);
  btnFreqBuyerDetails.SetAction("actExpandFreqBuyerDetails");
  btnFreqBuyerDetails.SetCaption("Expand Details");
  if (FKeltoCustomer == nullptr || !FKeltoCustomer->GetCustomerStatus(RProCustDetails.ID)) {
    ClearKeltoFields();
    btnResendWelcomeEmail.SetVisible(false);
    return;
  }
  const TCustomerStatusResultRec status = FKeltoCustomer->StatusResult();
  // Remembered for UnlinkCustomer and for the host, which reads it through KeltoID().
  FKeltoID = status.KeltoCustID;
  lblKeltoIDValue.SetCaption(FKeltoID);
  ShowKeltoContact(
      {status.Address, status.City, status.State, status.Zip, status.Phone, status.EmailAddr});
  lblPointsValue.SetCaption(TwoDecimals(status.PointsBalance));
  SetKeltoFieldsVisible(true);
  FillCards(status);
  FillPoints(status);
  lblCustName.SetUrl(status.CustomerURL);
  // The underline marks the name as a link, so it appears only when there is an address to open.
  if (!status.CustomerURL.empty()) {
    font.underline = true;
    lblCustName.SetFont(font);
  }
  btnResendWelcomeEmail.SetVisible(true);
}

// Rebuilds the card list, its grid rows and one flat list of purchases from all cards. Row i of
// the grid and element i of FFreqBuyerCards are the same card, which CardClicked relies on;
// sorting or filtering one alone would break that.
void TfrmKeltoLoyaltyCustMgr::FillCards(const TCustomerStatusResultRec& Status) {
  FFreqBuyerCards.clear();
  FFreqBuyerPurchases.clear();
  std::vector<std::vector<std::string>> rows;
  for (const TCustomerKeltoCardData& card : Status.CardData) {
    TFreqBuyerCard c;
    c.ProgramID = card.KeltoProgramID;
    c.Programname = card.KeltoProgramTitle;
    c.ProgramDescription = card.KeltoProgramLongDescription;
    c.CardID = card.KeltoCardID;
    // The count is the number of purchases listed on the card, and it decides how many circles are
    // checked.
    c.PurchaseCount = static_cast<int32_t>(card.CardPurchases.size());
    c.RequiredCount = card.CardPurchaseRequiredCount;
    c.RewardCount = card.CardRewardCount;
    c.CardStatus = card.KeltoCardStatus;
    for (const TCustomerStatusCardPurchase& p : card.CardPurchases) {
      // Starts from 0, so a card without purchases keeps 0 and otherwise ends with its latest
      // date.
      c.LastPurchase = std::max(c.LastPurchase, p.PurchaseDate);
      FFreqBuyerPurchases.push_back({Field(card.KeltoCardID, 20), Field(p.ItemCode, 50),
                                     Field(p.ItemDescription, 500), p.PurchaseDate});
    }
    // Built before c is moved into the list below, since its strings may be empty after the move.
    rows.push_back({c.Programname, c.ProgramDescription, "Card ID: " + c.CardID + " ",
                    PunchesText(CardPunches(c.RequiredCount, c.PurchaseCount))});
    FFreqBuyerCards.push_back(std::move(c));
  }
  // Later dates are larger numbers, so this puts the newest first. The stable sort keeps purchases
  // with equal dates in the order the service gave them.
  std::stable_sort(
      FFreqBuyerPurchases.begin(), FFreqBuyerPurchases.end(),
      [](const TPurchase& a, const TPurchase& b) { return a.PurchaseDate > b.PurchaseDate; });
  const bool none = FFreqBuyerCards.empty();
  pnlNoFreqBuyer.SetVisible(none);
  ctrlsFreqBuyerCards.SetVisible(!none);
  btnFreqBuyerDetails.SetVisible(!none);
  ctrlsFreqBuyerCards.SetRows(std::move(rows));
  // The first card is selected, or -1 for no selection. The current card id is set next to it by
  // hand, so the purchases do not depend on the grid raising OnChange.
  ctrlsFreqBuyerCards.SetItemIndex(none ? -1 : 0);
  FCurrFreqBuyerCardID = none ? std::string() : FFreqBuyerCards.front().CardID;
  ShowPurchasesOfCurrCard();
}

// Lists the points transactions newest first, with descriptions cut to 30 characters, and shows
// the notice in place of the grid when there are none.
void TfrmKeltoLoyaltyCustMgr::FillPoints(const TCustomerStatusResultRec& Status) {
  // A copy, because Status is const and the sort reorders the elements.
  std::vector<TCustomerKeltoPointsTransaction> trans = Status.PointsTransactions;
  std::stable_sort(trans.begin(), trans.end(),
                   [](const auto& a, const auto& b) { return a.TransDate > b.TransDate; });
  std::vector<std::vector<std::string>> rows;
  rows.reserve(trans.size());
  for (const TCustomerKeltoPointsTransaction& t : trans) {
    rows.push_back({Field(t.Description, 30), MonthDayYear(t.TransDate), TwoDecimals(t.Qty),
                    TwoDecimals(t.Total)});
  }
  // Both tests must come before the rows are moved into the grid, after which their emptiness no
  // longer tells anything.
  pnlNoPoints.SetVisible(rows.empty());
  grdPointsPurchases.SetVisible(!rows.empty());
  grdPointsPurchases.SetRows(std::move(rows));
}

// Filters the purchases already in memory, so changing card needs no service call. The rows keep
// the newest-first order made in FillCards.
void TfrmKeltoLoyaltyCustMgr::ShowPurchasesOfCurrCard() {
  std::vector<std::vector<std::string>> rows;
  for (const TPurchase& p : FFreqBuyerPurchases) {
    if (p.CardID == FCurrFreqBuyerCardID) {
      rows.push_back({p.ItemCode, p.ItemDescription, MonthDayYear(p.PurchaseDate)});
    }
  }
  grdFreqBuyerPurchases.SetRows(std::move(rows));
}

void TfrmKeltoLoyaltyCustMgr::CardClicked() {
  const int row = ctrlsFreqBuyerCards.ItemIndex();
  // Covers no selection, which is -1, and a row beyond the current list; the card shown before
  // then stays current.
  if (row < 0 || row >= static_cast<int>(FFreqBuyerCards.size())) return;
  FCurrFreqBuyerCardID = FFreqBuyerCards[static_cast<size_t>(row)].CardID;
  ShowPurchasesOfCurrCard();
}

// The button's action name holds the expanded or collapsed state. It is read first, then replaced
// by its opposite together with the caption, so the grid, action and caption change as one.
void TfrmKeltoLoyaltyCustMgr::DetailsClicked() {
  const bool expand = btnFreqBuyerDetails.Action() == "actExpandFreqBuyerDetails";
  grdFreqBuyerPurchases.SetVisible(expand);
  btnFreqBuyerDetails.SetAction(expand ? "actHideFreqBuyerDetails" : "actExpandFreqBuyerDetails");
  btnFreqBuyerDetails.SetCaption(expand ? "Hide Details" : "Expand Details");
}

// Used when the customer is not opted in or the status call fails. The lists are emptied along
// with the grids, so a later click cannot bring back the former customer's purchases.
void TfrmKeltoLoyaltyCustMgr::ClearKeltoFields() {
  ClearKeltoContact();
  lblPointsValue.SetCaption("");
  // No service customer is shown, so none can be unlinked by mistake for the host customer.
  FKeltoID.clear();
  lblKeltoIDValue.SetCaption(kNotAssigned);
  SetKeltoFieldsVisible(false);
  FFreqBuyerCards.clear();
  FFreqBuyerPurchases.clear();
  FCurrFreqBuyerCardID.clear();
  ctrlsFreqBuyerCards.SetRows({});
  grdFreqBuyerPurchases.SetRows({});
  grdPointsPurchases.SetRows({});
}

void TfrmKeltoLoyaltyCustMgr::SetKeltoFieldsVisible(bool Visible) {
  for (ui::Control* c :
       {&lblKeltoAddressHdr, &lblKeltoPhoneHdr, &lblKeltoEmailHdr, &lblPoints, &lblPointsValue}) {
    c->SetVisible(Visible);
  }
}

// The Update button needs both the contact page in front and an opted-in customer, so it is worked
// out again on page changes and after each refresh.
void TfrmKeltoLoyaltyCustMgr::PageChanged() {
  btnUpdateCust.SetVisible(pgcKeltoCustMgmt.ActivePage() == pgContact && CustOptStatus == osOptIn);
}

void TfrmKeltoLoyaltyCustMgr::ShowTempMessage(const std::string& Msg) {
  StatusBar.SetCaption("   " + Msg);
  // The timer may still be running for an earlier message. It is switched off first so that the
  // new message starts its own wait of 5000 ms and is not wiped by the old one.
  tmrTempMessage.SetEnabled(false);
  tmrTempMessage.SetEnabled(true);
}

// ---- actions ----

void TfrmKeltoLoyaltyCustMgr::LinkClicked() {
  if (btnLink.Action() == "actOptOutCust") {
    actOptOutCustExecute();
  } else {
    actAddLinkCustExecute();
  }
}

// Checks the host's names before a service call is made, and shows the caller's message itself, so
// callers simply return on false.
bool TfrmKeltoLoyaltyCustMgr::NamesGiven(const char* Message) const {
  if (!RProCustDetails.FirstName.empty() && !RProCustDetails.LastName.empty()) return true;
  ShowWarningDialog(Message, mbCancel);
  return false;
}

// Searches for the customer, lets the user choose, then links or adds, tells the host and
// refreshes. Exactly one of linked and added can become true, and if neither does, the error
// dialog ends the action before the host hears anything.
void TfrmKeltoLoyaltyCustMgr::actAddLinkCustExecute() {
  if (FKeltoCustomer == nullptr ||
      !NamesGiven("Both First and Last names are required to add a customer to the Kelto Loyalty "
                  "program.")) {
    return;
  }
  bool linked = false;
  bool added = false;
  std::string reason;
  {
    ui::ScopedHourglass hourglass;
    const TLinkOrAddChoice choice = SearchAndChooseCustomer(FCustSearch, RProCustDetails);
    // Cancelled: nothing changed, nothing to say.
    if (choice.Kind == TLinkOrAddChoice::ckCancelled) return;
    // The question is asked only when there is no match; a declined or closed dialog leaves
    // without an error, as nothing was attempted.
    if (choice.Kind == TLinkOrAddChoice::ckNoMatch &&
        ShowConfirmationDialog("No matching customers found in Kelto. Do you wish to add "
                               "the Retail Pro customer to Kelto?",
                               mbYes) != ui::mrYes) {
      return;
    }
    // The search runs on FCustSearch's own connection, so its failure text has to come from the
    // choice and not from FKeltoCustomer.
    reason = choice.Reason;
    const bool add =
        choice.Kind == TLinkOrAddChoice::ckAdd || choice.Kind == TLinkOrAddChoice::ckNoMatch;
    if (choice.Kind == TLinkOrAddChoice::ckLink) {
      FKeltoID = choice.KeltoCustID;
      // The status is looked at only when the call fails. A customer who is already linked is
      // where the user wanted him, so the action goes on as if the link had just been made.
      linked = FKeltoCustomer->LinkCustomer(RProCustDetails.ID, FKeltoID) ||
               FKeltoCustomer->LastKeltoStatus() == kStatusAlreadyLinked;
    } else if (add) {
      added = FKeltoCustomer->AddCustomer(RProCustDetails);
      // The service assigns the id of a new customer, so it can be read only after a successful
      // add.
      if (added) FKeltoID = FKeltoCustomer->NewCustID;
    }
    // A failed search made no link or add call, so LastError would have nothing to do with it and
    // the reason from the search is kept.
    if (choice.Kind != TLinkOrAddChoice::ckSearchFailed && !linked && !added) {
      reason = FKeltoCustomer->LastError();
    }
  }
  // Only newly added customers are sent the email, not linked ones. Its outcome does not affect
  // the add: a failure merely leaves out the status bar message.
  if (added) {
    TKeltoLoyaltyAPIMarketing marketing(FKeltoLoyaltyAPI.get());
    if (marketing.SendEmail(static_cast<std::int32_t>(RProCustDetails.ID))) {
      ShowTempMessage("Welcome email sent.");
    }
  }
  if (!linked && !added) {
    ShowErrorDialog("Could not add/link an Kelto customer: " + reason, mbCancel);
    return;
  }
  // Comes before the refresh, which reads CustOptStatus: this is where the host can take the new
  // id from KeltoID() and set the status.
  if (OnNewKeltoID) OnNewKeltoID(*this);
  RefreshByOptStatus();
  // An added record was made from the host's data, so only a linked one is compared. The status is
  // fetched here because the refresh does so only for an opted-in customer. The question appears
  // only if the fetch succeeds and some field differs.
  if (linked && FKeltoCustomer->GetCustomerStatus(RProCustDetails.ID) &&
      !KeltoRecordMatchesHost(FKeltoCustomer->StatusResult()) &&
      ShowConfirmationDialog("Would you like to update the Kelto Loyalty customer record with the "
                             "Retail Pro information?",
                             mbYes) == ui::mrYes) {
    actUpdateCustExecute();
  }
}

// All eight fields must agree apart from case: "MAIN ST" equals "Main St", but "Main Street" does
// not. One difference is enough to offer the update.
bool TfrmKeltoLoyaltyCustMgr::KeltoRecordMatchesHost(const TCustomerStatusResultRec& s) const {
  const TCustomerDetailsRec& h = RProCustDetails;
  return SameTextIgnoringCase(s.FirstName, h.FirstName) &&
         SameTextIgnoringCase(s.LastName, h.LastName) &&
         SameTextIgnoringCase(s.EmailAddr, h.EmailAddr) && SameTextIgnoringCase(s.Phone, h.Phone) &&
         SameTextIgnoringCase(s.Address, h.Address) && SameTextIgnoringCase(s.City, h.City) &&
         SameTextIgnoringCase(s.State, h.State) && SameTextIgnoringCase(s.Zip, h.Zip);
}

void TfrmKeltoLoyaltyCustMgr::actUpdateCustExecute() {
  if (FKeltoCustomer == nullptr ||
      !NamesGiven("Both First and Last names are required to update a customer in the Kelto "
                  "Loyalty program.")) {
    return;
  }
  bool updated = false;
  {
    ui::ScopedHourglass hourglass;
    updated = FKeltoCustomer->UpdateCustomer(RProCustDetails);
  }
  if (!updated) {
    ShowErrorDialog("Could not add the customer: " + FKeltoCustomer->LastError(), mbCancel);
    return;
  }
  // Reads the record back from the service, so the window shows what was stored and not what was
  // sent.
  RefreshByOptStatus();
}

// Unlinks the pair of host id and FKeltoID, so it depends on the id that the last successful load
// or link left there. On failure the window and the host's status stay as they were.
void TfrmKeltoLoyaltyCustMgr::actOptOutCustExecute() {
  if (FKeltoCustomer == nullptr) return;
  bool unlinked = false;
  {
    ui::ScopedHourglass hourglass;
    unlinked = FKeltoCustomer->UnlinkCustomer(RProCustDetails.ID, FKeltoID);
  }
  if (!unlinked) {
    ShowErrorDialog("Could not opt-out: " + FKeltoCustomer->LastError(), mbOK);
    return;
  }
  // The host must change CustOptStatus in this handler, since the refresh below would otherwise
  // load the customer as still opted in.
  if (OnCustOptOut) OnCustOptOut(*this);
  ShowHostFields();
  RefreshByOptStatus();
}

// Needs just the API object and the host customer's id. Only success is reported, in the status
// bar.
void TfrmKeltoLoyaltyCustMgr::actResendWelcomeEmailExecute() {
  if (FKeltoLoyaltyAPI == nullptr) return;
  TKeltoLoyaltyAPIMarketing marketing(FKeltoLoyaltyAPI.get());
  bool sent = false;
  {
    ui::ScopedHourglass hourglass;
    sent = marketing.SendEmail(static_cast<std::int32_t>(RProCustDetails.ID));
  }
  if (sent) ShowTempMessage("Welcome email sent.");
}

// The handler is expected to replace RProCustDetails and CustOptStatus before it returns, as the
// two calls after it draw from them. Without a handler the same customer is simply shown again.
void TfrmKeltoLoyaltyCustMgr::actPrevCustExecute() {
  ui::ScopedHourglass hourglass;
  if (OnPrevCustomer) OnPrevCustomer(*this);
  ShowHostFields();
  RefreshByOptStatus();
}

// Follows the same order as actPrevCustExecute: the host switches customer first, then the window
// redraws.
void TfrmKeltoLoyaltyCustMgr::actNextCustExecute() {
  ui::ScopedHourglass hourglass;
  if (OnNextCustomer) OnNextCustomer(*this);
  ShowHostFields();
  RefreshByOptStatus();
}

}  // namespace kl
