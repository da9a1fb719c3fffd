/*
 * Gives the fly-outs their common top bar, control lookup and text formatting. A window calls
 * AddTopBarLabel before making its other controls and AddTopBarPanel after them, then FindTopBar
 * to bind the two by name. Failures are first flattened into rows, which FailureGridRows then
 * turns into grid text.
 */
#include "ui/flyout_parts.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "receipt/receipt_mngr.h"

namespace kl::flyout {
namespace {

using ui::Make;

const ui::Color kTopBarColor{0, 94, 140};
const ui::Color kWhite{255, 255, 255};

}  // namespace

void AddTopBarLabel(ui::Window& w, int width) {
  Make(w, ui::ControlKind::LinkLabel, "lblCustName", {10, 6, width - 20, 20}, "",
       {11, true, false});
}

void AddTopBarPanel(ui::Window& w, int width) {
  Make(w, ui::ControlKind::Panel, "pnlTop", {0, 0, width, 32}).SetColor(kTopBarColor);
}

TopBar FindTopBar(ui::Window& w) {
  TopBar bar{Get(w, "pnlTop"), Get(w, "lblCustName")};
  bar.lblCustName.SetContainer(&bar.pnlTop);
  bar.lblCustName.SetColor(kWhite);
  return bar;
}

ui::Control& Get(ui::Window& w, const char* name) {
  ui::Control* c = w.Find(name);
  // Fails with the missing name at once, since a null pointer must not become a reference.
  if (c == nullptr) throw std::logic_error(std::string("no control ") + name);
  return *c;
}

void ShowCustomer(TopBar& bar, const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& Details,
                  const TKeltoLoyaltyReceiptMngr* ReceiptMngr) {
  bar.lblCustName.SetCaption(Details.FirstName + " " + Details.LastName);
  // Without a receipt manager the name shows with an empty link.
  bar.lblCustName.SetUrl(ReceiptMngr != nullptr ? ReceiptMngr->Customer().CustomerURL : "");
  bar.lblCustName.SetEnabled(true);
  // Changes a copy of the current font, so size and weight stay as they were.
  ui::Font font = bar.lblCustName.GetFont();
  font.underline = true;
  bar.lblCustName.SetFont(font);
}

void RefreshContained(ui::Window& w) {
  for (const auto& c : w.Controls()) {
    if (c->Container() != nullptr) c->SetVisible(c->Visible());
  }
}

std::string DateText(TDateTime value) {
  // Zero and negative values count as no date.
  if (value <= 0) return "";
  const TDateTimeParts d = DecodeDateTime(value);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.month, d.day, d.year);
  return text;
}

std::string FixedText(double value, int decimals) {
  // Rounds before printing, since printf alone may take a tie to the even digit: 2.5 with no
  // decimals gives "3" here, not "2".
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  if (rounded == 0) rounded = 0;  // no "-0"
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  return text;
}

std::string CurrencyText(double amount) {
  // In ten-thousandths, as a currency amount is held, so that a half cent rounds up exactly.
  const long long units = std::llround(std::fabs(amount) * 10000.0);
  // For 1234.565, units is 12345650; adding 50 and dividing by 100 gives 123457 cents, shown as
  // "$1,234.57".
  const long long cents = (units + 50) / 100;
  const std::string whole_digits = std::to_string(cents / 100);
  // An amount that rounds to zero cents loses its minus sign: -0.004 gives "$0.00".
  std::string text = amount < 0 && cents != 0 ? "-$" : "$";
  const size_t n = whole_digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && (n - i) % 3 == 0) text += ',';
    text += whole_digits[i];
  }
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%02lld", cents % 100);
  return text + fraction;
}

std::vector<FailureRow> FailureRows(const TKeltoFailureAggregates& Aggregates) {
  std::vector<FailureRow> rows;
  for (const TKeltoFailureAggregate* aggregate : Aggregates) {
    if (aggregate == nullptr) continue;
    for (const TKeltoFailure* failure : aggregate->Failures) {
      if (failure == nullptr) continue;
      // The UPC is repeated for each failure; an aggregate without failures adds no row.
      rows.push_back(
          {aggregate->UPC, failure->ErrorCode, failure->DisplayText(), failure->QtyFailed});
    }
  }
  return rows;
}

std::vector<std::vector<std::string>> FailureGridRows(const std::vector<FailureRow>& Rows) {
  std::vector<std::vector<std::string>> grid;
  // The cells must follow the grid's columns: UPC, message, quantity. The error code is not shown.
  for (const FailureRow& r : Rows) grid.push_back({r.UPC, r.ErrMessage, std::to_string(r.QtyFail)});
  return grid;
}

}  // namespace kl::flyout
