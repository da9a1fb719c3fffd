#include "ui/flyout_parts.h"

#include <cmath>
#include <cstdio>

#include "receipt/receipt_mngr.h"

namespace kl::flyout {
namespace {

const ui::Color kTopBarColor{0, 94, 140};
const ui::Color kWhite{255, 255, 255};

}  // namespace

ui::Control& Make(ui::Window& w, ui::ControlKind kind, const char* name, ui::Rect bounds,
                  const std::string& caption, ui::Font font) {
  ui::Control& c = w.Add(kind, name);
  c.SetBounds(bounds);
  c.SetCaption(caption);
  c.SetFont(font);
  return c;
}

TopBar MakeTopBar(ui::Window& w, int width) {
  TopBar bar{Make(w, ui::ControlKind::Panel, "pnlTop", {0, 0, width, 32}),
             Make(w, ui::ControlKind::LinkLabel, "lblCustName", {10, 6, width - 20, 20}, "",
                  {11, true, false})};
  bar.pnlTop.SetColor(kTopBarColor);
  bar.lblCustName.SetContainer(&bar.pnlTop);
  bar.lblCustName.SetColor(kWhite);
  return bar;
}

void ShowCustomer(TopBar& bar, const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& Details,
                  const TKeltoLoyaltyReceiptMngr* ReceiptMngr) {
  bar.lblCustName.SetCaption(Details.FirstName + " " + Details.LastName);
  bar.lblCustName.SetUrl(ReceiptMngr != nullptr ? ReceiptMngr->Customer().CustomerURL : "");
  bar.lblCustName.SetEnabled(true);
  ui::Font font = bar.lblCustName.GetFont();
  font.underline = true;
  bar.lblCustName.SetFont(font);
}

std::string DateText(TDateTime value) {
  if (value <= 0) return "";
  const TDateTimeParts d = DecodeDateTime(value);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", d.month, d.day, d.year);
  return text;
}

std::string FixedText(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(value * scale) / scale;
  if (rounded == 0) rounded = 0;  // no "-0"
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, rounded);
  return text;
}

std::string CurrencyText(double amount) {
  const double four = std::round(amount * 10000.0) / 10000.0;
  const std::string digits = FixedText(std::fabs(four), 2);
  const size_t whole = digits.size() - 3;  // before ".00"
  std::string text = four < 0 && digits != "0.00" ? "-$" : "$";
  for (size_t i = 0; i < whole; ++i) {
    if (i > 0 && (whole - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text + digits.substr(whole);
}

std::vector<FailureRow> FailureRows(const TKeltoFailureAggregates& Aggregates) {
  std::vector<FailureRow> rows;
  for (const TKeltoFailureAggregate* aggregate : Aggregates) {
    if (aggregate == nullptr) continue;
    for (const TKeltoFailure* failure : aggregate->Failures) {
      if (failure == nullptr) continue;
      rows.push_back(
          {aggregate->UPC, failure->ErrorCode, failure->DisplayText(), failure->QtyFailed});
    }
  }
  return rows;
}

std::vector<std::vector<std::string>> FailureGridRows(const std::vector<FailureRow>& Rows) {
  std::vector<std::vector<std::string>> grid;
  for (const FailureRow& r : Rows) grid.push_back({r.UPC, r.ErrMessage, std::to_string(r.QtyFail)});
  return grid;
}

}  // namespace kl::flyout
