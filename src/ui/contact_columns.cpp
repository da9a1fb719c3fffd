/*
 * Builds and fills two parallel columns of contact labels in a window supplied by the caller. The
 * constructor creates the labels through three small helpers, which take their positions from the
 * layout and the line order below. The Show methods later change just the captions of the value
 * labels, so banners and headings stay as built. The object holds references to the controls and
 * must not be used once they are gone.
 */
#include "ui/contact_columns.h"

#include <array>
#include <string>

namespace kl {
namespace {

using ui::ControlKind;

// Where each line of a column goes, from the address heading down.
enum TLine { kAddressHdr, kAddress, kCity, kState, kZip, kPhoneHdr, kPhone, kEmailHdr, kEmail };

// The position comes from the line's place in the enum, so inserting a line there moves those
// below it. The e-mail test comes first because e-mail lines also pass the phone test. With Top
// 40, Row 20 and Gap 10, the address is at 40 + 20 = 60, the phone heading at 40 + 100 + 10 = 150
// and the e-mail at 40 + 160 + 20 = 220.
int LineTop(const TContactColumnsLayout& l, TLine line) {
  const int gaps = line >= kEmailHdr ? 2 : line >= kPhoneHdr ? 1 : 0;
  return l.Top + line * l.Row + gaps * l.Gap;
}

ui::Control& Banner(ui::Window& w, const char* name, int left, const TContactColumnsLayout& l,
                    const char* caption) {
  ui::Control& c = w.Add(ControlKind::Label, name);
  // A banner has its own top and is not one of the counted lines. A column at 100 with an indent
  // of 8 puts its banner at 92.
  c.SetBounds({left - l.BannerIndent, l.BannerTop, l.BannerWidth, 20});
  c.SetCaption(caption);
  c.SetFont({10, true, false});
  return c;
}

ui::Control& Heading(ui::Window& w, const char* name, int left, const TContactColumnsLayout& l,
                     TLine line, const char* caption) {
  ui::Control& c = w.Add(ControlKind::Label, name);
  c.SetBounds({left, LineTop(l, line), l.HeadingWidth, 18});
  c.SetCaption(caption);
  c.SetFont({9, true, false});
  return c;
}

// No caption is set here; the text arrives through ShowValues.
ui::Control& Value(ui::Window& w, const char* name, int left, const TContactColumnsLayout& l,
                   TLine line) {
  ui::Control& c = w.Add(ControlKind::Label, name);
  c.SetBounds({left, LineTop(l, line), l.ValueWidth, 18});
  return c;
}

// A column's six values, from the address down.
void ShowValues(const std::array<ui::Control*, 6>& labels,
                const std::array<std::string, 6>& texts) {
  // Label and text are paired by index alone, so both lists must keep the same order. A seventh
  // entry would not compile, but a missing label would compile and leave a null pointer that is
  // dereferenced here.
  for (size_t i = 0; i < labels.size(); ++i) labels[i]->SetCaption(texts[i]);
}

}  // namespace

// The members are references, so they have to be bound in this list. They are initialised in the
// order the class declares them, which is therefore also the order in which the controls are added
// to the window.
TContactColumns::TContactColumns(ui::Window& w, const TContactColumnsLayout& l)
    : lblRProBanner(Banner(w, "lblRProBanner", l.RProLeft, l, "Retail Pro")),
      lblRProAddressHdr(Heading(w, "lblRProAddressHdr", l.RProLeft, l, kAddressHdr, "Address")),
      lblRProAddress(Value(w, "lblRProAddress", l.RProLeft, l, kAddress)),
      lblRProCity(Value(w, "lblRProCity", l.RProLeft, l, kCity)),
      lblRProState(Value(w, "lblRProState", l.RProLeft, l, kState)),
      lblRProZip(Value(w, "lblRProZip", l.RProLeft, l, kZip)),
      lblRProPhoneHdr(Heading(w, "lblRProPhoneHdr", l.RProLeft, l, kPhoneHdr, "Phone")),
      lblRProPhone(Value(w, "lblRProPhone", l.RProLeft, l, kPhone)),
      lblRProEmailHdr(Heading(w, "lblRProEmailHdr", l.RProLeft, l, kEmailHdr, "Email")),
      lblRProEmail(Value(w, "lblRProEmail", l.RProLeft, l, kEmail)),
      lblKeltoBanner(Banner(w, "lblKeltoBanner", l.KeltoLeft, l, "Kelto Loyalty")),
      lblKeltoAddressHdr(Heading(w, "lblKeltoAddressHdr", l.KeltoLeft, l, kAddressHdr, "Address")),
      lblKeltoAddress(Value(w, "lblKeltoAddress", l.KeltoLeft, l, kAddress)),
      lblKeltoCity(Value(w, "lblKeltoCity", l.KeltoLeft, l, kCity)),
      lblKeltoState(Value(w, "lblKeltoState", l.KeltoLeft, l, kState)),
      lblKeltoZip(Value(w, "lblKeltoZip", l.KeltoLeft, l, kZip)),
      lblKeltoPhoneHdr(Heading(w, "lblKeltoPhoneHdr", l.KeltoLeft, l, kPhoneHdr, "Phone")),
      lblKeltoPhone(Value(w, "lblKeltoPhone", l.KeltoLeft, l, kPhone)),
      lblKeltoEmailHdr(Heading(w, "lblKeltoEmailHdr", l.KeltoLeft, l, kEmailHdr, "Email")),
      lblKeltoEmail(Value(w, "lblKeltoEmail", l.KeltoLeft, l, kEmail)) {}

void TContactColumns::ShowRProContact(const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& d) {
  ShowValues(
      {&lblRProAddress, &lblRProCity, &lblRProState, &lblRProZip, &lblRProPhone, &lblRProEmail},
      {d.Address, d.City, d.State, d.Zip, d.Phone, d.EmailAddr});
}

void TContactColumns::ShowKeltoContact(const TKeltoContact& c) {
  ShowValues({&lblKeltoAddress, &lblKeltoCity, &lblKeltoState, &lblKeltoZip, &lblKeltoPhone,
              &lblKeltoEmail},
             {c.Address, c.City, c.State, c.Zip, c.Phone, c.Email});
}

// An empty contact holds six empty strings, so the values go blank while the banner and headings
// remain.
void TContactColumns::ClearKeltoContact() { ShowKeltoContact({}); }

}  // namespace kl
