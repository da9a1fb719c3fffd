// A customer's contact details in two columns side by side: Retail Pro's on the left, Kelto
// Loyalty's on the right, each a banner over its address, city, state, zip, phone and e-mail.
// The customer management window and the receipt's customer fly-out both show them, each at its
// own place and spacing; the controls are the windows' own named controls.
#pragma once

#include <string>

#include "api/customer_api.h"
#include "platform/ui/window.h"

namespace kl {

struct TContactColumnsLayout {
  int RProLeft = 0;   // left edge of the Retail Pro column's headings and values
  int KeltoLeft = 0;  // the same for the Kelto Loyalty column
  int BannerTop = 0;  // each banner starts BannerIndent left of its column
  int BannerIndent = 0;
  int BannerWidth = 0;
  int Top = 0;  // the address heading
  int Row = 0;  // from one line to the next
  int Gap = 0;  // added above the phone and e-mail headings
  int HeadingWidth = 0;
  int ValueWidth = 0;
};

// The service customer's contact details, as the Kelto Loyalty column shows them.
struct TKeltoContact {
  std::string Address, City, State, Zip, Phone, Email;
};

class TContactColumns {
 public:
  TContactColumns(ui::Window& Owner, const TContactColumnsLayout& Layout);

  void ShowRProContact(const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& Details);
  void ShowKeltoContact(const TKeltoContact& Contact);
  void ClearKeltoContact();

  ui::Control& lblRProBanner;
  ui::Control& lblRProAddressHdr;
  ui::Control& lblRProAddress;
  ui::Control& lblRProCity;
  ui::Control& lblRProState;
  ui::Control& lblRProZip;
  ui::Control& lblRProPhoneHdr;
  ui::Control& lblRProPhone;
  ui::Control& lblRProEmailHdr;
  ui::Control& lblRProEmail;
  ui::Control& lblKeltoBanner;
  ui::Control& lblKeltoAddressHdr;
  ui::Control& lblKeltoAddress;
  ui::Control& lblKeltoCity;
  ui::Control& lblKeltoState;
  ui::Control& lblKeltoZip;
  ui::Control& lblKeltoPhoneHdr;
  ui::Control& lblKeltoPhone;
  ui::Control& lblKeltoEmailHdr;
  ui::Control& lblKeltoEmail;
};

}  // namespace kl
