// A host session: the database, the loaded module and the business objects the cashier has
// open, with the cashier's actions and the plug-in events each raises, in the host's order.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "adapter.h"
#include "business_objects.h"
#include "data_store.h"
#include "database.h"
#include "dialogs.h"
#include "module.h"
#include "service_control.h"

namespace hostsim {

struct SessionOptions {
  std::string module_path;
  // How a Windows DLL is played through Wine.
  ModuleOptions module_options;
  std::string database_path;  // empty: a private database made fresh from the seed
  std::string seed_path;
  DbAccount account;
  // kPlain: money as doubles, large numbers and dates as texts (--plain-values).
  ValueTyping typing = ValueTyping::kDatabase;
  // Answers the cashier gives to dialogs no step expected, in order (the demo's).
  std::vector<std::string> dialog_answers;
  bool trace_plugin_calls = true;
  // The loyalty service (its API URL) the module is pointed at for the run; none when empty.
  std::string service_url;
  std::string service_client_id = kSimClientId;
  // More module settings for the run (e.g. "RequestTimeoutMs"), with the service's.
  nlohmann::json module_settings = nlohmann::json::object();
  // Stores' loyalty settings to write at the start, each a JSON object of store codes.
  std::vector<std::string> store_settings;
  // The window automation scenarios work; null: the module's own.
  kl::ui::UiAutomation* automation = nullptr;
  // The number the session's first receipt takes (invoice SID 5100000000 + n): a host started
  // again over the same database goes on where the last one stopped, as a real host's SIDs do.
  int64_t first_invoice = 1;
  // Called when the host has committed a saved receipt, before the plug-ins hear of it: what a
  // host killed in the middle of a save has saved.
  std::function<void(const std::string& name, const Receipt& receipt)> on_saved;
};

// An item the host's choose-and-process sequence hands to the receipt.
struct ChosenItem {
  std::string doc_sid;
  std::string item_data;  // the host's item data XML
};

class Session final : public AdapterHost {
 public:
  Session(const SessionOptions& options, std::ostream& out);
  ~Session() override;

  // Cashier actions on receipts, named by the caller. Each answers false when a plug-in vetoed
  // it or the host could not do it (the reason is printed).
  bool OpenReceipt(const std::string& name, const std::string& store_code, int64_t invoice_type);
  bool ReopenHeld(const std::string& name, const std::string& held);
  bool CopyReceipt(const std::string& name, const std::string& saved);
  bool Reverse(const std::string& name, const std::string& saved);
  bool AssignCustomer(const std::string& name, int64_t cust_id);
  bool ChangeInvoiceType(const std::string& name, int64_t invoice_type);
  bool Scan(const std::string& name, const std::string& upc, const Value& qty);
  // attribute is "Qty", "Price" or "Discount Reason Id" (a reason may be given by its name).
  bool ChangeLine(const std::string& name, size_t line, const std::string& attribute,
                  const Value& value);
  // Several attributes changed in one edit, in the order given.
  bool ChangeLine(const std::string& name, size_t line,
                  const std::vector<std::pair<std::string, Value>>& changes);
  bool RemoveCustomer(const std::string& name);
  bool DeleteLine(const std::string& name, size_t line);
  bool ChooseAndProcess(const std::string& name, const std::vector<ChosenItem>& items);
  bool PressReceiptSideButton(const std::string& name);
  bool Hold(const std::string& name);
  bool Save(const std::string& name);
  bool Cancel(const std::string& name);

  // The customer screen and the configuration.
  bool OpenCustomerScreen(const std::string& screen, int64_t cust_id);
  bool PressCustomerSideButton(const std::string& screen);
  void CloseCustomerScreen(const std::string& screen);
  bool Configure();

  // Closes every screen still open, as the host does when it shuts down.
  void CloseAll();
  // The host lets the module go and loads it again, as at a restart of the host without one of
  // the process: every screen closed, the module asked whether it can be unloaded (false, and
  // the module kept, when it says no), unloaded, loaded and discovered again.
  bool RestartModule();

  // The host refuses the next Times calls of the module that execute the method (BOExecuteMethod)
  // or set the attribute, as a host does whose item is gone or whose line is locked.
  void RefuseNext(EditOp op, const std::string& what, int times);

  // An open receipt; null when none is open by that name (ReceiptLines also reads saved and
  // held ones).
  const Receipt* FindReceipt(const std::string& name) const;
  // An open receipt, for edits a module window makes; null when none is open by that name.
  Receipt* OpenReceiptObject(const std::string& name);
  std::vector<Record> ReceiptLines(const std::string& name) const;
  void PrintReceipt(const std::string& name);
  // Rows of the host's customer supplements and plug-in data store, one text per row.
  std::vector<std::string> HostSideRows();
  std::string LogFilePath() const;
  // The module's outbox folder of this run; empty without a service of the run's own.
  std::string OutboxFolder() const;
  const PluginModule& Module() const { return *module_; }
  kl::ui::UiAutomation* Automation() const { return automation_; }
  DialogBook& Dialogs() { return dialogs_; }
  const std::string& ServiceUrl() const { return options_.service_url; }
  int Failures() const { return failures_; }

  // AdapterHost
  Database& Db() override { return *db_; }
  DataStore& Store() override { return store_; }
  const DbAccount& Account() const override { return options_.account; }
  ValueTyping Typing() const override { return options_.typing; }
  std::shared_ptr<BusinessObject> CreateBusinessObject(int32_t type) override;
  int32_t RunEdit(BusinessObject& bo, const EditRequest& edit,
                  const std::function<int32_t()>& apply) override;

 private:
  struct Plugin {
    const PluginClass* cls = nullptr;
    kl::ComPtr<IUnknown> object;
    PluginAdapter* adapter = nullptr;  // one reference held here
  };
  struct Screen {
    std::string name;
    std::shared_ptr<Receipt> receipt;    // receipt screens
    std::shared_ptr<Customer> customer;  // customer screens
    std::vector<Plugin> plugins;
    std::string recalled_from;  // the held receipt a recalled receipt came from
  };
  struct Saved {
    Receipt::Header header;
    Value bill_to;
    std::vector<Record> lines;
  };

  Screen& ReceiptScreen(const std::string& name);
  Screen* ScreenOf(const BusinessObject& bo);
  void OpenScreen(Screen& screen, const std::function<bool(const PluginClass&)>& wanted);
  void CloseScreen(const std::string& name);
  std::shared_ptr<Receipt> NewReceipt(const Receipt::Header& header);
  Receipt::Header HeaderFor(const std::string& store_code, int64_t invoice_type);
  std::string NextInvoiceSid();
  void Keep(const std::string& name, const Receipt& receipt);

  // Plug-in calls. A Before method that answers false, or fails, vetoes.
  template <class I>
  std::vector<Plugin*> With(Screen& screen, int32_t bo_type);
  bool Before(Plugin& p, const char* method, const std::function<HRESULT(VARIANT_BOOL*)>& call);
  void After(Plugin& p, const char* method, const std::function<HRESULT()>& call);
  bool EntityBefore(Screen& s, int32_t type, const char* method,
                    HRESULT (IEntityUpdatePlugin::*m)(VARIANT_BOOL*));
  void EntityAfter(Screen& s, int32_t type, const char* method,
                   HRESULT (IEntityUpdatePlugin::*m)());
  bool ItemAddRemoveBefore(Screen& s, const char* method,
                           HRESULT (IItemAddRemovePlugin::*m)(LONG, VARIANT_BOOL*));
  void ItemAddRemoveAfter(Screen& s, const char* method, HRESULT (IItemAddRemovePlugin::*m)(LONG));
  bool AttributeAssigned(Screen& s, const std::string& attribute);

  // The cashier's way of adding a line: fill runs on the new line.
  bool AddLine(Screen& s, const std::function<bool(ReceiptItems&)>& fill);
  bool EditLine(Screen& s, size_t index, const std::function<void(ReceiptItems&)>& change);
  bool RemoveLine(Screen& s, size_t index);
  int32_t OutsideItemEdit(Screen& s, const EditRequest& edit,
                          const std::function<int32_t()>& apply);

  bool Refuse(const std::string& why);
  void Say(const std::string& line) { out_ << line << "\n"; }
  void Trace(const std::string& line);

  SessionOptions options_;
  std::ostream& out_;
  std::unique_ptr<RunSettingsFile> run_settings_;  // before the module, which reads it
  DialogBook dialogs_;
  kl::ui::UiAutomation* automation_ = nullptr;
  std::unique_ptr<Database> db_;
  DataStore store_;
  Inventory inventory_;
  std::unique_ptr<PluginModule> module_;
  std::map<std::string, Screen> screens_;
  std::map<std::string, Saved> saved_;
  std::map<std::string, Saved> recalled_;  // held receipts while recalled, by their names
  struct Refusal {
    EditOp op;
    std::string what;
    int times;
  };
  std::vector<Refusal> refusals_;
  int depth_ = 0;  // host calls into plug-ins in progress
  int64_t next_invoice_ = 1;
  int failures_ = 0;
};

}  // namespace hostsim
