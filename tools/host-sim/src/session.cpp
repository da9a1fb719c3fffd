/*
 * Plays the host: it opens screens, creates the module's plug-ins on them and turns each cashier
 * action into the Before and After events raised around a change. A screen lives in screens_ under
 * its name until CloseScreen; Save, Hold and Reverse leave a copy in saved_, from which receipts
 * are recalled, copied or reversed. Before and After raise depth_ while a plug-in runs, which is
 * how RunEdit tells edits made during a host call from those made outside one. Plug-in objects
 * have to go before their module does, so RestartModule and the destructor close the screens
 * first.
 */
#include "session.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>

#include <cstdlib>
#include <ctime>
#include <iomanip>
#include <sstream>

#include "host_error.h"
#include "store_settings.h"
#include "platform/bstr.h"
#include "platform/error_info.h"
#include "platform/path.h"
#include "platform/text.h"
#include "platform/ui/text_render.h"

namespace hostsim {
namespace {

std::string Money(const Value& v) {
  std::ostringstream s;
  s << std::fixed << std::setprecision(2) << ToDouble(v);
  return s.str();
}

// A field the record lacks gives an empty text, which prints as a blank cell.
std::string Field(const Record& r, const char* name) {
  const auto it = r.values.find(name);
  return it == r.values.end() ? std::string() : ToText(it->second);
}

// Runs a call as the host's: plug-in edits made meanwhile raise no further events.
class HostCall {
 public:
  // depth_ is a count and not a flag, so that when a host call made within another returns, the
  // outer one still counts as running. The destructor lowers it on an exception too.
  explicit HostCall(int& depth) : depth_(depth) { ++depth_; }
  ~HostCall() { --depth_; }
  HostCall(const HostCall&) = delete;
  HostCall& operator=(const HostCall&) = delete;

 private:
  int& depth_;
};

}  // namespace

// The module is loaded in the body, after the members exist, so that the run's settings file is in
// force and the stores have their settings by then. An empty service URL leaves run_settings_ null
// and the environment untouched; an empty database path gives an in-memory database.
Session::Session(const SessionOptions& options, std::ostream& out)
    : options_(options),
      out_(out),
      run_settings_(options.service_url.empty()
                        ? nullptr
                        : std::make_unique<RunSettingsFile>(options.service_url,
                                                            options.service_client_id,
                                                            options.module_settings)),
      dialogs_(out, options.dialog_answers),
      db_(std::make_unique<Database>(
          options.database_path.empty() ? ":memory:" : options.database_path,
          options.seed_path.empty() ? "" : ReadTextFile(options.seed_path))),
      store_(*db_),
      inventory_(*db_) {
  // Invoice SIDs are 5100000000 plus this counter, which goes up with each one handed out: a first
  // invoice of 1 gives 5100000001, then 5100000002.
  next_invoice_ = options.first_invoice;
  // The stores have their settings before the host loads any plug-in.
  for (const std::string& stores : options.store_settings) {
    GiveStoresSettings(*this, nlohmann::json::parse(stores), out_);
  }
  module_ = std::make_unique<PluginModule>(options.module_path, options.module_options);
  // Automation passed in the options wins over the module's own. Both may be null, and then no
  // dialog responder is installed.
  automation_ = options.automation != nullptr ? options.automation : module_->Automation();
  if (automation_ != nullptr) dialogs_.AnswerOn(*automation_);
  Say("Module " + module_->Path() + " discovered: version " + module_->Version() +
      ", plug-in API " + module_->ApiVersion() + ", " + std::to_string(module_->Classes().size()) +
      " plug-ins");
  for (const PluginClass& c : module_->Classes()) {
    // configure is tested first, so a configuration plug-in is listed as one whatever its business
    // object type.
    const std::string kind = c.configure                     ? "configuration"
                             : c.bo_type == kTypeReceipt     ? "receipt"
                             : c.bo_type == kTypeReceiptItem ? "receipt item"
                             : c.bo_type == kTypeCustomer    ? "customer"
                                                             : "type " + std::to_string(c.bo_type);
    Say("  " + c.clsid_text + "  " + c.description + " (" + kind + ")");
  }
  if (run_settings_) {
    Say("The module uses the loyalty service " + options.service_url + " (module settings " +
        run_settings_->Path() + ")");
  }
}

// Unloads the module and loads it afresh with the same options, while the database, the saved
// receipts and the invoice counter carry on. The screens are closed before the module is asked, so
// they are gone even when it declines to unload.
bool Session::RestartModule() {
  CloseAll();
  if (!module_->CanUnload()) return Refuse("The module says it cannot be unloaded now");
  // automation_ may come from the module about to go, so the responder is cleared and the pointer
  // dropped while the module still exists.
  if (automation_ != nullptr) automation_->SetModalResponder({});
  automation_ = nullptr;
  module_.reset();
  Say("The module was unloaded");
  module_ = std::make_unique<PluginModule>(options_.module_path, options_.module_options);
  automation_ = options_.automation != nullptr ? options_.automation : module_->Automation();
  if (automation_ != nullptr) dialogs_.AnswerOn(*automation_);
  Say("Module " + module_->Path() + " loaded again: " + std::to_string(module_->Classes().size()) +
      " plug-ins");
  return true;
}

// Closing the screens first gives each plug-in its CleanUp and releases it while module_ is still
// there.
Session::~Session() {
  CloseAll();
  if (automation_ != nullptr) automation_->SetModalResponder({});
  module_.reset();
}

void Session::Trace(const std::string& line) {
  if (options_.trace_plugin_calls) Say("    " + line);
}

// Gives false, so that an action can report and end in one statement.
bool Session::Refuse(const std::string& why) {
  Say("  ! " + why);
  return false;
}

// ---- Screens and plug-ins ---------------------------------------------------------------------

template <class I>
std::vector<Session::Plugin*> Session::With(Screen& screen, int32_t bo_type) {
  // Picks the screen's plug-ins that are registered for the type and also implement I, in the
  // order OpenScreen created them. The pointers lead into screen.plugins and must not be used once
  // the screen is closed.
  std::vector<Plugin*> out;
  for (Plugin& p : screen.plugins) {
    if (p.cls->bo_type == bo_type && p.object.As<I>()) out.push_back(&p);
  }
  return out;
}

// Makes a plug-in call that can refuse. A failed HRESULT is a refusal just like VARIANT_FALSE, and
// since result starts out false, a plug-in that returns S_OK without setting it refuses as well.
bool Session::Before(Plugin& p, const char* method,
                     const std::function<HRESULT(VARIANT_BOOL*)>& call) {
  VARIANT_BOOL result = VARIANT_FALSE;
  HRESULT hr = S_OK;
  {
    HostCall in(depth_);
    hr = call(&result);
  }
  // VARIANT_TRUE is -1, but any value other than VARIANT_FALSE is taken as a yes.
  const bool ok = SUCCEEDED(hr) && result != VARIANT_FALSE;
  Trace(p.cls->description + " ." + method + " -> " +
        (FAILED(hr) ? "failed " + kl::HResultText(hr)
         : ok       ? "true"
                    : "false"));
  return ok;
}

// Makes a plug-in call that cannot refuse: a failure is traced and the action goes on.
void Session::After(Plugin& p, const char* method, const std::function<HRESULT()>& call) {
  HRESULT hr = S_OK;
  {
    HostCall in(depth_);
    hr = call();
  }
  Trace(p.cls->description + " ." + method +
        (FAILED(hr) ? " -> failed " + kl::HResultText(hr) : ""));
}

// Works in three passes: create the plug-ins and their adapters, hand each its adapter, then
// prepare each. No plug-in is prepared before all on the screen have their adapters. The answer to
// Prepare is traced but not acted on, so a plug-in that says false stays on the screen and still
// gets events.
void Session::OpenScreen(Screen& screen, const std::function<bool(const PluginClass&)>& wanted) {
  for (const PluginClass& cls : module_->Classes()) {
    if (!wanted(cls)) continue;
    Plugin p;
    // Points into the module's class list, which is one more reason why screens must close before
    // the module is replaced.
    p.cls = &cls;
    p.object = module_->Create(cls.clsid);
    // Item plug-ins work on the receipt's item list and other receipt plug-ins on the receipt
    // itself. A customer screen supplies its customer; the configuration screen has neither, so
    // own stays empty there.
    std::shared_ptr<BusinessObject> own;
    if (screen.receipt) {
      own = cls.bo_type == kTypeReceiptItem
                ? std::shared_ptr<BusinessObject>(screen.receipt->ItemsPtr())
                : std::shared_ptr<BusinessObject>(screen.receipt);
    } else if (screen.customer) {
      own = screen.customer;
    }
    // The screen keeps this reference to the adapter until CloseScreen releases it.
    p.adapter = new PluginAdapter(*this, own);
    // The add/remove calls pass the literal handle 1 for the item list; without this binding the
    // number would stand for nothing.
    if (screen.receipt && p.object.As<IItemAddRemovePlugin>()) {
      p.adapter->BindHandle(1, screen.receipt->ItemsPtr());
    }
    screen.plugins.push_back(p);
  }
  for (Plugin& p : screen.plugins) {
    auto plugin = p.object.As<IAbstractPlugin>();
    After(p, "Set_Adapter", [&] { return plugin->Set_Adapter(p.adapter); });
  }
  for (Plugin& p : screen.plugins) {
    auto plugin = p.object.As<IAbstractPlugin>();
    Before(p, "Prepare", [&](VARIANT_BOOL* r) { return plugin->Prepare(r); });
  }
}

// Every plug-in gets CleanUp before the first one is released. Each object is let go before its
// adapter, which it was given in Set_Adapter and may use until then. An unknown name does nothing,
// so callers need not check.
void Session::CloseScreen(const std::string& name) {
  const auto it = screens_.find(name);
  if (it == screens_.end()) return;
  Screen& screen = it->second;
  for (Plugin& p : screen.plugins) {
    auto plugin = p.object.As<IAbstractPlugin>();
    After(p, "CleanUp", [&] { return plugin->CleanUp(); });
  }
  for (Plugin& p : screen.plugins) {
    p.object.Reset();
    p.adapter->Detach();
    p.adapter->Release();
  }
  // CloseAll passes the map's own key as name, and the erase below destroys it, so the message has
  // to come first.
  Say("  screen " + name + " closed");
  screens_.erase(it);
}

void Session::CloseAll() {
  while (!screens_.empty()) CloseScreen(screens_.begin()->first);
}

// Throws instead of refusing, so an action that starts here ends before it prints or changes
// anything. A customer screen of that name counts as no receipt.
Session::Screen& Session::ReceiptScreen(const std::string& name) {
  const auto it = screens_.find(name);
  if (it == screens_.end() || !it->second.receipt) {
    throw HostError(kErrNotFound, "No open receipt \"" + name + "\"");
  }
  return it->second;
}

// Compares addresses, not contents: bo must be the very receipt a screen shows or that receipt's
// item list. Objects of customer screens give null, so RunEdit applies edits to them without
// events.
Session::Screen* Session::ScreenOf(const BusinessObject& bo) {
  for (auto& [name, screen] : screens_) {
    if (screen.receipt &&
        (screen.receipt.get() == &bo || screen.receipt->ItemsPtr().get() == &bo)) {
      return &screen;
    }
  }
  return nullptr;
}

std::shared_ptr<BusinessObject> Session::CreateBusinessObject(int32_t type) {
  if (type == kTypeCustomer) return std::make_shared<Customer>(*db_);
  throw HostError(kErrBadArgument,
                  "host-sim cannot create business objects of type " + std::to_string(type));
}

// ---- Receipts ---------------------------------------------------------------------------------

std::string Session::NextInvoiceSid() { return std::to_string(5100000000 + next_invoice_++); }

// The store is looked up before an invoice SID is taken, so an unknown store throws without using
// up a number.
Receipt::Header Session::HeaderFor(const std::string& store_code, int64_t invoice_type) {
  const QueryResult r =
      db_->Query("SELECT SBS_NO FROM SBS_STORE_LIST_V WHERE STORE_CODE = ?1", {Value(store_code)});
  if (r.rows.empty()) throw HostError(kErrNotFound, "No store \"" + store_code + "\"");
  Receipt::Header h;
  h.invoice_sid = NextInvoiceSid();
  h.store_code = store_code;
  h.subsidiary = ToInt(r.rows[0][0]);
  h.invoice_type = invoice_type;
  return h;
}

std::shared_ptr<Receipt> Session::NewReceipt(const Receipt::Header& header) {
  return std::make_shared<Receipt>(inventory_, header);
}

// Copies header, customer and lines, so the saved receipt outlives its screen; an entry of the
// same name is replaced. Held is read back from the receipt, so callers must set it before they
// call this.
void Session::Keep(const std::string& name, const Receipt& receipt) {
  Saved s;
  s.header.invoice_sid = ToText(receipt.Get("Invoice Sid"));
  s.header.store_code = ToText(receipt.Get("Store Code"));
  s.header.subsidiary = ToInt(receipt.Get("Subsidiary Number"));
  s.header.invoice_type = ToInt(receipt.Get("Invoice Type"));
  s.header.held = ToInt(receipt.Get("Held")) == 1;
  s.bill_to = receipt.Get("Bill To Cust SID");
  s.lines = receipt.Items().Lines();
  saved_[name] = std::move(s);
}

static bool IsReceiptPlugin(const PluginClass& c) {
  return c.bo_type == kTypeReceipt || c.bo_type == kTypeReceiptItem;
}

// The receipt is already in its new state when the plug-ins are created, and they are asked only
// afterwards. A refusal therefore has to close the screen again, which sends them CleanUp; the
// invoice SID taken for it is not reused.
bool Session::OpenReceipt(const std::string& name, const std::string& store_code,
                          int64_t invoice_type) {
  if (screens_.count(name) != 0) return Refuse("Receipt \"" + name + "\" is already open");
  Say("Open new receipt " + name + " in store " + store_code);
  Screen& s = screens_[name];
  s.name = name;
  s.receipt = NewReceipt(HeaderFor(store_code, invoice_type));
  s.receipt->BeginNew();
  OpenScreen(s, IsReceiptPlugin);
  if (!EntityBefore(s, kTypeReceipt, "BeforeInsert", &IEntityUpdatePlugin::BeforeInsert)) {
    CloseScreen(name);
    return Refuse("A plug-in refused the new receipt");
  }
  EntityAfter(s, kTypeReceipt, "AfterInsert", &IEntityUpdatePlugin::AfterInsert);
  return true;
}

// Opens a held receipt for editing under its old invoice SID. While it is open its stored copy
// sits in recalled_ instead of saved_, so it cannot be recalled a second time. Hold and Save drop
// that copy, and Cancel moves it back.
bool Session::ReopenHeld(const std::string& name, const std::string& held) {
  const auto it = saved_.find(held);
  if (it == saved_.end() || !it->second.header.held)
    return Refuse("No held receipt \"" + held + "\"");
  if (screens_.count(name) != 0) return Refuse("Receipt \"" + name + "\" is already open");
  Say("Recall held receipt " + held + " as " + name);
  Screen& s = screens_[name];
  s.name = name;
  s.receipt = NewReceipt(it->second.header);
  s.receipt->BeginNew();
  // Customer and lines are filled in before OpenScreen, so plug-ins find the whole receipt from
  // their first call on.
  s.receipt->SetByHost("Bill To Cust SID", it->second.bill_to);
  s.receipt->Post();
  s.receipt->Items().LoadLines(it->second.lines);
  // Until the recalled receipt is saved or held again, cancelling it leaves it held.
  s.recalled_from = held;
  // The header, customer and lines were read from the entry above; after this move it is an empty
  // shell and is erased.
  recalled_[held] = std::move(it->second);
  saved_.erase(it);
  OpenScreen(s, IsReceiptPlugin);
  if (!EntityBefore(s, kTypeReceipt, "BeforeEdit", &IEntityUpdatePlugin::BeforeEdit)) {
    // The stored copy goes back as it was, so the receipt can be recalled again after a refusal.
    saved_[held] = std::move(recalled_[held]);
    recalled_.erase(held);
    CloseScreen(name);
    return Refuse("A plug-in refused to edit the held receipt");
  }
  s.receipt->BeginEdit();
  EntityAfter(s, kTypeReceipt, "AfterEdit", &IEntityUpdatePlugin::AfterEdit);
  return true;
}

// Accepts held and finished receipts alike and leaves the source in saved_. The copy keeps store,
// subsidiary, invoice type, customer and lines, but gets an invoice SID of its own and is not
// held. Unlike a recalled receipt it is not posted here, so it stays a new one.
bool Session::CopyReceipt(const std::string& name, const std::string& saved) {
  const auto it = saved_.find(saved);
  if (it == saved_.end()) return Refuse("No saved receipt \"" + saved + "\"");
  if (screens_.count(name) != 0) return Refuse("Receipt \"" + name + "\" is already open");
  Say("Copy receipt " + saved + " to " + name);
  Receipt::Header header = it->second.header;
  header.invoice_sid = NextInvoiceSid();
  header.held = false;
  Screen& s = screens_[name];
  s.name = name;
  s.receipt = NewReceipt(header);
  s.receipt->BeginNew();
  s.receipt->Set("Bill To Cust SID", it->second.bill_to);
  s.receipt->Items().LoadLines(it->second.lines);
  OpenScreen(s, IsReceiptPlugin);
  if (!EntityBefore(s, kTypeReceipt, "BeforeCopy", &IEntityUpdatePlugin::BeforeCopy)) {
    CloseScreen(name);
    return Refuse("A plug-in refused the copy");
  }
  EntityAfter(s, kTypeReceipt, "AfterCopy", &IEntityUpdatePlugin::AfterCopy);
  return true;
}

// Puts the saved receipt on a temporary viewer screen so that plug-ins can be asked, then stores
// the negated copy straight into saved_ under name. The reversal itself is never open for editing.
// The viewer closes whether or not the plug-ins agree; held receipts cannot be reversed.
bool Session::Reverse(const std::string& name, const std::string& saved) {
  const auto it = saved_.find(saved);
  if (it == saved_.end() || it->second.header.held)
    return Refuse("No saved receipt \"" + saved + "\"");
  Say("Reverse receipt " + saved + " as " + name);
  const std::string viewer = saved + " (view)";
  Screen& s = screens_[viewer];
  s.name = viewer;
  s.receipt = NewReceipt(it->second.header);
  s.receipt->BeginNew();
  s.receipt->SetByHost("Bill To Cust SID", it->second.bill_to);
  s.receipt->Post();
  s.receipt->Items().LoadLines(it->second.lines);
  OpenScreen(s, IsReceiptPlugin);
  bool allowed = true;
  for (Plugin* p : With<IEntityUpdatePlugin>(s, kTypeReceipt)) {
    auto plugin = p->object.As<IEntityUpdatePlugin>();
    // The interface takes writable texts, so each plug-in gets buffers of its own, starting from
    // the same words. What it does to them is not read back.
    std::string comment = "Reversal", comment2;
    LPSTR c1 = comment.data(), c2 = comment2.data();
    // With allowed on the left, the first refusal keeps the remaining plug-ins from being asked.
    allowed = allowed && Before(*p, "BeforeReversal", [&](VARIANT_BOOL* r) {
                return plugin->BeforeReversal(1, &c1, &c2, r);
              });
  }
  if (!allowed) {
    CloseScreen(viewer);
    return Refuse("A plug-in refused the reversal");
  }
  Saved reversal = it->second;
  reversal.header.invoice_sid = NextInvoiceSid();
  // Negating yields a double, -2.0 for a line of 2. The next loop passes its text through
  // NumberFromText, the conversion ChooseAndProcess also applies to quantities.
  for (Record& line : reversal.lines) line.values["Qty"] = -ToDouble(line.values["Qty"]);
  for (Record& line : reversal.lines)
    line.values["Qty"] = NumberFromText(Value(ToText(line.values["Qty"])));
  // Copied before reversal is moved from, and not const because AfterReversal takes a writable
  // pointer.
  std::string new_sid = reversal.header.invoice_sid;
  saved_[name] = std::move(reversal);
  for (Plugin* p : With<IEntityUpdatePlugin>(s, kTypeReceipt)) {
    auto plugin = p->object.As<IEntityUpdatePlugin>();
    After(*p, "AfterReversal", [&] { return plugin->AfterReversal(new_sid.data()); });
  }
  CloseScreen(viewer);
  PrintReceipt(name);
  return true;
}

// Tells the plug-ins that watch this attribute that it changed; with no watcher the change is
// accepted. The caller must have set the new value already, so that plug-ins can read it, and
// decides what to do when this gives false.
bool Session::AttributeAssigned(Screen& s, const std::string& attribute) {
  bool accepted = true;
  for (Plugin* p : With<IAttributePlugin>(s, kTypeReceipt)) {
    auto attr = p->object.As<IAttributePlugin>();
    LPSTR watched = nullptr;
    // A plug-in that fails to name its attribute, or names none, is passed over and does not count
    // as refusing.
    if (FAILED(attr->Get_AttributeName(&watched)) || watched == nullptr ||
        !SameName(kl::AnsiToUtf8(watched), attribute)) {
      continue;
    }
    // The call stands left of the &&, so every watcher hears of the change even after another one
    // refused it.
    accepted = Before(*p, "HandleEvent", [&](VARIANT_BOOL* r) { return attr->HandleEvent(r); }) &&
               accepted;
  }
  return accepted;
}

// Looks the number up within the receipt's own subsidiary, so a customer of another one is not
// found. The customer is set first and the plug-ins are asked afterwards; on a refusal the earlier
// value goes back without another round of HandleEvent.
bool Session::AssignCustomer(const std::string& name, int64_t cust_id) {
  Screen& s = ReceiptScreen(name);
  const QueryResult r = db_->Query(
      "SELECT CUST_SID, FIRST_NAME, LAST_NAME FROM CUSTOMER_V WHERE CUST_ID = ?1 AND SBS_NO = ?2",
      {Value(cust_id), s.receipt->Get("Subsidiary Number")});
  if (r.rows.empty())
    return Refuse("No customer " + std::to_string(cust_id) + " in this subsidiary");
  Say("Assign customer " + std::to_string(cust_id) + " (" + ToText(r.rows[0][1]) + " " +
      ToText(r.rows[0][2]) + ") to receipt " + name);
  const Value before = s.receipt->Get("Bill To Cust SID");
  s.receipt->Set("Bill To Cust SID", ToText(r.rows[0][0]));
  if (!AttributeAssigned(s, "Bill To Cust SID")) {
    s.receipt->Set("Bill To Cust SID", before);
    return Refuse("A plug-in refused the customer");
  }
  return true;
}

// Follows the order of AssignCustomer, with a null value standing for no customer. The plug-ins
// are asked even when the receipt had none.
bool Session::RemoveCustomer(const std::string& name) {
  Screen& s = ReceiptScreen(name);
  Say("Remove the customer from receipt " + name);
  const Value before = s.receipt->Get("Bill To Cust SID");
  s.receipt->Set("Bill To Cust SID", Value());
  if (!AttributeAssigned(s, "Bill To Cust SID")) {
    s.receipt->Set("Bill To Cust SID", before);
    return Refuse("A plug-in refused to remove the customer");
  }
  return true;
}

// The type is set before the plug-ins are asked and put back if one refuses, as with the customer.
bool Session::ChangeInvoiceType(const std::string& name, int64_t invoice_type) {
  Screen& s = ReceiptScreen(name);
  Say("Change invoice type of receipt " + name + " to " + std::to_string(invoice_type));
  const Value before = s.receipt->Get("Invoice Type");
  s.receipt->Set("Invoice Type", invoice_type);
  if (!AttributeAssigned(s, "Invoice Type")) {
    s.receipt->Set("Invoice Type", before);
    return Refuse("A plug-in refused the invoice type");
  }
  return true;
}

// ---- Lines ------------------------------------------------------------------------------------

bool Session::EntityBefore(Screen& s, int32_t type, const char* method,
                           HRESULT (IEntityUpdatePlugin::*m)(VARIANT_BOOL*)) {
  // Stops at the first refusal, so the plug-ins after it never hear of the event. The member
  // pointer m lets one loop serve all events with this signature; method only names it in the
  // trace.
  for (Plugin* p : With<IEntityUpdatePlugin>(s, type)) {
    auto plugin = p->object.As<IEntityUpdatePlugin>();
    if (!Before(*p, method, [&](VARIANT_BOOL* r) { return (plugin.Get()->*m)(r); })) return false;
  }
  return true;
}

void Session::EntityAfter(Screen& s, int32_t type, const char* method,
                          HRESULT (IEntityUpdatePlugin::*m)()) {
  // Reaches every matching plug-in, since nothing can be refused once the change is made.
  for (Plugin* p : With<IEntityUpdatePlugin>(s, type)) {
    auto plugin = p->object.As<IEntityUpdatePlugin>();
    After(*p, method, [&] { return (plugin.Get()->*m)(); });
  }
}

// The item handle the add/remove plug-in receives is its handle 1, the receipt's item list.
bool Session::ItemAddRemoveBefore(Screen& s, const char* method,
                                  HRESULT (IItemAddRemovePlugin::*m)(LONG, VARIANT_BOOL*)) {
  // Add/remove plug-ins are found under the receipt type although the event concerns a line. The
  // line's entity events go to plug-ins of the item type, so one new line raises both kinds.
  for (Plugin* p : With<IItemAddRemovePlugin>(s, kTypeReceipt)) {
    auto plugin = p->object.As<IItemAddRemovePlugin>();
    if (!Before(*p, method, [&](VARIANT_BOOL* r) { return (plugin.Get()->*m)(1, r); }))
      return false;
  }
  return true;
}

void Session::ItemAddRemoveAfter(Screen& s, const char* method,
                                 HRESULT (IItemAddRemovePlugin::*m)(LONG)) {
  for (Plugin* p : With<IItemAddRemovePlugin>(s, kTypeReceipt)) {
    auto plugin = p->object.As<IItemAddRemovePlugin>();
    After(*p, method, [&] { return (plugin.Get()->*m)(1); });
  }
}

// The full course of a new line, shared by Scan and ADDLINEITEM: BeforeItemAdd, BeforeInsert,
// Insert, AfterInsert, fill, BeforeUpdate, BeforeNewItemCommit, Post, AfterNewItemCommit,
// AfterUpdate, AfterItemAdd. A refusal before Insert leaves nothing to undo. After it, a refusal
// or a failed fill must go through Cancel and OnCancel, or the list would be left with an
// unfinished line.
bool Session::AddLine(Screen& s, const std::function<bool(ReceiptItems&)>& fill) {
  ReceiptItems& items = s.receipt->Items();
  if (!ItemAddRemoveBefore(s, "BeforeItemAdd", &IItemAddRemovePlugin::BeforeItemAdd) ||
      !EntityBefore(s, kTypeReceiptItem, "BeforeInsert", &IEntityUpdatePlugin::BeforeInsert)) {
    return Refuse("A plug-in refused the new line");
  }
  items.Insert();
  EntityAfter(s, kTypeReceiptItem, "AfterInsert", &IEntityUpdatePlugin::AfterInsert);
  bool filled = false;
  // A HostError from fill costs only this line; it is reported here and the session carries on.
  try {
    filled = fill(items);
  } catch (const HostError& e) {
    Say(std::string("  ! ") + e.what());
  }
  if (!filled) {
    items.Cancel();
    EntityAfter(s, kTypeReceiptItem, "OnCancel", &IEntityUpdatePlugin::OnCancel);
    return false;
  }
  if (!EntityBefore(s, kTypeReceiptItem, "BeforeUpdate", &IEntityUpdatePlugin::BeforeUpdate) ||
      !ItemAddRemoveBefore(s, "BeforeNewItemCommit", &IItemAddRemovePlugin::BeforeNewItemCommit)) {
    items.Cancel();
    EntityAfter(s, kTypeReceiptItem, "OnCancel", &IEntityUpdatePlugin::OnCancel);
    return Refuse("A plug-in refused the line");
  }
  items.Post();
  ItemAddRemoveAfter(s, "AfterNewItemCommit", &IItemAddRemovePlugin::AfterNewItemCommit);
  EntityAfter(s, kTypeReceiptItem, "AfterUpdate", &IEntityUpdatePlugin::AfterUpdate);
  ItemAddRemoveAfter(s, "AfterItemAdd", &IItemAddRemovePlugin::AfterItemAdd);
  return true;
}

bool Session::Scan(const std::string& name, const std::string& upc, const Value& qty) {
  Screen& s = ReceiptScreen(name);
  Say("Scan " + upc + " x " + (IsNull(qty) ? "1" : ToText(qty)) + " on receipt " + name);
  const bool ok = AddLine(s, [&](ReceiptItems& items) {
    // The lookup answers -1 for success, the COM form of true. Any other result means no item was
    // found, and returning false makes AddLine cancel the line.
    if (items.Set("Lookup UPC", upc) != -1) {
      Say("  ! No inventory item with UPC " + upc);
      return false;
    }
    // Without a quantity the line keeps the one it already has, which the message above gives as
    // 1.
    if (!IsNull(qty)) items.Set("Qty", qty);
    return true;
  });
  PrintReceipt(name);
  return ok;
}

// index counts from 0. Once Edit has begun, each way out either posts the line or cancels it with
// OnCancel, so no line is left open for Save to stumble over.
bool Session::EditLine(Screen& s, size_t index, const std::function<void(ReceiptItems&)>& change) {
  ReceiptItems& items = s.receipt->Items();
  if (index >= items.Count()) return Refuse("No line " + std::to_string(index + 1));
  // The id and not the index identifies the line, because a plug-in may add or remove lines during
  // BeforeEdit: when the first line goes, the line at index 2 moves to index 1.
  const int64_t id = items.RecordAt(index).id;
  items.MoveTo(index);
  if (!EntityBefore(s, kTypeReceiptItem, "BeforeEdit", &IEntityUpdatePlugin::BeforeEdit)) {
    return Refuse("A plug-in refused the edit");
  }
  // A plug-in may have walked the lines meanwhile; the cashier's line stays the one edited.
  for (size_t i = 0; i < items.Count(); ++i) {
    // The position is moved only while browsing; if a plug-in left a line in edit, the list stays
    // where it is.
    if (items.RecordAt(i).id == id && items.State() == kBrowsing) items.MoveTo(i);
  }
  items.Edit();
  EntityAfter(s, kTypeReceiptItem, "AfterEdit", &IEntityUpdatePlugin::AfterEdit);
  // The changes form one edit: when one is rejected, the whole edit is cancelled, including those
  // already set.
  try {
    change(items);
  } catch (const HostError& e) {
    items.Cancel();
    EntityAfter(s, kTypeReceiptItem, "OnCancel", &IEntityUpdatePlugin::OnCancel);
    return Refuse(e.what());
  }
  if (!EntityBefore(s, kTypeReceiptItem, "BeforeUpdate", &IEntityUpdatePlugin::BeforeUpdate)) {
    items.Cancel();
    EntityAfter(s, kTypeReceiptItem, "OnCancel", &IEntityUpdatePlugin::OnCancel);
    return Refuse("A plug-in refused the change");
  }
  items.Post();
  EntityAfter(s, kTypeReceiptItem, "AfterUpdate", &IEntityUpdatePlugin::AfterUpdate);
  return true;
}

bool Session::ChangeLine(const std::string& name, size_t line, const std::string& attribute,
                         const Value& value) {
  return ChangeLine(name, line, {{attribute, value}});
}

bool Session::ChangeLine(const std::string& name, size_t line,
                         const std::vector<std::pair<std::string, Value>>& changes) {
  Screen& s = ReceiptScreen(name);
  std::string what;
  // A copy, because reason names are replaced by ids below.
  std::vector<std::pair<std::string, Value>> values = changes;
  for (auto& [attribute, v] : values) {
    // Built before the lookup, so the message shows the reason as the cashier gave it.
    what += (what.empty() ? "" : ", ") + attribute + " " + ToText(v);
    // A reason may be named; the name is looked up in the receipt's subsidiary.
    if (!SameName(attribute, "Discount Reason Id") || !std::holds_alternative<std::string>(v))
      continue;
    const QueryResult r = db_->Query(
        "SELECT DISC_REASON_ID FROM DISC_REASON_V WHERE SBS_NO = ?1 AND "
        "(LOCAL_DISC_REASON_NAME = ?2 OR DISC_REASON_NAME = ?2)",
        {s.receipt->Get("Subsidiary Number"), v});
    // A text that matches no reason name stays as it is and goes to Set unchanged. An id given as
    // text, say "7", thus passes through unless a reason bears that name.
    if (!r.rows.empty()) v = ToText(r.rows[0][0]);
  }
  Say("Change line " + std::to_string(line) + " on receipt " + name + ": " + what);
  const bool ok = line >= 1 && EditLine(s, line - 1, [&](ReceiptItems& items) {
                    for (const auto& [attribute, v] : values) items.Set(attribute, v);
                  });
  PrintReceipt(name);
  return ok;
}

// Serves both the cashier's DeleteLine and a delete made by a plug-in outside a host call. Both
// kinds of Before event must agree before the line goes.
bool Session::RemoveLine(Screen& s, size_t index) {
  ReceiptItems& items = s.receipt->Items();
  if (index >= items.Count()) return Refuse("No line " + std::to_string(index + 1));
  // Kept for the same reason as in EditLine: plug-ins may shift the lines while they are being
  // asked.
  const int64_t id = items.RecordAt(index).id;
  items.MoveTo(index);
  if (!ItemAddRemoveBefore(s, "BeforeItemRemove", &IItemAddRemovePlugin::BeforeItemRemove) ||
      !EntityBefore(s, kTypeReceiptItem, "BeforeDelete", &IEntityUpdatePlugin::BeforeDelete)) {
    return Refuse("A plug-in refused the removal");
  }
  for (size_t i = 0; i < items.Count(); ++i) {
    if (items.RecordAt(i).id == id && items.State() == kBrowsing) items.MoveTo(i);
  }
  items.Delete();
  EntityAfter(s, kTypeReceiptItem, "AfterDelete", &IEntityUpdatePlugin::AfterDelete);
  for (Plugin* p : With<IItemAddRemovePlugin>(s, kTypeReceipt)) {
    auto plugin = p->object.As<IItemAddRemovePlugin>();
    // AfterItemRemove reports a result, so it goes through Before to be traced, but the line is
    // already gone and the answer changes nothing.
    Before(*p, "AfterItemRemove", [&](VARIANT_BOOL* r) { return plugin->AfterItemRemove(1, r); });
  }
  return true;
}

bool Session::DeleteLine(const std::string& name, size_t line) {
  Screen& s = ReceiptScreen(name);
  Say("Delete line " + std::to_string(line) + " of receipt " + name);
  const bool ok = line >= 1 && RemoveLine(s, line - 1);
  PrintReceipt(name);
  return ok;
}

// Begin is sent once per plug-in, then each item is offered, added and confirmed, then End is sent
// once per plug-in. A refused Begin ends the sequence before any item; a refused item skips only
// itself, so the result is true even if no line was added. This method raises none of the insert
// and commit events that a scanned line gets.
bool Session::ChooseAndProcess(const std::string& name, const std::vector<ChosenItem>& chosen) {
  Screen& s = ReceiptScreen(name);
  Say("Choose and process " + std::to_string(chosen.size()) + " items on receipt " + name);
  auto plugins = With<IItemAddRemovePlugin>(s, kTypeReceipt);
  for (Plugin* p : plugins) {
    auto plugin = p->object.As<IItemAddRemovePlugin>();
    kl::Variant context;
    if (!Before(*p, "BeginChooseProcessItems", [&](VARIANT_BOOL* r) {
          return plugin->BeginChooseProcessItems(context.Get(), r);
        })) {
      return Refuse("A plug-in refused the sequence");
    }
  }
  for (const ChosenItem& item : chosen) {
    // Plug-ins take writable texts in the ANSI code page, hence these copies made for each item.
    std::string data = kl::Utf8ToAnsi(item.item_data);
    std::string doc = item.doc_sid;
    bool accepted = true;
    for (Plugin* p : plugins) {
      auto plugin = p->object.As<IItemAddRemovePlugin>();
      LPSTR text = data.data();
      VARIANT_BOOL modified = VARIANT_FALSE;
      // Once one plug-in refuses the item, the ones after it are not asked.
      accepted = accepted && Before(*p, "BeforeChooseProcessItem", [&](VARIANT_BOOL* r) {
                   return plugin->BeforeChooseProcessItem(1, doc.data(), &text, &modified, r);
                 });
    }
    if (!accepted) {
      Say("  item refused: " + item.item_data);
      continue;
    }
    // The item data's first attribute is the item SID, its third the quantity.
    pugi::xml_document xml;
    // pugixml hands out empty nodes and attributes instead of failing, so unreadable data ends as
    // an empty SID and an empty quantity text. Attributes count by position and not by name: with
    // the values 77, x and 2 in that order the line gets item 77 and quantity 2.
    const auto root =
        xml.load_string(item.item_data.c_str()) ? xml.document_element() : pugi::xml_node();
    const auto a1 = root.first_attribute();
    const auto a3 = a1.next_attribute().next_attribute();
    try {
      s.receipt->Items().AddLine(a1.value(), NumberFromText(Value(std::string(a3.value()))));
    } catch (const HostError& e) {
      // An item the list rejects is reported and skipped, so plug-ins get no
      // AfterChooseProcessItem for it.
      Say(std::string("  ! ") + e.what());
      continue;
    }
    for (Plugin* p : plugins) {
      auto plugin = p->object.As<IItemAddRemovePlugin>();
      After(*p, "AfterChooseProcessItem",
            [&] { return plugin->AfterChooseProcessItem(1, doc.data(), data.data()); });
    }
  }
  for (Plugin* p : plugins) {
    auto plugin = p->object.As<IItemAddRemovePlugin>();
    kl::Variant results;
    After(*p, "EndChooseProcessItems",
          [&] { return plugin->EndChooseProcessItems(results.Get()); });
  }
  PrintReceipt(name);
  return true;
}

// ---- Receipt buttons, hold, save, cancel ------------------------------------------------------

bool Session::PressReceiptSideButton(const std::string& name) {
  Screen& s = ReceiptScreen(name);
  Say("Press the receipt side button on receipt " + name);
  bool ok = true;
  for (Plugin* p : With<ISideButtonPlugin>(s, kTypeReceipt)) {
    auto plugin = p->object.As<ISideButtonPlugin>();
    // The call comes before && ok, so each plug-in's button is pressed even if an earlier one
    // answered false.
    ok = Before(*p, "HandleEvent", [&](VARIANT_BOOL* r) { return plugin->HandleEvent(r); }) && ok;
  }
  return ok;
}

// Sends the hold event only to plug-ins that list it among their supported events. Their answer is
// traced but cannot stop the hold. The receipt then moves from its screen to saved_, marked as
// held.
bool Session::Hold(const std::string& name) {
  Screen& s = ReceiptScreen(name);
  Say("Hold receipt " + name);
  for (Plugin* p : With<ISideButtonPlugin>(s, kTypeReceipt)) {
    auto plugin = p->object.As<ISideButtonPlugin>();
    kl::Variant supported;
    if (FAILED(plugin->Get_BOUIEventsSupported(supported.Put()))) continue;
    bool wants = false;
    if (SAFEARRAY* events = kl::VariantArray(supported.Get())) {
      // Both bounds are inclusive, so 0 to 2 means three elements. If the bounds cannot be read, b
      // is empty and the loop does not run.
      const auto b = kl::ArrayBoundsOf(events);
      for (int32_t i = b ? b->lower : 0; b && i <= b->upper; ++i) {
        wants = wants || kl::VariantToText(kl::ArrayElement(events, i).Get()) == "HOLDBUTTONCLICK";
      }
    }
    if (!wants) continue;
    char event[] = "HOLDBUTTONCLICK";
    kl::Variant parameters, returned;
    VARIANT_BOOL handled = VARIANT_FALSE;
    Before(*p, "HandleBOUIEvent(HOLDBUTTONCLICK)", [&](VARIANT_BOOL* r) {
      return plugin->HandleBOUIEvent(0, event, parameters.Get(), returned.Put(), &handled, r);
    });
  }
  // Must come before Keep, which reads Held back into the header that ReopenHeld later checks.
  s.receipt->SetByHost("Held", int64_t{1});
  // The state now being held replaces the one it was recalled from. For a receipt that was not
  // recalled there is no entry and nothing happens.
  recalled_.erase(s.recalled_from);
  // Has to precede CloseScreen, which destroys the screen and leaves s dangling.
  Keep(name, *s.receipt);
  PrintReceipt(name);
  CloseScreen(name);
  return true;
}

bool Session::Save(const std::string& name) {
  Screen& s = ReceiptScreen(name);
  Say("Save receipt " + name);
  // Posting a receipt with a line half entered would store that line unfinished, so the cashier
  // must post or cancel it first.
  if (s.receipt->Items().State() != kBrowsing) return Refuse("A line is still being edited");
  if (!EntityBefore(s, kTypeReceipt, "BeforeUpdate", &IEntityUpdatePlugin::BeforeUpdate)) {
    return Refuse("A plug-in refused the save; the receipt stays open");
  }
  // A recalled receipt still carries the held mark. Clearing it before Keep is what later allows
  // Reverse and stops another recall.
  s.receipt->SetByHost("Held", int64_t{0});
  s.receipt->Post();
  // The callback sees the receipt posted but before any plug-in gets AfterUpdate, so it observes
  // the state without what they do in response.
  if (options_.on_saved) options_.on_saved(name, *s.receipt);
  EntityAfter(s, kTypeReceipt, "AfterUpdate", &IEntityUpdatePlugin::AfterUpdate);
  recalled_.erase(s.recalled_from);
  Keep(name, *s.receipt);
  PrintReceipt(name);
  CloseScreen(name);
  return true;
}

bool Session::Cancel(const std::string& name) {
  Screen& s = ReceiptScreen(name);
  Say("Cancel receipt " + name);
  // Ends a line edit that may still be open before the receipt itself is cancelled. Plug-ins get
  // OnCancel for the receipt, not for that line.
  s.receipt->Items().Cancel();
  EntityAfter(s, kTypeReceipt, "OnCancel", &IEntityUpdatePlugin::OnCancel);
  s.receipt->Cancel();
  // A receipt that was recalled goes back to saved_ as it was before the recall, so changes made
  // since then are lost but the held receipt is not.
  if (const auto it = recalled_.find(s.recalled_from); it != recalled_.end()) {
    saved_[it->first] = std::move(it->second);
    recalled_.erase(it);
    Say("  receipt " + s.recalled_from + " stays held");
  }
  CloseScreen(name);
  return true;
}

// ---- Customer screen and configuration --------------------------------------------------------

bool Session::OpenCustomerScreen(const std::string& screen, int64_t cust_id) {
  if (screens_.count(screen) != 0) return Refuse("Screen \"" + screen + "\" is already open");
  const QueryResult r =
      db_->Query("SELECT SBS_NO FROM CUSTOMER_V WHERE CUST_ID = ?1", {Value(cust_id)});
  if (r.rows.empty()) return Refuse("No customer " + std::to_string(cust_id));
  Say("Open the customer screen " + screen + " on customer " + std::to_string(cust_id));
  Screen& s = screens_[screen];
  s.name = screen;
  // Filter, Open and Locate all come before OpenScreen, so that plug-ins are given a customer
  // object already on the chosen customer. The subsidiary to filter by is taken from the lookup
  // above.
  s.customer = std::make_shared<Customer>(*db_);
  s.customer->SetFilter("Sbs No", r.rows[0][0], 1);
  s.customer->Open();
  s.customer->Locate({"Cust Id"}, {Value(cust_id)});
  OpenScreen(s, [](const PluginClass& c) { return c.bo_type == kTypeCustomer; });
  return true;
}

// Refuses where the receipt actions throw: a missing screen, or one that shows a receipt, is
// reported and gives false.
bool Session::PressCustomerSideButton(const std::string& screen) {
  const auto it = screens_.find(screen);
  if (it == screens_.end() || !it->second.customer)
    return Refuse("No customer screen \"" + screen + "\"");
  Say("Press the customer side button on " + screen);
  bool ok = true;
  for (Plugin* p : With<ISideButtonPlugin>(it->second, kTypeCustomer)) {
    auto plugin = p->object.As<ISideButtonPlugin>();
    ok = Before(*p, "HandleEvent", [&](VARIANT_BOOL* r) { return plugin->HandleEvent(r); }) && ok;
  }
  return ok;
}

void Session::CloseCustomerScreen(const std::string& screen) { CloseScreen(screen); }

// Opens, runs and closes the configuration screen in one action. The screen has neither receipt
// nor customer, so its adapters get no business object.
bool Session::Configure() {
  Say("Open the plug-in configuration");
  const std::string name = "configuration";
  Screen& s = screens_[name];
  s.name = name;
  OpenScreen(s, [](const PluginClass& c) { return c.configure; });
  for (Plugin& p : s.plugins) {
    auto configure = p.object.As<IConfigure>();
    After(p, "ConfigureAll", [&] { return configure->ConfigureAll(); });
  }
  CloseScreen(name);
  return true;
}

// ---- Edits from outside any host call ---------------------------------------------------------

void Session::RefuseNext(EditOp op, const std::string& what, int times) {
  // Arms a refusal for the next edits with this operation and name. Counts below 1 are dropped
  // because RunEdit counts down and removes an entry on reaching exactly 0, which a start at 0
  // would miss.
  if (times > 0) refusals_.push_back({op, what, times});
}

// Decides what an edit sets off. An armed refusal comes first and applies inside and outside host
// calls. During a host call, or on an object no receipt screen shows, the edit is simply applied.
// Otherwise the cashier's events are raised around it, so plug-ins react as if the cashier had
// made it. For line edits -1 means done and 0 refused.
int32_t Session::RunEdit(BusinessObject& bo, const EditRequest& edit,
                         const std::function<int32_t()>& apply) {
  for (auto it = refusals_.begin(); it != refusals_.end(); ++it) {
    if (it->op != edit.op || !SameName(it->what, edit.detail)) continue;
    // With times at 2, the first match leaves 1 and the second reaches 0 and removes the entry.
    // The erase invalidates it, which is harmless only because the throw below leaves the loop.
    if (--it->times == 0) refusals_.erase(it);
    Trace("(the host refuses " + edit.detail + ")");
    throw HostError(kErrWrongState, "The host refused " + edit.detail);
  }
  Screen* s = depth_ > 0 ? nullptr : ScreenOf(bo);
  if (s == nullptr) return apply();
  Trace("(edit from outside a host call: raising the cashier's events)");
  if (&bo == s->receipt->ItemsPtr().get()) return OutsideItemEdit(*s, edit, apply);
  if (edit.op == EditOp::kExecuteMethod && SameName(edit.detail, "ADDLINEITEM")) {
    // apply is not called for this method. Its arguments are picked out by name and the line goes
    // through AddLine, so it raises the same events as a scanned one.
    std::string item_sid;
    Value qty;
    // Names and values belong together by position; the shorter list sets the limit.
    for (size_t i = 0; i < edit.names.size() && i < edit.values.size(); ++i) {
      if (SameName(edit.names[i], "Item_Sid")) item_sid = ToText(edit.values[i]);
      if (SameName(edit.names[i], "Qty")) qty = edit.values[i];
    }
    return AddLine(*s,
                   [&](ReceiptItems& items) {
                     items.Set("Item_Sid", item_sid);
                     if (!IsNull(qty)) items.Set("Qty", qty);
                     return true;
                   })
               ? -1
               : 0;
  }
  // Applied first, because AttributeAssigned expects the new value to be on the receipt. The
  // plug-ins' answer does not alter the result returned here.
  const int32_t result = apply();
  if (edit.op == EditOp::kSetAttribute &&
      (SameName(edit.detail, "Bill To Cust SID") || SameName(edit.detail, "Invoice Type"))) {
    AttributeAssigned(*s, edit.detail);
  }
  return result;
}

// Raises the events of AddLine, EditLine and RemoveLine, but spread over the separate calls a
// plug-in makes, such as insert, set and post. Nothing is remembered between those calls; the
// state of the item list tells what is under way.
int32_t Session::OutsideItemEdit(Screen& s, const EditRequest& edit,
                                 const std::function<int32_t()>& apply) {
  ReceiptItems& items = s.receipt->Items();
  switch (edit.op) {
    case EditOp::kEdit:
      // A line already in edit or being inserted has had its opening events, so they are not
      // raised twice.
      if (items.State() != kBrowsing) return apply();
      if (!EntityBefore(s, kTypeReceiptItem, "BeforeEdit", &IEntityUpdatePlugin::BeforeEdit))
        return 0;
      apply();
      EntityAfter(s, kTypeReceiptItem, "AfterEdit", &IEntityUpdatePlugin::AfterEdit);
      return -1;
    case EditOp::kInsert:
      if (!ItemAddRemoveBefore(s, "BeforeItemAdd", &IItemAddRemovePlugin::BeforeItemAdd) ||
          !EntityBefore(s, kTypeReceiptItem, "BeforeInsert", &IEntityUpdatePlugin::BeforeInsert)) {
        return 0;
      }
      apply();
      EntityAfter(s, kTypeReceiptItem, "AfterInsert", &IEntityUpdatePlugin::AfterInsert);
      return -1;
    case EditOp::kPost: {
      // Read before apply, because posting ends the insert and the state would no longer tell a
      // new line from a changed one.
      const bool inserted = items.State() == kInserting;
      if (items.State() == kBrowsing) return apply();
      // A new line is committed with the events of a scanned one.
      if (!EntityBefore(s, kTypeReceiptItem, "BeforeUpdate", &IEntityUpdatePlugin::BeforeUpdate) ||
          (inserted && !ItemAddRemoveBefore(s, "BeforeNewItemCommit",
                                            &IItemAddRemovePlugin::BeforeNewItemCommit))) {
        // A refused post drops the pending line or change, as it does for the cashier, instead of
        // leaving it open.
        items.Cancel();
        EntityAfter(s, kTypeReceiptItem, "OnCancel", &IEntityUpdatePlugin::OnCancel);
        return 0;
      }
      apply();
      if (inserted) {
        ItemAddRemoveAfter(s, "AfterNewItemCommit", &IItemAddRemovePlugin::AfterNewItemCommit);
      }
      EntityAfter(s, kTypeReceiptItem, "AfterUpdate", &IEntityUpdatePlugin::AfterUpdate);
      if (inserted) ItemAddRemoveAfter(s, "AfterItemAdd", &IItemAddRemovePlugin::AfterItemAdd);
      return -1;
    }
    case EditOp::kCancel:
      apply();
      EntityAfter(s, kTypeReceiptItem, "OnCancel", &IEntityUpdatePlugin::OnCancel);
      return -1;
    case EditOp::kDelete:
      // RemoveLine deletes the line itself, so apply must not run as well, or a second line would
      // go.
      return RemoveLine(s, items.Position()) ? -1 : 0;
    default:
      // Other operations, such as setting a line's attribute, have no event of their own; plug-ins
      // hear of them when the line is posted.
      return apply();
  }
}

// ---- Output -----------------------------------------------------------------------------------

const Receipt* Session::FindReceipt(const std::string& name) const {
  const auto it = screens_.find(name);
  // A customer screen holds no receipt, so its name gives null just like an unknown one.
  return it != screens_.end() && it->second.receipt ? it->second.receipt.get() : nullptr;
}

// The same lookup with write access. The pointer is good only until the screen closes.
Receipt* Session::OpenReceiptObject(const std::string& name) {
  const auto it = screens_.find(name);
  return it != screens_.end() && it->second.receipt ? it->second.receipt.get() : nullptr;
}

std::vector<Record> Session::ReceiptLines(const std::string& name) const {
  // An open receipt wins over a saved one of the same name, so during an edit the current lines
  // are returned.
  if (const Receipt* r = FindReceipt(name)) return r->Items().Lines();
  const auto it = saved_.find(name);
  if (it == saved_.end()) throw HostError(kErrNotFound, "No receipt \"" + name + "\"");
  return it->second.lines;
}

// Works for open and saved receipts. A name that is neither prints nothing, so the attempt cannot
// fail the action that asked for it.
void Session::PrintReceipt(const std::string& name) {
  std::vector<Record> lines;
  try {
    lines = ReceiptLines(name);
  } catch (const HostError&) {
    return;
  }
  double subtotal = 0;
  std::ostringstream t;
  t << "  " << std::left << std::setw(4) << "#" << std::setw(15) << "UPC" << std::setw(24)
    << "Description" << std::right << std::setw(6) << "Qty" << std::setw(10) << "Price"
    << std::setw(10) << "Disc Amt"
    << "  Reason\n";
  for (size_t i = 0; i < lines.size(); ++i) {
    const Record& l = lines[i];
    // The subtotal is the sum of Qty times Price: 2 at 10.00 and -1 at 5.00 give 15.00. Disc Amt
    // is shown in its column but not subtracted.
    subtotal += ToDouble(l.values.count("Qty") ? l.values.at("Qty") : Value()) *
                ToDouble(l.values.count("Price") ? l.values.at("Price") : Value());
    // The description is cut to 23 characters so that a blank remains in its 24 wide column.
    t << "  " << std::left << std::setw(4) << (i + 1) << std::setw(15) << Field(l, "UPC")
      << std::setw(24) << Field(l, "Description").substr(0, 23) << std::right << std::setw(6)
      << Field(l, "Qty") << std::setw(10)
      << Money(l.values.count("Price") ? l.values.at("Price") : Value()) << std::setw(10)
      << Money(l.values.count("Disc Amt") ? l.values.at("Disc Amt") : Value()) << "  "
      << Field(l, "Discount Reason Id") << "\n";
  }
  out_ << "  Receipt " << name << ": " << lines.size() << " line(s), subtotal "
       << Money(Value(subtotal)) << "\n"
       << t.str();
}

// Renders what the plug-ins left in the database as text, one row per line, such as "plug-in data:
// VENDOR_NAME=A | DATASET_NAME=B". Null is spelled out to set it apart from an empty text.
std::vector<std::string> Session::HostSideRows() {
  std::vector<std::string> rows;
  const auto add = [&](const std::string& prefix, const QueryResult& r) {
    for (const auto& row : r.rows) {
      std::string text = prefix;
      for (size_t i = 0; i < row.size(); ++i) {
        text += (i ? " | " : "") + r.columns[i] + "=" + (IsNull(row[i]) ? "null" : ToText(row[i]));
      }
      rows.push_back(text);
    }
  };
  // The left join keeps supplements that have no list entry; they show LIST_VALUE=null beside
  // their direct value. The fixed order makes the rows comparable between runs.
  add("customer supplement: ",
      db_->Query("SELECT c.CUST_ID, u.UDF_NAME, v.UDF_VALUE AS LIST_VALUE, s.UDF_VALUE AS "
                 "DIRECT_VALUE FROM CUST_SUPPL_V s JOIN CUSTOMER_V c ON c.CUST_SID = s.CUST_SID "
                 "JOIN UDF_V u ON u.UDF_ID = s.UDF_ID LEFT JOIN UDF_VAL_V v ON v.UDF_ID = "
                 "s.UDF_ID AND v.UDF_VAL_ID = s.UDF_VAL_ID ORDER BY c.CUST_ID, u.UDF_NAME"));
  // The numbers in ORDER BY are column positions: vendor, dataset, then the two lookup keys.
  add("plug-in data: ",
      db_->Query("SELECT v.VENDOR_NAME, d.DATASET_NAME, i.LOOKUP_KEY1, i.LOOKUP_KEY2, r.REC_VALUE "
                 "FROM PLUGIN_DATASET_INDEX_V i JOIN PLUGIN_DATASET_RECORD_V r ON r.REC_SID = "
                 "i.REC_SID JOIN PLUGIN_DATASET_V d ON d.DATASET_SID = i.DATASET_SID JOIN "
                 "PLUGIN_VENDOR_V v ON v.VENDOR_SID = d.VENDOR_SID ORDER BY 1, 2, 3, 4"));
  return rows;
}

// Empty when the session was given no service URL, as no settings file was made for it.
std::string Session::OutboxFolder() const {
  return run_settings_ ? run_settings_->OutboxFolder() : std::string();
}

// The name carries the year in four digits and the month in two, in local time at the moment of
// the call, so calls on either side of a month's end give different paths. The path is only put
// together here, not checked for existence.
std::string Session::LogFilePath() const {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char month[16];
  std::strftime(month, sizeof month, "%Y%m", &local);
  return kl::PathJoin(kl::PathJoin(kl::PathJoin(module_->HostFolder(), "Plugins"), "Logs"),
                      std::string("KeltoLoyalty_") + month + ".log");
}

}  // namespace hostsim
