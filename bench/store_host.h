// The host a store day plays its receipts on, as the cashier's actions see it: host-sim in the
// day's own process, or in a child process the day can kill as a power cut does.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dataset.h"
#include "dialogs.h"
#include "platform/ui/automation.h"

namespace bench {

// Gives the caption of the button the cashier presses on a dialog the module shows.
using DialogAnswerer = std::function<std::string(const kl::ui::WindowSnapshot&)>;

class StoreHost {
 public:
  virtual ~StoreHost() = default;

  // The cashier's actions: false when the host or a plug-in refused (or the host died).
  virtual bool OpenReceipt(const std::string& name, const std::string& store,
                           int64_t invoice_type) = 0;
  virtual bool ReopenHeld(const std::string& name, const std::string& held) = 0;
  virtual bool AssignCustomer(const std::string& name, int64_t customer) = 0;
  virtual bool ChangeInvoiceType(const std::string& name, int64_t invoice_type) = 0;
  virtual bool Scan(const std::string& name, const std::string& upc, int64_t qty) = 0;
  virtual bool ChangeQty(const std::string& name, size_t line, int64_t qty) = 0;
  virtual bool DeleteLine(const std::string& name, size_t line) = 0;
  virtual bool Hold(const std::string& name) = 0;
  virtual bool Save(const std::string& name) = 0;
  virtual bool Cancel(const std::string& name) = 0;

  // The lines of an open, saved or held receipt: at least UPC, Qty and Price.
  virtual std::vector<hostsim::Record> ReceiptLines(const std::string& name) = 0;
  // The open receipt's invoice SID; empty when none is open by that name.
  virtual std::string InvoiceSid(const std::string& name) = 0;
  virtual bool IsOpen(const std::string& name) = 0;
  // The host's message loop between two of the cashier's actions.
  virtual void ProcessPosted() = 0;
  // Every dialog of the module is answered by this from now on.
  virtual void AnswerDialogsWith(DialogAnswerer answer) = 0;
  // The dialogs each step expects, for a day that foresees them; null where there is none.
  virtual hostsim::DialogBook* Dialogs() = 0;
};

}  // namespace bench
