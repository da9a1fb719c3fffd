/*
 * Keeps one reference-counted set of manager, event hub and menu window per business-object id.
 * Each CreateOrGetReceiptMngrAndComm call must be paired with one
 * DestroyOrReleaseReceiptMngrAndComm call, and the global list has to be created before either is
 * used.
 */
#include "plugins/receipt_registry.h"

#include "platform/exception.h"

namespace kl {

TReceiptAndCommMngrList* ReceiptAndCommMngrList = nullptr;

TReceiptAndCommMngr::TReceiptAndCommMngr(int32_t ABOID)
    : FBOID(ABOID),
      FReceiptMngr(std::make_unique<TKeltoLoyaltyReceiptMngr>()),
      FReceiptComm(std::make_unique<TKeltoLoyaltyReceiptComm>()),
      FReceiptMenuForm(std::make_unique<TfrmKeltoReceiptMenu>()) {
  // The window gets plain pointers to objects this entry owns, so it must not outlive them.
  FReceiptMenuForm->SetReceiptMngr(FReceiptMngr.get());
  FReceiptMenuForm->SetReceiptComm(FReceiptComm.get());
}

TReceiptAndCommMngr::~TReceiptAndCommMngr() {
  // The hub must still be alive while the window lets go of it.
  FReceiptMenuForm->SetReceiptComm(nullptr);
  FReceiptMenuForm.reset();
  FReceiptMngr.reset();
  FReceiptComm.reset();
}

TReceiptAndCommMngr* TReceiptAndCommMngrList::GetByBOID(int32_t BOID) const {
  return FindFirst([BOID](const TReceiptAndCommMngr& e) { return e.BOID() == BOID; });
}

TReceiptAndCommMngr* TReceiptAndCommMngrList::CreateOrGetReceiptMngrAndComm(int32_t BOID) {
  TReceiptAndCommMngr* entry = GetByBOID(BOID);
  if (entry == nullptr) {
    // Built whole before it joins the list, so a failure leaves the list as it was.
    auto fresh = std::make_unique<TReceiptAndCommMngr>(BOID);
    entry = fresh.get();
    Add(fresh.release());
  }
  // A new entry starts at 0, so its first holder makes it 1.
  ++entry->FReferenceCount;
  return entry;
}

void TReceiptAndCommMngrList::DestroyOrReleaseReceiptMngrAndComm(TReceiptAndCommMngr* Entry) {
  if (Entry == nullptr) return;
  --Entry->FReferenceCount;
  // With two holders, the first release leaves 1 and the second removes the entry, after which the
  // pointer is dead.
  if (Entry->FReferenceCount < 1) Remove(Entry);
}

void CreateReceiptAndCommMngrList() {
  if (ReceiptAndCommMngrList == nullptr) ReceiptAndCommMngrList = new TReceiptAndCommMngrList();
}

void FreeReceiptAndCommMngrList() {
  delete ReceiptAndCommMngrList;
  ReceiptAndCommMngrList = nullptr;
}

}  // namespace kl
