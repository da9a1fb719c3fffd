// The loyalty state one open receipt's plug-ins share: the six receipt plug-ins the host
// creates for a receipt find one entry here, keyed by the receipt's unique business-object id,
// holding the receipt manager, the receipt's event hub and its receipt menu window. The entry
// dies with the last plug-in that lets go of it.
#pragma once

#include <cstdint>
#include <memory>

#include "receipt/kelto_list.h"
#include "receipt/receipt_comm.h"
#include "receipt/receipt_mngr.h"
#include "ui/receipt_menu.h"

namespace kl {

class TReceiptAndCommMngr {
 public:
  explicit TReceiptAndCommMngr(int32_t ABOID);
  // Unsubscribes the window from the hub, then frees the window, the manager and the hub.
  ~TReceiptAndCommMngr();
  TReceiptAndCommMngr(const TReceiptAndCommMngr&) = delete;
  TReceiptAndCommMngr& operator=(const TReceiptAndCommMngr&) = delete;

  int32_t BOID() const { return FBOID; }
  int32_t ReferenceCount() const { return FReferenceCount; }
  TKeltoLoyaltyReceiptMngr* ReceiptMngr() const { return FReceiptMngr.get(); }
  TKeltoLoyaltyReceiptComm* ReceiptComm() const { return FReceiptComm.get(); }
  TfrmKeltoReceiptMenu* ReceiptMenuForm() const { return FReceiptMenuForm.get(); }

 private:
  friend class TReceiptAndCommMngrList;

  int32_t FBOID;
  int32_t FReferenceCount = 0;
  std::unique_ptr<TKeltoLoyaltyReceiptMngr> FReceiptMngr;
  std::unique_ptr<TKeltoLoyaltyReceiptComm> FReceiptComm;
  std::unique_ptr<TfrmKeltoReceiptMenu> FReceiptMenuForm;
};

// Owns its entries; no two share a BOID and each is held by at least one plug-in.
class TReceiptAndCommMngrList : public TKeltoList<TReceiptAndCommMngr> {
 public:
  // The receipt's entry, made when it has none; one more reference either way.
  TReceiptAndCommMngr* CreateOrGetReceiptMngrAndComm(int32_t BOID);
  // One reference less; the entry is destroyed with its last one.
  void DestroyOrReleaseReceiptMngrAndComm(TReceiptAndCommMngr* Entry);
  TReceiptAndCommMngr* GetByBOID(int32_t BOID) const;
};

// Exists from module load to unload; unload destroys the entries still in it.
extern TReceiptAndCommMngrList* ReceiptAndCommMngrList;
void CreateReceiptAndCommMngrList();
void FreeReceiptAndCommMngrList();

}  // namespace kl
