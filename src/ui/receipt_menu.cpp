#include "ui/receipt_menu.h"

#include "receipt/receipt_comm.h"

namespace kl {

TfrmKeltoReceiptMenu::~TfrmKeltoReceiptMenu() { Unsubscribe(); }

void TfrmKeltoReceiptMenu::SetReceiptComm(TKeltoLoyaltyReceiptComm* Value) {
  if (Value == lgReceiptComm) return;
  Unsubscribe();
  lgReceiptComm = Value;
  Subscribe();
}

void TfrmKeltoReceiptMenu::Subscribe() {
  if (lgReceiptComm == nullptr) return;
  lgReceiptComm->NotifyOnAddPurchase(this, [this] { Notified(); });
  lgReceiptComm->NotifyOnCustomerChange(this, [this](TKeltoStatus&) { Notified(); });
  lgReceiptComm->NotifyOnCustomerInfoChange(this, [this](TKeltoStatus&) { Notified(); });
  lgReceiptComm->NotifyOnReceiptClear(this, [this] { Notified(); });
  lgReceiptComm->NotifyOnSuspendedPunchesAndClaimsChange(this, [this] { Notified(); });
}

void TfrmKeltoReceiptMenu::Unsubscribe() {
  if (lgReceiptComm == nullptr) return;
  lgReceiptComm->UnnotifyOnAddPurchase(this);
  lgReceiptComm->UnnotifyOnCustomerChange(this);
  lgReceiptComm->UnnotifyOnCustomerInfoChange(this);
  lgReceiptComm->UnnotifyOnReceiptClear(this);
  lgReceiptComm->UnnotifyOnSuspendedPunchesAndClaimsChange(this);
  lgReceiptComm = nullptr;
}

}  // namespace kl
