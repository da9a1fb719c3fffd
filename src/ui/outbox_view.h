// The workstation's outbox as the administrator sees it from the configuration window: what
// waits to be sent to Kelto Loyalty, what the service refused, and lines a crash left unreadable.
// A refused entry can be sent again or dropped for good; waiting entries go on their own.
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
  ui::Control& lblDamaged;
  ui::Control& lblReadError;
  ui::Control& btnRetry;
  ui::Control& btnDiscard;
  ui::Control& btnRefresh;
  ui::Control& btnClose;

 private:
  void ShowContents(const TOutboxContents& Contents);
  void ShowProblems(const TOutbox& Outbox, int Damaged, const std::string& ReadError);
  // The refused entry of the selected row; null when there is none.
  const TOutboxEntry* SelectedRefused() const;
  void RetryClicked();
  void DiscardClicked();

  // The refused entries as last read, row by row.
  std::vector<TOutboxEntry> FRefused;
};

// "N entries of the outbox were damaged ..."; empty for none.
std::string DamagedOutboxText(int Damaged);

}  // namespace kl
