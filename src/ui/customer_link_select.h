// The choice among several service customers that may be the host customer: link one, add the
// host customer as a new service customer instead, or cancel.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/modal_result.h"
#include "platform/ui/window.h"
#include "api/customer_api.h"
#include "ui/customer_search.h"

namespace kl {

// The Add button's answer: none of the listed customers is the host customer.
inline constexpr ui::ModalResult mrAddCustomer = 4;

// What the cashier chose after a search for the host customer among the service's customers.
struct TLinkOrAddChoice {
  enum TKind { ckLink, ckAdd, ckNoMatch, ckCancelled, ckSearchFailed } Kind = ckCancelled;
  std::string KeltoCustID;  // ckLink
  std::string Reason;       // ckSearchFailed
};
// One customer found by phone or email is linked at once; several are listed to pick one or add
// the host customer instead; none found is ckNoMatch, for the window to decide.
TLinkOrAddChoice ChooseCustomerToLink(const TSearchCustomerResult& Search,
                                      const TKeltoSearchCustList& List);
// Searches the service for the host customer (by phone or email, else by name), then chooses.
TLinkOrAddChoice SearchAndChooseCustomer(
    TKeltoLoyaltyCustomerSearch& Searcher,
    const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& HostCustomer);

class TfrmKeltoCustomerLinkSelect : public ui::Window {
 public:
  TfrmKeltoCustomerLinkSelect();

  // Shows CustList modally with its first row selected. OK sets SelectedCust to the entry of
  // the selected row; Cancel and Add leave it nil.
  static ui::ModalResult Execute(const TKeltoSearchCustList& CustList,
                                 TKeltoSearchCust*& SelectedCust);

  // Fills the table from the list, in list order, and selects the first row.
  void Load(const TKeltoSearchCustList& CustList);
  // The KeltoID of the selected row; empty when none is selected.
  std::string SelectedKeltoID() const;

  ui::Control& pnlInfo;
  ui::Control& lblInfo;
  ui::Control& grdCustomers;
  ui::Control& btnAdd;
  ui::Control& lblAddNote;
  ui::Control& btnSelect;
  ui::Control& btnCancel;

 private:
  // The hidden KeltoID column, row by row.
  std::vector<std::string> FKeltoIDs;
};

}  // namespace kl
