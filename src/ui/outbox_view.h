// The workstation's outbox as the administrator sees it from the configuration window: what
// waits to be sent to Kelto Loyalty, what the service refused, what needs a look because whether
// the service holds it cannot be told, and the lines that are damaged (torn by a crash, or
// written outside the module) and never sent. A refused entry, or one that needs a look, can be
// sent again or dropped for good; waiting entries go on their own.
#pragma once

#include <string>
#include <vector>

#include "foundation/outbox.h"
#include "platform/ui/window.h"

namespace kl {

class TfrmKeltoOutbox : public ui::Window {
 public:
  TfrmKeltoOutbox();
  ~TfrmKeltoOutbox() override;

  // Shows the outbox modally until the administrator closes it.
  static void Execute();

  // Reads the outbox again and shows what it holds now.
  void Refresh();

  ui::Control& lblIntro;
  ui::Control& lblWaiting;
  ui::Control& grdWaiting;
  ui::Control& lblRefused;
  ui::Control& grdRefused;
  ui::Control& lblNeedsLook;
  ui::Control& btnRetryLook;
  ui::Control& btnDiscardLook;
  ui::Control& grdNeedsLook;
  ui::Control& lblDamaged;
  ui::Control& grdDamaged;
  ui::Control& lblReadError;
  ui::Control& btnRetry;
  ui::Control& btnDiscard;
  ui::Control& btnRefresh;
  ui::Control& btnClose;

 private:
  void ShowContents(const TOutboxContents& Contents);
  void ShowNeedsLook(const TOutboxContents& Contents);
  void ShowProblems(const TOutbox& Outbox, const TOutboxContents& Contents);
  // The entry of the selected row; null when there is none.
  static const TOutboxEntry* Selected(const ui::Control& Grid,
                                      const std::vector<TOutboxEntry>& Entries);
  void RetryClicked();
  void DiscardClicked();
  void RetryLookClicked();
  void DiscardLookClicked();
  void Retry(const TOutboxEntry& Entry);
  void Discard(const TOutboxEntry& Entry);

  // The refused entries and those that need a look, as last read, row by row.
  std::vector<TOutboxEntry> FRefused;
  std::vector<TOutboxEntry> FNeedsLook;
};

// "N lines of the outbox are damaged ..."; empty for none.
std::string DamagedOutboxText(int Damaged);
// What is known of an entry that needs a look, for its row.
std::string NeedsLookText(const TOutboxEntry& Entry);

}  // namespace kl
