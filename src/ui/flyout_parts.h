// What the frequent-buyer, offers and points fly-outs share: the top bar with the customer's
// name linked to the service's page, and the texts of their columns.
#pragma once

#include <string>
#include <vector>

#include "api/customer_api.h"
#include "foundation/date_time.h"
#include "platform/ui/window.h"
#include "receipt/kelto_failure.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;

namespace flyout {

// The coloured bar across the top with the link label on it.
struct TopBar {
  ui::Control& pnlTop;
  ui::Control& lblCustName;
};
// The bar's label is made before the bar, so that it lies above it on screen.
void AddTopBarLabel(ui::Window& w, int width);
void AddTopBarPanel(ui::Window& w, int width);
TopBar FindTopBar(ui::Window& w);
// A control the window made; it must exist.
ui::Control& Get(ui::Window& w, const char* name);
// The host customer's first name, a blank and last name, linked to the service customer's page,
// enabled and underlined.
void ShowCustomer(TopBar& bar, const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& Details,
                  const TKeltoLoyaltyReceiptMngr* ReceiptMngr);

// Re-applies whether each contained control shows. A panel hidden or a page switched changes
// what its contents show, and the Windows backend redraws only the controls that changed, so
// every fly-out calls this after changing a container.
void RefreshContained(ui::Window& w);

// "mm/dd/yyyy"; empty for no date.
std::string DateText(TDateTime value);
// A number with a fixed count of decimals, halves away from zero.
std::string FixedText(double value, int decimals);
// "$" with thousands and decimal separators and two decimals; the amount is first rounded to
// four decimals.
std::string CurrencyText(double amount);

// One failure of a program's failure aggregates, as the Messages pages list it.
struct FailureRow {
  std::string UPC;
  int ErrCode = 0;
  std::string ErrMessage;
  int QtyFail = 0;
};
// Every failure of every aggregate, in order; a failure without a message of its own shows its
// type's text, so that the cashier never meets an empty message.
std::vector<FailureRow> FailureRows(const TKeltoFailureAggregates& Aggregates);
std::vector<std::vector<std::string>> FailureGridRows(const std::vector<FailureRow>& Rows);

}  // namespace flyout
}  // namespace kl
