// What the receipt menu hands each of its fly-outs (frequent buyer, offers, points): the
// receipt's host adapter, manager and hub when it is made, the host customer's details before
// each drop-down; and the factory through which the menu makes one.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "api/customer_api.h"
#include "platform/host_adapter.h"
#include "ui/receipt_menu.h"

namespace kl {

class TKeltoLoyaltyReceiptMngr;
class TKeltoLoyaltyReceiptComm;

class TReceiptFlyoutLinks {
 public:
  THostAdapter* ReceiptAdapter() const { return FReceiptAdapter.get(); }
  void SetReceiptAdapter(std::shared_ptr<THostAdapter> Value) {
    FReceiptAdapter = std::move(Value);
  }
  TKeltoLoyaltyReceiptMngr* ReceiptMngr() const { return FReceiptMngr; }
  void SetReceiptMngr(TKeltoLoyaltyReceiptMngr* Value) { FReceiptMngr = Value; }
  TKeltoLoyaltyReceiptComm* ReceiptComm() const { return FReceiptComm; }
  void SetReceiptComm(TKeltoLoyaltyReceiptComm* Value) { FReceiptComm = Value; }
  // The host customer, for the top bar; the menu writes it before each drop-down.
  TKeltoLoyaltyAPICustomer::TCustomerDetailsRec RProCustDetails;

 protected:
  std::shared_ptr<THostAdapter> FReceiptAdapter;
  TKeltoLoyaltyReceiptMngr* FReceiptMngr = nullptr;
  TKeltoLoyaltyReceiptComm* FReceiptComm = nullptr;
};

// Makes a Flyout linked to the menu's receipt; Extra hands it what else it takes from the menu.
template <class Flyout>
TReceiptFlyoutFactory ReceiptFlyoutFactory(
    std::function<void(Flyout&, const TReceiptFlyoutContext&)> Extra = {}) {
  TReceiptFlyoutFactory factory;
  factory.Create = [Extra](const TReceiptFlyoutContext& context) -> std::unique_ptr<ui::Window> {
    auto flyout = std::make_unique<Flyout>();
    flyout->SetReceiptAdapter(context.Adapter);
    flyout->SetReceiptMngr(context.ReceiptMngr);
    flyout->SetReceiptComm(context.ReceiptComm);
    if (Extra) Extra(*flyout, context);
    return flyout;
  };
  factory.SetCustDetails = [](ui::Window& flyout,
                              const TKeltoLoyaltyAPICustomer::TCustomerDetailsRec& details) {
    static_cast<Flyout&>(flyout).RProCustDetails = details;
  };
  return factory;
}

}  // namespace kl
