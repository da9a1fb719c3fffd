// The receipt menu: the small always-on-top window beside an open receipt. For now it holds the
// receipt's manager and its place on the receipt's hub; the controls join it with the menu's own
// work. The per-receipt registry creates it hidden, without an owner window.
#pragma once

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TKeltoLoyaltyReceiptComm;

class TfrmKeltoReceiptMenu {
 public:
  TfrmKeltoReceiptMenu() = default;
  ~TfrmKeltoReceiptMenu();
  TfrmKeltoReceiptMenu(const TfrmKeltoReceiptMenu&) = delete;
  TfrmKeltoReceiptMenu& operator=(const TfrmKeltoReceiptMenu&) = delete;

  TKeltoLoyaltyReceiptMngr* ReceiptMngr() const { return lgReceiptMngr; }
  void SetReceiptMngr(TKeltoLoyaltyReceiptMngr* Value) { lgReceiptMngr = Value; }

  TKeltoLoyaltyReceiptComm* ReceiptComm() const { return lgReceiptComm; }
  // Subscribes the menu to the hub's broadcast events, and leaves the previous hub; nil leaves
  // the hub without subscribing anew.
  void SetReceiptComm(TKeltoLoyaltyReceiptComm* Value);

  bool Visible() const { return FVisible; }
  // How many broadcast events reached the menu since it was created.
  int NotificationCount() const { return FNotificationCount; }

 private:
  void Subscribe();
  void Unsubscribe();
  void Notified() { ++FNotificationCount; }

  TKeltoLoyaltyReceiptMngr* lgReceiptMngr = nullptr;
  TKeltoLoyaltyReceiptComm* lgReceiptComm = nullptr;
  bool FVisible = false;
  int FNotificationCount = 0;
};

}  // namespace kl
