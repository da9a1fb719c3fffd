#include "ui/customer_link_select.h"

#include <memory>

namespace kl {
namespace {

using ui::ControlKind;
using ui::Make;

// The dialog's font, which every control takes.
constexpr ui::Font kFont{16, false, false};
constexpr size_t kKeltoIDLength = 50;
constexpr size_t kFieldLength = 200;

// The in-memory table's string fields keep at most their declared length.
std::string Field(const std::string& value, size_t length) { return value.substr(0, length); }

}  // namespace

TfrmKeltoCustomerLinkSelect::TfrmKeltoCustomerLinkSelect()
    : ui::Window("frmKeltoCustomerLinkSelect", ui::WindowStyle::ToolWindow),
      // Three lines of the information text at the dialog's font size.
      pnlInfo(Make(*this, ControlKind::Panel, "pnlInfo", {0, 0, 760, 100}, "", kFont)),
      lblInfo(Make(*this, ControlKind::Label, "lblInfo", {12, 8, 736, 84},
                   "Select an Kelto customer below to link with the current Retail Pro customer, "
                   "or click Add to not use any of them and instead add the customer to Kelto "
                   "Loyalty.",
                   kFont)),
      grdCustomers(Make(*this, ControlKind::Grid, "grdCustomers", {8, 108, 744, 232}, "", kFont)),
      btnAdd(Make(*this, ControlKind::Button, "btnAdd", {8, 352, 100, 36}, "Add", kFont)),
      lblAddNote(Make(*this, ControlKind::Label, "lblAddNote", {116, 348, 400, 52},
                      "None of the names match, so Add the RPro Customer to Kelto", kFont)),
      btnSelect(
          Make(*this, ControlKind::Button, "btnSelect", {540, 352, 100, 36}, "Select", kFont)),
      btnCancel(
          Make(*this, ControlKind::Button, "btnCancel", {652, 352, 100, 36}, "Cancel", kFont)) {
  SetCaption("Kelto Loyalty Customer Selection");
  SetClientSize({760, 408});
  SetPosition(ui::WindowPosition::OwnerCenter);
  SetBorderIcons(false);              // the cashier answers with Select, Add or Cancel
  pnlInfo.SetColor({255, 255, 225});  // the system's information colour
  lblInfo.SetContainer(&pnlInfo);
  lblInfo.SetWordWrap(true);
  lblAddNote.SetWordWrap(true);
  lblAddNote.SetTextColor({128, 128, 128});
  grdCustomers.SetColumns({{"First", 150}, {"Last", 150}, {"Phone", 160}, {"Email", 270}});
  btnAdd.SetModalResult(mrAddCustomer);
  btnSelect.SetModalResult(ui::mrOk);
  btnSelect.SetDefault(true);
  btnCancel.SetModalResult(ui::mrCancel);
  btnCancel.SetCancel(true);
  Created();
}

void TfrmKeltoCustomerLinkSelect::Load(const TKeltoSearchCustList& CustList) {
  // Old IDs must go first, or a second load would leave them in front and shift every row's ID.
  FKeltoIDs.clear();
  std::vector<std::vector<std::string>> rows;
  for (const TKeltoSearchCust* c : CustList) {
    // The ID and its row are added in the same pass, which keeps index n in both lists on the same
    // customer; skipping or sorting one alone would link the wrong customer.
    FKeltoIDs.push_back(Field(c->KeltoCustID(), kKeltoIDLength));
    rows.push_back({Field(c->FirstName(), kFieldLength), Field(c->LastName(), kFieldLength),
                    Field(c->Phone(), kFieldLength), Field(c->Email(), kFieldLength)});
  }
  grdCustomers.SetRows(std::move(rows));
  // The first customer is preselected once the rows are in place; an empty list gets -1, meaning
  // no row.
  grdCustomers.SetItemIndex(FKeltoIDs.empty() ? -1 : 0);
}

std::string TfrmKeltoCustomerLinkSelect::SelectedKeltoID() const {
  const int row = grdCustomers.ItemIndex();
  // No selection or an index past the end gives an empty ID instead of reading outside the list.
  if (row < 0 || row >= static_cast<int>(FKeltoIDs.size())) return {};
  return FKeltoIDs[static_cast<size_t>(row)];
}

ui::ModalResult TfrmKeltoCustomerLinkSelect::Execute(const TKeltoSearchCustList& CustList,
                                                     TKeltoSearchCust*& SelectedCust) {
  // Set before the dialog opens, so adding or cancelling leaves the caller with null and not an
  // older pointer.
  SelectedCust = nullptr;
  auto form = std::make_unique<TfrmKeltoCustomerLinkSelect>();
  form->Load(CustList);
  const ui::ModalResult result = form->ShowModal();
  // The ID is looked up in the caller's list, so the result does not depend on the form, which is
  // destroyed on return.
  if (result == ui::mrOk) SelectedCust = CustList.GetByKeltoCustID(form->SelectedKeltoID());
  return result;
}

TLinkOrAddChoice SearchAndChooseCustomer(
    TKeltoLoyaltyCustomerSearch& Searcher,
    const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& HostCustomer) {
  TKeltoSearchCustList list;
  const TSearchCustomerResult search =
      Searcher.SearchCust(HostCustomer.FirstName, HostCustomer.LastName, HostCustomer.Phone,
                          HostCustomer.EmailAddr, list);
  return ChooseCustomerToLink(search, list);
}

TLinkOrAddChoice ChooseCustomerToLink(const TSearchCustomerResult& Search,
                                      const TKeltoSearchCustList& List) {
  TLinkOrAddChoice choice;
  if (!Search.IsOkay) {
    choice.Kind = TLinkOrAddChoice::ckSearchFailed;
    choice.Reason = Search.ErrorMsg;
  } else if (List.SearchType() == stByPhoneEmail && List.Count() == 1) {
    choice.Kind = TLinkOrAddChoice::ckLink;
    choice.KeltoCustID = List.GetByIndex(0)->KeltoCustID();
  } else if (List.Count() > 0) {
    TKeltoSearchCust* selected = nullptr;
    const ui::ModalResult answer = TfrmKeltoCustomerLinkSelect::Execute(List, selected);
    if (answer == ui::mrOk && selected != nullptr) {
      choice.Kind = TLinkOrAddChoice::ckLink;
      choice.KeltoCustID = selected->KeltoCustID();
    } else if (answer == mrAddCustomer) {
      choice.Kind = TLinkOrAddChoice::ckAdd;
    }
  } else {
    choice.Kind = TLinkOrAddChoice::ckNoMatch;
  }
  return choice;
}

}  // namespace kl
